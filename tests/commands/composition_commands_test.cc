// The composition file through its commands: what is written and read,
// and what the front end sees of it (caption, player, the change flag).
#include "commands/composition_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "persistence/os_files.h"
#include "support/file_size_limit.h"
#include "support/scripted_reporter.h"
#include "support/temp_folder.h"
#include "persistence/composition_file.h"

namespace tessello {
namespace {

using testing::FileSizeLimit;
using testing::ReadFileBytes;
using testing::ScriptedReporter;
using testing::TempFolder;
using testing::WriteFileBytes;

// Records what the load and save commands tell the front end: the last caption, how many times the
// player was closed, and each path it was asked to open. The change flag is the base class's own
// and is read through SettingsChanged.
class RecordingHost : public HeadlessFrontEnd {
 public:
  void SetCaption(const std::string& text) override { caption = text; }
  void ClosePlayer() override { ++closes; }
  void OpenPlayer(const std::string& path) override { opened.push_back(path); }
  std::string caption;
  int closes = 0;
  std::vector<std::string> opened;
};

// Splits on CR LF and drops the separators, so "a\r\nb\r\n" gives {"a", "b"} and start ends at 6,
// the text's size. A tail without CR LF is not returned, and the check below flags it.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
  return lines;
}

// Reverses Lines when the default end is used. Passing "\n" instead builds an LF-only file.
std::string JoinLines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

// A composition where every field differs from the defaults.
Composition Unusual() {
  // Each field below is set to a value the defaults do not use. A save and load that dropped or
  // swapped a field would then break the equality checks.
  Composition c = NewComposition();
  CompositionSettings& s = c.settings;
  s.autoStructureString = false;
  // The spaces at both ends show that the structure string is written as typed, not trimmed.
  s.structureString = "  AbC09 ";
  s.autoTempo = false;
  s.tempo = "97";
  s.userScale = "C D# F G#";
  s.seeds = {"17", "32767", "205"};
  s.autoScales = false;
  // Every scale is cleared first, so exactly indices 0 and 48 are selected.
  s.scaleSelected = {};  // empty palette
  s.scaleSelected[0] = s.scaleSelected[48] = true;
  s.autoChords = false;
  s.chordSelected = {};
  s.autoModifiers = false;
  s.modifierSelected[3] = s.modifierSelected[16] = true;
  // The CR LF pair and the empty line make the note strings take three file lines instead of one.
  // This shifts every later value two lines down, to 287 lines in all.
  s.noteStringsText = "CDE\r\n\r\nq4 G A";
  s.useNoteStrings = true;
  // Form -1 checks that negative numbers are printed with a minus sign.
  s.form = -1;
  s.autoForm = false;
  s.maxCompDurationEnabled = true;
  s.maxCompDuration = "1000";
  s.noteStringTransform = "7";
  for (int t = 0; t < TrackCount; ++t) {
    TrackSettings& track = c.orchestration.tracks[t];
    // Rows 0, 3, 6, 9, 12 and 15 are off. The load test turns row 15 on itself.
    track.on = t % 3 != 0;
    // Row index 2 gets instrument -1, and the other rows get 100 plus their index.
    track.instrument = t == 2 ? -1 : 100 + t;
    track.pitchMin = std::to_string(t);
    track.pitchMax = std::to_string(127 - t);
    track.volume = std::to_string(10 + t);
    track.pan = std::to_string(127 - 2 * t);
    track.channel = std::to_string(16 - t);
    // Expression runs from -1 to 3 and option from 28 down to 13. The load error cases rely on the
    // largest of these, 3 and 28.
    track.expression = t % 5 - 1;
    track.option = 28 - t;
  }
  c.orchestration.drumSelected[0] = c.orchestration.drumSelected[46] = true;
  c.orchestration.maxActiveNonOstinato = "3";
  c.orchestration.maxActiveOstinato = "12";
  return c;
}

// The host fills the first three ports of the command's bundle and the reporter fills the fourth.
// Save needs only the temp MIDI path out of AppPaths.
int SaveThroughCommand(const Composition& c, const std::string& path, const AppPaths& paths, HeadlessFrontEnd& host,
                       FileErrorReporter& reporter) {
  return SaveCompositionCommand(c, path, paths.tempMidiPath, {host, host, host, reporter});
}

int LoadThroughCommand(Composition& c, const std::string& path, const AppPaths& paths, HeadlessFrontEnd& host,
                       FileErrorReporter& reporter) {
  return LoadCompositionCommand(c, path, paths, {host, host, host, reporter});
}

struct Files {
  TempFolder folder;
  AppPaths paths = AppPaths::InFolder(folder.path().string());
  std::string cmp = folder.Path("Song.cmp");
};

TEST(SaveComposition, WritesLinesInPrintFormWithCrLf) {
  Files f;
  WriteFileBytes(f.paths.tempMidiPath, "MThd");
  RecordingHost host;
  ScriptedReporter reporter;
  Composition c = NewComposition();
  c.settings.tempo = " 120";  // the automatic tempo's text
  // A zero return is success. Any other return is the error number also passed to the reporter.
  ASSERT_EQ(SaveThroughCommand(c, f.cmp, f.paths, host, reporter), 0);

  const std::vector<std::string> lines = Lines(ReadFileBytes(f.cmp));
  ASSERT_EQ(lines.size(), 285u);
  struct Case {
    int line;
    const char* text;
  } cases[] = {
      {1, " 1 "},      {2, "00102403690"}, {4, " 120 "},  {5, ""},     {6, "1"},
      {10, "False"},   {11, "True"},       {60, "True"},  {69, "False"}, {86, "\"\""},
      {87, " 0 "},     {88, " 0 "},        {91, " 180 "}, {92, " 0 "},
      {93, " 1 "},     {94, " 0 "},        {95, " 48 "},  {99, " 1 "}, {100, " 0 "},
      {93 + 9 * 14 + 1, " 128 "},          {93 + 9 * 15, " 0 "},    {93 + 9 * 15 + 6, " 16 "},
      {237, "False"},  {284, "15"},        {285, "15"},
  };
  for (const auto& c : cases) EXPECT_EQ(lines[c.line - 1], c.text) << "line " << c.line;
  EXPECT_TRUE(reporter.errors.empty());
  // The companion Song.mid receives the temp MIDI file's bytes.
  EXPECT_EQ(ReadFileBytes(f.folder.Path("Song.mid")), "MThd");
  EXPECT_EQ(host.caption, "tessello (v1.20) -- Song.cmp");
}

TEST(SaveComposition, NoteStringBreaksAddLinesAndNegativeIndicesPrintWithMinus) {
  // The text is built in memory, so no files or reporter are involved.
  const std::vector<std::string> lines = Lines(CompositionFileText(Unusual()));
  ASSERT_EQ(lines.size(), 287u);  // two line breaks in the note strings
  // The opening quote sits on the note strings' first line and the closing quote on their last,
  // with the empty line kept between them.
  EXPECT_EQ(lines[85], "\"CDE");
  EXPECT_EQ(lines[86], "");
  EXPECT_EQ(lines[87], "q4 G A\"");
  EXPECT_EQ(lines[89], "-1 ");                  // form
  EXPECT_EQ(lines[94 + 2 * 9 + 1], "-1 ");      // instrument of row 3
  EXPECT_EQ(lines[1], "  AbC09 ");              // structure string as typed
}

TEST(LoadComposition, RestoresEverySavedFieldAndSwitchesTheHiddenRowOff) {
  Files f;
  WriteFileBytes(f.paths.tempMidiPath, "first piece");
  const Composition saved = [] {
    Composition c = Unusual();
    // Row 15 is turned on before saving so that the load can be seen to switch it off.
    c.orchestration.tracks[15].on = true;
    return c;
  }();
  RecordingHost host;
  ScriptedReporter reporter;
  ASSERT_EQ(SaveThroughCommand(saved, f.cmp, f.paths, host, reporter), 0);
  // The temp MIDI is changed after the save, so the check below shows the load copying the
  // companion Song.mid back over it.
  WriteFileBytes(f.paths.tempMidiPath, "something composed later");

  Composition loaded = NewComposition(true);
  RecordingHost loadHost;
  ASSERT_EQ(LoadThroughCommand(loaded, f.cmp, f.paths, loadHost, reporter), 0);
  Composition expected = saved;
  expected.orchestration.tracks[15].on = false;
  EXPECT_EQ(loaded, expected);
  EXPECT_TRUE(reporter.errors.empty());

  // Load closes the player once before reopening it on the restored temp MIDI.
  EXPECT_EQ(loadHost.closes, 1);
  EXPECT_TRUE(loadHost.SettingsChanged()) << "a loaded composition is not composed yet";
  EXPECT_EQ(ReadFileBytes(f.paths.tempMidiPath), "first piece");
  EXPECT_EQ(loadHost.opened, std::vector<std::string>{f.paths.tempMidiPath});
  EXPECT_EQ(loadHost.caption, "tessello (v1.20) -- Song.cmp");
}

TEST(LoadComposition, WithoutCompanionLoadsSettingsAndLeavesThePlayerClosed) {
  Files f;
  // Only the settings file is written and no Song.mid exists. The temp MIDI must survive and the
  // player must stay closed.
  WriteFileBytes(f.cmp, CompositionFileText(Unusual()));
  WriteFileBytes(f.paths.tempMidiPath, "current");
  Composition loaded = NewComposition();
  RecordingHost host;
  ScriptedReporter reporter;
  ASSERT_EQ(LoadThroughCommand(loaded, f.cmp, f.paths, host, reporter), 0);
  EXPECT_EQ(loaded.settings, Unusual().settings);
  EXPECT_TRUE(host.opened.empty());
  EXPECT_EQ(ReadFileBytes(f.paths.tempMidiPath), "current");
}

// Loads the default file with one line replaced.
struct LoadResult {
  // This holds the command's return, 0 or an error number.
  int result;
  Composition composition;
  std::vector<FileError> errors;
};

// lineNumber counts from 1 and must lie within the default file's 285 lines, since it indexes the
// vector directly. Each call uses a fresh folder and composition, so fields the replaced line does
// not touch stay at their defaults.
LoadResult LoadWithLine(int lineNumber, const std::string& text, const char* lineEnd = "\r\n") {
  Files f;
  std::vector<std::string> lines = Lines(CompositionFileText(NewComposition()));
  lines[lineNumber - 1] = text;
  WriteFileBytes(f.cmp, JoinLines(lines, lineEnd));
  LoadResult r{0, NewComposition(), {}};
  RecordingHost host;
  ScriptedReporter reporter;
  r.result = LoadThroughCommand(r.composition, f.cmp, f.paths, host, reporter);
  r.errors = reporter.errors;
  return r;
}

// Flags accept words and numbers, and any nonzero number counts as true after rounding ("0.4" is
// false, " 3 " and "-1" are true). Numbers round halves to the even neighbour: 119.5 gives 120 and
// 2.5 gives 2. The user scale drops leading spaces and stops at a comma, while the structure
// string keeps the whole line. Text fields such as the duration and pitch are not range-checked.
TEST(LoadComposition, ReadsEachLineByItsRule) {
  struct Case {
    int line;
    const char* text;
    std::function<bool(const Composition&)> holds;
  } cases[] = {
      {1, "  0  ", [](auto& c) { return !c.settings.autoStructureString; }},
      {1, "0.4", [](auto& c) { return !c.settings.autoStructureString; }},
      {87, "-1", [](auto& c) { return c.settings.useNoteStrings; }},
      {2, "  0 1 ,x ", [](auto& c) { return c.settings.structureString == "  0 1 ,x "; }},
      {4, " 119.5 ", [](auto& c) { return c.settings.tempo == "120"; }},
      {4, "2.5", [](auto& c) { return c.settings.tempo == "2"; }},
      {4, "9999", [](auto& c) { return c.settings.tempo == "9999"; }},  // nothing clamped
      {5, "  C D# ,E", [](auto& c) { return c.settings.userScale == "C D#"; }},
      {6, " 42 ", [](auto& c) { return c.settings.seeds[0] == "42"; }},
      {10, "true", [](auto& c) { return c.settings.scaleSelected[0]; }},
      {11, "0", [](auto& c) { return !c.settings.scaleSelected[1]; }},
      {12, " 3 ", [](auto& c) { return c.settings.scaleSelected[2]; }},
      {86, "E F G", [](auto& c) { return c.settings.noteStringsText == "E F G"; }},
      {88, " 2 ", [](auto& c) { return c.settings.form == 2; }},
      {88, "-1", [](auto& c) { return c.settings.form == -1; }},
      {91, "-5", [](auto& c) { return c.settings.maxCompDuration == "-5"; }},
      {94, " 131 ", [](auto& c) { return c.orchestration.tracks[0].instrument == 131; }},
      {95, " 200 ", [](auto& c) { return c.orchestration.tracks[0].pitchMin == "200"; }},
      {284, " 0", [](auto& c) { return c.orchestration.maxActiveNonOstinato == "0"; }},
  };
  for (const auto& c : cases) {
    const LoadResult r = LoadWithLine(c.line, c.text);
    EXPECT_EQ(r.result, 0) << "line " << c.line << " '" << c.text << "'";
    EXPECT_TRUE(c.holds(r.composition)) << "line " << c.line << " '" << c.text << "'";
  }
}

// Error 13 means text that is not a number. Error 380 means a number outside the field's range:
// form takes -1 to 2 ("2.6" rounds to 3), instrument at most 131, expression below 4 and option
// below 29. Even the pitch, stored as text, must parse as a number.
TEST(LoadComposition, ReportsBadValuesWithPathAndLineKeepingWhatWasRead) {
  struct Case {
    int line;
    const char* text;
    int error;
  } cases[] = {
      {1, "yes", 13},   {4, "fast", 13},   {4, "", 13},     {10, "maybe", 13}, {88, " 3 ", 380},
      {88, "-2", 380},  {88, "2.6", 380},  {94, "132", 380}, {100, "4", 380},  {101, "29", 380},
      {95, "x", 13},
  };
  for (const auto& c : cases) {
    const LoadResult r = LoadWithLine(c.line, c.text);
    EXPECT_EQ(r.result, c.error) << "line " << c.line << " '" << c.text << "'";
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, c.error);
    EXPECT_EQ(r.errors[0].line, c.line);
    EXPECT_NE(r.errors[0].path.find("Song.cmp"), std::string::npos);
  }

  // Values before the failure are in, values after keep their old text.
  Files f;
  std::vector<std::string> lines = Lines(CompositionFileText(Unusual()));
  lines[90] = "soon";  // the automatic form flag: the note strings took three lines
  WriteFileBytes(f.cmp, JoinLines(lines));
  Composition loaded = NewComposition();
  RecordingHost host;
  ScriptedReporter reporter;
  EXPECT_EQ(LoadThroughCommand(loaded, f.cmp, f.paths, host, reporter), 13);
  // Form sits before the bad line and was read. The maximum duration sits after it and keeps the
  // default "180".
  EXPECT_EQ(loaded.settings.form, -1);
  EXPECT_EQ(loaded.settings.noteStringsText, Unusual().settings.noteStringsText);
  EXPECT_EQ(loaded.settings.maxCompDuration, "180");
  EXPECT_EQ(loaded.orchestration, NewComposition().orchestration);
  EXPECT_EQ(host.caption, "") << "a failure before the orchestration block leaves the caption";
}

TEST(LoadComposition, AcceptsLfLineEnds) {
  Files f;
  std::string text = CompositionFileText(Unusual());
  // This removes only the CR of each pair, leaving LF line ends.
  for (std::size_t i; (i = text.find("\r\n")) != std::string::npos;) text.erase(i, 1);
  WriteFileBytes(f.cmp, text);
  Composition loaded = NewComposition();
  RecordingHost host;
  ScriptedReporter reporter;
  ASSERT_EQ(LoadThroughCommand(loaded, f.cmp, f.paths, host, reporter), 0);
  EXPECT_EQ(loaded.settings, Unusual().settings);  // note strings back with CR LF
}

TEST(LoadComposition, ShortFileStopsWithEndOfInputKeepingEarlierValues) {
  Files f;
  const std::vector<std::string> all = Lines(CompositionFileText(Unusual()));
  const std::vector<std::string> head(all.begin(), all.begin() + 100);  // ends inside row 1
  WriteFileBytes(f.cmp, JoinLines(head));
  WriteFileBytes(f.folder.Path("Song.mid"), "companion");
  Composition loaded = NewComposition();
  RecordingHost host;
  ScriptedReporter reporter;
  EXPECT_EQ(LoadThroughCommand(loaded, f.cmp, f.paths, host, reporter), 62);
  ASSERT_EQ(reporter.errors.size(), 1u);
  EXPECT_EQ(reporter.errors[0].line, 101);
  EXPECT_EQ(loaded.settings, Unusual().settings);
  EXPECT_EQ(loaded.orchestration.tracks[0].instrument, Unusual().orchestration.tracks[0].instrument);
  // Row 1's lines were never reached, so it keeps its defaults.
  EXPECT_EQ(loaded.orchestration.tracks[1], NewComposition().orchestration.tracks[1]);
  EXPECT_TRUE(host.opened.empty()) << "no MIDI copy after a failed block";
  // No temp MIDI existed in this fresh folder, and the companion was not copied after the failure.
  EXPECT_FALSE(FileExists(f.paths.tempMidiPath));
  EXPECT_EQ(host.caption, "tessello (v1.20) -- Song.cmp") << "the caption follows a failed block";
}

TEST(LoadComposition, RetryReadsTheFailedValueAgainFromDisk) {
  Files f;
  const std::string full = CompositionFileText(Unusual());
  const std::vector<std::string> all = Lines(full);
  WriteFileBytes(f.cmp, JoinLines({all.begin(), all.begin() + 150}));
  // The rest of the file arrives before the user answers Retry.
  ScriptedReporter reporter({FileErrorAnswer::Retry}, [&] { WriteFileBytes(f.cmp, full); });
  Composition loaded = NewComposition();
  RecordingHost host;
  // Retry resumes at the missing value. The one reported error and the full match with Unusual
  // show that no earlier value was lost.
  EXPECT_EQ(LoadThroughCommand(loaded, f.cmp, f.paths, host, reporter), 0);
  ASSERT_EQ(reporter.errors.size(), 1u);
  EXPECT_EQ(reporter.errors[0].number, 62);
  EXPECT_EQ(loaded, Unusual());
}

TEST(LoadComposition, RetryAfterTheBadLineWasMendedReadsThatLineAgain) {
  Files f;
  const std::string good = CompositionFileText(Unusual());
  std::vector<std::string> lines = Lines(good);
  lines[3] = "fast";  // the tempo
  WriteFileBytes(f.cmp, JoinLines(lines));
  ScriptedReporter reporter({FileErrorAnswer::Retry}, [&] { WriteFileBytes(f.cmp, good); });
  Composition loaded = NewComposition();
  RecordingHost host;
  EXPECT_EQ(LoadThroughCommand(loaded, f.cmp, f.paths, host, reporter), 0);
  ASSERT_EQ(reporter.errors.size(), 1u);
  EXPECT_EQ(reporter.errors[0].number, 13);
  EXPECT_EQ(reporter.errors[0].line, 4);
  EXPECT_EQ(loaded, Unusual());
}

TEST(LoadComposition, MissingFileRetriedAfterItAppearsOrCancelled) {
  Files f;
  {
    // This path is the same as f.cmp, which does not exist until the callback writes it.
    ScriptedReporter reporter({FileErrorAnswer::Retry},
                              [&] { WriteFileBytes(f.cmp, CompositionFileText(Unusual())); });
    Composition loaded = NewComposition();
    RecordingHost host;
    EXPECT_EQ(LoadThroughCommand(loaded, f.folder.Path("Song.cmp"), f.paths, host, reporter), 0);
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].number, 53);
    EXPECT_EQ(FileErrorMessage(reporter.errors[0]), "File not found");
    EXPECT_EQ(loaded.settings, Unusual().settings);
  }
  {
    // The first answer retries the open, which fails again, and the second cancels. The
    // composition and caption stay untouched.
    ScriptedReporter reporter({FileErrorAnswer::Retry, FileErrorAnswer::Cancel});
    Composition loaded = NewComposition();
    RecordingHost host;
    EXPECT_EQ(LoadThroughCommand(loaded, f.folder.Path("other.cmp"), f.paths, host, reporter), 53);
    EXPECT_EQ(reporter.errors.size(), 2u) << "Retry tried to open the file again";
    EXPECT_EQ(loaded, NewComposition());
    EXPECT_EQ(host.caption, "");
  }
  {
    ScriptedReporter reporter;
    Composition loaded = NewComposition();
    RecordingHost host;
    // A missing folder gives error 76, unlike 53 for a missing file in an existing folder.
    EXPECT_EQ(LoadThroughCommand(loaded, f.folder.Path("no/such/folder.cmp"), f.paths, host, reporter), 76);
  }
}

TEST(SaveComposition, FailedSaveKeepsTheOldFile) {
  Files f;
  WriteFileBytes(f.paths.tempMidiPath, "MThd");
  WriteFileBytes(f.cmp, "old bytes");
  RecordingHost host;
  ScriptedReporter reporter;
  {
    // The limit lasts only for this scope, so the checks below run without it.
    FileSizeLimit limit(1000);  // the disk fills up during the write
    EXPECT_EQ(SaveThroughCommand(Unusual(), f.cmp, f.paths, host, reporter), 61);
  }
  EXPECT_EQ(ReadFileBytes(f.cmp), "old bytes");
  ASSERT_EQ(reporter.errors.size(), 1u);
  EXPECT_EQ(reporter.errors[0].number, 61);
  EXPECT_EQ(host.caption, "");
  EXPECT_FALSE(FileExists(f.folder.Path("Song.mid")));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(f.folder.path())) ++entries;
  // The two entries are the untouched Song.cmp and the temp MIDI.
  EXPECT_EQ(entries, 2) << "no temporary file is left behind";

  EXPECT_EQ(SaveThroughCommand(Unusual(), f.folder.Path("missing/Song.cmp"), f.paths, host, reporter), 76);
}

// The settings fit on the disk, their companion piece does not: neither file
// is replaced, so the earlier settings keep the piece they were saved with,
// and the message names the file that failed.
TEST(SaveComposition, HalfFailedSaveKeepsTheEarlierPairTogether) {
  Files f;
  // About 200,000 bytes of MIDI pass the 100,000-byte limit, while the settings text stays under
  // it.
  WriteFileBytes(f.paths.tempMidiPath, "MThd" + std::string(200000, 'x'));
  WriteFileBytes(f.cmp, "old settings");
  WriteFileBytes(f.folder.Path("Song.mid"), "old piece");
  RecordingHost host;
  ScriptedReporter reporter;
  {
    FileSizeLimit limit(100000);
    EXPECT_EQ(SaveThroughCommand(Unusual(), f.cmp, f.paths, host, reporter), 61);
  }
  EXPECT_EQ(ReadFileBytes(f.cmp), "old settings");
  EXPECT_EQ(ReadFileBytes(f.folder.Path("Song.mid")), "old piece");
  ASSERT_EQ(reporter.errors.size(), 1u);
  EXPECT_EQ(reporter.errors[0].path, f.folder.Path("Song.mid"));
  EXPECT_EQ(host.caption, "");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(f.folder.path())) ++entries;
  // The three entries are the old Song.cmp, the old Song.mid and the temp MIDI.
  EXPECT_EQ(entries, 3) << "no temporary file is left behind";
}

TEST(SaveComposition, RetryAfterADiskFailureCompletesTheSave) {
  Files f;
  WriteFileBytes(f.paths.tempMidiPath, "MThd");
  WriteFileBytes(f.cmp, "old bytes");
  RecordingHost host;
  // The limit is held by pointer so the reporter's callback can lift it before answering Retry.
  auto limit = std::make_unique<FileSizeLimit>(1000);
  ScriptedReporter reporter({FileErrorAnswer::Retry}, [&] { limit.reset(); });  // space freed
  EXPECT_EQ(SaveThroughCommand(Unusual(), f.cmp, f.paths, host, reporter), 0);
  EXPECT_EQ(ReadFileBytes(f.cmp), CompositionFileText(Unusual()));
}

TEST(SaveComposition, MissingTempMidiIsReportedAfterTheFileIsWritten) {
  Files f;
  RecordingHost host;
  {
    ScriptedReporter reporter;
    // The settings file is written and kept. The missing temp MIDI is reported as error 53 against
    // its own path, and the caption stays unset.
    EXPECT_EQ(SaveThroughCommand(Unusual(), f.cmp, f.paths, host, reporter), 53);
    EXPECT_EQ(ReadFileBytes(f.cmp), CompositionFileText(Unusual()));
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0].path, f.paths.tempMidiPath);
    EXPECT_EQ(host.caption, "");
  }
  {
    // Retry copies the temp MIDI that the callback has just created, and only then is the caption
    // set.
    ScriptedReporter reporter({FileErrorAnswer::Retry}, [&] { WriteFileBytes(f.paths.tempMidiPath, "MThd 2"); });
    EXPECT_EQ(SaveThroughCommand(Unusual(), f.cmp, f.paths, host, reporter), 0);
    EXPECT_EQ(ReadFileBytes(f.folder.Path("Song.mid")), "MThd 2");
    EXPECT_EQ(host.caption, "tessello (v1.20) -- Song.cmp");
  }
}

// An extension of any length or letter case becomes .mid. A name without one gets .mid appended,
// and a dot in a folder name is not taken as an extension.
TEST(CompanionMidiPath, ReplacesTheLastThreeCharacters) {
  struct Case {
    const char* path;
    const char* companion;
  } cases[] = {
      {"/a/song.cmp", "/a/song.mid"},
      {"/a/Song.CMP", "/a/Song.mid"},
      {"/a/song.txt", "/a/song.mid"},
      {"/a/song", "/a/song.mid"},
      {"/a.b/song", "/a.b/song.mid"},
      {"/a/song.comp", "/a/song.mid"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompanionMidiPath(c.path), c.companion) << c.path;
}

TEST(ShowFileInCaption, ShowsTheNameAfterTheLastSlash) {
  // The caption shows only the text after the last slash. Text without a slash is shown whole.
  EXPECT_EQ(ShowFileInCaption("/home/me/My Songs/Piece.cmp"), "tessello (v1.20) -- Piece.cmp");
  EXPECT_EQ(ShowFileInCaption("default.cmp"), "tessello (v1.20) -- default.cmp");
  EXPECT_EQ(ShowFileInCaption("new composition"), "tessello (v1.20) -- new composition");
}

}  // namespace
}  // namespace tessello
