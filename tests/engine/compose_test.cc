/*
 * End-to-end tests of Compose. Each run composes a Composition into a temporary folder through the
 * window's ComposeOutput, then reads the written MIDI file back. RecordingHost stands in for the
 * window: it records status, save enabling and player calls, and it can interrupt after a chosen
 * number of yields by marking the settings changed. Fixed pins the seeds, structure string and
 * tempo so runs repeat, and SettingsCases varies form, note strings, ostinato and drum rows,
 * palettes, active limits and pitch ranges. Tests that parse files with python3-mido fail outright
 * when it is missing. Other tests check byte-for-byte repeatability, seed reduction, the length
 * limit, and what an interrupted or a completed run leaves behind.
 */
#include "engine/compose.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/mido_reader.h"
#include "model/catalogues.h"
#include "model/numbers.h"
#include "persistence/composition_file.h"
#include "support/temp_folder.h"
#include "voices/voice.h"
#include "commands/compose_command.h"

namespace tessello {
namespace {

using testing::MidoAvailable;
using testing::MidoFile;
using testing::ReadFileBytes;
using testing::ReadWithMido;
using testing::TempFolder;

// Records what the window would see, and interrupts after a number of yields.
class RecordingHost : public HeadlessFrontEnd {
 public:
  // The yield counter starts at 0 and only increases, so the default of -1 never matches and the
  // host never interrupts.
  explicit RecordingHost(int stopAfterYields = -1) : stopAfter_(stopAfterYields) {}
  void ProcessPendingInput() override {
    // Only the yield whose count equals stopAfter_ interrupts; with 2, the first yield passes and
    // the second marks the settings changed.
    if (++yields == stopAfter_) MarkSettingsChanged();
  }
  void SetStatus(const std::string& text) override { status = text; }
  void EnableSaveCommands() override { saveEnabled = true; }
  void OpenPlayer(const std::string& path) override { opened = path; }
  void StartPlayer() override { started = true; }

  int yields = 0;
  // Starts as "unset" so a test can tell that SetStatus was actually called, even with an empty
  // string.
  std::string status = "unset";
  bool saveEnabled = false;
  std::string opened;
  bool started = false;

 private:
  int stopAfter_;
};

// Seeds 11, 5 and 3, structure "31415926" and tempo 130 are fixed with their automatic choices
// off. change runs last, so a case may override any of them or replace the whole Composition.
Composition Fixed(std::function<void(Composition&)> change = {}) {
  Composition c = NewComposition();
  c.settings.seeds = {"11", "5", "3"};
  c.settings.autoStructureString = false;
  c.settings.structureString = "31415926";
  c.settings.autoTempo = false;
  c.settings.tempo = "130";
  if (change) change(c);
  return c;
}

class ComposeTest : public ::testing::Test {
 protected:
  struct Result {
    bool completed = false;
    // The context is allocated for each run, so a test can inspect voices, tables and buffers
    // after Compose returns.
    std::unique_ptr<ComposeContext> context = std::make_unique<ComposeContext>();
    std::string bytes;
  };

  Result Run(Composition& composition, HeadlessFrontEnd& host, const std::string& name = "temp.mid") {
    Result result;
    AppPaths paths = AppPaths::InFolder(folder_.path().string());
    // Each run may name its own MIDI file inside the test's temporary folder, so several runs in
    // one test don't overwrite each other.
    paths.tempMidiPath = folder_.Path(name);
    result.completed =
        Compose(composition, *result.context, {host, host, host, reporter_}, ComposeOutput::ForWindow(paths)).completed;
    // bytes stays empty unless the run completed.
    if (result.completed) result.bytes = ReadFileBytes(paths.tempMidiPath);
    return result;
  }

  Result Run(Composition& composition, const std::string& name = "temp.mid") {
    HeadlessFrontEnd host;
    return Run(composition, host, name);
  }

  TempFolder folder_;
  CancellingReporter reporter_;
};

struct SettingsCase {
  const char* name;
  std::function<void(Composition&)> change;
};

void SetForm(Composition& c, int form) {
  c.settings.autoForm = false;
  c.settings.form = form;
}

void UseNoteStrings(Composition& c, int transform) {
  c.settings.useNoteStrings = true;
  // Three lines separated by CR LF, stored as one settings text.
  c.settings.noteStringsText = "C4Q D4Q G4H\r\nC4E C4E C4Q C4H\r\nA3Q. B3E C4W R Q E5S F#5S";
  // The transform is stored as text, the way the settings hold it; cases 0 to 7 each run once.
  c.settings.noteStringTransform = std::to_string(transform);
}

void SelectAll(auto& selected) { selected.fill(true); }

const SettingsCase SettingsCases[] = {
    {"defaults", [](Composition& c) { c = NewComposition(); }},
    {"simple", [](Composition& c) { SetForm(c, 0); }},
    {"repetition", [](Composition& c) { SetForm(c, 1); }},
    {"extended", [](Composition& c) { SetForm(c, 2); }},
    {"no form", [](Composition& c) { SetForm(c, -1); }},
    {"letters", [](Composition& c) { c.settings.structureString = "AQZJCKBB"; }},
    {"note strings 0", [](Composition& c) { UseNoteStrings(c, 0); }},
    {"note strings 1", [](Composition& c) { UseNoteStrings(c, 1); }},
    {"note strings 2", [](Composition& c) { UseNoteStrings(c, 2); }},
    {"note strings 3", [](Composition& c) { UseNoteStrings(c, 3); }},
    {"note strings 4", [](Composition& c) { UseNoteStrings(c, 4); }},
    {"note strings 5", [](Composition& c) { UseNoteStrings(c, 5); }},
    {"note strings 6", [](Composition& c) { UseNoteStrings(c, 6); }},
    {"note strings 7",
     [](Composition& c) {
       UseNoteStrings(c, 7);
       SetForm(c, 1);
     }},
    {"ostinato rows",
     [](Composition& c) {
       c.orchestration.tracks[1].option = 18;  // 1/2
       c.orchestration.tracks[3].option = 21;  // 3/4
       c.orchestration.tracks[5].option = 26;  // 0/2
       c.orchestration.tracks[7].option = 28;  // 0/4
       // Four ostinato rows are set, but at most two may be active at once.
       c.orchestration.maxActiveOstinato = "2";
     }},
    {"drum kit 1 with palette",
     [](Composition& c) {
       // FirstDrumKit + n selects kit n, here on row 14, the last row.
       c.orchestration.tracks[14].instrument = FirstDrumKit + 1;
       c.orchestration.drumSelected[0] = c.orchestration.drumSelected[3] = c.orchestration.drumSelected[11] =
           true;
     }},
    {"drum kits 0 then 3",
     [](Composition& c) {
       c.orchestration.tracks[2].instrument = FirstDrumKit;  // an earlier kit 0/1 row stays silent
       c.orchestration.tracks[14].instrument = FirstDrumKit + 3;
       c.orchestration.drumSelected[5] = c.orchestration.drumSelected[7] = true;
     }},
    {"drum kits 2 then 0",
     [](Composition& c) {
       c.orchestration.tracks[4].instrument = FirstDrumKit + 2;
       SelectAll(c.orchestration.drumSelected);
     }},
    {"full palettes",
     [](Composition& c) {
       c.settings.autoScales = c.settings.autoChords = c.settings.autoModifiers = false;
       SelectAll(c.settings.scaleSelected);
       SelectAll(c.settings.chordSelected);
       SelectAll(c.settings.modifierSelected);
       // Options 1 to 14 and expressions cycling 0 to 3 fill the first 14 rows, with form 1.
       for (int t = 0; t < 14; ++t) c.orchestration.tracks[t].option = 1 + t;
       for (int t = 0; t < 14; ++t) c.orchestration.tracks[t].expression = t % 4;
       SetForm(c, 1);
     }},
    {"one active track", [](Composition& c) { c.orchestration.maxActiveNonOstinato = "1"; }},
    {"fifteen active tracks", [](Composition& c) { c.orchestration.maxActiveNonOstinato = "15"; }},
    {"length limit",
     [](Composition& c) {
       c.settings.maxCompDurationEnabled = true;
       c.settings.maxCompDuration = "10";
     }},
    {"narrow ranges",
     [](Composition& c) {
       c.orchestration.tracks[0].pitchMin = "60";
       c.orchestration.tracks[0].pitchMax = "72";
       c.orchestration.tracks[1].pitchMin = "30";
       c.orchestration.tracks[1].pitchMax = "100";
     }},
};

// Every setting gives a file that an independent parser reads, with notes
// where the orchestration puts them.
TEST_F(ComposeTest, SpreadOfSettingsWritesPlayableFiles) {
  if (!MidoAvailable()) GTEST_FAIL() << "python3-mido missing: scripts/setup installs it";
  for (const SettingsCase& settings : SettingsCases) {
    SCOPED_TRACE(settings.name);
    Composition composition = Fixed(settings.change);
    const Result result = Run(composition);
    ASSERT_TRUE(result.completed);
    // An empty string from SmfFaults is required, on top of the independent parse below.
    EXPECT_EQ(testing::SmfFaults(folder_.Path("temp.mid")), "");
    const MidoFile file = ReadWithMido(folder_.Path("temp.mid"));
    ASSERT_TRUE(file.read) << file.error;
    EXPECT_EQ(file.type, 1);
    // Every case must give a type 1 file with a division of 96.
    EXPECT_EQ(file.division, 96);

    const ComposeContext& context = *result.context;
    int enabled = 0;
    for (const auto& kind : context.trackKind) enabled += kind != "DISABLED";
    // One track per enabled row plus one more at index 0, which the default test shows carrying
    // the tempo.
    ASSERT_EQ(static_cast<int>(file.tracks.size()), enabled + 1);

    int lastDrumRow = -1;
    for (int t = 0; t < TrackCount; ++t) {
      // Only the last DRUMS row counts, as the ClassifyTracks test expects when two kit rows are
      // set.
      if (context.trackKind[t].starts_with("DRUMS")) lastDrumRow = t;
    }
    std::set<int> palette;
    for (unsigned char key : context.drumPalette) palette.insert(key);

    int notes = 0;
    for (std::size_t i = 1; i < file.tracks.size(); ++i) {
      const testing::MidoTrack& track = file.tracks[i];
      SCOPED_TRACE(track.name);
      EXPECT_TRUE(track.endsWithEndOfTrack);
      EXPECT_EQ(track.setupEvents, 5);
      ASSERT_TRUE(track.name.starts_with("Track_"));
      // Track_n names are 1-based, so "Track_15" maps to row 14.
      const int row = std::stoi(track.name.substr(6)) - 1;
      ASSERT_TRUE(row >= 0 && row < TrackCount);
      notes += static_cast<int>(track.notes.size());
      const std::string& kind = context.trackKind[row];
      // The kit is read from the last two characters of the kind, so "DRUMS 0" gives 0. Kits 0 and
      // 1 on the last drum row must use keys from the drum palette.
      const bool contourDrums = row == lastDrumRow && WholeNumber(kind.substr(kind.size() - 2)) < 2;
      if (contourDrums) {
        for (int note : track.notes) EXPECT_TRUE(palette.count(note)) << "drum key " << note;
      } else if (!kind.starts_with("DRUMS") &&
                 context.trackPitchMax[row] - context.trackPitchMin[row] >= 12) {
        for (int note : track.notes) {
          EXPECT_GE(note, context.trackPitchMin[row]);
          EXPECT_LE(note, context.trackPitchMax[row]);
        }
      }
    }
    // Across all tracks at least one note must be written, so a silent file fails.
    EXPECT_GT(notes, 0);
  }
}

TEST_F(ComposeTest, SameSettingsGiveTheSameBytesAlsoWithAutomaticChoices) {
  Composition first = NewComposition();
  Composition second = NewComposition();
  const Result a = Run(first, "a.mid");
  const Result b = Run(second, "b.mid");
  ASSERT_TRUE(a.completed && b.completed);
  // Non-empty bytes keep two equally empty results from passing as equal.
  EXPECT_FALSE(a.bytes.empty());
  EXPECT_EQ(a.bytes, b.bytes);
  // The chosen settings are written back; composing them again changes nothing.
  EXPECT_EQ(first, second);
  const Result again = Run(first, "c.mid");
  EXPECT_EQ(again.bytes, a.bytes);
}

TEST_F(ComposeTest, FineSeedChangesNotesOnlyMediumSeedKeepsTheAutomaticSettings) {
  auto withSeeds = [](const char* medium, const char* fine) {
    Composition c = NewComposition();
    c.settings.seeds = {"17", medium, fine};
    return c;
  };
  Composition base = withSeeds("5", "1");
  Composition fine = withSeeds("5", "2");
  Composition medium = withSeeds("6", "1");
  const Result a = Run(base, "a.mid");
  const Result b = Run(fine, "b.mid");
  const Result c = Run(medium, "c.mid");
  ASSERT_TRUE(a.completed && b.completed && c.completed);

  EXPECT_NE(a.bytes, b.bytes);
  fine.settings.seeds = base.settings.seeds;
  // With the seeds made equal, the settings must match the base: a new fine seed changes the notes
  // but none of the automatic choices.
  EXPECT_EQ(fine, base);  // tempo, structure string, form and palettes
  // Style parameters, both tables and beats per bar must match too, so these come from the coarse
  // and medium seeds alone.
  EXPECT_EQ(b.context->styleParameters, a.context->styleParameters);
  EXPECT_EQ(b.context->durationTable, a.context->durationTable);
  EXPECT_EQ(b.context->pitchOrderTable, a.context->pitchOrderTable);
  EXPECT_EQ(b.context->beatsPerBar, a.context->beatsPerBar);

  medium.settings.seeds = base.settings.seeds;
  // A new medium seed still leaves the written-back settings equal to the base, as the test name
  // states.
  EXPECT_EQ(medium, base);
}

TEST(ReduceSeeds, WholeSeedsWrapAtTheTopOfTheirRangeTheFineSeedIsKept) {
  struct Case {
    const char* text;
    float whole;  // as a coarse or medium seed
    float fine;
  } cases[] = {
      {"1", 1.0f, 1.0f},         {"32766", 32766.0f, 32766.0f}, {"32767", 0.0f, 32767.0f},
      {"32768", 1.0f, 32768.0f}, {"-5", -5.0f, -5.0f},          {"2.5", 2.0f, 2.5f},
      {"3.5", 4.0f, 3.5f},       {"abc", 0.0f, 0.0f},           {"1e39", 0.0f, 0.0f},
      {" 12x", 12.0f, 12.0f},
  };
  // Whole seeds are rounded half to even (2.5 gives 2, 3.5 gives 4), and 32767 and 32768 wrap to 0
  // and 1, while the fine seed keeps the parsed value. "abc" and 1e39 give 0, and leading number
  // text reads as the number, so " 12x" gives 12.
  for (const Case& c : cases) {
    const ReducedSeeds seeds = ReduceSeeds({c.text, c.text, c.text});
    EXPECT_EQ(seeds.coarse, c.whole) << c.text;
    EXPECT_EQ(seeds.medium, c.whole) << c.text;
    EXPECT_EQ(seeds.fine, c.fine) << c.text;
  }
}

TEST_F(ComposeTest, CoarseSeed32767ComposesLikeZero) {
  Composition top = NewComposition();
  Composition zero = NewComposition();
  top.settings.seeds[0] = "32767";
  zero.settings.seeds[0] = "0";
  const Result a = Run(top, "a.mid");
  const Result b = Run(zero, "b.mid");
  ASSERT_TRUE(a.completed && b.completed);
  // Follows from the wrap in ReduceSeeds: a coarse seed of 32767 reduces to 0, so the two files
  // must be identical.
  EXPECT_EQ(a.bytes, b.bytes);
}

// Duration of track row 2's voice in units, the row the length limit is measured on.
int RowTwoLength(const ComposeContext& context) { return VoiceDuration(context.trackVoices[1]); }

// True when part's pitches and durations equal the first part.size() notes of whole; a part longer
// than whole is never a prefix.
bool IsPrefix(const Voice& part, const Voice& whole) {
  if (part.size() > whole.size()) return false;
  for (int i = 0; i < part.size(); ++i) {
    if (part.pitches[i] != whole.pitches[i] || part.durations[i] != whole.durations[i]) return false;
  }
  return true;
}

// At tempo 120 a second is 48 units: ten seconds end the piece before track
// row 2 would reach 480 units; the first section is always added.
TEST_F(ComposeTest, LengthLimitStopsBeforeTheSectionThatReachesIt) {
  auto limited = [](const char* seconds) {
    return Fixed([seconds](Composition& c) {
      c.settings.tempo = "120";
      c.settings.seeds[0] = "3";
      c.settings.structureString = "1111111111";
      // Ten sections of one repeated digit under form 0 give row 2 several section boundaries
      // where the limit can stop.
      SetForm(c, 0);
      c.settings.maxCompDurationEnabled = seconds != nullptr;
      if (seconds) c.settings.maxCompDuration = seconds;
    });
  };
  Composition full = limited(nullptr);
  // A limit of 0 seconds still keeps the first section.
  Composition firstOnly = limited("0");
  Composition tenSeconds = limited("10");
  const Result all = Run(full, "all.mid");
  const Result first = Run(firstOnly, "first.mid");
  const Result ten = Run(tenSeconds, "ten.mid");
  ASSERT_TRUE(all.completed && first.completed && ten.completed);

  const int firstLength = RowTwoLength(*first.context);
  // These asserts guard the fixture: the full piece must pass 480 units and the first section must
  // stay below it, or the checks below would prove nothing.
  ASSERT_GT(RowTwoLength(*all.context), 480);
  ASSERT_GT(firstLength, 0);
  ASSERT_LT(firstLength, 480) << "the fixture needs a first section shorter than ten seconds";
  EXPECT_LT(RowTwoLength(*ten.context), 480);
  EXPECT_GT(RowTwoLength(*ten.context), firstLength);
  // Both limited runs must be prefixes of the longer run, so the limit only cuts whole sections
  // off and never alters the notes before the cut.
  EXPECT_TRUE(IsPrefix(ten.context->trackVoices[1], all.context->trackVoices[1]));
  EXPECT_TRUE(IsPrefix(first.context->trackVoices[1], ten.context->trackVoices[1]));
}

TEST_F(ComposeTest, LengthLimitNeverAppliesWhileRowTwoIsEmpty) {
  auto rowTwoOff = [](bool limit) {
    return Fixed([limit](Composition& c) {
      c.orchestration.tracks[1].on = false;
      c.settings.maxCompDurationEnabled = limit;
      c.settings.maxCompDuration = "0";
    });
  };
  Composition unlimited = rowTwoOff(false);
  Composition zero = rowTwoOff(true);
  const Result a = Run(unlimited, "a.mid");
  const Result b = Run(zero, "b.mid");
  ASSERT_TRUE(a.completed && b.completed);
  // If it applied, a zero-second limit would keep only the first section; equal bytes show it has
  // no effect while row 2 is off.
  EXPECT_EQ(a.bytes, b.bytes);
}

TEST_F(ComposeTest, InterruptionWritesSavesAndPlaysNothing) {
  Composition composition = NewComposition();
  RecordingHost host(/*stopAfterYields=*/2);
  const Result result = Run(composition, host);
  EXPECT_FALSE(result.completed);
  // SetStatus was called, and it was given an empty string.
  EXPECT_EQ(host.status, "");
  EXPECT_FALSE(host.saveEnabled);
  EXPECT_TRUE(host.opened.empty());
  EXPECT_FALSE(host.started);
  // Neither the temporary MIDI file nor default.cmp exists after the interruption.
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("temp.mid")));
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("default.cmp")));
  // No note was converted: the buffers hold the set-up events alone.
  for (const auto& buffer : result.context->eventBuffers.tracks) EXPECT_TRUE(buffer.size() == 0 || buffer.size() == 19);
}

TEST_F(ComposeTest, CompletedRunSavesTheChosenSettingsAndPlays) {
  Composition composition = NewComposition();
  RecordingHost host;
  const Result result = Run(composition, host);
  ASSERT_TRUE(result.completed);
  // A completed run sets the status, enables saving, opens and starts the player on the temporary
  // file, and writes the same bytes to default.mid.
  EXPECT_EQ(host.status, "composing...");
  EXPECT_TRUE(host.saveEnabled);
  EXPECT_EQ(host.opened, folder_.Path("temp.mid"));
  EXPECT_TRUE(host.started);
  EXPECT_EQ(ReadFileBytes(folder_.Path("default.mid")), result.bytes);

  // default.cmp holds the automatically chosen tempo and structure string.
  Composition loaded = NewComposition(true);
  ASSERT_EQ(LoadComposition(loaded, folder_.Path("default.cmp"), reporter_), 0);
  EXPECT_EQ(loaded.settings.structureString, composition.settings.structureString);
  EXPECT_EQ(WholeNumber(loaded.settings.tempo), WholeNumber(composition.settings.tempo));
  EXPECT_EQ(loaded.settings.form, composition.settings.form);
  EXPECT_EQ(loaded.settings.scaleSelected, composition.settings.scaleSelected);
  // The saved structure string must differ from the default one, which proves the automatic choice
  // replaced it before saving.
  EXPECT_NE(composition.settings.structureString, NewComposition().settings.structureString);
}

TEST_F(ComposeTest, DefaultSettingsWriteFifteenNamedTracksWithTheirSetUp) {
  if (!MidoAvailable()) GTEST_FAIL() << "python3-mido missing: scripts/setup installs it";
  Composition composition = NewComposition();
  ASSERT_TRUE(Run(composition).completed);
  const MidoFile file = ReadWithMido(folder_.Path("temp.mid"));
  ASSERT_TRUE(file.read) << file.error;
  ASSERT_EQ(file.tracks.size(), 16u);
  const int tempo = WholeNumber(composition.settings.tempo);
  // For tempo 120: 234360 div 120 = 1953, times 256 is 499968, plus 32 gives 500000, the 0x07A120
  // the fixed-tempo test expects.
  EXPECT_EQ(file.tracks[0].tempo, (234360 / tempo) * 256 + 32);
  // Tracks 1 to 15 must each be named Track_n, carry exactly five set-up events and end with an
  // end-of-track event.
  for (int t = 1; t <= 15; ++t) {
    EXPECT_EQ(file.tracks[t].name, "Track_" + std::to_string(t));
    EXPECT_EQ(file.tracks[t].setupEvents, 5);
    EXPECT_TRUE(file.tracks[t].endsWithEndOfTrack);
  }
}

TEST_F(ComposeTest, FixedTempo120WritesTheTempoOfHalfASecond) {
  if (!MidoAvailable()) GTEST_FAIL() << "python3-mido missing: scripts/setup installs it";
  Composition composition = Fixed([](Composition& c) { c.settings.tempo = "120"; });
  ASSERT_TRUE(Run(composition).completed);
  const MidoFile file = ReadWithMido(folder_.Path("temp.mid"));
  ASSERT_TRUE(file.read) << file.error;
  EXPECT_EQ(file.tracks.at(0).tempo, 0x07A120);
}

}  // namespace
}  // namespace tessello
