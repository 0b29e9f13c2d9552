// The user's settings survive a damaged default composition, and a loaded
// composition file composes the same piece in the window as in tessello-cli.
#include <QFile>
#include <QProcess>

#include "persistence/composition_file.h"
#include "ui_test_support.h"

namespace tessello::testing {
namespace {

using SettingsKept = WindowTest;

// Pieces compared by size and first difference, not printed byte by byte.
::testing::AssertionResult SamePiece(const QByteArray& piece, const QByteArray& expected) {
  if (piece == expected) return ::testing::AssertionSuccess();
  // Ends at the first differing index, or at the shorter size when one array is a prefix of the
  // other, so a failure on large MIDI data prints one line.
  qsizetype at = 0;
  while (at < piece.size() && at < expected.size() && piece[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << "pieces of " << piece.size() << " and " << expected.size()
                                       << " bytes differ from byte " << at;
}

// Produces the same text the window saves, as the comparison with default.cmp below relies on, so
// tests can write inputs and check saved files byte for byte.
QByteArray FileText(const Composition& composition) {
  return QByteArray::fromStdString(CompositionFileText(composition));
}

// Only the first 40 lines of a valid file are written as default.cmp, so loading fails with an
// end-of-file error. With no scripted answers the error box answers Cancel. The window must start
// from a new composition and name the kept copy in its status. Once Compose overwrites
// default.cmp, the damaged bytes must have replaced the older damaged copy.
TEST_F(SettingsKept, ADamagedDefaultCompositionIsKeptBeforeAnythingOverwritesIt) {
  Composition user = NewComposition();
  user.settings.structureString = "31415";
  user.settings.tempo = "95";
  user.settings.scaleSelected[2] = true;
  const QList<QByteArray> lines = FileText(user).split('\n');
  const QByteArray damaged = lines.mid(0, 40).join('\n') + '\n';
  WriteAll(InFolder(QStringLiteral("default.cmp")), damaged);
  WriteAll(InFolder(QStringLiteral("default.cmp.damaged")), "an older damaged file");

  StartWindow();  // Cancel at the error box
  EXPECT_EQ(dialogs_.messages, std::vector<QString>{QStringLiteral("Input past end of file")});
  EXPECT_EQ(window().model(), NewComposition());
  EXPECT_TRUE(window().Status().contains(QStringLiteral("default.cmp.damaged"))) << window().Status().toStdString();
  window().ComposeCommand();  // saves default.cmp
  window().player().Stop();
  window().close();
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("default.cmp.damaged"))), damaged);
  EXPECT_EQ(ReadAll(InFolder(QStringLiteral("default.cmp"))), FileText(window().model()));
}

// The first block's window leaves a default.cmp behind, and the second block reads that as the
// good content.
TEST_F(SettingsKept, OnlyAFileThatFailedToLoadIsKept) {
  {
    SCOPED_TRACE("no default composition yet");
    StartWindow();
    window().close();
    EXPECT_FALSE(QFile::exists(InFolder(QStringLiteral("default.cmp.damaged"))));
  }
  {
    SCOPED_TRACE("a default composition that loads after Retry");
    const QByteArray good = ReadAll(InFolder(QStringLiteral("default.cmp")));
    // Halving the file makes the first load fail. beforeAnswer restores it while the error box is
    // up, so the Retry load succeeds, one message is shown and the status stays empty.
    WriteAll(InFolder(QStringLiteral("default.cmp")), good.left(good.size() / 2));
    ScriptedDialogs nextDialogs;
    nextDialogs.answers = {FileErrorAnswer::Retry};
    nextDialogs.beforeAnswer = [&] { WriteAll(InFolder(QStringLiteral("default.cmp")), good); };
    MainWindow next(AppPaths::InFolder(folder().toStdString()), nextDialogs, SilentPlayer());
    next.Start();
    EXPECT_EQ(nextDialogs.messages.size(), 1u);
    EXPECT_EQ(next.Status(), QString());
    next.close();
    EXPECT_FALSE(QFile::exists(InFolder(QStringLiteral("default.cmp.damaged"))));
  }
}

// tessello-cli's piece of a composition file.
QByteArray CliPiece(const QString& cmp, const QString& mid) {
  QProcess cli;
  // Composes cmp into mid with the command-line tool and returns the MIDI bytes. Stderr is printed
  // if the tool exits with a nonzero code.
  cli.start(QStringLiteral(TESSELLO_CLI_PATH), {QStringLiteral("compose"), cmp, QStringLiteral("-o"), mid});
  EXPECT_TRUE(cli.waitForFinished(60000));
  EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  return ReadAll(mid);
}

// Each spelling of the seed is loaded both over 1 and over 9. Loading over 9 covers texts like
// 9.4, +9 or 009 that the field already showed as 9. The piece must still match the CLI's.
TEST_F(SettingsKept, ALoadedFineSeedComposesTheCliPieceWhateverTheFieldShowedBefore) {
  StartWindow();
  const char* texts[] = {"9", "9.4", "9.6", "+9", "009", "9e0"};
  for (int i = 0; i < 6; ++i) {
    Composition composition = NewComposition();
    composition.settings.seeds[2] = texts[i];
    const QString cmp = InFolder(QStringLiteral("seed%1.cmp").arg(i));
    WriteAll(cmp, FileText(composition));
    const QByteArray expected = CliPiece(cmp, InFolder(QStringLiteral("cli%1.mid").arg(i)));
    ASSERT_TRUE(expected.startsWith("MThd"));
    for (const char* before : {"1", "9"}) {
      SCOPED_TRACE(std::string("fine seed \"") + texts[i] + "\" loaded over \"" + before + "\"");
      TypeAndLeave(QStringLiteral("RandomSeedText2"), QString::fromLatin1(before));
      dialogs_.paths = {cmp};
      window().LoadCompositionCommand();
      EXPECT_EQ(Text(QStringLiteral("RandomSeedText2"))->text(), QString::fromLatin1(texts[i]));
      // The bar holds the negated value, so its negation must equal the text clamped to the seed
      // range.
      EXPECT_EQ(-Find<QScrollBar>(QStringLiteral("RandomSeedScroll2"))->value(),
                ClampToRange(texts[i], SeedRange.low, SeedRange.high));
      // F6 is expected to write temp.mid, which is compared with the CLI piece. Stopping the
      // player keeps playback from running into the next pass.
      QTest::keyClick(&window(), Qt::Key_F6);
      window().player().Stop();
      EXPECT_TRUE(SamePiece(ReadAll(InFolder(QStringLiteral("temp.mid"))), expected));
      // Passing through the field keeps the value as read.
      Text(QStringLiteral("RandomSeedText2"))->setFocus(Qt::TabFocusReason);
      LeaveField();
      EXPECT_EQ(window().model().settings.seeds[2], texts[i]);
    }
  }
}

// Loads values outside each field's range, plus one non-number. The model must equal the file, and
// every text field must show its text unchanged.
TEST_F(SettingsKept, NumericFieldsShowWhatTheFileHeldInRangeOrNot) {
  StartWindow();
  Composition composition = NewComposition();
  CompositionSettings& s = composition.settings;
  s.tempo = "1000";
  s.maxCompDuration = "5000";
  s.noteStringTransform = "9";
  s.seeds = {"0", "40000", "abc"};
  TrackSettings& track = composition.orchestration.tracks[3];
  track.pitchMin = "300";
  track.pitchMax = "-4";
  track.volume = "40000";
  track.pan = "128";
  track.channel = "16";
  composition.orchestration.maxActiveNonOstinato = "0";
  composition.orchestration.maxActiveOstinato = "99";
  WriteAll(InFolder(QStringLiteral("wide.cmp")), FileText(composition));
  dialogs_.paths = {InFolder(QStringLiteral("wide.cmp"))};
  window().LoadCompositionCommand();
  ASSERT_EQ(window().model(), composition);
  const std::pair<const char*, const char*> shown[] = {
      {"TempoText", "1000"},     {"MaxSecondsText", "5000"}, {"NotestringXformText", "9"},
      {"RandomSeedText0", "0"},  {"RandomSeedText1", "40000"}, {"RandomSeedText2", "abc"},
      {"PitchMinText3", "300"},  {"PitchMaxText3", "-4"},    {"VolumeText3", "40000"},
      {"PanText3", "128"},       {"ChannelText3", "16"},     {"MinMaxText0", "0"},
      {"MinMaxText1", "99"},
  };
  for (const auto& [field, text] : shown) {
    SCOPED_TRACE(field);
    EXPECT_EQ(Text(QString::fromLatin1(field))->text(), QString::fromLatin1(text));
  }
  // The bars show the nearest value they hold.
  EXPECT_EQ(-Find<QScrollBar>(QStringLiteral("TempoScroll"))->value(), TempoRange.high);
  // -4 lies below the pitch range, so this bar rests at PitchRange.low.
  EXPECT_EQ(-Find<QScrollBar>(QStringLiteral("PitchMaxScroll3"))->value(), PitchRange.low);
  EXPECT_EQ(-Find<QScrollBar>(QStringLiteral("ChannelScroll3"))->value(), 15);
}

}  // namespace
}  // namespace tessello::testing
