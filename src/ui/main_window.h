// The main window: the tabs that show and edit the model, the menus, the
// commands of the buttons and menus, and the host composing and the file
// operations talk to.
#pragma once

#include <QMainWindow>
#include <atomic>
#include <memory>

#include "commands/front_end.h"
#include "commands/player_controller.h"
#include "model/settings.h"
#include "persistence/app_paths.h"
#include "persistence/file_error.h"
#include "persistence/window_memory.h"
#include "playback/audio_options.h"
#include "playback/midi_file_player.h"
#include "ui/field_widgets.h"
#include "ui/settings_bindings.h"

class QAction;
class QCheckBox;
class QMimeData;
class QTabWidget;

namespace tessello {

struct ComposeContext;
class CommandStrip;
class CompositionTab;
class HelpWindow;
class OptionsTab;
class OrchestrationTab;
class PieceTab;
class StartupPiece;
class PlayerButtons;
class PlayerController;
class WindowDialogs;

class MainWindow : public QMainWindow,
                   public Interruption,
                   public CommandView,
                   public PlayerControl,
                   public FileErrorReporter {
  Q_OBJECT
 public:
  MainWindow(AppPaths paths, WindowDialogs& dialogs, PlayerOptions playerOptions = {},
             QWidget* parent = nullptr);
  ~MainWindow() override;

  // Fills the catalogues, loads the default composition (the defaults when
  // that fails), places and shows the window, then opens `files` as
  // OpenFiles does.
  void Start(const QStringList& files = {});

  // Opens a .cmp, .orc, .sca or .nts file as the File menu's load of its
  // type does; another type is named in a message.
  void OpenFile(const QString& path);
  // Opens the first file and names the others in a message.
  void OpenFiles(const QStringList& paths);
  // The recent compositions, newest first, as the File menu lists them.
  QStringList RecentCompositions() const;

  const Composition& model() const { return model_; }
  const AppPaths& paths() const { return paths_; }
  QString Status() const;
  bool Composing() const { return composing_; }
  MidiFilePlayer& player() { return *player_; }
  PlayerController& playerController() { return *controller_; }

  // Commands of the buttons and menus.
  void NewCompositionCommand();
  void ComposeCommand();
  void LoadCompositionCommand();
  void SaveCompositionAsCommand();
  void LoadOrchestrationCommand();
  void SaveOrchestrationAsCommand();
  void LoadUserScaleCommand();
  void SaveUserScaleCommand();
  void LoadNoteStringsCommand();
  void SaveNoteStringsCommand();
  void AutoRunClicked(bool checked);
  void ExportAudioCommand();
  void ExportMidiCommand();
  // A copy of the last piece, named after the composition, for dragging into
  // another program; empty (with the reason on the status line) when none.
  QString PieceToHandOver();
  void ChooseSoundFont();
  void UseAutomaticSoundFont();
  void RefreshOutputs();
  void ChooseOutput(const QString& port, bool jackAudio);
  void ToggleAllTracks();
  void AutoPanHandler();
  void TrackRowOn(int row);
  void TrackRowOff(int row);
  void ShowHelpContents();
  void ShowAbout();
  // Composes again the piece of entry `index` of the Piece tab's history.
  void ComposeFromHistory(int index);

  // What the commands see of the window.
  FrontEnd ports() { return {*this, *this, *this, *this}; }
  void ProcessEvents();
  void MarkSettingsChanged() override;
  void ClearSettingsChanged() override;
  void SetStatus(const std::string& text) override;
  // What the player shows on the status line, with its meaning.
  void SetStatus(const std::string& text, StatusLine meaning);
  void EnableSaveCommands() override;
  void ShowPiece(const ComposeContext& context, const Composition& composition) override;
  void SetCaption(const std::string& caption) override;
  void ClosePlayer() override;
  void OpenPlayer(const std::string& path) override;
  void StartPlayer() override;

  // FileErrorReporter: the Retry/Cancel box.
  FileErrorAnswer Report(const FileError& error) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void ProcessPendingInput() override { ProcessEvents(); }

 private:
  class PlayerSide;

  void BuildMenus();
  void PairWithMenu(QCheckBox* box, QAction* item);
  void ConnectTabs();

  // Shows the model in every control without counting it as an edit.
  void ShowSettings(NumericTexts texts = NumericTexts::Plain);
  void CloseProgram();
  // The file dialog of a command: its button (if any) busy while it shows, then the
  // chosen name with its extension forced (empty when nothing was chosen).
  std::string ChooseFile(CommandButton* button, bool forSaving, const QString& extension, const QString& title);
  int LoadCompositionFrom(const std::string& path);
  void KeepDamagedDefault();
  // The loads of the File menu once the file is known.
  void OpenComposition(const std::string& path);
  void LoadOrchestrationFrom(const std::string& path);
  void LoadUserScaleFrom(const std::string& path);
  void LoadNoteStringsFrom(const std::string& path);
  // The files a drag carries; empty when it carries none.
  static QStringList DraggedFiles(const QMimeData* data);
  void RememberComposition(const std::string& path);
  void OpenRecent(const QString& path);
  void ShowRecentMenu();
  void CreatePlayer();
  void OpenPendingPlayerFile();
  void ShowSoundFont();
  // Plays to the remembered output; the internal synthesizer when it cannot open.
  void ApplyMidiOutput();
  // The export the choices ask for, of the piece as the Piece tab lets it be heard.
  RenderOptions AudioExportOptions(const AudioExportMemory& choice) const;
  // Says on the status line how an export ended, and in a box why it failed.
  void ReportExport(const QString& name, bool existed, const RenderResult& result);

  AppPaths paths_;
  WindowDialogs& dialogs_;
  PlayerOptions playerOptions_;
  WindowMemory memory_;
  Composition model_;
  std::unique_ptr<ComposeContext> context_;
  std::unique_ptr<PlayerSide> playerSide_;
  std::unique_ptr<MidiFilePlayer> player_;
  std::unique_ptr<PlayerController> controller_;
  bool composing_ = false;
  bool exporting_ = false;
  std::atomic<bool> exportCancel_{false};
  bool closeAfterExport_ = false;
  StatusLine statusShown_ = StatusLine::Other;
  bool closeAfterCompose_ = false;
  bool exited_ = false;
  bool startingUp_ = false;
  std::string pendingPlayerFile_;  // opened once the window is on screen
  // The file name, without its extension, of the composition last opened or saved.
  std::string compositionName_;

  QTabWidget* tabs_ = nullptr;
  CompositionTab* compositionTab_ = nullptr;
  OptionsTab* optionsTab_ = nullptr;
  OrchestrationTab* orchestrationTab_ = nullptr;
  PieceTab* pieceTab_ = nullptr;
  StartupPiece* startupPiece_ = nullptr;  // the piece on disk at start-up, until a newer one
  CommandStrip* strip_ = nullptr;
  PlayerButtons* playerButtons_ = nullptr;

  QAction* saveCompositionAction_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QAction* autoRunAction_ = nullptr;
  HelpWindow* help_ = nullptr;
};

}  // namespace tessello
