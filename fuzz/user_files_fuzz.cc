// Any bytes as a user scale file (first byte even) or a note-string file
// (odd). A loaded value saves and loads back unchanged.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "round_trip.h"
#include "fuzz_targets.h"
#include "persistence/user_files.h"

namespace tessello::fuzz {

int FuzzUserFiles(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool noteStrings = data[0] & 1;
  CancellingReporter reporter;
  const auto read = noteStrings ? ReadNoteStrings : ReadUserScale;
  const auto fileText = noteStrings ? NoteStringsFileText : UserScaleFileText;
  const auto load = [&](std::string bytes, std::string& value) {
    TextFileReader in(noteStrings ? "in.nts" : "in.sca", std::move(bytes));
    return read(in, value, reporter);
  };

  std::string value = "unchanged";
  const int result = load(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), value);
  FUZZ_REQUIRE(result == 0 || result == FileErrorNumber::InputPastEnd);
  if (result != 0) {
    FUZZ_REQUIRE(value == "unchanged");  // a failed load leaves the field as it was
    return 0;
  }
  // A note-string value read without quotes may hold a quote or a lone CR
  // that the quoted form cannot carry.
  if (noteStrings && (value.find('"') != std::string::npos || !OnlyCrLfBreaks(value))) return 0;
  if (!noteStrings) FUZZ_REQUIRE(value.find('\n') == std::string::npos);

  std::string reloaded;
  FUZZ_REQUIRE(load(fileText(value), reloaded) == 0);
  FUZZ_REQUIRE(reloaded == value);
  return 0;
}

}  // namespace tessello::fuzz

TESSELLO_FUZZ_ENTRY(FuzzUserFiles)
