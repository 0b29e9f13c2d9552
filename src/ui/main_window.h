// The main window: a view of the composition and orchestration settings that
// writes every edit straight into the model, and the host composing and the
// file operations talk to.
#pragma once

#include <QMainWindow>
#include <array>
#include <memory>

#include "commands/front_end.h"
#include "commands/player_controller.h"
#include "model/settings.h"
#include "persistence/app_paths.h"
#include "persistence/file_error.h"
#include "playback/midi_file_player.h"
#include "ui/field_widgets.h"

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QSlider;
class QTabWidget;

namespace tessello {

struct ComposeContext;
class HelpWindow;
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
  // that fails), places and shows the window.
  void Start();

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
  void ChooseSoundFont();
  void UseAutomaticSoundFont();
  void ToggleAllTracks();
  void AutoPanHandler();
  void TrackRowOn(int row);
  void TrackRowOff(int row);
  void ShowHelpContents();
  void ShowAbout();

  // What the commands see of the window.
  FrontEnd ports() { return {*this, *this, *this, *this}; }
  void ProcessEvents();
  void MarkSettingsChanged() override;
  void ClearSettingsChanged() override;
  void SetStatus(const std::string& text) override;
  // What the player shows on the status line, with its meaning.
  void SetStatus(const std::string& text, StatusLine meaning);
  void EnableSaveCommands() override;
  void SetCaption(const std::string& caption) override;
  void ClosePlayer() override;
  void OpenPlayer(const std::string& path) override;
  void StartPlayer() override;

  // FileErrorReporter: the Retry/Cancel box.
  FileErrorAnswer Report(const FileError& error) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void ProcessPendingInput() override { ProcessEvents(); }

 private:
  class PlayerSide;

  struct TrackRow {
    QPushButton* button = nullptr;
    ColourCombo* instrument = nullptr;
    NumericField* pitchMin = nullptr;
    NumericField* pitchMax = nullptr;
    NumericField* volume = nullptr;
    NumericField* pan = nullptr;
    NumericField* channel = nullptr;
    ColourCombo* expression = nullptr;
    ColourCombo* option = nullptr;
  };
  struct AutoTwin {
    QCheckBox* box = nullptr;
    QAction* item = nullptr;
  };

  QWidget* BuildCompositionTab();
  QWidget* BuildOptionsTab();
  QWidget* BuildOrchestrationTab();
  QWidget* BuildCommandStrip();
  void BuildMenus();
  void SetTabOrder();

  // Wiring of one control to the model field it edits.
  NumericField* AddNumeric(const NumericFamily& family, const QString& name, std::string* field,
                           QWidget* parent);
  ColourCombo* AddCombo(const QString& name, const QString& toolTip, int* field, QWidget* parent);
  QCheckBox* AddCheck(const QString& name, const QString& caption, const QString& toolTip,
                      bool* field, bool marks, QWidget* parent);
  template <std::size_t N>
  QListWidget* AddPalette(const QString& name, const QString& toolTip, std::array<bool, N>* field,
                          QWidget* parent);
  void PairWithMenu(QCheckBox* box, QAction* item);

  // An edit by the user (or by code acting for one).
  void Edited();
  // Shows the model in every control without counting it as an edit.
  void ShowSettings();
  void ShowTrackRow(int row);
  void SetRowEnabled(int row, bool enabled);
  void CloseProgram();
  // The file dialog of a command: the button busy while it shows, then the
  // chosen name with its extension forced (empty when nothing was chosen).
  std::string ChooseFile(CommandButton* button, bool forSaving, const QString& extension, const QString& title);
  int LoadCompositionFrom(const std::string& path);
  void CreatePlayer();
  void OpenPendingPlayerFile();
  void ShowSoundFont();

  AppPaths paths_;
  WindowDialogs& dialogs_;
  PlayerOptions playerOptions_;
  Composition model_;
  std::unique_ptr<ComposeContext> context_;
  std::unique_ptr<PlayerSide> playerSide_;
  std::unique_ptr<MidiFilePlayer> player_;
  std::unique_ptr<PlayerController> controller_;
  bool showing_ = false;     // controls are being set from the model
  bool composing_ = false;
  StatusLine statusShown_ = StatusLine::Other;
  bool closeAfterCompose_ = false;
  bool exited_ = false;
  bool startingUp_ = false;
  std::string pendingPlayerFile_;  // opened once the window is on screen

  QTabWidget* tabs_ = nullptr;
  QLabel* status_ = nullptr;
  QSlider* playSlider_ = nullptr;
  QWidget* playerHolder_ = nullptr;
  PlayerButtons* playerButtons_ = nullptr;
  QLineEdit* soundFontText_ = nullptr;
  CommandButton* composeButton_ = nullptr;
  CommandButton* saveCompButton_ = nullptr;
  CommandButton* loadCompButton_ = nullptr;

  FilteredLineEdit* fractalStringText_ = nullptr;
  QCheckBox* autoFractalStringCheck_ = nullptr;
  NumericField* tempo_ = nullptr;
  QCheckBox* autoTempoCheck_ = nullptr;
  ColourCombo* formCombo_ = nullptr;
  QCheckBox* autoFormCheck_ = nullptr;
  FilteredLineEdit* userScaleText_ = nullptr;
  std::array<NumericField*, 3> seeds_{};
  QListWidget* scaleList_ = nullptr;
  QListWidget* chordList_ = nullptr;
  QListWidget* modifierList_ = nullptr;
  QCheckBox* autoScaleListCheck_ = nullptr;
  QCheckBox* autoChordListCheck_ = nullptr;
  QCheckBox* autoModifierListCheck_ = nullptr;

  NumericField* maxSeconds_ = nullptr;
  QCheckBox* maxSecondsCheck_ = nullptr;
  NumericField* noteStringXform_ = nullptr;
  FilteredTextEdit* noteStringText_ = nullptr;
  QCheckBox* useNoteStringsCheck_ = nullptr;
  CommandButton* saveNoteStringsButton_ = nullptr;
  CommandButton* loadNoteStringsButton_ = nullptr;

  std::array<TrackRow, TrackCount> rows_{};
  std::array<NumericField*, 2> minMax_{};
  QListWidget* drumList_ = nullptr;
  CommandButton* autoPanButton_ = nullptr;
  CommandButton* allTracksButton_ = nullptr;
  CommandButton* saveOrchButton_ = nullptr;
  CommandButton* loadOrchButton_ = nullptr;

  QAction* saveCompositionAction_ = nullptr;
  QAction* autoRunAction_ = nullptr;
  std::array<AutoTwin, 6> twins_{};
  HelpWindow* help_ = nullptr;
};

}  // namespace tessello
