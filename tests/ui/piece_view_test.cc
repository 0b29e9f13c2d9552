// The Piece tab on a real window: the roll's pixels through grab(), the
// playhead after a seek, mute and solo on the real player, and the history.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeWidget>

#include "commands/player_controller.h"
#include "midi/midi_writer.h"
#include "persistence/composition_file.h"
#include "ui/piece_roll.h"
#include "ui/piece_tab.h"
#include "ui/startup_piece.h"
#include "ui_test_support.h"

namespace tessello::testing {
namespace {

// A file that cannot be opened reads as an empty QByteArray, so comparisons against it fail
// without ending the test.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short piece: structure "aba" in the simple form, rows 1 and 2 only.
Composition SmallPiece(const char* seed = "3") {
  Composition c = NewComposition();
  // Each automatic choice is turned off so the structure, form and tempo given here are the ones
  // used.
  c.settings.autoStructureString = false;
  c.settings.structureString = "aba";
  c.settings.autoForm = false;
  c.settings.form = 0;
  c.settings.autoTempo = false;
  c.settings.tempo = "90";
  // Only the first seed varies; with the default "3" the history shows "seeds 3 2 3".
  c.settings.seeds = {seed, "2", "3"};
  // Tracks from index 2 up are off, leaving the two tracks the tests below expect.
  for (int t = 2; t < TrackCount; ++t) c.orchestration.tracks[t].on = false;
  return c;
}

class PieceView : public WindowTest {
 protected:
  void StartWith(const Composition& composition) {
    StartWindow();
    Load(composition);
  }
  // Writes the composition to piece.cmp and loads it through the command, with the dialog double
  // answering that path; an ASSERT here returns only from Load, not from the test.
  void Load(const Composition& composition) {
    const QString path = InFolder(QStringLiteral("piece.cmp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(CompositionFileText(composition)));
    file.close();
    dialogs_.paths = {path};
    window().LoadCompositionCommand();
  }
  PieceTab* Tab() { return Find<PieceTab>(QStringLiteral("PieceTab")); }
  PieceRoll* Roll() { return Tab()->roll(); }
  void ShowTab() {
    Find<QTabWidget>(QStringLiteral("Tabs"))->setCurrentWidget(Tab());
    // Lets pending show and layout events run so that a grab straight afterwards sees the tab on
    // screen.
    QApplication::processEvents();
  }
  QImage Picture() { return Roll()->viewport()->grab().toImage(); }
  // Dereferences without a check: callers first make sure a piece is shown.
  const PieceNotes& Piece() { return *Roll()->piece(); }
  // The middle of a note's bar in the viewport.
  QPoint Middle(const PieceTrack& track, const EventNote& note) {
    const int x0 = Roll()->XOfTick(note.startTick), x1 = Roll()->XOfTick(note.startTick + note.lengthTicks);
    const auto [top, height] = Roll()->RowSpan(track, note.pitch);
    // For a row 4 pixels tall starting at top, (height - 1) / 2 gives top + 1, which stays inside
    // the row for even and odd heights.
    return {(x0 + x1) / 2, top + (height - 1) / 2};
  }
  // The longest note of a track: the easiest to find on screen.
  static const EventNote& Longest(const PieceTrack& track) {
    // max_element keeps the first of equally long notes; the track must not be empty.
    return *std::max_element(track.notes.begin(), track.notes.end(),
                             [](const EventNote& a, const EventNote& b) { return a.lengthTicks < b.lengthTicks; });
  }
  QString TipAt(QPoint at) {
    // The help event is sent straight to the viewport, so no real hover or tooltip delay is
    // needed.
    QHelpEvent help(QEvent::ToolTip, at, Roll()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Roll()->viewport(), &help);
    return QToolTip::text();
  }
};

// The notes' part of the picture: right of the pitch gutter and below the header.
QRect NoteArea(const QImage& picture) {
  return QRect(PieceRoll::kGutterWidth, PieceRoll::kHeaderHeight, picture.width() - PieceRoll::kGutterWidth,
               picture.height() - PieceRoll::kHeaderHeight);
}

bool SameHue(const QColor& a, const QColor& b) {
  if (!a.isValid() || !b.isValid()) return false;
  const int d = std::abs(a.hsvHue() - b.hsvHue());
  // Hue wraps at 360, so 359 and 1 are d = 358 apart but min(358, 2) = 2, within tolerance.
  return std::min(d, 360 - d) <= 3;
}

// Before any Compose, the tab says so and the roll is empty; after one, a Compose stopped by an
// edit leaves the earlier piece on show and adds no history record.
TEST_F(PieceView, SaysSoWhenNothingIsComposedAndKeepsTheLastPieceWhenAComposeIsCancelled) {
  StartWindow();
  ShowTab();
  EXPECT_EQ(Roll()->piece(), nullptr);
  EXPECT_EQ(Find<QLabel>(QStringLiteral("PieceSummary"))->text(), QStringLiteral("Nothing composed yet"));
  const QImage empty = Picture();
  EXPECT_EQ(empty.pixelColor(5, 5), PieceRoll::Background());

  Load(SmallPiece());
  window().ComposeCommand();
  const PieceNotes* shown = Roll()->piece();
  ASSERT_NE(shown, nullptr);
  window().player().Stop();

  // An edit while composing stops the Compose: the piece on show stays.
  Text(QStringLiteral("RandomSeedText2"))->setText(QStringLiteral("9"));
  // Once the automatic choices are made, edits count.
  const auto edited = AtFirstPassWhere(
      [&] { return window().Status() == QStringLiteral("composing...") && !window().SettingsChanged(); },
      [&] { Text(QStringLiteral("RandomSeedText1"))->setText(QStringLiteral("8")); });
  // This Compose meets the seed edit made while it is running; edited confirms that edit really
  // happened.
  window().ComposeCommand();
  ASSERT_TRUE(*edited);
  // Pointer identity: the very same piece object stays on show, not just an equal one.
  EXPECT_EQ(Roll()->piece(), shown);
  EXPECT_EQ(Tab()->history().records().size(), 1u);
}

TEST_F(PieceView, ANoteIsDrawnInItsTracksColourWithBackgroundAroundIt) {
  StartWith(SmallPiece());
  window().ComposeCommand();
  window().player().Stop();
  ShowTab();
  const PieceNotes& piece = Piece();
  ASSERT_EQ(piece.tracks.size(), 2u);
  Roll()->ZoomPitch(4);  // rows tall enough to aim at
  window().ClosePlayer();  // no playhead over the notes
  // Frame repaints the roll after the player closes, so the grab below has no playhead on it.
  Roll()->Frame();
  const QImage picture = Picture();
  const QRect area = NoteArea(picture);

  for (std::size_t t = 0; t < piece.tracks.size(); ++t) {
    SCOPED_TRACE(t);
    const PieceTrack& track = piece.tracks[t];
    ASSERT_FALSE(track.notes.empty());
    const EventNote& note = Longest(track);
    const QPoint at = Middle(track, note);
    ASSERT_TRUE(area.contains(at)) << at.x() << "," << at.y();
    const QColor drawn = picture.pixelColor(at);
    EXPECT_TRUE(SameHue(drawn, Roll()->TrackColour(int(t)))) << drawn.name().toStdString();
    // With exactly two tracks, 1 - t is the other track's index.
    EXPECT_FALSE(SameHue(drawn, Roll()->TrackColour(int(1 - t))));

    // In the same column, a white-key row that no note of any track covers there is background.
    const double tick = Roll()->TickAtX(at.x()), nextTick = Roll()->TickAtX(at.x() + 1);
    // Searches the track's own pitch range, lowest first, for a row that can show background.
    int emptyPitch = -1;
    for (int pitch = track.lowPitch; pitch <= track.highPitch && emptyPitch < 0; ++pitch) {
      const int pc = pitch % 12;
      // Pitch classes 1, 3, 6, 8 and 10 are the black keys; rows whose top is hidden under the
      // header are skipped too.
      if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10 || Roll()->RowSpan(track, pitch).first < area.top()) continue;
      bool covered = false;
      for (const PieceTrack& other : piece.tracks) {
        for (const EventNote& n : other.notes) {
          // A note covers the row if it overlaps this pixel column's ticks from tick to nextTick;
          // ending exactly at tick still counts, so only rows clear of every note are chosen.
          covered = covered || (n.pitch == pitch && n.startTick < nextTick && n.startTick + n.lengthTicks >= tick);
        }
      }
      if (!covered) emptyPitch = pitch;
    }
    // At least one such white-key row must exist in the range for the background check to mean
    // anything.
    ASSERT_GE(emptyPitch, 0);
    const auto [top, height] = Roll()->RowSpan(track, emptyPitch);
    EXPECT_EQ(picture.pixelColor(at.x(), top + height / 2), PieceRoll::Background()) << PitchName(emptyPitch);
  }

  // The tooltip names the note.
  const PieceTrack& first = piece.tracks[0];
  const QString tip = TipAt(Middle(first, Longest(first)));
  EXPECT_TRUE(tip.startsWith(QString::fromStdString(PitchName(Longest(first).pitch)))) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QStringLiteral("track 1: Piano"))) << tip.toStdString();
}

// Each planned section is drawn as one fill from its start tick to its end tick, with a mark at
// its start, a tooltip naming its letter, and the same fill for repeated letters.
TEST_F(PieceView, TheSectionStripShowsEachSectionFromItsStartTick) {
  StartWith(SmallPiece());
  window().ComposeCommand();
  window().player().Stop();
  ShowTab();
  const std::vector<PlannedSection>& sections = Piece().plan.sections;
  ASSERT_EQ(sections.size(), 3u);
  window().ClosePlayer();  // no playhead over the strip
  Roll()->Frame();
  const QImage picture = Picture();
  const int y = PieceRoll::kRulerHeight + 3;  // above the letters and the phrase marks
  std::vector<QColor> fills;
  for (const PlannedSection& section : sections) {
    const int x0 = Roll()->XOfTick(double(section.startTick));
    const int x1 = Roll()->XOfTick(double(section.endTick));
    // Two pixels inside the start, past the mark drawn on the boundary.
    fills.push_back(picture.pixelColor(x0 + 2, y));
    // One fill from its start to its end.
    EXPECT_EQ(picture.pixelColor(x1 - 2, y), fills.back()) << section.letter;
    EXPECT_NE(picture.pixelColor(x0, y), fills.back()) << "no mark where " << section.letter << " starts";
    EXPECT_TRUE(TipAt({(x0 + x1) / 2, y}).startsWith(QStringLiteral("Section %1").arg(QLatin1Char(section.letter))));
  }
  // The lower-case structure "aba" shows as upper-case letters.
  EXPECT_EQ(std::string({sections[0].letter, sections[1].letter, sections[2].letter}), "ABA");
  EXPECT_EQ(fills[0], fills[2]);  // the same letter looks the same
  EXPECT_NE(fills[0], fills[1]);
}

// A click on the ruler seeks the player, and the playhead and slider follow; a slider move seeks
// back the other way.
TEST_F(PieceView, ASeekOnTheRulerPutsThePlayheadAndTheSliderThere) {
  StartWith(SmallPiece());
  window().ComposeCommand();
  ShowTab();
  const int x = PieceRoll::kGutterWidth + 300;
  QSignalSpy sought(Roll(), &PieceRoll::seekRequested);
  QTest::mouseClick(Roll()->viewport(), Qt::LeftButton, {}, QPoint(x, 8));
  // Stopping after the seek fixes a position at or after the sought one, because play went on in
  // between.
  window().player().Stop();
  const int64_t position = window().player().PositionMs();
  ASSERT_FALSE(sought.isEmpty());
  const int64_t soughtMs = sought.constLast().at(0).value<std::int64_t>();
  EXPECT_GE(position, soughtMs);
  Roll()->Frame();
  const int expected = Roll()->XOfTick(Piece().TickAtMs(double(position)));
  // The sought time maps back to the clicked column within one pixel.
  EXPECT_NEAR(Roll()->XOfTick(Piece().TickAtMs(double(soughtMs))), x, 1);
  EXPECT_EQ(Roll()->playheadX(), expected);
  const QImage picture = Picture();
  // The playhead is drawn in this red down to the bottom of the roll.
  EXPECT_EQ(picture.pixelColor(expected, picture.height() - 5), QColor(224, 48, 30));
  // The slider shows where the seek went; the player stopped a moment later.
  EXPECT_EQ(Find<QSlider>(QStringLiteral("PlaySlider1"))->value(),
            PlayerController::MsToSlider(soughtMs, window().player().LengthMs()));

  // And the other way round: the slider moves the playhead.
  Find<QSlider>(QStringLiteral("PlaySlider1"))->setValue(250);
  window().player().Stop();
  const int64_t quarterMs = PlayerController::SliderToMs(250, window().player().LengthMs());
  const int64_t stopped = window().player().PositionMs();
  EXPECT_GE(stopped, quarterMs);
  // Below the first seek's position: the slider moved playback back.
  EXPECT_LT(stopped, soughtMs);  // back from where the first seek went
  Roll()->Frame();
  EXPECT_EQ(Roll()->playheadX(), Roll()->XOfTick(Piece().TickAtMs(double(stopped))));
  // With the piece fitted, a quarter of its time lies a quarter of the way across the width right
  // of the gutter.
  EXPECT_NEAR(Roll()->XOfTick(Piece().TickAtMs(double(quarterMs))) - PieceRoll::kGutterWidth,
              (Roll()->viewport()->width() - PieceRoll::kGutterWidth) / 4, 1);
}

// Following scrolls back to a playhead that has moved out of view, but after the user scrolls away
// it does not pull the view back.
TEST_F(PieceView, FollowingKeepsThePlayheadInViewButWaitsWhileTheUserScrolls) {
  StartWindow();
  window().ComposeCommand();  // the defaults: three minutes
  ShowTab();
  Roll()->ZoomTime(1e9);       // as far in as it goes, around the middle of the piece
  Roll()->SetFollowing(true);  // the zoom was the user's; follow from now
  // Seeks to a quarter of the way in, left of the zoomed view around the middle.
  window().playerController().SeekTo(window().player().LengthMs() / 4);
  const int before = Roll()->horizontalScrollBar()->value();
  Roll()->Frame();
  // Scrolled back by more than a whole viewport width, enough to bring the playhead into view.
  EXPECT_LT(Roll()->horizontalScrollBar()->value(), before - Roll()->viewport()->width());
  EXPECT_GE(Roll()->playheadX(), PieceRoll::kGutterWidth);

  QTest::keyClick(Roll(), Qt::Key_Home);  // the user looks at the start
  Roll()->Frame();
  EXPECT_EQ(Roll()->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(Roll()->playheadX(), -1);  // out of view, and left there
  window().player().Stop();
}

// A mute silences the track's channel at once and carries over to the next Compose, yet the
// written MIDI bytes stay the same as without it.
TEST_F(PieceView, MutingATrackEndsItsSoundingNoteAndIsRememberedButNeverWritten) {
  Composition one = SmallPiece();
  // Only track 0 sounds, so any active voice belongs to the track being muted.
  one.orchestration.tracks[1].on = false;
  one.orchestration.tracks[0].instrument = 19;  // an organ holds its notes
  StartWith(one);
  window().ComposeCommand();
  const QByteArray unmuted = ReadAll(InFolder(QStringLiteral("temp.mid")));
  ShowTab();
  QTreeWidgetItem* item = Tab()->trackList()->topLevelItem(0);
  ASSERT_NE(item, nullptr);
  // Waits until the organ is really holding a note, so the mute has a note to end.
  QTRY_VERIFY(window().player().ActiveVoiceCount() > 0);
  item->setCheckState(3, Qt::Checked);
  const int channel = Piece().tracks[0].channel;
  // SilencedChannels is a bit mask with one bit per channel: channel 2 gives 1 << 2 = 4.
  EXPECT_EQ(window().player().SilencedChannels(), 1 << channel);
  QTRY_COMPARE(window().player().ActiveVoiceCount(), 0);  // with the output's next block
  // A further wait lets later notes of the muted track come due; none of them may sound.
  QTest::qWait(300);
  EXPECT_EQ(window().player().ActiveVoiceCount(), 0) << "a muted track started a note";
  EXPECT_EQ(window().player().Mode(), PlayerMode::Playing);

  // Kept for the next Compose, which writes the same bytes.
  window().ComposeCommand();
  EXPECT_EQ(window().player().SilencedChannels(), 1 << channel);
  EXPECT_EQ(Tab()->trackList()->topLevelItem(0)->checkState(3), Qt::Checked);
  // Muting lives in the player only; the written file matches the bytes from before the mute.
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("temp.mid"))), unmuted);
  Tab()->trackList()->topLevelItem(0)->setCheckState(3, Qt::Unchecked);
  EXPECT_EQ(window().player().SilencedChannels(), 0);
  QTRY_VERIFY(window().player().ActiveVoiceCount() > 0);
  window().player().Stop();
}

TEST_F(PieceView, SoloSilencesTheOtherTracksChannels) {
  StartWith(SmallPiece());
  window().ComposeCommand();
  window().player().Stop();
  ShowTab();
  Tab()->trackList()->topLevelItem(1)->setCheckState(4, Qt::Checked);
  // Every bit of the 16-bit mask except the soloed channel: channel 1 gives 0xFFFD.
  const std::uint16_t expected = static_cast<std::uint16_t>(~(1u << Piece().tracks[1].channel));
  EXPECT_EQ(window().player().SilencedChannels(), expected);
  // The other track is drawn faded.
  const PieceTrack& quiet = Piece().tracks[0];
  window().ClosePlayer();
  Roll()->Frame();
  const QImage picture = Picture();
  const QPoint at = Middle(quiet, Longest(quiet));
  ASSERT_TRUE(NoteArea(picture).contains(at));
  const QColor drawn = picture.pixelColor(at);
  // Faded means more than 40 lighter than the track's own colour.
  EXPECT_GT(drawn.lightness(), Roll()->TrackColour(0).lightness() + 40);
}

// Restoring an earlier history entry puts its seeds back and composes the same bytes again, adding
// a new history record.
TEST_F(PieceView, AnEarlierPieceComposesAgainFromTheHistory) {
  StartWith(SmallPiece("3"));
  window().ComposeCommand();
  window().player().Stop();
  const QByteArray first = ReadAll(InFolder(QStringLiteral("temp.mid")));
  Load(SmallPiece("9"));
  window().ComposeCommand();
  window().player().Stop();
  ASSERT_NE(ReadAll(InFolder(QStringLiteral("temp.mid"))), first);
  ASSERT_EQ(Tab()->historyList()->count(), 2);
  // Item 0 is the earlier Compose, the one made with seed "3".
  EXPECT_TRUE(Tab()->historyList()->item(0)->text().contains(QStringLiteral("seeds 3 2 3")));

  Tab()->historyList()->setCurrentRow(0);
  Find<QPushButton>(QStringLiteral("PieceRestore"))->click();
  window().player().Stop();
  EXPECT_EQ(window().model().settings.seeds[0], "3");
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("temp.mid"))), first);
  // The restore is a Compose of its own, so it adds a third record.
  EXPECT_EQ(Tab()->historyList()->count(), 3);
}

// Pieces no Compose of these tests makes: drawn from notes given directly.
std::shared_ptr<PieceNotes> MadePiece(std::int64_t lengthTicks, std::vector<std::vector<EventNote>> tracks) {
  // Builds only notes: SummariseTracks is not run and no sections are planned; each track's row
  // and channel equal its index.
  auto piece = std::make_shared<PieceNotes>();
  piece->lengthTicks = lengthTicks;
  // 500000 microseconds per quarter note is 120 beats per minute.
  piece->microsecondsPerQuarter = 500000;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    PieceTrack& track = piece->tracks.emplace_back();
    track.row = int(t);
    track.channel = int(t);
    track.name = "Piano";
    track.notes = std::move(tracks[t]);
    for (const EventNote& n : track.notes) {
      track.longest = std::max(track.longest, n.lengthTicks);
      // A lowPitch below zero means no note has been seen yet, so the first note sets it.
      track.lowPitch = track.lowPitch < 0 ? n.pitch : std::min<int>(track.lowPitch, n.pitch);
      track.highPitch = std::max<int>(track.highPitch, n.pitch);
    }
  }
  return piece;
}

TEST_F(PieceView, OneNoteAnEmptyTrackAndNineHoursAllDraw) {
  // 9 hours times 3600 seconds times 2 quarters a second at 120 bpm times the ticks per quarter.
  const std::uint32_t nineHours = 9u * 3600u * 2u * TicksPerQuarter;  // 120 bpm
  struct Case {
    const char* what;
    std::shared_ptr<PieceNotes> piece;
  } cases[] = {
      {"one note", MadePiece(96, {{{0, 96, 60, 127, 0}}})},
      {"an empty track beside one with notes", MadePiece(384, {{}, {{96, 96, 64, 100, 1}, {192, 192, 62, 90, 1}}})},
      {"nine hours, the last note at the very end",
       MadePiece(nineHours, {{{0, 960, 40, 127, 0}, {nineHours / 2, 96, 80, 127, 0}, {nineHours - 96, 96, 60, 127, 0}}})},
  };
  StartWindow();
  ShowTab();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Roll()->ShowPiece(c.piece);
    Roll()->ZoomPitch(2);
    // Pass 0 draws the fitted view; pass 1 zooms all the way in and jumps to the end, where the
    // last note of the long case sits.
    for (int zoom = 0; zoom < 2; ++zoom) {
      // At the fit, and zoomed all the way in at the end.
      if (zoom == 1) {
        Roll()->ZoomTime(1e9);
        QTest::keyClick(Roll(), Qt::Key_End);
      }
      const QImage picture = Picture();
      int drawn = 0;
      for (std::size_t t = 0; t < c.piece->tracks.size(); ++t) {
        for (const EventNote& note : c.piece->tracks[t].notes) {
          const QPoint at = Middle(c.piece->tracks[t], note);
          // Notes out of view are skipped, but each case and zoom must draw at least one; in the
          // empty-track case only track 1 can count.
          if (!NoteArea(picture).contains(at)) continue;
          EXPECT_TRUE(SameHue(picture.pixelColor(at), Roll()->TrackColour(int(t)))) << note.startTick;
          ++drawn;
        }
      }
      EXPECT_GE(drawn, 1) << "zoom " << zoom;
    }
  }
}

// A window started again in the program folder a Compose left behind.
class PieceAtStartUp : public PieceView {
 protected:
  // Composes in a fresh window and closes it, leaving that Compose's files in the folder and
  // recording its note count and section letters for comparison.
  void ComposeAndQuit(const Composition& composition) {
    CloseWindow();
    NewWindow();
    StartWith(composition);
    window().ComposeCommand();
    window().player().Stop();
    composedNotes_ = Piece().NoteCount();
    for (const PlannedSection& section : Piece().plan.sections) composedLetters_ += section.letter;
    CloseWindow();
  }
  // Starts the window again and waits until it has read and composed what it found.
  void StartAgain() {
    NewWindow();
    // The spy is made after NewWindow, once the StartupPiece child exists, and before StartWindow,
    // so its finished signal cannot be missed.
    QSignalSpy finished(window().findChild<StartupPiece*>(QStringLiteral("StartupPiece")), &StartupPiece::finished);
    StartWindow();
    ASSERT_TRUE(finished.wait(30000));
    QApplication::processEvents();
  }
  std::string Letters() {
    std::string letters;
    for (const PlannedSection& section : Piece().plan.sections) letters += section.letter;
    return letters;
  }

  // The program paths inside the test folder, and the MIDI file kept beside the default
  // composition file.
  const AppPaths paths_ = AppPaths::InFolder(folder().toStdString());
  const QString companion_ = QString::fromStdString(CompanionMidiPath(paths_.defaultCompositionPath));
  std::size_t composedNotes_ = 0;
  std::string composedLetters_;
};

// On start-up the piece left by the last Compose is shown with its sections, and no file is
// written or changed and nothing plays.
TEST_F(PieceAtStartUp, TheLastPieceShowsWithItsSectionsAndNothingIsWrittenOrPlayed) {
  ComposeAndQuit(SmallPiece());
  ASSERT_EQ(composedLetters_, "ABA");
  const QByteArray settings = ReadAll(QString::fromStdString(paths_.defaultCompositionPath));
  const QByteArray piece = ReadAll(companion_);
  // The modification time shows even a rewrite with the same bytes.
  const QDateTime written = QFileInfo(companion_).lastModified();
  const QStringList files = QDir(folder()).entryList(QDir::Files);

  StartAgain();
  ASSERT_NE(Roll()->piece(), nullptr);
  EXPECT_EQ(Piece().NoteCount(), composedNotes_);
  EXPECT_EQ(Letters(), composedLetters_);
  EXPECT_TRUE(Find<QLabel>(QStringLiteral("PieceSummary"))->text().contains(QStringLiteral("3 sections")));
  // Records come only from a Compose made in this run.
  EXPECT_TRUE(Tab()->history().records().empty()) << "not a Compose of this run";
  EXPECT_NE(window().player().Mode(), PlayerMode::Playing);
  EXPECT_EQ(ReadAll(QString::fromStdString(paths_.defaultCompositionPath)), settings);
  EXPECT_EQ(ReadAll(companion_), piece);
  EXPECT_EQ(QFileInfo(companion_).lastModified(), written);
  EXPECT_EQ(ReadAll(QString::fromStdString(paths_.tempMidiPath)), piece);
  // No new file appears in the folder either.
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files), files);
}

// Changed settings still let the notes show, but without sections; a truncated or non-MIDI
// companion shows no piece at all.
TEST_F(PieceAtStartUp, ShowsTheNotesWithoutSectionsOnlyWhereTheFileAllows) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool notesShown;
  };
  const Case cases[] = {
      {"settings that no longer compose the file", [this] {
         // Seed "4" no longer composes the companion, so its notes show without a plan.
         WriteAll(QString::fromStdString(paths_.defaultCompositionPath),
                  QByteArray::fromStdString(CompositionFileText(SmallPiece("4"))));
       }, true},
      {"a damaged file", [this] { WriteAll(companion_, ReadAll(companion_).left(100)); }, false},
      {"not a MIDI file", [this] { WriteAll(companion_, QByteArray(400, 'x')); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComposeAndQuit(SmallPiece());
    c.change();
    StartAgain();
    if (c.notesShown) {
      ASSERT_NE(Roll()->piece(), nullptr);
      EXPECT_EQ(Piece().NoteCount(), composedNotes_);
      EXPECT_TRUE(Piece().plan.sections.empty());
    } else {
      EXPECT_EQ(Roll()->piece(), nullptr);
      EXPECT_EQ(Find<QLabel>(QStringLiteral("PieceSummary"))->text(), QStringLiteral("Nothing composed yet"));
    }
    CloseWindow();
  }

  // No companion at all: the player opens nothing and nothing is read.
  ComposeAndQuit(SmallPiece());
  ASSERT_TRUE(QFile::remove(companion_));
  NewWindow();
  StartWindow();
  // There is no finished signal to wait for here, so a short wait gives any reading a chance to
  // show up.
  QTest::qWait(200);
  EXPECT_EQ(Roll()->piece(), nullptr);
}

// A Compose made while start-up reading may still be running keeps its piece on show, and the
// reading adds nothing afterwards.
TEST_F(PieceAtStartUp, AComposeBeforeTheReadingEndsWins) {
  ComposeAndQuit(SmallPiece());
  NewWindow();
  StartWindow();
  Text(QStringLiteral("RandomSeedText1"))->setText(QStringLiteral("5"));
  window().ComposeCommand();
  window().player().Stop();
  const PieceNotes* composed = Roll()->piece();
  ASSERT_NE(composed, nullptr);
  // Long enough for the start-up reading to end; the roll must still show the composed piece.
  QTest::qWait(1000);
  EXPECT_EQ(Roll()->piece(), composed);
  EXPECT_EQ(Tab()->history().records().size(), 1u);
}

}  // namespace
}  // namespace tessello::testing
