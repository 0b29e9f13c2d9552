// The pieces composed in this run, each with the settings that made it, so
// that any of them can be composed again.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "model/settings.h"

namespace tessello {

struct ComposeRecord {
  Composition composition;  // as composed: the automatic choices written in
  std::time_t when = 0;
  std::string digest;
};

// A line that tells pieces apart: "seeds 11 5 3 · 31415926 · 130 bpm · simple · 9 tracks".
std::string SettingsDigest(const Composition& composition);

class ComposeHistory {
 public:
  const ComposeRecord& Add(const Composition& composition, std::time_t when);
  const std::vector<ComposeRecord>& records() const { return records_; }

 private:
  std::vector<ComposeRecord> records_;
};

}  // namespace tessello
