/*
 * Tests UnusualValues: each out-of-range setting must be reported with its field name and a
 * 1-based line number. That line in the CRLF text from CompositionFileText must hold the same
 * value. Each case changes one value of NewComposition, and the unchanged defaults must report
 * nothing.
 */
#include "persistence/composition_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/numbers.h"
#include "persistence/composition_file.h"

namespace tessello {
namespace {

// Splits on CRLF only, so any text after the last CRLF is dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Each value named is found on the line named, in the file the composition saves to.
TEST(UnusualValues, NameEachValueOutsideItsRangeWithItsLine) {
  // The transform case puts three lines of note strings before the transform, so the reported line
  // must count them.
  const struct {
    const char* what;
    std::function<void(Composition&)> change;
    std::string field;
  } cases[] = {
      {"huge tempo", [](Composition& c) { c.settings.autoTempo = false; c.settings.tempo = "1e+308"; }, "tempo"},
      {"empty structure", [](Composition& c) { c.settings.autoStructureString = false; c.settings.structureString = "  "; },
       "structure string"},
      {"transform after multi-line note strings",
       [](Composition& c) { c.settings.noteStringsText = "C D\r\nE F\r\nG"; c.settings.noteStringTransform = "9"; },
       "note string transformation"},
      {"max duration when enabled",
       [](Composition& c) { c.settings.maxCompDurationEnabled = true; c.settings.maxCompDuration = "5000"; }, "max duration"},
      {"volume of track 3", [](Composition& c) { c.orchestration.tracks[2].volume = "300"; }, "track 3 volume"},
      {"channel 16 on a visible row", [](Composition& c) { c.orchestration.tracks[4].channel = "16"; }, "track 5 MIDI channel"},
      {"limit", [](Composition& c) { c.orchestration.maxActiveOstinato = "-99999999999999999999"; },
       "max. active ostinato tracks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Composition composition = NewComposition();
    c.change(composition);
    const std::vector<UnusualValue> found = UnusualValues(composition);
    // Exactly one value is reported, so each change touches only its own field.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].field, c.field);
    const std::vector<std::string> lines = Lines(CompositionFileText(composition));
    // The line number is 1-based and must fall within the saved text.
    ASSERT_GE(found[0].line, 1);
    ASSERT_LE(found[0].line, static_cast<int>(lines.size()));
    const std::string& line = lines[found[0].line - 1];
    // A blank value, here the structure string of spaces, is not a number, so the line itself is
    // compared with the structure string.
    if (!found[0].value.empty() && TrimSpaces(found[0].value) != "") {
      EXPECT_EQ(NumericValue(line), NumericValue(found[0].value)) << "line " << found[0].line << ": " << line;
    } else {
      EXPECT_EQ(line, composition.settings.structureString);
    }
  }
  EXPECT_TRUE(UnusualValues(NewComposition()).empty()) << "the defaults are all in range";
}

}  // namespace
}  // namespace tessello
