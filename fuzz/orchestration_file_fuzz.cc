// Any bytes as an orchestration file. Loading ends in success or in one of
// the reading errors; a loaded orchestration saves and loads back the same.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "fuzz_targets.h"
#include "persistence/orchestration_file.h"

namespace tessello::fuzz {

int FuzzOrchestrationFile(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteScratchFile("in.orc", data, size);
  HeadlessHost host;
  CancellingReporter reporter;
  OrchestrationSettings loaded = InitOrchestration();
  const int result = LoadOrchestrationFile(loaded, path, host, reporter);
  FUZZ_REQUIRE(result == 0 || result == FileErrorNumber::TypeMismatch || result == FileErrorNumber::InputPastEnd ||
               result == FileErrorNumber::InvalidPropertyValue);
  // The hidden row never comes back on, whatever the file says or where it ended.
  FUZZ_REQUIRE(!loaded.tracks[TrackCount - 1].on);
  if (result != 0) return 0;
  if (!FitsOneLine(loaded.maxActiveNonOstinato, true) || !FitsOneLine(loaded.maxActiveOstinato, true)) return 0;

  const std::string again = ScratchPath("again.orc");
  FUZZ_REQUIRE(SaveOrchestrationFile(loaded, again, reporter) == 0);
  OrchestrationSettings reloaded = InitOrchestration(true);
  FUZZ_REQUIRE(LoadOrchestrationFile(reloaded, again, host, reporter) == 0);
  FUZZ_REQUIRE(reloaded == loaded);
  return 0;
}

}  // namespace tessello::fuzz

TESSELLO_FUZZ_ENTRY(FuzzOrchestrationFile)
