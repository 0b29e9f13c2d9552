// The piece read back from its MIDI file, and its plan confirmed by composing again.
#include "commands/piece_from_file.h"

#include <gtest/gtest.h>

#include "commands/compose_command.h"
#include "persistence/os_files.h"
#include "support/temp_folder.h"

namespace tessello {
namespace {

using testing::TempFolder;

struct Written {
  Composition composition;  // with the automatic choices made
  PieceNotes composed;
  std::string bytes;
};

// Composes one fixed piece to piece.mid in the folder. It returns the notes taken from the context
// and the file's bytes, so the readers can be compared with the composer.
Written ComposeToFile(const TempFolder& folder) {
  Written out;
  out.composition = NewComposition();
  out.composition.settings.seeds = {"12", "3", "7"};
  // Row index 5 is switched off, and the test below checks that the track list still places it.
  out.composition.orchestration.tracks[5].on = false;
  // Giving row index 14 a drum kit puts drum tracks in the piece, so the drums flag is compared on
  // real data.
  out.composition.orchestration.tracks[14].instrument = FirstDrumKit + 2;
  ComposeContext context;
  HeadlessFrontEnd host;
  const std::string path = folder.Path("piece.mid");
  EXPECT_TRUE(Compose(out.composition, context, host.ports(), {path, ""}).completed);
  out.composed = CollectPieceNotes(context);
  EXPECT_EQ(ReadWholeFile(path, out.bytes), 0);
  return out;
}

// Compares note by note on start, length, pitch and velocity. A track's summary must be empty
// exactly when it has no notes.
void ExpectSameNotes(const PieceNotes& read, const PieceNotes& composed) {
  ASSERT_EQ(read.tracks.size(), composed.tracks.size());
  for (std::size_t i = 0; i < read.tracks.size(); ++i) {
    const PieceTrack& a = read.tracks[i];
    const PieceTrack& b = composed.tracks[i];
    // Failures then name the row they occurred on.
    SCOPED_TRACE(b.row);
    EXPECT_EQ(a.row, b.row);
    EXPECT_EQ(a.channel, b.channel);
    EXPECT_EQ(a.drums, b.drums);
    ASSERT_EQ(a.notes.size(), b.notes.size());
    for (std::size_t n = 0; n < a.notes.size(); ++n) {
      EXPECT_EQ(a.notes[n].startTick, b.notes[n].startTick);
      EXPECT_EQ(a.notes[n].lengthTicks, b.notes[n].lengthTicks);
      EXPECT_EQ(a.notes[n].pitch, b.notes[n].pitch);
      EXPECT_EQ(a.notes[n].velocity, b.notes[n].velocity);
    }
    EXPECT_EQ(a.summary.empty(), a.notes.empty());
  }
  EXPECT_EQ(read.microsecondsPerQuarter, composed.microsecondsPerQuarter);
}

TEST(PieceFromFile, ReadsTheNotesOfEachTrackAndNoPlan) {
  TempFolder folder;
  const Written written = ComposeToFile(folder);
  const std::optional<PieceNotes> read = ReadPieceNotes(written.bytes);
  ASSERT_TRUE(read);
  ExpectSameNotes(*read, written.composed);
  EXPECT_TRUE(read->plan.sections.empty());
  EXPECT_EQ(read->tracks[0].name, "Piano");
  EXPECT_EQ(read->tracks[5].row, 6);  // row 6 is off and wrote nothing
}

TEST(PieceFromFile, RefusesWhatIsNotAWholeFileOfOurs) {
  TempFolder folder;
  const std::string bytes = ComposeToFile(folder).bytes;
  std::string otherDivision = bytes;
  // Bytes 12 and 13 of a MIDI header are the division. This changes its low byte from 96 to 120.
  otherDivision[13] = char(120);
  // The refused inputs are nothing, a bare magic, one byte short, a header with no tracks, a wrong
  // magic, and the other division.
  for (const std::string& broken : {std::string(), std::string("MThd"), bytes.substr(0, bytes.size() - 1),
                                    bytes.substr(0, 14), std::string("RIFF") + bytes.substr(4), otherDivision}) {
    EXPECT_FALSE(ReadPieceNotes(broken)) << broken.size() << " bytes";
  }
}

TEST(PieceFromFile, ThePlanComesOnlyWhenComposingAgainGivesTheSameBytes) {
  TempFolder folder;
  const Written written = ComposeToFile(folder);
  Interruption never;
  // Composing again from the same settings must give the same notes, and only then a plan of
  // sections ending where the composer's ended.
  const std::optional<PieceNotes> again = RecomposedPiece(written.composition, written.bytes, never);
  ASSERT_TRUE(again);
  ExpectSameNotes(*again, written.composed);
  ASSERT_EQ(again->plan.sections.size(), written.composed.plan.sections.size());
  ASSERT_FALSE(again->plan.sections.empty());
  EXPECT_EQ(again->plan.sections.back().endTick, written.composed.plan.sections.back().endTick);

  Composition other = written.composition;
  other.settings.seeds[2] = "8";
  // A different seed gives different bytes, so no plan is returned.
  EXPECT_FALSE(RecomposedPiece(other, written.bytes, never));
  std::string touched = written.bytes;
  // Flipping one bit of the last byte is enough to break the match.
  touched.back() ^= 1;
  EXPECT_FALSE(RecomposedPiece(written.composition, touched, never));
  // As when the window closes while composing.
  class StopAtOnce : public Interruption {
    // The first poll for input marks the settings changed, which stops composing at once, so no
    // piece comes back.
    void ProcessPendingInput() override { MarkSettingsChanged(); }
  } stop;
  EXPECT_FALSE(RecomposedPiece(written.composition, written.bytes, stop));
}

}  // namespace
}  // namespace tessello
