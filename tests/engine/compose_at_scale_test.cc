// Many varied pieces, every written file checked by an independent SMF checker.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/compose.h"
#include "model/catalogues.h"
#include "support/temp_folder.h"
#include "commands/compose_command.h"

namespace tessello {
namespace {

using testing::TempFolder;

// Also used to build the summary line the checker must print.
constexpr int PieceCount = 200;

// Settings drawn from a fixed sequence: every run composes the same 200 pieces.
class SettingsGenerator {
 public:
  // A fixed seed makes the same pieces every run. Each piece depends on every draw before it, so
  // adding, removing or reordering a draw changes all the pieces after it.
  explicit SettingsGenerator(std::uint32_t seed) : bits_(seed) {}

  Composition Next() {
    // True one time in two.
    Composition c = NewComposition(Chance(2));
    CompositionSettings& s = c.settings;
    for (auto& seed : s.seeds) seed = SeedText();
    s.autoStructureString = Chance(3);
    // The structure string is usually 1 to 24 characters, and one time in four up to 300. Its
    // alphabet includes spaces, dots and dashes as well as digits and letters.
    s.structureString = Characters(Int(1, Chance(4) ? 300 : 24), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcz -.");
    s.autoTempo = Chance(3);
    s.tempo = std::to_string(Int(TempoRange.low, TempoRange.high));
    if (Chance(4)) s.userScale = Characters(Int(1, 20), "CDEFGAB# X");
    s.autoScales = Chance(2);
    Select(s.scaleSelected);
    s.autoChords = Chance(2);
    Select(s.chordSelected);
    s.autoModifiers = Chance(2);
    Select(s.modifierSelected);
    s.useNoteStrings = Chance(3);
    // One time in five a piece gets 300 note-string lines, otherwise 1 to 12.
    if (s.useNoteStrings) s.noteStringsText = NoteStrings(Chance(5) ? 300 : Int(1, 12));
    s.noteStringTransform = std::to_string(Int(0, 7));
    s.autoForm = Chance(2);
    s.form = Int(-1, FormCount - 1);
    // Most pieces are cut short so that 200 of them stay quick; some run their full length.
    s.maxCompDurationEnabled = !Chance(8);
    s.maxCompDuration = std::to_string(Int(1, 90));

    OrchestrationSettings& o = c.orchestration;
    for (int t = 0; t < TrackCount; ++t) {
      TrackSettings& track = o.tracks[t];
      track.on = !Chance(4);
      // One time in eight the track gets a drum kit. Otherwise it gets a value from -1 up to the
      // last instrument before the drum kits.
      track.instrument = Chance(8) ? Int(FirstDrumKit, InstrumentCount - 1) : Int(-1, FirstDrumKit - 1);
      const int low = Int(0, 127);
      track.pitchMin = std::to_string(low);
      // One time in five the pitch range is narrowed to at most 11 above the low end, capped at
      // 127.
      track.pitchMax = std::to_string(Chance(5) ? std::min(127, low + Int(0, 11)) : Int(low, 127));
      track.volume = std::to_string(Int(0, 127));
      track.pan = std::to_string(Int(0, 127));
      // Channels are drawn from 1, up to the highest that ChannelRange allows for the track.
      track.channel = std::to_string(Int(1, ChannelRange(t).high));
      track.expression = Int(-1, ExpressionCount - 1);
      track.option = Chance(3) ? Int(FirstOstinatoOption, OptionCount - 1) : Int(-1, FirstOstinatoOption - 1);
    }
    // One time in six every drum is selected; otherwise the drums get a sparse or dense palette.
    if (Chance(6)) {
      o.drumSelected.fill(true);
    } else {
      Select(o.drumSelected);
    }
    o.maxActiveNonOstinato = std::to_string(Int(MaxActiveRange.low, MaxActiveRange.high));
    o.maxActiveOstinato = std::to_string(Int(MaxActiveRange.low, MaxActiveRange.high));
    return c;
  }

 private:
  // Both ends are included, so Int(1, 4) draws from four values. It needs high >= low.
  int Int(int low, int high) { return low + static_cast<int>(bits_() % static_cast<std::uint32_t>(high - low + 1)); }
  bool Chance(int oneIn) { return Int(1, oneIn) == 1; }

  std::string Characters(int n, std::string_view alphabet) {
    std::string text;
    for (int i = 0; i < n; ++i) text += alphabet[Int(0, static_cast<int>(alphabet.size()) - 1)];
    return text;
  }

  // Mostly ordinary seeds; now and then one the field would never let through.
  std::string SeedText() {
    static const char* const odd[] = {"-7", "0", "1e39", "abc", "99999", "2.5"};
    // One seed in ten is drawn from values outside the usual range or not whole numbers.
    return Chance(10) ? odd[Int(0, 5)] : std::to_string(Int(SeedRange.low, SeedRange.high));
  }

  std::string NoteStrings(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
      // Note-string lines are joined with CRLF.
      if (i) text += "\r\n";
      text += Characters(Int(1, 16), "CDEFGABRb#0123456789STEQHW. ");
    }
    return text;
  }

  template <std::size_t N>
  void Select(std::array<bool, N>& selected) {
    // Each entry is then chosen one time in oneIn, so a oneIn of 1 selects every entry.
    const int oneIn = Int(1, 4);  // sparse to dense palettes
    for (auto& s : selected) s = Chance(oneIn);
  }

  std::mt19937 bits_;
};

// Composes 200 pieces to files, then runs the checker once on all of them. The checker must exit
// with 0 and report no faults. It needs python3 with mido.
TEST(ComposeAtScale, EveryWrittenFileIsAValidStandardMidiFile) {
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) GTEST_FAIL() << "python3-mido missing: scripts/setup installs it";
  TempFolder folder;
  const AppPaths paths = AppPaths::InFolder(folder.path().string());
  SettingsGenerator generator(20261212);
  std::string files;
  for (int i = 0; i < PieceCount; ++i) {
    Composition composition = generator.Next();
    ComposeContext context;
    HeadlessFrontEnd frontEnd;
    const std::string midi = folder.Path("piece-" + std::to_string(i) + ".mid");
    ASSERT_TRUE(Compose(composition, context, frontEnd.ports(), {midi, ""}).completed) << "piece " << i;
    // Paths go in single quotes because the list goes through the shell.
    files += " '" + midi + "'";
  }
  const std::string checker = std::string(TESSELLO_SOURCE_DIR) + "/tests/tools/smf_check.py";
  const std::string report = folder.Path("report.txt");
  // Both output streams go to the report file, so a failure message can show them.
  const int status = std::system(("/usr/bin/python3 '" + checker + "'" + files + " > '" + report + "' 2>&1").c_str());
  const std::string summary = testing::ReadFileBytes(report);
  EXPECT_EQ(status, 0) << summary;
  EXPECT_NE(summary.find("checked " + std::to_string(PieceCount) + " files, 0 with faults"), std::string::npos) << summary;
}

}  // namespace
}  // namespace tessello
