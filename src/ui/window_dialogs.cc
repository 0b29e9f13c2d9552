/*
 * Wraps the application's Qt dialogs: file open and save, audio export, SoundFont choice and
 * message boxes. Open, save and export share a remembered folder, loaded lazily from the window
 * memory file and written back whenever a file is chosen. This way each of these dialogs starts
 * where the previous one ended. The message boxes force an arrow cursor while they wait and
 * restore the earlier override afterwards.
 */
#include "ui/window_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "persistence/window_memory.h"
#include "ui/audio_export_dialog.h"
#include "playback/sound_font.h"

namespace tessello {

// Builds a Qt filter string: "mid" gives "MIDI file (*.mid);;All files (*)", while an unknown
// "txt" falls back to "*.txt;;All files (*)".
QString FileDialogFilters(const QString& extension) {
  const std::pair<const char*, const char*> kinds[] = {
      {"cmp", "Composition"}, {"orc", "Orchestration"}, {"sca", "User-defined scale"},
      {"nts", "Note strings"}, {"mid", "MIDI file"},
  };
  QString described = QStringLiteral("*.") + extension;
  for (const auto& [kind, name] : kinds)
    if (extension == QLatin1String(kind)) described = QStringLiteral("%1 (*.%2)").arg(QLatin1String(name), extension);
  return described + QStringLiteral(";;All files (*)");
}

QString QtDialogs::LastFolder() {
  // While the cache is empty, each call reads the file again; an empty saved folder is passed on
  // to the dialogs as is.
  if (lastFolder_.isEmpty()) lastFolder_ = QString::fromStdString(LoadWindowMemory(PlaybackSettingsPath()).lastFolder);
  return lastFolder_;
}

QString QtDialogs::Chosen(const QString& file) {
  // Reloads the whole memory before saving, so the other remembered values are kept and only
  // lastFolder changes.
  lastFolder_ = QFileInfo(file).absolutePath();
  WindowMemory memory = LoadWindowMemory(PlaybackSettingsPath());
  memory.lastFolder = lastFolder_.toStdString();
  SaveWindowMemory(memory, PlaybackSettingsPath());
  return file;
}

QString QtDialogs::RunFileDialog(QWidget* parent, const QString& title, const QString& extension, bool save) {
  QFileDialog dialog(parent, title, LastFolder(), FileDialogFilters(extension));
  // The extension is appended when the typed name has none.
  dialog.setDefaultSuffix(extension);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Asking before overwriting is the dialog's own default on a save.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return Chosen(dialog.selectedFiles().constFirst());
}
QString QtDialogs::OpenFile(QWidget* parent, const QString& title, const QString& extension) {
  return RunFileDialog(parent, title, extension, false);
}

QString QtDialogs::SaveFile(QWidget* parent, const QString& title, const QString& extension) {
  return RunFileDialog(parent, title, extension, true);
}

bool QtDialogs::ChooseAudioExport(QWidget* parent, QString& path, AudioExportMemory& choice) {
  // Falls back to the home folder when nothing is remembered. A relative path is placed in that
  // folder: "piece.wav" becomes folder + "/piece.wav".
  const QString folder = LastFolder().isEmpty() ? QDir::homePath() : LastFolder();
  const QString offered = QFileInfo(path).isAbsolute() ? path : folder + QLatin1Char('/') + path;
  AudioExportDialog dialog(parent, offered, choice);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Only an accepted dialog updates the path, the choice and the remembered folder.
  path = Chosen(dialog.path());
  choice = dialog.choice();
  return true;
}

QString QtDialogs::OpenSoundFont(QWidget* parent, const QString& title) {
  // Starts in a fixed system folder rather than the remembered one, and does not update it.
  return QFileDialog::getOpenFileName(parent, title, QStringLiteral("/usr/share/sounds"),
                                      QStringLiteral("SoundFonts (*.sf2 *.sf3);;All files (*)"));
}

FileErrorAnswer QtDialogs::RetryOrCancel(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::Retry | QMessageBox::Cancel,
                  parent);
  box.setDefaultButton(QMessageBox::Retry);
  // The busy pointer of a file operation would hide that the box waits for an answer.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int answer = box.exec();
  QApplication::restoreOverrideCursor();
  // Any answer other than Retry, including closing the box, counts as Cancel.
  return answer == QMessageBox::Retry ? FileErrorAnswer::Retry : FileErrorAnswer::Cancel;
}

void QtDialogs::Inform(QWidget* parent, const QString& title, const QString& message) {
  QMessageBox box(QMessageBox::Information, title, message, QMessageBox::Ok, parent);
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  QApplication::restoreOverrideCursor();
}

// The result of exec is discarded; callers read what they need from the dialog itself.
void QtDialogs::RunModal(QDialog& dialog) { dialog.exec(); }

}  // namespace tessello
