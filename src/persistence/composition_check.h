// Values a composition file holds outside the ranges its fields allow. They
// are composed as they stand (a file may hold them); this names them, with
// the line each one stands on, so that a surprising piece can be explained.
#pragma once

#include <string>
#include <vector>

#include "model/settings.h"

namespace tessello {

struct UnusualValue {
  int line = 0;           // the line of the composition file
  std::string field;      // "tempo", "track 3 volume", ...
  std::string value;      // as read
  std::string expected;   // "40-360", "a structure string"
};

std::vector<UnusualValue> UnusualValues(const Composition& composition);

}  // namespace tessello
