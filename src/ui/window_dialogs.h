// The modal conversations of the window: file dialogs, the Retry/Cancel box
// and modal boxes. Behind an interface so tests can script the answers.
#pragma once

#include <QString>

#include "persistence/file_error.h"
#include "persistence/window_memory.h"

class QDialog;
class QWidget;

namespace tessello {

class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;

  // The path the user chose, as chosen; empty when the dialog was cancelled.
  // The open dialog only returns an existing file; the save dialog has
  // already asked before overwriting one.
  virtual QString OpenFile(QWidget* parent, const QString& title, const QString& extension) = 0;
  virtual QString SaveFile(QWidget* parent, const QString& title, const QString& extension) = 0;

  // The audio file to write and how, offered as `path` and `choice` hold
  // them and changed to what the user chose; false when cancelled.
  virtual bool ChooseAudioExport(QWidget* parent, QString& path, AudioExportMemory& choice) = 0;
  // A SoundFont to play with; empty when cancelled.
  virtual QString OpenSoundFont(QWidget* parent, const QString& title) = 0;

  // Retry/Cancel box with the exclamation icon and an empty title.
  virtual FileErrorAnswer RetryOrCancel(QWidget* parent, const QString& message) = 0;

  // A box that tells something and waits for OK.
  virtual void Inform(QWidget* parent, const QString& title, const QString& message) = 0;

  // Runs a box modally until it closes.
  virtual void RunModal(QDialog& dialog) = 0;
};

// Shows nothing: every dialog cancelled, every error box answered Cancel
// (for the screenshots and the benchmarks).
class QuietDialogs : public WindowDialogs {
 public:
  QString OpenFile(QWidget*, const QString&, const QString&) override { return {}; }
  QString SaveFile(QWidget*, const QString&, const QString&) override { return {}; }
  bool ChooseAudioExport(QWidget*, QString&, AudioExportMemory&) override { return false; }
  QString OpenSoundFont(QWidget*, const QString&) override { return {}; }
  FileErrorAnswer RetryOrCancel(QWidget*, const QString&) override { return FileErrorAnswer::Cancel; }
  void Inform(QWidget*, const QString&, const QString&) override {}
  void RunModal(QDialog&) override {}
};

// The filters of a file dialog for one extension: what the files are, then
// all files ("Composition (*.cmp);;All files (*)").
QString FileDialogFilters(const QString& extension);

// The dialogs of the desktop. File dialogs open in the folder last chosen
// in one of them, remembered between sessions in the settings file.
class QtDialogs : public WindowDialogs {
 public:
  QString OpenFile(QWidget* parent, const QString& title, const QString& extension) override;
  QString SaveFile(QWidget* parent, const QString& title, const QString& extension) override;
  bool ChooseAudioExport(QWidget* parent, QString& path, AudioExportMemory& choice) override;
  QString OpenSoundFont(QWidget* parent, const QString& title) override;
  FileErrorAnswer RetryOrCancel(QWidget* parent, const QString& message) override;
  void Inform(QWidget* parent, const QString& title, const QString& message) override;
  void RunModal(QDialog& dialog) override;

 private:
  QString RunFileDialog(QWidget* parent, const QString& title, const QString& extension, bool save);
  QString LastFolder();
  // Remembers the folder of a chosen file and returns the file.
  QString Chosen(const QString& file);

  QString lastFolder_;
};

}  // namespace tessello
