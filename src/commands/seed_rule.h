// How Auto Run and a run of several pieces step from one piece to the next.
#pragma once

#include <string>
#include <string_view>

namespace tessello {

// The coarse seed after `seedText`: its whole number plus one, kept to the
// low 15 bits (0-32767), as decimal text. A text that is not a finite
// single value counts as 0; no seed overflows.
std::string NextCoarseSeed(std::string_view seedText);

}  // namespace tessello
