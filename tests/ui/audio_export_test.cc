// File > Export Audio from the window: the choices offered and remembered,
// the export on its own thread with Cancel, and mute and solo as heard.
#include <QDir>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "playback/audio_format.h"
#include "playback/sound_font.h"
#include "ui/audio_export_dialog.h"
#include "ui/piece_tab.h"
#include "ui_test_support.h"

namespace tessello::testing {
namespace {

using AudioExport = WindowTest;

// Runs a shell command through popen and gathers its standard output in 256-byte pieces until
// fgets returns null, then strips trailing newlines, so a tool printing "48000\n" yields "48000";
// if popen fails the result is an empty string, which then fails any comparison with an expected
// value.
std::string Shell(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // pclose waits for the command to end, so a file the command writes is complete once this
    // returns.
    pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// What soxi reads in the file: "-r" the rate, "-b" the bits, "-t" the type.
std::string Soxi(const QString& path, const char* what) {
  // Quotes the path so a folder with spaces stays one shell argument; stderr is discarded so only
  // soxi's answer to the one option is compared.
  return Shell(std::string("soxi ") + what + " '" + path.toStdString() + "' 2>/dev/null");
}

// Interleaved samples decoded by ffmpeg.
std::vector<float> Samples(const QString& path) {
  // The decoded samples go to a sibling file named after the audio file plus ".f32", and it is
  // removed after reading so the folder holds only what the export wrote.
  const QString raw = path + QStringLiteral(".f32");
  // ffmpeg turns any of the export formats into headerless 32-bit little-endian floats, channels
  // interleaved; -y overwrites a leftover from an earlier call and -v error keeps progress lines
  // out of the captured output.
  Shell("ffmpeg -v error -y -i '" + path.toStdString() + "' -f f32le -acodec pcm_f32le '" + raw.toStdString() + "'");
  const QByteArray bytes = ReadAll(raw);
  QFile::remove(raw);
  // One float per four bytes; a trailing partial float is not copied.
  std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
  // The raw bytes are copied straight into the floats, matching the f32le layout on a
  // little-endian host.
  std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
  return samples;
}

// Plain file names only, no folders, sorted by name, so two listings can be compared element by
// element.
QStringList FilesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

TEST_F(AudioExport, TheChosenFormatIsWrittenAndTheChoicesAreOfferedNextTime) {
  StartWindow();
  window().ComposeCommand();
  window().player().Stop();
  // Format "flac24" at 48000 Hz, stems off and no stems folder; the other two fields travel
  // through unchanged so the remembered choice can be compared whole.
  const AudioExportMemory chosen{"flac24", 48000, true, -20.0, false, ""};
  // The scripted dialog hands the offered choice to this hook, which replaces it as the user's
  // picks would.
  dialogs_.exportChoice = [&](AudioExportMemory& choice) { choice = chosen; };
  dialogs_.paths = {InFolder(QStringLiteral("piece.wav"))};  // the format's extension replaces another's
  window().ExportAudioCommand();
  const QString written = InFolder(QStringLiteral("piece.flac"));
  // The status line is printed on failure because it says why nothing was written.
  ASSERT_TRUE(QFile::exists(written)) << window().Status().toStdString();
  EXPECT_FALSE(QFile::exists(InFolder(QStringLiteral("piece.wav"))));
  EXPECT_EQ(Soxi(written, "-t"), "flac");
  EXPECT_EQ(Soxi(written, "-r"), "48000");
  EXPECT_EQ(Soxi(written, "-b"), "24");
  // soxi -D gives the duration in seconds; atof reads an empty or failed answer as 0, which fails
  // the check.
  EXPECT_GT(std::atof(Soxi(written, "-D").c_str()), 10.0);
  EXPECT_TRUE(window().Status().startsWith(QStringLiteral("exported piece.flac"))) << window().Status().toStdString();

  // Offered again, from the settings file a later run reads too.
  dialogs_.exportChoice = nullptr;
  // With no exportChoice hook the scripted dialog only records what it was offered, so
  // offeredExport shows the choice that was remembered.
  window().ExportAudioCommand();  // no path: cancelled
  EXPECT_EQ(dialogs_.offeredExport, chosen);
  // Reading the playback settings file rather than the window's state shows the choice reached
  // disk.
  EXPECT_EQ(LoadWindowMemory(PlaybackSettingsPath()).audioExport, chosen);
}

TEST_F(AudioExport, CancelOrFailureLeavesTheEarlierFileAsItWasAndSaysSo) {
  StartWindow();
  window().ComposeCommand();
  window().player().Stop();
  const QString target = InFolder(QStringLiteral("piece.wav"));
  // Recognisable bytes in the target make any overwrite, even a partial one, show in the checks
  // below.
  WriteAll(target, QByteArray("an earlier export"));

  // Cancel once the render is under way; the window's loop runs meanwhile.
  QTimer watch;
  // Once set, later ticks do nothing, so the button is clicked exactly once.
  bool cancelled = false;
  int progressSeen = 0;
  // ExportAudioCommand runs its own event loop while the export thread works, so this timer still
  // fires during the call.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = window().findChild<QProgressDialog*>(QStringLiteral("ExportProgress"));
    // The progress dialog is looked up by object name and is absent before the export starts and
    // after it ends.
    if (!progress || cancelled) return;
    progressSeen = std::max(progressSeen, progress->value());
    // Waiting for a value above zero makes the click land during the render rather than before it
    // began.
    if (progress->value() > 0) {
      progress->findChild<QPushButton*>()->click();
      cancelled = true;
    }
  });
  watch.start(5);
  dialogs_.paths = {target};
  window().ExportAudioCommand();
  // The timer is stopped only after the command has returned, i.e. after the cancelled export has
  // been wound up.
  watch.stop();
  EXPECT_TRUE(cancelled);
  EXPECT_LT(progressSeen, 900) << "cancelled before the render was over";
  EXPECT_EQ(ReadAll(target), QByteArray("an earlier export"));
  // filter keeps any name containing ".part", so an empty list means no such file was left in the
  // folder.
  EXPECT_EQ(FilesIn(folder()).filter(QStringLiteral(".part")), QStringList());
  EXPECT_EQ(window().Status(), QStringLiteral("export cancelled: piece.wav is as it was"));

  // A failed export says why in a box, and the earlier file stays too.
  const QString notAFolder = InFolder(QStringLiteral("stems.txt"));
  // A plain file where the stems folder should be makes creating that folder fail.
  WriteAll(notAFolder, QByteArray("a file"));
  // Only the stems fields are changed; the rest of the offered choice passes through.
  dialogs_.exportChoice = [&](AudioExportMemory& choice) {
    choice.stems = true;
    choice.stemsFolder = notAFolder.toStdString();
  };
  dialogs_.paths = {target};
  window().ExportAudioCommand();
  EXPECT_EQ(ReadAll(target), QByteArray("an earlier export"));
  // Exactly one notice box; the second member of the pair is the message text.
  ASSERT_EQ(dialogs_.notices.size(), 1u);
  EXPECT_NE(dialogs_.notices[0].second.indexOf(QStringLiteral("cannot make the stems folder")), -1)
      << dialogs_.notices[0].second.toStdString();
  EXPECT_NE(dialogs_.notices[0].second.indexOf(QStringLiteral("The earlier piece.wav is as it was.")), -1);

  // The next export is not held back by the cancelled or the failed one.
  dialogs_.exportChoice = [](AudioExportMemory& choice) { choice.stems = false; };
  dialogs_.paths = {target};
  window().ExportAudioCommand();
  // A WAV file begins with "RIFF", so this shows fresh output replaced the earlier bytes.
  EXPECT_TRUE(ReadAll(target).startsWith("RIFF"));
}

TEST_F(AudioExport, AMutedTrackIsSilentInTheMixAndHasNoStem) {
  StartWindow();
  window().ComposeCommand();
  window().player().Stop();
  // Exports the mix to name.wav and the stems into a folder called name, both as 32-bit float WAV
  // at rate 0.
  const auto exportTo = [&](const QString& name) {
    dialogs_.exportChoice = [&](AudioExportMemory& choice) {
      choice = {"wav32f", 0, false, -16.0, true, InFolder(name).toStdString()};
    };
    dialogs_.paths = {InFolder(name + QStringLiteral(".wav"))};
    window().ExportAudioCommand();
    EXPECT_TRUE(window().Status().startsWith(QStringLiteral("exported"))) << window().Status().toStdString();
  };
  exportTo(QStringLiteral("all"));
  auto* tab = Find<PieceTab>(QStringLiteral("PieceTab"));
  // Bit n of the mask stands for track n+1, so 1u << 1 = 2 selects the second track.
  tab->SetTrackMute({1u << 1, 0});  // track 2
  exportTo(QStringLiteral("muted"));

  // The stems of the unmuted export less track 2's stem are exactly the files the muted export
  // must hold.
  QStringList expected = FilesIn(InFolder(QStringLiteral("all")));
  ASSERT_TRUE(expected.removeOne(QStringLiteral("02-Piano.wav"))) << expected.join(' ').toStdString();
  // A non-empty list makes sure the loop below compares at least one stem.
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(FilesIn(InFolder(QStringLiteral("muted"))), expected);

  // Muting track 2 leaves every other track's sound as it was: its notes
  // are missing from the mix, not moved into another track's file. (The
  // reverb and chorus are shared, so their file changes.)
  for (const QString& name : expected) {
    if (name.startsWith(QStringLiteral("Reverb"))) continue;
    const std::vector<float> before = Samples(InFolder(QStringLiteral("all/") + name));
    const std::vector<float> after = Samples(InFolder(QStringLiteral("muted/") + name));
    // Equal lengths are required before comparing sample by sample.
    ASSERT_EQ(after.size(), before.size()) << name.toStdString();
    double difference = 0.0, signal = 0.0;
    for (size_t i = 0; i < before.size(); ++i) {
      difference += (double(after[i]) - before[i]) * (double(after[i]) - before[i]);
      signal += double(before[i]) * before[i];
    }
    // A non-zero signal keeps the ratio below finite and shows the stem is not silent.
    ASSERT_GT(signal, 0.0) << name.toStdString();
    // The difference's energy relative to the original's, in dB; 1e-30 keeps log10 finite when the
    // files are equal. Example: a ratio of 1e-7 gives -70 dB and passes, 1e-5 gives -50 dB and
    // fails.
    EXPECT_LT(10.0 * std::log10(difference / signal + 1e-30), -60.0) << name.toStdString();
  }
}

// The dialog itself: only what libsndfile writes, and a choice it cannot
// export is named and kept open.
TEST(AudioExportDialog, OffersWritableFormatsAndRefusesWhatCannotBeWritten) {
  std::vector<std::string> names;
  for (const AudioFormatChoice& format : WritableAudioFormats()) names.push_back(format.name);
  for (const char* always : {"wav16", "wav24", "wav32f", "flac16", "flac24", "vorbis", "opus"})
    EXPECT_NE(std::find(names.begin(), names.end(), always), names.end()) << always;
  for (const AudioFormatChoice& format : WritableAudioFormats()) {
    // Each format's extension is added, so the path always differs from the bare one.
    const std::string path = WithAudioExtension(QStringLiteral("/x/piece"), format.name).toStdString();
    EXPECT_NE(path, "/x/piece");
    EXPECT_EQ(ResolveAudioTarget(path, format.name).problem, "") << format.name;
    // Without a format name the target's extension alone must identify the format.
    EXPECT_EQ(ResolveAudioTarget(path).problem, "") << path << " says what it holds";
  }
  // The dot in the folder name is not taken as an extension; only the ".wav" of the file name is
  // replaced.
  EXPECT_EQ(WithAudioExtension(QStringLiteral("/x/a.b/piece.wav"), "flac24"), QStringLiteral("/x/a.b/piece.flac"));
  // ".mid" is not an audio extension, so it is kept and ".wav" appended.
  EXPECT_EQ(WithAudioExtension(QStringLiteral("/x/song.mid"), "wav16"), QStringLiteral("/x/song.mid.wav"));
  // ".oga" is already accepted for vorbis, so nothing changes.
  EXPECT_EQ(WithAudioExtension(QStringLiteral("/x/song.oga"), "vorbis"), QStringLiteral("/x/song.oga"));

  AudioExportDialog dialog(nullptr, QStringLiteral("/tmp/piece.opus"), {"opus", 44100, true, -16.0, false, ""});
  // accept() on a choice that cannot be exported leaves the dialog open with result Rejected and
  // the problem shown in the label.
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_NE(dialog.findChild<QLabel*>(QStringLiteral("AudioExportProblem"))->text().indexOf(QStringLiteral("48000")), -1);
  // Index 0 is the format's own rate, which the choice records as 0, as the final comparison
  // shows.
  dialog.findChild<QComboBox*>(QStringLiteral("AudioExportRate"))->setCurrentIndex(0);  // the format's own
  dialog.findChild<QCheckBox*>(QStringLiteral("AudioExportStems"))->setChecked(true);
  dialog.accept();
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("AudioExportProblem"))->text(),
            QStringLiteral("choose the folder for the stems"));
  dialog.findChild<QLineEdit*>(QStringLiteral("AudioExportStemsFolder"))->setText(QStringLiteral("/tmp/stems"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The extra parentheses keep the braced initialiser's commas from splitting the macro's
  // arguments.
  EXPECT_EQ(dialog.choice(), (AudioExportMemory{"opus", 0, true, -16.0, true, "/tmp/stems"}));
}

}  // namespace
}  // namespace tessello::testing
