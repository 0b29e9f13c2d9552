/*
 * Tests the orchestration file both ways. Settings whose every row differs are saved, counted as
 * CR LF lines, checked at the first row's layout and loaded back through LoadOrchestrationCommand,
 * with row 16 always coming back off. Written text is then edited to show that out-of-range limits
 * and pitches load unchanged, while an instrument of 132 fails with 380 at its line. A file cut
 * inside the fourth row fills the rows it held and ends with 62 at the first missing line.
 */
#include "persistence/orchestration_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_reporter.h"
#include "support/temp_folder.h"
#include "commands/composition_commands.h"

namespace tessello {
namespace {

using testing::ReadFileBytes;
using testing::ScriptedReporter;
using testing::TempFolder;
using testing::WriteFileBytes;

// Values come from the row index, so a shifted or swapped row shows. Row 1 (t=0) is on, instrument
// 120, pitches 30 and 90, volume 0, pan 0, channel 1, expression 0, option 0, which is the
// firstRow text below. Rows 5 and 8 carry the negative values.
OrchestrationSettings Distinct() {
  OrchestrationSettings o = InitOrchestration(true);
  for (int t = 0; t < TrackCount; ++t) {
    TrackSettings& track = o.tracks[t];
    track.on = t % 2 == 0;  // row 16 (index 15) off, row 15 on
    track.instrument = t == 4 ? -1 : 120 + t % 12;
    track.pitchMin = std::to_string(30 + t);
    track.pitchMax = std::to_string(90 - t);
    track.volume = std::to_string(t * 8);
    track.pan = std::to_string(t * 5);
    track.channel = std::to_string(t + 1);
    track.expression = t % 4;
    track.option = t == 7 ? -1 : t;
  }
  o.tracks[1].on = false;  // an off row keeps all its values
  o.drumSelected[5] = o.drumSelected[33] = true;
  o.maxActiveNonOstinato = "7";
  o.maxActiveOstinato = "1";
  return o;
}

TEST(OrchestrationFile, SaveThenLoadRestoresEveryRowDrumsAndLimits) {
  TempFolder folder;
  const std::string path = folder.Path("band.orc");
  ScriptedReporter reporter;
  OrchestrationSettings saved = Distinct();
  // Row 16 is saved on, to show that loading turns it off whatever the file says.
  saved.tracks[15].on = true;
  ASSERT_EQ(SaveOrchestrationFile(saved, path, reporter), 0);

  const std::string text = ReadFileBytes(path);
  std::size_t lines = 0;
  // Counts CR LF pairs, one per line the block writes.
  for (std::size_t i = 0; (i = text.find("\r\n", i)) != std::string::npos; i += 2) ++lines;
  EXPECT_EQ(lines, static_cast<std::size_t>(OrchestrationBlockLines));
  EXPECT_EQ(lines, 193u);
  // Nine lines per row, in the order on, instrument, lowest pitch, highest pitch, volume, pan,
  // channel, expression, option.
  const std::string firstRow = " 1 \r\n 120 \r\n 30 \r\n 90 \r\n 0 \r\n 0 \r\n 1 \r\n 0 \r\n 0 \r\n";
  EXPECT_EQ(text.substr(0, firstRow.size()), firstRow);

  OrchestrationSettings loaded = InitOrchestration();
  HeadlessFrontEnd host;
  ASSERT_EQ(LoadOrchestrationCommand(loaded, path, {host, host, host, reporter}), 0);
  OrchestrationSettings expected = saved;
  expected.tracks[15].on = false;
  EXPECT_EQ(loaded, expected);
  EXPECT_TRUE(host.SettingsChanged());
  EXPECT_TRUE(reporter.errors.empty());
}

TEST(OrchestrationFile, LoadsOutOfRangeValuesUnchangedAndRejectsUnknownIndices) {
  TempFolder folder;
  const std::string path = folder.Path("odd.orc");
  TextFileBuilder out;
  WriteOrchestration(Distinct(), out);
  std::string text = out.text();
  // Limits outside 1-15 and a pitch of 300 are kept until their fields are edited.
  text.replace(text.rfind("7\r\n1\r\n"), 6, "0\r\n99\r\n");
  // The first " 30 " is row 1's lowest pitch.
  text.replace(text.find(" 30 "), 4, " 300 ");
  WriteFileBytes(path, text);
  OrchestrationSettings loaded = InitOrchestration();
  HeadlessFrontEnd host;
  ScriptedReporter reporter;
  ASSERT_EQ(LoadOrchestrationCommand(loaded, path, {host, host, host, reporter}), 0);
  EXPECT_EQ(loaded.maxActiveNonOstinato, "0");
  EXPECT_EQ(loaded.maxActiveOstinato, "99");
  EXPECT_EQ(loaded.tracks[0].pitchMin, "300");

  text.replace(text.find(" 120 "), 5, " 132 ");
  WriteFileBytes(path, text);
  EXPECT_EQ(LoadOrchestrationCommand(loaded, path, {host, host, host, reporter}), 380);
  ASSERT_EQ(reporter.errors.size(), 1u);
  EXPECT_EQ(reporter.errors[0].line, 2);
  EXPECT_EQ(FileErrorMessage(reporter.errors[0]), "Error #380: Invalid property value");
}

TEST(OrchestrationFile, ShortBlockFillsWhatItHeldThenFailsWithEndOfInput) {
  TempFolder folder;
  const std::string path = folder.Path("short.orc");
  TextFileBuilder out;
  WriteOrchestration(Distinct(), out);
  const std::string& text = out.text();
  std::size_t cut = 0;
  // 9*3+4 = 31 lines: three whole rows and the fourth row's on, instrument, lowest and highest
  // pitch. The first missing line, 32, is row 4's volume.
  for (int line = 0; line < 9 * 3 + 4; ++line) cut = text.find("\r\n", cut) + 2;  // three rows and a bit
  WriteFileBytes(path, text.substr(0, cut));

  OrchestrationSettings loaded = InitOrchestration();
  HeadlessFrontEnd host;
  ScriptedReporter reporter;
  EXPECT_EQ(LoadOrchestrationCommand(loaded, path, {host, host, host, reporter}), 62);
  ASSERT_EQ(reporter.errors.size(), 1u);
  EXPECT_EQ(reporter.errors[0].line, 9 * 3 + 5);
  for (int t = 0; t < 3; ++t) EXPECT_EQ(loaded.tracks[t], Distinct().tracks[t]) << "row " << t + 1;
  EXPECT_EQ(loaded.tracks[3].pitchMax, Distinct().tracks[3].pitchMax);
  EXPECT_EQ(loaded.tracks[3].volume, InitOrchestration().tracks[3].volume);
  EXPECT_EQ(loaded.tracks[3].on, InitOrchestration().tracks[3].on) << "On is stored once the row is complete";
}

}  // namespace
}  // namespace tessello
