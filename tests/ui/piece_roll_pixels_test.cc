// The roll's pixels on its own, from pieces made to show a fault: a long
// piece drawn from its summary against the same piece drawn note by note,
// and note edges at the screen's scale. The ctest entry PieceRollPixels.Scaled
// runs these again at QT_SCALE_FACTOR=2.
#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include "ui/piece_roll.h"

namespace tessello::testing {
namespace {

// One melodic track; every note `spacing` ticks after the last, and a rest
// of `gap` ticks after every 200 notes.
std::shared_ptr<PieceNotes> Piece(int notes, std::uint32_t first, std::uint32_t spacing, std::uint32_t length,
                                  std::uint32_t gap = 0) {
  auto piece = std::make_shared<PieceNotes>();
  PieceTrack& track = piece->tracks.emplace_back();
  track.name = "Piano";
  for (int i = 0; i < notes; ++i) {
    const EventNote note{first + std::uint32_t(i) * spacing + std::uint32_t(i / 200) * gap, length, std::uint8_t(60 + (i * 7) % 12),
                         std::uint8_t(20 + (i * 13) % 100), 0};
    track.notes.push_back(note);
    track.longest = std::max(track.longest, length);
    track.lowPitch = track.lowPitch < 0 ? note.pitch : std::min<int>(track.lowPitch, note.pitch);
    track.highPitch = std::max<int>(track.highPitch, note.pitch);
  }
  piece->lengthTicks = first + std::int64_t(notes) * spacing + std::int64_t(notes / 200) * gap;
  SummariseTracks(*piece);
  return piece;
}

// Track colours are strong; the grid and the background are grey.
bool Inked(const QImage& image, int x, int y) {
  return x >= 0 && x < image.width() && image.pixelColor(x, y).hsvSaturation() > 60;
}

class PieceRollPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    roll_.resize(600, 300);
    roll_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&roll_));
  }
  QImage Picture() { return roll_.viewport()->grab().toImage(); }
  double Dpr() const { return roll_.viewport()->devicePixelRatioF(); }
  int Device(double logical) const { return int(std::lround(logical * Dpr())); }

  PieceRoll roll_;
};

TEST_F(PieceRollPixels, AWholeLongPieceFromItsSummaryLooksAsItsNotesDo) {
  // Bursts of notes between rests, so that a summary too coarse would spill into the rests.
  const auto summarised = Piece(8000, 0, 48, 40, 20000);
  auto noteByNote = std::make_shared<PieceNotes>(*summarised);
  noteByNote->tracks[0].summary = NoteSummary{};
  roll_.ShowPiece(summarised);
  ASSERT_NE(summarised->tracks[0].summary.LevelFor(1 / (roll_.pixelsPerTick() * Dpr())), nullptr)
      << "the whole piece in view is drawn from the summary";
  const QImage fromSummary = Picture();
  roll_.ShowPiece(noteByNote);
  const QImage fromNotes = Picture();
  ASSERT_EQ(fromSummary.size(), fromNotes.size());

  // The same rows and columns carry ink, to a device pixel, in the track's hue.
  int inked = 0;
  for (int y = Device(PieceRoll::kHeaderHeight); y < fromNotes.height(); ++y) {
    for (int x = Device(PieceRoll::kGutterWidth); x < fromNotes.width(); ++x) {
      for (const auto& [one, other] : {std::pair{&fromSummary, &fromNotes}, std::pair{&fromNotes, &fromSummary}}) {
        if (!Inked(*one, x, y)) continue;
        ++inked;
        ASSERT_TRUE(Inked(*other, x - 1, y) || Inked(*other, x, y) || Inked(*other, x + 1, y)) << x << "," << y;
        EXPECT_NEAR(one->pixelColor(x, y).hsvHue(), roll_.TrackColour(0).hsvHue(), 3);
      }
    }
  }
  EXPECT_GT(inked, 2000);
}

TEST_F(PieceRollPixels, NoteEdgesSeekAndPlayheadFallWhereTheirTicksAre) {
  const auto piece = Piece(12, 1000, 1237, 300);
  roll_.ShowPiece(piece);
  const QImage picture = Picture();
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  EXPECT_EQ(picture.devicePixelRatio(), scale ? std::atof(scale) : 1.0);
  ASSERT_EQ(picture.width(), Device(roll_.viewport()->width()));

  // Each note's left edge at the device pixel of its start; at a ratio of 2,
  // some of them fall between two logical pixels.
  const PieceTrack& track = piece->tracks[0];
  bool betweenLogicalPixels = false;
  for (const EventNote& note : track.notes) {
    const auto [top, height] = roll_.RowSpan(track, note.pitch);
    const int y = Device(top) + Device(height - 1) / 2;
    const int x = Device(PieceRoll::kGutterWidth) +
                  int(std::floor((note.startTick * roll_.pixelsPerTick() - roll_.horizontalScrollBar()->value()) * Dpr()));
    EXPECT_TRUE(Inked(picture, x, y)) << note.startTick;
    EXPECT_FALSE(Inked(picture, x - 1, y)) << note.startTick;
    betweenLogicalPixels |= x % 2 == 1;
  }
  EXPECT_TRUE(Dpr() == 1.0 || betweenLogicalPixels);

  // Positions stay logical: a click on the ruler above a note seeks to its
  // start, a tooltip over it names it, and the playhead stands on it.
  const EventNote& note = track.notes[5];
  const int x = roll_.XOfTick(note.startTick);
  QSignalSpy seeks(&roll_, &PieceRoll::seekRequested);
  QTest::mouseClick(roll_.viewport(), Qt::LeftButton, {}, QPoint(x, 4));
  ASSERT_EQ(seeks.size(), 2);  // press and release
  const double msPerPixel = piece->MsAtTick(1 / roll_.pixelsPerTick());
  EXPECT_NEAR(seeks.back().at(0).toLongLong(), piece->MsAtTick(note.startTick), msPerPixel + 1);

  const auto [top, height] = roll_.RowSpan(track, note.pitch);
  const QPoint middle(roll_.XOfTick(note.startTick + note.lengthTicks / 2), top + height / 2);
  QHelpEvent help(QEvent::ToolTip, middle, roll_.viewport()->mapToGlobal(middle));
  QApplication::sendEvent(roll_.viewport(), &help);
  EXPECT_TRUE(QToolTip::text().startsWith(QString::fromStdString(PitchName(note.pitch)))) << QToolTip::text().toStdString();

  roll_.SetPositionSource([&] { return PlayerPosition{true, false, std::llround(piece->MsAtTick(note.startTick))}; });
  roll_.Frame();
  EXPECT_NEAR(roll_.playheadX(), x, 1);
  const QImage playing = Picture();
  EXPECT_EQ(playing.pixelColor(Device(roll_.playheadX()), Device(PieceRoll::kHeaderHeight + 2)), QColor(224, 48, 30));
}

}  // namespace
}  // namespace tessello::testing
