/*
 * Builds the main window from four tabs and a menu bar and routes the commands among them, the
 * model, the player and the file layers. The window owns model_, the Composition the tabs show;
 * commands change model_ and call ShowSettings to refresh the controls, while tab edits reach
 * MarkSettingsChanged, which disables saving until EnableSaveCommands turns it back on. PlayerSide
 * adapts the window to the PlayerWindow interface the PlayerController uses, and CreatePlayer
 * rebuilds player, controller and buttons together. Start loads the default composition, shows the
 * window and delays opening the player's file until the window is exposed. The flags composing_
 * and exporting_ and the close-after flags keep Compose, export and closing from overlapping.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <cmath>
#include <optional>

#include "commands/compose_command.h"
#include "commands/composition_commands.h"
#include "commands/piece_file.h"
#include "persistence/file_commands.h"
#include "persistence/orchestration_file.h"
#include "persistence/os_files.h"
#include "persistence/text_file.h"
#include "persistence/user_files.h"
#include "playback/audio_export.h"
#include "playback/jack_server.h"
#include "playback/midi_output.h"
#include "commands/player_controller.h"
#include "playback/sound_font.h"
#include "ui/about_box.h"
#include "ui/audio_export_dialog.h"
#include "ui/auto_pan.h"
#include "ui/command_strip.h"
#include "ui/export_progress.h"
#include "ui/composition_tab.h"
#include "ui/help_window.h"
#include "ui/options_tab.h"
#include "ui/orchestration_tab.h"
#include "ui/piece_drag_handle.h"
#include "ui/piece_tab.h"
#include "ui/startup_piece.h"
#include "ui/player_buttons.h"
#include "ui/settings_bindings.h"
#include "ui/track_row.h"
#include "ui/window_dialogs.h"

namespace tessello {

namespace {

// The hourglass while a file operation runs.
class BusyPointer {
 public:
  // Qt stacks override cursors, so nested BusyPointers restore one level each and the pointer
  // returns only when the outermost one ends.
  BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyPointer() { QApplication::restoreOverrideCursor(); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;
};

// The per-user settings file; the window keeps its own section in it.
std::string SettingsFile() { return PlaybackSettingsPath(); }

// Only the last path component, for messages that name a file without its folder.
QString FileName(const std::string& path) { return QFileInfo(Q(path)).fileName(); }

}  // namespace

// What the playback rules see of the window.
class MainWindow::PlayerSide : public PlayerWindow {
 public:
  // Holds the window by reference; the window owns this object through playerSide_, so it cannot
  // outlive the window.
  explicit PlayerSide(MainWindow& window) : window_(window) {}
  StatusLine ShownStatus() const override { return window_.statusShown_; }
  void SetStatusText(const std::string& text, StatusLine meaning) override { window_.SetStatus(text, meaning); }
  void ShowSliderPosition(int position) override { window_.strip_->ShowSliderPosition(position); }
  bool SettingsChanged() const override { return window_.SettingsChanged(); }
  bool Composing() const override { return window_.composing_; }
  bool AutoRunChecked() const override { return window_.autoRunAction_->isChecked(); }
  std::string CoarseSeedText() const override {
    // Read live from the field, so the controller sees what is typed, not only what the model
    // holds.
    return window_.compositionTab_->coarseSeedText()->text().toStdString();
  }
  void SetCoarseSeedText(const std::string& text) override {
    window_.compositionTab_->coarseSeedText()->setText(QString::fromStdString(text));
  }
  void ProcessEvents() override { window_.ProcessEvents(); }
  void ComposeCommand() override { window_.ComposeCommand(); }
  void PostToWindowThread(std::function<void()> call) override {
    // The call is queued to the window's thread, so a player notification from another thread
    // never touches widgets directly.
    PostToThreadOf(&window_, std::move(call));
  }

 private:
  MainWindow& window_;
};

// The window memory is read from the settings file before any widget exists; playerSide_ is
// created here, before CreatePlayer hands it to the controller.
MainWindow::MainWindow(AppPaths paths, WindowDialogs& dialogs, PlayerOptions playerOptions, QWidget* parent)
    : QMainWindow(parent),
      paths_(std::move(paths)),
      dialogs_(dialogs),
      playerOptions_(std::move(playerOptions)),
      memory_(LoadWindowMemory(SettingsFile())),
      model_(NewComposition()),
      context_(std::make_unique<ComposeContext>()),
      playerSide_(std::make_unique<PlayerSide>(*this)) {
  setObjectName(QStringLiteral("MAIN"));
  setWindowTitle(Q(NewCompositionCaption()));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("Tabs"));
  compositionTab_ = new CompositionTab(model_.settings, this);
  tabs_->addTab(compositionTab_, QStringLiteral("  Composition   "));
  optionsTab_ = new OptionsTab(model_.settings, this);
  tabs_->addTab(optionsTab_, QStringLiteral("  Options   "));
  orchestrationTab_ = new OrchestrationTab(model_.orchestration, this);
  tabs_->addTab(orchestrationTab_, QStringLiteral("  Orchestration   "));
  pieceTab_ = new PieceTab(this);
  tabs_->addTab(pieceTab_, QStringLiteral("  Piece   "));
  startupPiece_ = new StartupPiece(this);
  startupPiece_->setObjectName(QStringLiteral("StartupPiece"));
  // The command strip lives in the composition tab; strip_ must be set before BuildMenus,
  // ConnectTabs and CreatePlayer use it.
  strip_ = compositionTab_->commandStrip();
  setCentralWidget(tabs_);
  // The handle asks for the piece only when a drag starts, so each drag copies the current
  // temp.mid.
  strip_->dragHandle()->SetPiece([this] { return PieceToHandOver(); });
  BuildMenus();
  ConnectTabs();
  // Files dropped on a text field open too, rather than pasting their names.
  setAcceptDrops(true);
  // Only widgets that accept drops at this moment get the filter; widgets created afterwards, such
  // as the player buttons, are not included.
  for (QWidget* child : findChildren<QWidget*>())
    if (child->acceptDrops()) child->installEventFilter(this);
  resize(1180, 720);
  CreatePlayer();
  // The tabs show the new composition the model was built with; Start replaces it with the default
  // composition.
  ShowSettings();
}

// The SoundFont is loaded once per player: a new choice needs a new player,
// and new buttons to drive it.
void MainWindow::CreatePlayer() {
  // The old buttons and the piece tab's pointer go first, then the controller, which holds the
  // player by reference, then the player itself.
  delete playerButtons_;
  pieceTab_->SetPlayer(nullptr);
  controller_.reset();
  player_.reset();
  // The player takes playerOptions_, so a changed SoundFont choice is picked up here.
  player_ = std::make_unique<MidiFilePlayer>(playerOptions_);
  controller_ = std::make_unique<PlayerController>(*player_, *playerSide_);
  playerButtons_ = new PlayerButtons(*player_, strip_->playerHolder());
  playerButtons_->setObjectName(QStringLiteral("PlayerButtons"));
  strip_->playerHolder()->layout()->addWidget(playerButtons_);
  pieceTab_->SetPlayer(player_.get());
  connect(playerButtons_, &PlayerButtons::playPressed, this, [this] { controller_->PlayPressed(); });
  connect(playerButtons_, &PlayerButtons::rewindCompleted, this, [this] { controller_->RewindCompleted(); });
  connect(playerButtons_, &PlayerButtons::stopCompleted, this, [this] { controller_->StopCompleted(); });
  // In the strip's order: the command buttons, then the player's.
  setTabOrder(strip_->loadButton(), playerButtons_->rewindButton());
  // Applies the remembered output and audio drivers to the new player, which may show a status
  // message.
  ApplyMidiOutput();
  setTabOrder(playerButtons_->rewindButton(), playerButtons_->playButton());
  setTabOrder(playerButtons_->playButton(), playerButtons_->stopButton());
}

MainWindow::~MainWindow() {
  // The focused field loses the focus while the window is taken apart; its
  // reactions must not reach the model or controls that are already gone.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
  // Detaching the bindings and cutting all connections of the line edits and bars stops focus-out
  // and value signals from reaching NumericField objects and bindings during teardown.
  for (SettingsBindings* bindings : findChildren<SettingsBindings*>()) bindings->Detach();
  for (FilteredLineEdit* edit : findChildren<FilteredLineEdit*>()) edit->disconnect();
  for (QScrollBar* scroll : findChildren<QScrollBar*>()) scroll->disconnect();
}

// ---- building ----------------------------------------------------------------

void MainWindow::ConnectTabs() {
  // Any edit on one of the three settings tabs counts as a change of settings.
  connect(compositionTab_, &CompositionTab::edited, this, &MainWindow::MarkSettingsChanged);
  connect(optionsTab_, &OptionsTab::edited, this, &MainWindow::MarkSettingsChanged);
  connect(orchestrationTab_, &OrchestrationTab::edited, this, &MainWindow::MarkSettingsChanged);
  connect(strip_, &CommandStrip::composeRequested, this, &MainWindow::ComposeCommand);
  connect(strip_, &CommandStrip::saveRequested, this, &MainWindow::SaveCompositionAsCommand);
  connect(strip_, &CommandStrip::loadRequested, this, &MainWindow::LoadCompositionCommand);
  connect(strip_, &CommandStrip::sliderMoved, this, [this](int position) { controller_->SliderMoved(position); });
  connect(optionsTab_, &OptionsTab::saveNoteStringsRequested, this, &MainWindow::SaveNoteStringsCommand);
  connect(optionsTab_, &OptionsTab::loadNoteStringsRequested, this, &MainWindow::LoadNoteStringsCommand);
  connect(optionsTab_, &OptionsTab::chooseSoundFontRequested, this, &MainWindow::ChooseSoundFont);
  connect(optionsTab_, &OptionsTab::automaticSoundFontRequested, this, &MainWindow::UseAutomaticSoundFont);
  connect(optionsTab_, &OptionsTab::outputListRequested, this, &MainWindow::RefreshOutputs);
  connect(optionsTab_, &OptionsTab::outputChosen, this, &MainWindow::ChooseOutput);
  connect(orchestrationTab_, &OrchestrationTab::autoPanRequested, this, &MainWindow::AutoPanHandler);
  connect(orchestrationTab_, &OrchestrationTab::saveRequested, this, &MainWindow::SaveOrchestrationAsCommand);
  connect(orchestrationTab_, &OrchestrationTab::loadRequested, this, &MainWindow::LoadOrchestrationCommand);
  connect(pieceTab_, &PieceTab::seekRequested, this, [this](std::int64_t ms) { controller_->SeekTo(ms); });
  connect(pieceTab_, &PieceTab::restoreRequested, this, &MainWindow::ComposeFromHistory);
  // Both signals show the piece read from disk; they differ only in the flag passed to
  // ShowPieceOnDisk.
  connect(startupPiece_, &StartupPiece::notesRead, pieceTab_,
          [this](std::shared_ptr<const PieceNotes> piece) { pieceTab_->ShowPieceOnDisk(std::move(piece), false); });
  connect(startupPiece_, &StartupPiece::planFound, pieceTab_,
          [this](std::shared_ptr<const PieceNotes> piece) { pieceTab_->ShowPieceOnDisk(std::move(piece), true); });
}

void MainWindow::PairWithMenu(QCheckBox* box, QAction* item) {
  item->setCheckable(true);
  item->setChecked(box->isChecked());
  // The box drives the menu; a menu click sets the box, whose own reaction
  // then marks the change exactly as a click on the box would.
  connect(box, &QCheckBox::toggled, item, &QAction::setChecked);
  // QAction::setChecked does not emit triggered and QCheckBox::setChecked emits toggled only when
  // the state changes, so the two connections cannot loop.
  connect(item, &QAction::triggered, box, &QCheckBox::setChecked);
}

void MainWindow::BuildMenus() {
  // Returns the action so callers can keep the ones they enable, disable or check later; an empty
  // key sequence gives no shortcut.
  auto add = [this](QMenu* menu, const QString& text, const QString& name, const QKeySequence& keys, auto command) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    action->setShortcut(keys);
    connect(action, &QAction::triggered, this, command);
    return action;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  add(file, QStringLiteral("&New Composition"), QString(), Qt::CTRL | Qt::Key_N, &MainWindow::NewCompositionCommand);
  add(file, QStringLiteral("&Load Composition..."), QStringLiteral("FileLoadComposition"), Qt::CTRL | Qt::Key_L,
      &MainWindow::LoadCompositionCommand);
  saveCompositionAction_ = add(file, QStringLiteral("&Save Composition As..."), QStringLiteral("FileSaveComposition"),
                               Qt::CTRL | Qt::Key_S, &MainWindow::SaveCompositionAsCommand);
  recentMenu_ = file->addMenu(QStringLiteral("&Recent"));
  recentMenu_->setObjectName(QStringLiteral("FileRecent"));
  recentMenu_->setToolTipsVisible(true);
  ShowRecentMenu();
  file->addSeparator();
  add(file, QStringLiteral("Load &Orchestration..."), QStringLiteral("FileLoadOrchestration"), Qt::CTRL | Qt::Key_O,
      &MainWindow::LoadOrchestrationCommand);
  add(file, QStringLiteral("Save Orchestration &As..."), QStringLiteral("FileSaveOrchestration"),
      Qt::CTRL | Qt::Key_A, &MainWindow::SaveOrchestrationAsCommand);
  file->addSeparator();
  add(file, QStringLiteral("Load User-Defined Scale..."), QStringLiteral("FileLoadScale"), Qt::Key_F2,
      &MainWindow::LoadUserScaleCommand);
  add(file, QStringLiteral("Save User-Defined Scale As..."), QStringLiteral("FileSaveScale"), Qt::Key_F3,
      &MainWindow::SaveUserScaleCommand);
  file->addSeparator();
  add(file, QStringLiteral("Load Note Strings..."), QStringLiteral("FileLoadNoteStrings"), Qt::Key_F4,
      &MainWindow::LoadNoteStringsCommand);
  add(file, QStringLiteral("Save Note Strings As..."), QStringLiteral("FileSaveNoteStrings"), Qt::Key_F5,
      &MainWindow::SaveNoteStringsCommand);
  file->addSeparator();
  add(file, QStringLiteral("&Compose"), QStringLiteral("FileCompose"), Qt::Key_F6, &MainWindow::ComposeCommand);
  add(file, QStringLiteral("&Export Audio..."), QStringLiteral("FileExportAudio"), QKeySequence(),
      &MainWindow::ExportAudioCommand);
  add(file, QStringLiteral("Export &MIDI..."), QStringLiteral("FileExportMidi"), QKeySequence(),
      &MainWindow::ExportMidiCommand);
  file->addSeparator();
  // Exit goes through QWidget::close, so closeEvent decides whether the window really closes.
  add(file, QStringLiteral("E&xit"), QStringLiteral("FileExit"), QKeySequence(), &QWidget::close);

  QMenu* autoMenu = menuBar()->addMenu(QStringLiteral("&Auto"));
  autoRunAction_ = add(autoMenu, QStringLiteral("Auto Run"), QStringLiteral("OptionsMuzakMode"), QKeySequence(),
                       &MainWindow::AutoRunClicked);
  // The triggered signal carries the new check state, which AutoRunClicked receives as its
  // argument.
  autoRunAction_->setCheckable(true);
  autoMenu->addSeparator();
  const std::array<std::pair<QString, QString>, 6> items = {{
      {QStringLiteral("Auto Structure String"), QStringLiteral("OptionsAutoStructureString")},
      {QStringLiteral("Auto Tempo"), QStringLiteral("OptionsAutoTempo")},
      {QStringLiteral("Auto Scales Select"), QStringLiteral("OptionsAutoScalesSelect")},
      {QStringLiteral("Auto Chords Select"), QStringLiteral("OptionsAutoChordsSelect")},
      {QStringLiteral("Auto Modifiers Select"), QStringLiteral("OptionsAutoModifiersSelect")},
      {QStringLiteral("User-Defined Note Strings"), QStringLiteral("OptionsUserDefinedNoteStrings")},
  }};
  const std::array<QCheckBox*, 6> boxes = {
      compositionTab_->autoStructureCheck(), compositionTab_->autoTempoCheck(),
      compositionTab_->autoScalesCheck(),    compositionTab_->autoChordsCheck(),
      compositionTab_->autoModifiersCheck(), optionsTab_->useNoteStringsCheck()};
  for (int i = 0; i < 6; ++i) {
    // The sixth entry, the note-strings box of the options tab, gets its own separator.
    if (i == 5) autoMenu->addSeparator();
    QAction* item = autoMenu->addAction(items[i].first);
    item->setObjectName(items[i].second);
    PairWithMenu(boxes[i], item);
  }

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  add(help, QStringLiteral("&Help Contents..."), QStringLiteral("HelpContents"), Qt::Key_F1,
      &MainWindow::ShowHelpContents);
  help->addSeparator();
  add(help, QStringLiteral("&About tessello..."), QStringLiteral("HelpAbout"), QKeySequence(), &MainWindow::ShowAbout);
}

// ---- model -> controls --------------------------------------------------------

void MainWindow::ShowSettings(NumericTexts texts) {
  // The texts argument decides whether numeric fields show the held file texts or their clamped
  // values.
  compositionTab_->Show(texts);
  optionsTab_->Show(texts);
  orchestrationTab_->Show(texts);
}

// ---- commands -----------------------------------------------------------------

void MainWindow::Start(const QStringList& files) {
  // Opening the player loads the SoundFont, which takes longer than building
  // the whole window: let the window appear first.
  startingUp_ = true;
  NewCompositionCommand();
  // A non-zero result means the default file failed; the window starts from fresh settings and the
  // damaged file is moved aside.
  if (LoadCompositionFrom(paths_.defaultCompositionPath) != 0) {
    NewCompositionCommand();
    KeepDamagedDefault();
  }
  ShowSoundFont();
  // Without a screen, a 1280 by 800 area is assumed.
  const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
  // The layout's smallest size wins over a smaller screen, as it will once shown.
  resize(FittedToScreen(size(), screen).expandedTo(minimumSizeHint()));
  move(PlacementOnScreen(size(), screen));
  show();
  // Their messages appear over the window; their piece waits like the default's.
  OpenFiles(files);
  startingUp_ = false;
  // With no file for the player, start-up is done here.
  if (pendingPlayerFile_.empty()) return;
  if (windowHandle()->isExposed()) {
    // Already exposed: the file opens on the next turn of the event loop, after the first paint.
    QTimer::singleShot(0, this, &MainWindow::OpenPendingPlayerFile);
    return;
  }
  // Otherwise eventFilter opens the file at the first exposure.
  windowHandle()->installEventFilter(this);
  // Should the window never be exposed (started minimised), open anyway.
  QTimer::singleShot(1000, this, &MainWindow::OpenPendingPlayerFile);
}

// The settings the user had are in the file that failed; the next save of
// the defaults must not take them away.
void MainWindow::KeepDamagedDefault() {
  const std::string& path = paths_.defaultCompositionPath;
  // Nothing is moved when the file does not exist at all.
  if (!FileExists(path)) return;
  const std::string name = FileName(path).toStdString();
  // An empty result is taken as a failure to move the file, and the message says so.
  const std::string kept = KeepDamagedFile(path);
  SetStatus(kept.empty() ? name + " could not be read, nor moved aside: the next save replaces it"
                         : name + " could not be read: kept as " + FileName(kept).toStdString());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The first exposure has painted the window; the player may take its time now.
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    // The filter is needed for this one exposure only.
    windowHandle()->removeEventFilter(this);
    QTimer::singleShot(0, this, &MainWindow::OpenPendingPlayerFile);
  }
  const QEvent::Type type = event->type();
  if (watched != windowHandle() && (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
    // Drag-enter and drag-move events derive from QDropEvent, so one cast serves all three types.
    auto* drop = static_cast<QDropEvent*>(event);
    if (!DraggedFiles(drop->mimeData()).isEmpty()) {
      if (type == QEvent::Drop)
        dropEvent(drop);
      else
        drop->acceptProposedAction();
      // Returning true keeps the child from seeing drags of local files; drags of anything else
      // pass to the child unchanged.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::OpenPendingPlayerFile() {
  if (pendingPlayerFile_.empty()) return;
  // The file waiting for the player is the loaded composition's piece: show it too.
  startupPiece_->Start(pendingPlayerFile_, model_);
  // std::exchange empties the pending path before the player opens it, so the timer and the
  // exposure cannot both open the file.
  controller_->OpenPlayer(std::exchange(pendingPlayerFile_, {}));
}

void MainWindow::NewCompositionCommand() {
  // The all-tracks choice is read before the model is replaced, and the button is reset only when
  // it was used.
  const bool allOn = orchestrationTab_->AllTracksSwitchOnNext();
  model_ = NewComposition(allOn);
  if (allOn) orchestrationTab_->ResetAllTracksButton();
  ShowSettings();
  // The lists now hold settings that were never composed.
  MarkSettingsChanged();
  autoRunAction_->setChecked(false);
  SetStatus({});
  SetCaption(NewCompositionCaption());
  // Names the target of exports: ExportAudioCommand and AudioExportOptions use it in file names
  // and comments.
  compositionName_ = "new composition";
}

void MainWindow::ComposeCommand() {
  // Auto Run waits while an export reads temp.mid.
  if (exporting_) return;
  {
    const BusyButton busy(strip_->composeButton());
    // Inside the scope the button shows busy and pending events run so it repaints; it returns to
    // rest before composing.
    ProcessEvents();
  }
  // Compose processes events, so a Compose click during a running Compose re-enters here and finds
  // the flag set; marking the settings changed is what interrupts the running Compose.
  if (strip_->ComposeCancels()) {
    strip_->SetComposeCancels(false);
    MarkSettingsChanged();
    return;
  }
  strip_->SetComposeCancels(true);
  composing_ = true;
  Compose(model_, *context_, ports(), ComposeOutput::ForWindow(paths_));
  composing_ = false;
  strip_->SetComposeCancels(false);
  // Edits made while composing are in the model already; automatic choices too.
  ShowSettings();
  // closeEvent refused to close during Compose and set this flag; closing now completes the user's
  // request.
  if (closeAfterCompose_) close();
}

std::string MainWindow::ChooseFile(CommandButton* button, bool forSaving, const QString& extension,
                                   const QString& title) {
  const std::string ext = DialogExtension(extension.toStdString());
  // An empty extension ends the command without a dialog.
  if (ext.empty()) return {};
  QString chosen;
  {
    std::optional<BusyButton> busy;
    // The MIDI export passes no button, so no button is shown busy.
    if (button) busy.emplace(button);
    ProcessEvents();
    const QString pattern = QString::fromStdString(ext);
    chosen = forSaving ? dialogs_.SaveFile(this, title, pattern) : dialogs_.OpenFile(this, title, pattern);
    // Events run again after the dialog closes, so the window repaints before the button returns
    // to rest.
    ProcessEvents();
  }
  return ChosenFilePath(chosen.toStdString(), ext, forSaving);
}

int MainWindow::LoadCompositionFrom(const std::string& path) {
  const BusyPointer busy;
  // Any piece still being read at start-up is dropped before new settings arrive.
  startupPiece_->Cancel();
  // Values read before a failure stay, as in the fields they go to.
  Composition loaded = model_;
  const int result = tessello::LoadCompositionCommand(loaded, path, paths_, ports());
  model_ = loaded;
  // Numeric texts show as held, so a value read from the file appears as written even when out of
  // range.
  ShowSettings(NumericTexts::AsHeld);
  // The composition name changes only on success; a failed load keeps the old name, though the
  // values read stay.
  if (result == 0) compositionName_ = QFileInfo(Q(path)).completeBaseName().toStdString();
  return result;
}

void MainWindow::LoadCompositionCommand() {
  const std::string path =
      ChooseFile(strip_->loadButton(), false, QStringLiteral("cmp"), QStringLiteral("Load Composition"));
  if (!path.empty()) OpenComposition(path);
}

void MainWindow::OpenComposition(const std::string& path) {
  autoRunAction_->setChecked(false);
  // Auto Run is turned off and playback stopped before the load, so neither acts on half-loaded
  // settings.
  player_->Stop();
  if (LoadCompositionFrom(path) == 0) RememberComposition(path);
}

void MainWindow::SaveCompositionAsCommand() {
  const std::string path =
      ChooseFile(strip_->saveButton(), true, QStringLiteral("cmp"), QStringLiteral("Save Composition As"));
  if (path.empty()) return;
  const BusyPointer busy;
  // The default composition file is written as well, before the chosen path; only a successful
  // write to the chosen path is remembered and names the composition.
  SaveCompositionCommand(model_, paths_.defaultCompositionPath, paths_.tempMidiPath, ports());
  if (SaveCompositionCommand(model_, path, paths_.tempMidiPath, ports()) != 0) return;
  RememberComposition(path);
  compositionName_ = QFileInfo(Q(path)).completeBaseName().toStdString();
}

void MainWindow::LoadOrchestrationCommand() {
  const std::string path =
      ChooseFile(orchestrationTab_->loadButton(), false, QStringLiteral("orc"), QStringLiteral("Load Orchestration"));
  if (!path.empty()) LoadOrchestrationFrom(path);
}

void MainWindow::LoadOrchestrationFrom(const std::string& path) {
  const BusyPointer busy;
  OrchestrationSettings loaded = model_.orchestration;
  tessello::LoadOrchestrationCommand(loaded, path, ports());
  // The loaded orchestration is shown whatever the load returned, like the composition load.
  model_.orchestration = loaded;
  ShowSettings(NumericTexts::AsHeld);
}

void MainWindow::SaveOrchestrationAsCommand() {
  const std::string path =
      ChooseFile(orchestrationTab_->saveButton(), true, QStringLiteral("orc"), QStringLiteral("Save Orchestration As"));
  if (path.empty()) return;
  const BusyPointer busy;
  SaveOrchestrationFile(model_.orchestration, path, *this);
}

// The scale commands have no button of their own and borrow the Orch ones.
void MainWindow::LoadUserScaleCommand() {
  const std::string path =
      ChooseFile(orchestrationTab_->loadButton(), false, QStringLiteral("sca"), QStringLiteral("Load User-Defined Scale"));
  if (!path.empty()) LoadUserScaleFrom(path);
}

void MainWindow::LoadUserScaleFrom(const std::string& path) {
  std::string scale = model_.settings.userScale;
  int result;
  {
    const BusyPointer busy;
    // The cursor scope ends before the scale is entered, so the normal pointer is back before the
    // composition tab reacts.
    result = LoadUserScaleFile(path, scale, *this);
  }
  // The loaded scale goes through the composition tab rather than straight into the model, and
  // only after a successful read.
  if (result == 0) compositionTab_->EnterUserScale(Q(scale));
}

void MainWindow::SaveUserScaleCommand() {
  const std::string path =
      ChooseFile(orchestrationTab_->saveButton(), true, QStringLiteral("sca"), QStringLiteral("Save User-Defined Scale As"));
  if (path.empty()) return;
  const BusyPointer busy;
  SaveUserScaleFile(path, model_.settings.userScale, *this);
}

void MainWindow::LoadNoteStringsCommand() {
  const std::string path =
      ChooseFile(optionsTab_->loadNoteStringsButton(), false, QStringLiteral("nts"), QStringLiteral("Load Note Strings"));
  if (!path.empty()) LoadNoteStringsFrom(path);
}

void MainWindow::LoadNoteStringsFrom(const std::string& path) {
  std::string notes = model_.settings.noteStringsText;
  int result;
  {
    const BusyPointer busy;
    result = LoadNoteStringsFile(path, notes, *this);
  }
  // As with the scale, only a successful read reaches the options tab.
  if (result == 0) optionsTab_->EnterNoteStrings(notes);
}

void MainWindow::SaveNoteStringsCommand() {
  const std::string path =
      ChooseFile(optionsTab_->saveNoteStringsButton(), true, QStringLiteral("nts"), QStringLiteral("Save Note Strings As"));
  if (path.empty()) return;
  const BusyPointer busy;
  SaveNoteStringsFile(path, model_.settings.noteStringsText, *this);
}

// ---- files from the command line, a drop and the Recent menu -------------------------

void MainWindow::OpenFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  if (paths.size() > 1) {
    QStringList others;
    // Only the first file opens; the rest are named in a message shown before it opens.
    for (const QString& path : paths.mid(1)) others << QFileInfo(path).fileName();
    dialogs_.Inform(this, QStringLiteral("Open"),
                    QStringLiteral("tessello opens one file at a time: %1 is opened.\nNot opened: %2.")
                        .arg(QFileInfo(paths.front()).fileName(), others.join(QStringLiteral(", "))));
  }
  OpenFile(paths.front());
}

void MainWindow::OpenFile(const QString& path) {
  const std::string file = QFileInfo(path).absoluteFilePath().toStdString();
  // The suffix is lower-cased, so "Song.CMP" opens as a composition.
  const QString type = QFileInfo(path).suffix().toLower();
  if (type == QStringLiteral("cmp")) {
    OpenComposition(file);
  } else if (type == QStringLiteral("orc")) {
    LoadOrchestrationFrom(file);
  } else if (type == QStringLiteral("sca")) {
    LoadUserScaleFrom(file);
  } else if (type == QStringLiteral("nts")) {
    LoadNoteStringsFrom(file);
  } else {
    dialogs_.Inform(this, QStringLiteral("Open"),
                    QStringLiteral("tessello cannot open %1.\nIt opens compositions (.cmp), orchestrations (.orc), "
                                   "user-defined scales (.sca) and note strings (.nts).")
                        .arg(QFileInfo(path).fileName()));
  }
}

QStringList MainWindow::DraggedFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!DraggedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList files = DraggedFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  // Raised first so the messages of the open appear over this window.
  activateWindow();
  OpenFiles(files);
}

QStringList MainWindow::RecentCompositions() const {
  QStringList paths;
  for (const std::string& path : memory_.recentCompositions) paths << Q(path);
  return paths;
}

void MainWindow::RememberComposition(const std::string& path) {
  // Another window may have remembered files since this one read the list.
  memory_ = LoadWindowMemory(SettingsFile());
  RememberRecent(memory_.recentCompositions, path);
  // The list is written straight back, so other windows see the new entry on their next read.
  SaveWindowMemory(memory_, SettingsFile());
  ShowRecentMenu();
}

void MainWindow::OpenRecent(const QString& path) {
  // Only an existing regular file opens; anything else is taken off the list, saved, and reported.
  if (QFileInfo(path).isFile()) {
    OpenComposition(path.toStdString());
    return;
  }
  memory_ = LoadWindowMemory(SettingsFile());
  ForgetRecent(memory_.recentCompositions, path.toStdString());
  SaveWindowMemory(memory_, SettingsFile());
  ShowRecentMenu();
  dialogs_.Inform(this, QStringLiteral("Recent"),
                  QStringLiteral("%1 is no longer there:\n%2\nIt has been taken off the Recent list.")
                      .arg(QFileInfo(path).fileName(), path));
}

void MainWindow::ShowRecentMenu() {
  recentMenu_->clear();
  int number = 0;
  for (const QString& path : RecentCompositions()) {
    ++number;
    // Entries are numbered from 1 with a mnemonic, such as "&1 song.cmp"; the tooltip gives the
    // full path.
    QAction* item = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(number).arg(QFileInfo(path).fileName()));
    item->setObjectName(QStringLiteral("FileRecent%1").arg(number));
    item->setToolTip(path);
    // The path is captured by value, so each item keeps its own file after the list is rebuilt.
    connect(item, &QAction::triggered, this, [this, path] { OpenRecent(path); });
  }
  // An empty list leaves the Recent menu disabled.
  recentMenu_->setEnabled(number > 0);
}

void MainWindow::AutoRunClicked(bool checked) {
  // The action has already toggled its check mark.
  player_->Stop();
  if (checked) ComposeCommand();
}

void MainWindow::ExportAudioCommand() {
  // While composing, temp.mid is being rewritten.
  if (composing_ || exporting_) return;
  if (!QFileInfo::exists(Q(paths_.tempMidiPath))) {
    SetStatus("nothing to export yet: compose a piece first");
    return;
  }
  // The dialog opens with the last export choice, and the name defaults to "piece" for a new
  // composition.
  AudioExportMemory choice = LoadWindowMemory(SettingsFile()).audioExport;
  QString target = Q(compositionName_.empty() ? std::string("piece") : compositionName_);
  if (!dialogs_.ChooseAudioExport(this, target, choice)) return;
  target = WithAudioExtension(target, choice.format);
  // The memory is read afresh before saving the choice, so entries written by others, such as the
  // Recent list, are not lost.
  WindowMemory memory = LoadWindowMemory(SettingsFile());
  memory.audioExport = choice;
  SaveWindowMemory(memory, SettingsFile());

  const RenderOptions options = AudioExportOptions(choice);
  const QString name = QFileInfo(target).fileName();
  const bool existed = QFileInfo::exists(target);
  exporting_ = true;
  // closeEvent sets exportCancel_ to stop the render; it is cleared before each export.
  exportCancel_ = false;
  const std::string midiPath = paths_.tempMidiPath, outPath = target.toStdString();
  const RenderResult result = RunExportWithProgress(
      this, QStringLiteral("Rendering %1...").arg(name),
      [&](const std::function<bool(double)>& progress) {
        RenderOptions withProgress = options;
        withProgress.progress = progress;
        return ExportAudio(midiPath, outPath, withProgress);
      },
      exportCancel_);
  exporting_ = false;
  ReportExport(name, existed, result);
  // A close asked for during the export happens now that it has ended.
  if (closeAfterExport_) close();
}

RenderOptions MainWindow::AudioExportOptions(const AudioExportMemory& choice) const {
  RenderOptions options;
  options.soundFont = playerOptions_.soundFont;
  options.format = choice.format;
  options.sampleRate = choice.sampleRate;
  options.normalise = choice.normalise;
  options.loudness = choice.loudness;
  if (choice.stems) options.stemsFolder = choice.stemsFolder;
  // What is heard is what is exported.
  options.silencedChannels = pieceTab_->silencedChannels();
  // The seeds of the piece in temp.mid, not of later edits.
  const auto& records = pieceTab_->history().records();
  const auto& seeds = records.empty() ? model_.settings.seeds : records.back().composition.settings.seeds;
  // Seeds 1, 2 and 3 with a loaded song give "seeds 1,2,3; settings song.cmp"; at least three
  // seeds are read.
  options.comment = "seeds " + seeds[0] + "," + seeds[1] + "," + seeds[2] + "; settings " +
                    (compositionName_.empty() ? std::string("a new composition") : compositionName_ + ".cmp");
  return options;
}

void MainWindow::ReportExport(const QString& name, bool existed, const RenderResult& result) {
  const std::string file = name.toStdString();
  const std::string kept = existed ? file + " is as it was" : "nothing was written";
  if (result.ok) {
    // A success reads like "exported piece.wav (12.3 s, -14.0 LUFS, 4 stems)"; loudness is left
    // out when not finite, stems when there are none.
    std::string text = "exported " + file + " (" + QString::number(result.seconds, 'f', 1).toStdString() + " s";
    if (std::isfinite(result.loudness)) text += ", " + QString::number(result.loudness, 'f', 1).toStdString() + " LUFS";
    if (!result.stems.empty()) text += ", " + std::to_string(result.stems.size()) + " stems";
    SetStatus(text + ")");
  } else if (result.message == "cancelled") {
    SetStatus("export cancelled: " + kept);
  } else {
    SetStatus("export failed: " + result.message);
    dialogs_.Inform(this, QStringLiteral("Export Audio"),
                    Q("The export failed: " + result.message + ".\n" + (existed ? "The earlier " : "") + kept + "."));
  }
}

void MainWindow::RefreshOutputs() {
  std::vector<std::string> notes;
  std::vector<OptionsTab::OutputEntry> entries;
  for (const MidiPortInfo& port : ListMidiPorts(&notes)) {
    // The shown text has the backend prefix and, for ALSA, the description; the port name alone is
    // what gets remembered.
    const std::string text = port.backend == MidiBackend::Jack ? "JACK " + port.name
                                                               : "ALSA " + port.name + "  " + port.description;
    entries.push_back({Q(text), Q(port.name)});
  }
  QStringList noteTexts;
  QString jackProblem;
  for (const std::string& note : notes) {
    noteTexts << Q(note);
    // A note starting with "JACK: " gives the JACK problem without its six-character prefix; the
    // last such note wins.
    if (note.starts_with("JACK: ")) jackProblem = Q(note.substr(6));
  }
  const PlaybackSettings settings = LoadPlaybackSettings();
  optionsTab_->ShowOutputs(entries, noteTexts, Q(settings.midiOutput), settings.jackAudio, jackProblem);
}

void MainWindow::ChooseOutput(const QString& port, bool jackAudio) {
  PlaybackSettings settings = LoadPlaybackSettings();
  settings.midiOutput = port.toStdString();
  // JACK audio is kept only for the internal synthesizer, that is, when no MIDI port is chosen.
  settings.jackAudio = jackAudio && port.isEmpty();
  if (!SavePlaybackSettings(settings)) SetStatus("the output choice could not be remembered");
  ApplyMidiOutput();
}

void MainWindow::ApplyMidiOutput() {
  const PlaybackSettings settings = LoadPlaybackSettings();
  const std::string& port = settings.midiOutput;
  // With JACK audio chosen, JACK is moved to the front of the driver list.
  player_->UseAudioDrivers(settings.jackAudio ? JackFirst(playerOptions_.audioDrivers) : playerOptions_.audioDrivers);
  if (port.empty()) {
    player_->UseMidiOutput(nullptr);
    std::string why;
    // Without a port the internal synthesizer plays; a JACK server that cannot be reached is
    // reported, not treated as a failure.
    if (settings.jackAudio && !JackServerRate(why))
      SetStatus("JACK audio: " + why + ": the internal synthesizer plays through the default audio driver");
    return;
  }
  std::string error;
  std::unique_ptr<MidiOutput> output = OpenMidiOutputByName(port, error);
  // A port that will not open falls back to the internal synthesizer, with the reason in the
  // status line.
  if (!output) {
    player_->UseMidiOutput(nullptr);
    SetStatus(port + ": " + error + ": playing with the internal synthesizer");
    return;
  }
  player_->UseMidiOutput(std::move(output));
  SetStatus("playing to " + port);
}

void MainWindow::ExportMidiCommand() {
  // While composing, temp.mid is being rewritten.
  if (composing_) return;
  if (!QFileInfo::exists(Q(paths_.tempMidiPath))) {
    SetStatus("nothing to export yet: compose a piece first");
    return;
  }
  // No button is passed, so none shows busy during the dialog.
  const std::string path = ChooseFile(nullptr, true, QStringLiteral("mid"), QStringLiteral("Export MIDI"));
  if (path.empty()) return;
  const BusyPointer busy;
  if (CopyFileReported(paths_.tempMidiPath, path, *this) == 0) SetStatus("exported " + FileName(path).toStdString());
}

QString MainWindow::PieceToHandOver() {
  // An empty string tells the drag handle there is nothing to drag.
  if (composing_) return {};
  if (!QFileInfo::exists(Q(paths_.tempMidiPath))) {
    SetStatus("nothing to drag yet: compose a piece first");
    return {};
  }
  std::string copy;
  // The piece is copied into the pieces folder under the composition name, so the drag hands over
  // a copy rather than temp.mid itself.
  if (const int error =
          CopyPieceToHandOver(paths_.tempMidiPath, paths_.programFolder + "/pieces", compositionName_, copy)) {
    SetStatus("the piece could not be copied: " + ErrorDescription(error));
    return {};
  }
  return Q(copy);
}

void MainWindow::ShowSoundFont() {
  // A SoundFont given in the player options wins over the remembered one.
  const std::string chosen = playerOptions_.soundFont.empty() ? LoadPlaybackSettings().soundFont
                                                              : playerOptions_.soundFont;
  const SoundFontChoice font = FindSoundFont(chosen);
  // When no file is found, the message from FindSoundFont is shown in its place.
  optionsTab_->ShowSoundFont(font.path.empty() ? Q(font.message) : Q(font.path));
}

void MainWindow::ChooseSoundFont() {
  // A Compose started by Auto Run runs inside the player's own notification.
  if (composing_) return;
  const QString path = dialogs_.OpenSoundFont(this, QStringLiteral("Choose SoundFont"));
  if (path.isEmpty()) return;
  PlaybackSettings settings = LoadPlaybackSettings();
  settings.soundFont = path.toStdString();
  if (!SavePlaybackSettings(settings)) SetStatus("the SoundFont choice could not be remembered");
  // ClosePlayer then CreatePlayer builds a player with the new font; the last piece reopens when
  // temp.mid exists.
  playerOptions_.soundFont.clear();  // from now on the remembered choice
  ClosePlayer();
  CreatePlayer();
  ShowSoundFont();
  if (QFileInfo::exists(Q(paths_.tempMidiPath))) OpenPlayer(paths_.tempMidiPath);
}

void MainWindow::UseAutomaticSoundFont() {
  if (composing_) return;
  PlaybackSettings settings = LoadPlaybackSettings();
  // An empty remembered choice lets FindSoundFont choose; the player is rebuilt as for a chosen
  // font.
  settings.soundFont.clear();
  SavePlaybackSettings(settings);
  playerOptions_.soundFont.clear();
  ClosePlayer();
  CreatePlayer();
  ShowSoundFont();
  if (QFileInfo::exists(Q(paths_.tempMidiPath))) OpenPlayer(paths_.tempMidiPath);
}

void MainWindow::TrackRowOn(int row) { orchestrationTab_->row(row).SetOn(true); }
void MainWindow::TrackRowOff(int row) { orchestrationTab_->row(row).SetOn(false); }
void MainWindow::ToggleAllTracks() { orchestrationTab_->ToggleAllTracks(); }

void MainWindow::AutoPanHandler() {
  // The button shows busy while each row takes its pan through the row, like an entry in its
  // field.
  const BusyButton busy(orchestrationTab_->autoPanButton());
  for (const PanAssignment& assignment : AssignDefaultPans(model_.orchestration))
    orchestrationTab_->row(assignment.row).EnterPan(assignment.pan);
}

void MainWindow::ComposeFromHistory(int index) {
  const std::vector<ComposeRecord>& records = pieceTab_->history().records();
  // Ignored while composing and for an index outside the history.
  if (composing_ || index < 0 || index >= static_cast<int>(records.size())) return;
  autoRunAction_->setChecked(false);
  // Auto Run is turned off first, so the restored settings compose once; marking them changed
  // makes the restored settings count as not yet composed.
  model_ = records[static_cast<std::size_t>(index)].composition;
  ShowSettings();
  MarkSettingsChanged();
  ComposeCommand();
}

void MainWindow::ShowHelpContents() {
  // The help window is created once and reused; show and raise bring it forward again.
  if (!help_) help_ = new HelpWindow(this);
  help_->ShowContents(Q(HelpFilePath(QCoreApplication::applicationDirPath().toStdString())));
  help_->show();
  help_->raise();
}

void MainWindow::ShowAbout() {
  AboutBox about(this);
  dialogs_.RunModal(about);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (exporting_) {
    // The export stops at its next block; the window closes once it has.
    closeAfterExport_ = true;
    exportCancel_ = true;
    event->ignore();
    return;
  }
  if (composing_) {
    // Stop the running Compose first; the window closes once it has returned.
    closeAfterCompose_ = true;
    // Marking the settings changed is what interrupts the running Compose; ComposeCommand closes
    // the window when it returns.
    MarkSettingsChanged();
    event->ignore();
    return;
  }
  CloseProgram();
  event->accept();
}

void MainWindow::CloseProgram() {
  // The guard makes a second call do nothing, so the defaults are saved only once.
  if (exited_) return;
  exited_ = true;
  ClosePlayer();
  // The current settings are saved as the default composition, which Start loads next time.
  SaveCompositionCommand(model_, paths_.defaultCompositionPath, paths_.tempMidiPath, ports());
  if (help_) help_->close();
}

// ---- what the commands see -------------------------------------------------------------

void MainWindow::ProcessEvents() { QCoreApplication::processEvents(); }

void MainWindow::MarkSettingsChanged() {
  // Besides the base class's own marking, a "Ready" status is cleared and saving is disabled until
  // EnableSaveCommands runs.
  Interruption::MarkSettingsChanged();
  if (statusShown_ == StatusLine::Ready) SetStatus({});
  saveCompositionAction_->setEnabled(false);
  strip_->saveButton()->setEnabled(false);
}

void MainWindow::ClearSettingsChanged() {
  // Composing may have chosen settings of its own: show them before the
  // changes that count as an interruption begin.
  ShowSettings();
  Interruption::ClearSettingsChanged();
}

void MainWindow::SetStatus(const std::string& text) { SetStatus(text, StatusLine::Other); }

void MainWindow::SetStatus(const std::string& text, StatusLine meaning) {
  strip_->SetStatus(Q(text));
  // The meaning is kept for PlayerSide::ShownStatus, which tells the controller what the line
  // currently shows.
  statusShown_ = meaning;
}
QString MainWindow::Status() const { return strip_->Status(); }

void MainWindow::EnableSaveCommands() {
  saveCompositionAction_->setEnabled(true);
  strip_->saveButton()->setEnabled(true);
}

void MainWindow::ShowPiece(const ComposeContext& context, const Composition& composition) {
  startupPiece_->Cancel();
  pieceTab_->ShowPiece(context, composition);
}

void MainWindow::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

void MainWindow::ClosePlayer() {
  // A deferred open waiting from start-up is dropped, so it cannot reopen a player that has just
  // closed.
  pendingPlayerFile_.clear();
  controller_->ClosePlayer();
}

void MainWindow::OpenPlayer(const std::string& path) {
  if (startingUp_) {
    // During start-up only the last path asked for is kept; OpenPendingPlayerFile opens it later.
    pendingPlayerFile_ = path;
    return;
  }
  pendingPlayerFile_.clear();
  controller_->OpenPlayer(path);
}
void MainWindow::StartPlayer() { controller_->StartPlayer(); }

FileErrorAnswer MainWindow::Report(const FileError& error) {
  // The dialog's answer goes back to the file layer, which retries or gives up.
  return dialogs_.RetryOrCancel(this, Q(FileErrorMessage(error)));
}

}  // namespace tessello
