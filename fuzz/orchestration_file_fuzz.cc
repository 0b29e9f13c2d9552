// Any bytes as an orchestration file. Loading ends in success or in one of
// the reading errors; a loaded orchestration saves and loads back the same.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "round_trip.h"
#include "persistence/orchestration_file.h"

namespace tessello::fuzz {
namespace {

int Read(OrchestrationSettings& orchestration, std::string bytes, FileErrorReporter& reporter) {
  TextFileReader in("in.orc", std::move(bytes));
  if (const int error = in.Open(reporter)) return error;
  return ReadOrchestration(orchestration, in, reporter);
}

}  // namespace

int FuzzOrchestrationFile(const std::uint8_t* data, std::size_t size) {
  CancellingReporter reporter;
  OrchestrationSettings loaded = InitOrchestration();
  const int result = Read(loaded, std::string(reinterpret_cast<const char*>(data), size), reporter);
  FUZZ_REQUIRE(result == 0 || result == FileErrorNumber::TooLarge || result == FileErrorNumber::TypeMismatch || result == FileErrorNumber::InputPastEnd ||
               result == FileErrorNumber::InvalidPropertyValue);
  // The hidden row never comes back on, whatever the file says or where it ended.
  FUZZ_REQUIRE(!loaded.tracks[TrackCount - 1].on);
  if (result != 0) return 0;
  if (!FitsOneLine(loaded.maxActiveNonOstinato, true) || !FitsOneLine(loaded.maxActiveOstinato, true)) return 0;

  TextFileBuilder saved;
  WriteOrchestration(loaded, saved);
  OrchestrationSettings reloaded = InitOrchestration(true);
  FUZZ_REQUIRE(Read(reloaded, saved.text(), reporter) == 0);
  FUZZ_REQUIRE(reloaded == loaded);
  return 0;
}

}  // namespace tessello::fuzz

TESSELLO_FUZZ_ENTRY(FuzzOrchestrationFile)
