// A real main window in a temporary program folder, with scripted answers
// for its modal dialogs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>

#include "ui/main_window.h"
#include "ui/window_dialogs.h"

// Failed comparisons show texts, not their UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tessello::testing {

class ScriptedDialogs : public WindowDialogs {
 public:
  QString OpenFile(QWidget*, const QString& title, const QString& extension) override {
    asked.push_back({title, extension});
    if (duringDialog) duringDialog();
    return Next();
  }
  QString SaveFile(QWidget*, const QString& title, const QString& extension) override {
    asked.push_back({title, extension});
    if (duringDialog) duringDialog();
    return Next();
  }
  bool ChooseAudioExport(QWidget*, QString& path, AudioExportMemory& choice) override {
    asked.push_back({QStringLiteral("Export Audio"), path});
    offeredExport = choice;
    if (exportChoice) exportChoice(choice);
    const QString chosen = Next();
    if (chosen.isEmpty()) return false;
    path = chosen;
    return true;
  }
  QString OpenSoundFont(QWidget*, const QString& title) override {
    asked.push_back({title, QString()});
    return Next();
  }
  FileErrorAnswer RetryOrCancel(QWidget*, const QString& message) override {
    messages.push_back(message);
    if (beforeAnswer) beforeAnswer();
    if (answers.empty()) return FileErrorAnswer::Cancel;
    const FileErrorAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Inform(QWidget*, const QString& title, const QString& message) override {
    notices.push_back({title, message});
  }
  void RunModal(QDialog& dialog) override { modalShown.push_back(dialog.objectName()); }

  std::deque<QString> paths;           // what the user picks in the next file dialogs
  std::deque<FileErrorAnswer> answers;  // answers to the next message boxes (then Cancel)
  std::function<void()> beforeAnswer;  // runs while a message box is up
  std::function<void()> duringDialog;  // runs while a file dialog is up
  std::function<void(AudioExportMemory&)> exportChoice;  // what the user changes in Export Audio
  AudioExportMemory offeredExport;                        // what Export Audio offered last
  std::vector<std::pair<QString, QString>> asked;
  std::vector<QString> messages;
  std::vector<std::pair<QString, QString>> notices;  // title and text of each Inform box
  std::vector<QString> modalShown;

 private:
  QString Next() {
    if (paths.empty()) return {};
    const QString path = paths.front();
    paths.pop_front();
    return path;
  }
};

inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Plays on time with no sound device, so tests never depend on one.
inline PlayerOptions SilentPlayer() {
  PlayerOptions options;
  options.audioDrivers.clear();
  options.statusPeriodMs = 50;
  return options;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // Each test remembers its own choices (recent files, folders, SoundFont).
    const char* config = std::getenv("XDG_CONFIG_HOME");
    runConfig_ = config ? config : "";
    setenv("XDG_CONFIG_HOME", InFolder(QStringLiteral("config")).toLocal8Bit().constData(), 1);
    window_ = std::make_unique<MainWindow>(AppPaths::InFolder(folder().toStdString()), dialogs_, SilentPlayer());
  }
  // A window again in the same folder, as when the program is started anew.
  void CloseWindow() { window_.reset(); }
  void NewWindow() {
    window_ = std::make_unique<MainWindow>(AppPaths::InFolder(folder().toStdString()), dialogs_, SilentPlayer());
  }
  void TearDown() override {
    window_.reset();
    setenv("XDG_CONFIG_HOME", runConfig_.c_str(), 1);
  }

  QString folder() const { return folder_.path(); }
  QString InFolder(const QString& name) const { return folder_.path() + QLatin1Char('/') + name; }
  MainWindow& window() { return *window_; }

  // Starts the window as the program does and makes it the active one, so
  // that focus moves between its fields.
  void StartWindow() {
    window_->Start();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  template <typename T = QWidget>
  T* Find(const QString& name) {
    T* widget = window_->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
  }
  QLineEdit* Text(const QString& name) { return Find<QLineEdit>(name); }
  QAction* Action(const QString& name) { return window_->findChild<QAction*>(name); }

  // Gives a field the focus, types over its whole text, then moves the focus on.
  void TypeAndLeave(const QString& name, const QString& keys) {
    QLineEdit* edit = Text(name);
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();  // Ctrl+A belongs to the menu
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, keys);
    LeaveField();
  }
  void LeaveField() {
    // The structure string field is never a numeric one: a safe place for the focus.
    QWidget* elsewhere = Find<QWidget>(QStringLiteral("FractalStringText"));
    if (QApplication::focusWidget() == elsewhere) elsewhere = Find<QWidget>(QStringLiteral("UserScaleText"));
    elsewhere->setFocus(Qt::TabFocusReason);
  }
  // Runs `action` once, at the first pass of the event loop where `ready`
  // holds, for example from inside a Compose as it lets pending input run.
  // A posted call rather than a zero timer: every pass delivers posted calls,
  // while timers may wait for an idle pass that a busy Compose never gives.
  // Returns a flag that tells whether it ran.
  std::shared_ptr<bool> AtFirstPassWhere(std::function<bool()> ready, std::function<void()> action) {
    auto ran = std::make_shared<bool>(false);
    auto check = std::make_shared<std::function<void()>>();
    const std::weak_ptr<std::function<void()>> weak = check;
    const auto post = [this, weak] {
      QMetaObject::invokeMethod(
          window_.get(), [weak] { if (const auto next = weak.lock()) (*next)(); }, Qt::QueuedConnection);
    };
    *check = [ran, ready = std::move(ready), action = std::move(action), post] {
      if (!ready()) return post();
      *ran = true;
      action();
    };
    pendingChecks_.push_back(check);
    post();
    return ran;
  }

  ScriptedDialogs dialogs_;

 private:
  QTemporaryDir folder_;
  std::string runConfig_;
  std::unique_ptr<MainWindow> window_;
  std::vector<std::shared_ptr<std::function<void()>>> pendingChecks_;
};

}  // namespace tessello::testing
