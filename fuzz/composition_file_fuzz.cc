// A composition file as found on disk: any bytes, hand-edited or cut short.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "persistence/composition_file.h"
#include "persistence/file_error.h"

namespace tessello::fuzz {
namespace {

class CountingReporter : public FileErrorReporter {
 public:
  FileErrorAnswer Report(const FileError& error) override {
    ++reports;
    last = error;
    return FileErrorAnswer::Cancel;
  }
  int reports = 0;
  FileError last;
};

bool HasBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// Texts written as single lines stay single lines only without breaks, and
// the quoted note strings hold no quote; only a hand-edited file (a quoted
// value, a quote inside an unquoted one) brings those in.
bool WritableTexts(const Composition& c) {
  if (c.settings.noteStringsText.find('"') != std::string::npos) return false;
  if (HasBreak(c.settings.userScale)) return false;
  for (const auto& seed : c.settings.seeds)
    if (HasBreak(seed)) return false;
  return !HasBreak(c.orchestration.maxActiveNonOstinato) && !HasBreak(c.orchestration.maxActiveOstinato);
}

Composition Load(const std::string& bytes, int& result, CountingReporter& reporter) {
  TextFileReader in("composition", bytes);
  Composition composition = NewComposition();
  result = ReadComposition(composition, in, reporter);
  return composition;
}

}  // namespace

int FuzzCompositionFile(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CountingReporter reporter;
  int result = 0;
  const Composition loaded = Load(bytes, result, reporter);

  // Cancel ends the load at the first failure, with that failure's number.
  FUZZ_REQUIRE(reporter.reports == (result == 0 ? 0 : 1));
  if (result != 0) {
    FUZZ_REQUIRE(reporter.last.number == result);
    FUZZ_REQUIRE(result == 7 || result == 13 || result == 62 || result == 380);
    FUZZ_REQUIRE(reporter.last.line >= 1);
    return 0;
  }
  FUZZ_REQUIRE(!loaded.orchestration.tracks[TrackCount - 1].on);

  // What was loaded saves and loads back unchanged.
  if (WritableTexts(loaded)) {
    CountingReporter again;
    int secondResult = 0;
    const Composition reloaded = Load(CompositionFileText(loaded), secondResult, again);
    FUZZ_REQUIRE(secondResult == 0);
    FUZZ_REQUIRE(reloaded == loaded);
  }
  return 0;
}

}  // namespace tessello::fuzz

TESSELLO_FUZZ_ENTRY(FuzzCompositionFile)
