// What the piece view is built from, the mute and solo rule, and the history's lines.
#include "commands/piece_notes.h"

#include <gtest/gtest.h>

#include "commands/compose_command.h"
#include "commands/compose_history.h"
#include "commands/track_mute.h"
#include "engine/mido_reader.h"
#include "support/temp_folder.h"

namespace tessello {
namespace {

using testing::MidoAvailable;
using testing::MidoFile;
using testing::ReadWithMido;
using testing::TempFolder;

// Composes with three seeds, row 5 switched off and row 14 given a drum kit, then reads the
// written file back with mido and checks that the collected piece agrees with it track by track.
TEST(PieceNotes, HoldTheNotesOfTheWrittenFileTrackByTrack) {
  if (!MidoAvailable()) GTEST_FAIL() << "python3-mido missing: scripts/setup installs it";
  TempFolder folder;
  Composition composition = NewComposition();
  composition.settings.seeds = {"12", "3", "7"};
  // With row 5 off, the collected tracks skip it, so from index 5 on each index holds the next row
  // up. The check further down expects index 5 to hold row 6.
  composition.orchestration.tracks[5].on = false;
  // The expectations below read this row back as the last collected track: a drum track named
  // "Drums #3" on channel 9.
  composition.orchestration.tracks[14].instrument = FirstDrumKit + 2;
  ComposeContext context;
  HeadlessFrontEnd host;
  ASSERT_TRUE(Compose(composition, context, host.ports(), {folder.Path("piece.mid"), ""}).completed);

  const PieceNotes piece = CollectPieceNotes(context);
  const MidoFile file = ReadWithMido(folder.Path("piece.mid"));
  ASSERT_TRUE(file.read) << file.error;
  // The file holds one extra track at index 0, so piece track i is compared with file track i + 1.
  ASSERT_EQ(piece.tracks.size() + 1, file.tracks.size());  // and the conductor track
  for (std::size_t i = 0; i < piece.tracks.size(); ++i) {
    const PieceTrack& track = piece.tracks[i];
    SCOPED_TRACE(track.row);
    // File track names count rows from 1, so row 6 must be named "Track_7".
    EXPECT_EQ(file.tracks[i + 1].name, "Track_" + std::to_string(track.row + 1));
    std::vector<int> pitches;
    for (const EventNote& note : track.notes) pitches.push_back(note.pitch);
    // The pitches must match the file's notes one for one and in the same order.
    EXPECT_EQ(pitches, file.tracks[i + 1].notes);
    // Start ticks may tie but must never go down within a track.
    for (std::size_t n = 1; n < track.notes.size(); ++n) EXPECT_LE(track.notes[n - 1].startTick, track.notes[n].startTick);
  }
  EXPECT_EQ(piece.tracks[5].row, 6);  // row 6 is off and wrote nothing
  EXPECT_EQ(piece.tracks[0].name, "Piano");
  EXPECT_TRUE(piece.tracks.back().drums);
  EXPECT_EQ(piece.tracks.back().name, "Drums #3");
  EXPECT_EQ(piece.tracks.back().channel, 9);
  // The tempo is read from the file's first track.
  EXPECT_EQ(piece.microsecondsPerQuarter, file.tracks[0].tempo);
  // The bytes the notes take are bounded at 32 per note.
  EXPECT_LE(piece.NoteBytes(), 32 * piece.NoteCount());
}

// Pitch 60 is "C4", so the octave is pitch / 12 - 1. For 127, 127 / 12 is 10 with 7 left over,
// which gives G in octave 9. Drum keys 35 through 81 have names, and 82 falls back to "key " plus
// the number.
TEST(PieceNotes, NamesPitchesAndDrums) {
  EXPECT_EQ(PitchName(60), "C4");
  EXPECT_EQ(PitchName(61), "C#4");
  EXPECT_EQ(PitchName(0), "C-1");
  EXPECT_EQ(PitchName(127), "G9");
  EXPECT_EQ(DrumName(35), "Bass Drum");
  EXPECT_EQ(DrumName(81), "Open Triangle");
  EXPECT_EQ(DrumName(82), "key 82");
}

// The silenced mask has one bit per channel. Muting a row silences its channel even when an
// unmuted row shares that channel. Soloing silences every channel except the soloed rows'
// channels, including channels no row uses. A row whose channel is -1 changes nothing either way.
TEST(TrackMute, SilencesChannelsByTheTracksOnThem) {
  // Rows 0-3 on channels 0, 1, 1, 9; the others write nothing.
  std::array<int, TrackCount> channels;
  // -1 marks a row that writes nothing and so has no channel.
  channels.fill(-1);
  channels[0] = 0, channels[1] = 1, channels[2] = 1, channels[3] = 9;
  struct Case {
    const char* what;
    TrackMute mute;
    std::uint16_t silenced;
  } cases[] = {
      {"nothing chosen", {0, 0}, 0},
      {"mute one", {1u << 3, 0}, 1u << 9},
      {"mute a track that shares its channel", {1u << 2, 0}, 1u << 1},
      {"solo one: every other channel", {0, 1u << 0}, static_cast<std::uint16_t>(~1u)},
      {"solo a track that shares its channel", {0, 1u << 1}, static_cast<std::uint16_t>(~(1u << 1))},
      {"mute wins over solo", {1u << 0, 1u << 0}, 0xFFFF},
      {"a row that writes nothing is neither muted nor soloed", {1u << 7, 1u << 8}, 0},
  };
  // Muting and soloing row 0 together gives 0xFFFF: the solo silences every other channel and the
  // mute silences channel 0 as well.
  for (const Case& c : cases) EXPECT_EQ(SilencedChannels(channels, c.mute), c.silenced) << c.what;
}

// Track numbers are typed from 1 to 16, comma separated, with spaces allowed around them, and
// number n sets bit n - 1. Empty fields, 0, numbers over 16, negatives and other separators are
// refused.
TEST(TrackMute, ReadsTrackNumbersAsTyped) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t mask;
  } cases[] = {
      {"3,7", true, (1u << 2) | (1u << 6)}, {" 16 , 1", true, (1u << 15) | 1u}, {"2", true, 1u << 1},
      {"", false, 0},  {"0", false, 0},   {"17", false, 0}, {"3,,7", false, 0}, {"3;7", false, 0},
      {"-1", false, 0}, {"100", false, 0},
  };
  for (const Case& c : cases) {
    // A sentinel value shows whether a refused read wrote to the mask.
    std::uint32_t mask = 0xDEAD;
    std::string reason;
    EXPECT_EQ(ReadTrackNumbers(c.text, mask, reason), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(mask, c.mask) << c.text;
    } else {
      EXPECT_EQ(mask, 0xDEADu) << c.text;  // left as it was
      // On refusal the reason must quote the text that was typed.
      EXPECT_NE(reason.find(c.text), std::string::npos) << c.text;
    }
  }
}

// Each history line joins, with middle dots, the seeds trimmed of spaces, the structure string,
// the tempo in bpm, the form's name and the count of tracks that are on. Each record keeps the
// composition as it was when added, so later edits do not reach it.
TEST(ComposeHistory, EachLineTellsThePieceApart) {
  Composition composition = NewComposition();
  composition.settings.seeds = {"11", " 5", "3"};
  composition.settings.structureString = "31415926";
  composition.settings.tempo = "130";
  composition.settings.form = 1;
  // Only rows 0 to 2 stay on, which the first line counts as 3 tracks. Turning row 1 off makes the
  // second line say 2.
  for (int t = 3; t < TrackCount; ++t) composition.orchestration.tracks[t].on = false;
  ComposeHistory history;
  // The time passed in is stored as the record's when, as checked for 200 below.
  history.Add(composition, 100);
  composition.settings.form = -1;
  composition.orchestration.tracks[1].on = false;
  history.Add(composition, 200);
  ASSERT_EQ(history.records().size(), 2u);
  EXPECT_EQ(history.records()[0].digest, "seeds 11 5 3 \u00b7 31415926 \u00b7 130 bpm \u00b7 repetition \u00b7 3 tracks");
  EXPECT_EQ(history.records()[1].digest, "seeds 11 5 3 \u00b7 31415926 \u00b7 130 bpm \u00b7 no form \u00b7 2 tracks");
  EXPECT_EQ(history.records()[1].when, 200);
  EXPECT_EQ(history.records()[0].composition.settings.form, 1);
}

}  // namespace
}  // namespace tessello
