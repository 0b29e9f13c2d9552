// Any bytes as a user scale file (first byte even) or a note-string file
// (odd). A loaded value saves and loads back unchanged.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "fuzz_targets.h"
#include "persistence/user_files.h"

namespace tessello::fuzz {

int FuzzUserFiles(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool noteStrings = data[0] & 1;
  const std::string path = WriteScratchFile(noteStrings ? "in.nts" : "in.sca", data + 1, size - 1);
  const std::string again = ScratchPath(noteStrings ? "again.nts" : "again.sca");
  CancellingReporter reporter;
  const auto load = noteStrings ? LoadNoteStringsFile : LoadUserScaleFile;
  const auto save = noteStrings ? SaveNoteStringsFile : SaveUserScaleFile;

  std::string value = "unchanged";
  const int result = load(path, value, reporter);
  FUZZ_REQUIRE(result == 0 || result == FileErrorNumber::InputPastEnd);
  if (result != 0) {
    FUZZ_REQUIRE(value == "unchanged");  // a failed load leaves the field as it was
    return 0;
  }
  // A note-string value read without quotes may hold a quote or a lone CR
  // that the quoted form cannot carry.
  if (noteStrings && (value.find('"') != std::string::npos || !OnlyCrLfBreaks(value))) return 0;
  if (!noteStrings) FUZZ_REQUIRE(value.find('\n') == std::string::npos);

  FUZZ_REQUIRE(save(again, value, reporter) == 0);
  std::string reloaded;
  FUZZ_REQUIRE(load(again, reloaded, reporter) == 0);
  FUZZ_REQUIRE(reloaded == value);
  return 0;
}

}  // namespace tessello::fuzz

TESSELLO_FUZZ_ENTRY(FuzzUserFiles)
