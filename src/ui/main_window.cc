#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QTimer>
#include <QWindow>
#include <QVBoxLayout>

#include "engine/compose.h"
#include "model/catalogues.h"
#include "persistence/composition_file.h"
#include "persistence/file_commands.h"
#include "persistence/orchestration_file.h"
#include "persistence/user_files.h"
#include "playback/audio_export.h"
#include "playback/player_controller.h"
#include "playback/sound_font.h"
#include "ui/about_box.h"
#include "ui/auto_pan.h"
#include "ui/help_window.h"
#include "ui/player_buttons.h"
#include "ui/window_dialogs.h"

namespace tessello {

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

void SetTextIfDifferent(QLineEdit* edit, const std::string& text) {
  const QString value = Q(text);
  if (edit->text() != value) edit->setText(value);
}

// The model keeps note strings with CR LF line breaks, as its files do.
QString NoteStringsForDisplay(const std::string& text) {
  QString shown = Q(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

std::string NoteStringsForModel(const QString& text) {
  QString stored = text;
  stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  stored.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return stored.toStdString();
}

QWidget* PairWidget(NumericField* field, QWidget* parent, int textWidth) {
  auto* box = new QWidget(parent);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  field->text()->setParent(box);
  field->scroll()->setParent(box);
  field->text()->setFixedWidth(textWidth);
  field->scroll()->setFixedHeight(field->text()->sizeHint().height());
  layout->addWidget(field->text());
  layout->addWidget(field->scroll());
  layout->addStretch();
  return box;
}

QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

const char* const TrackOnStyle =
    "QPushButton { color: #FFFFFF; background: #008080; border: 1px solid #004040; min-width: 26px; }";
const char* const TrackOffStyle =
    "QPushButton { color: #A0A0A0; background: #303030; border: 1px solid #202020; min-width: 26px; }";

// The hourglass while a file operation runs.
class BusyPointer {
 public:
  BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyPointer() { QApplication::restoreOverrideCursor(); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace

// What the playback rules see of the window.
class MainWindow::PlayerSide : public PlayerWindow {
 public:
  explicit PlayerSide(MainWindow& window) : window_(window) {}
  std::string StatusText() const override { return window_.status_->text().toStdString(); }
  void SetStatusText(const std::string& text) override { window_.SetStatus(text); }
  void ShowSliderPosition(int position) override {
    const QSignalBlocker block(window_.playSlider_);
    window_.playSlider_->setValue(position);
  }
  bool SettingsChanged() const override { return window_.SettingsChanged(); }
  bool AutoRunChecked() const override { return window_.autoRunAction_->isChecked(); }
  std::string CoarseSeedText() const override { return window_.seeds_[0]->text()->text().toStdString(); }
  void SetCoarseSeedText(const std::string& text) override {
    window_.seeds_[0]->text()->setText(QString::fromStdString(text));
  }
  void ProcessEvents() override { window_.ProcessEvents(); }
  void ComposeCommand() override { window_.ComposeCommand(); }
  void PostToWindowThread(std::function<void()> call) override {
    PostToThreadOf(&window_, std::move(call));
  }

 private:
  MainWindow& window_;
};

MainWindow::MainWindow(AppPaths paths, WindowDialogs& dialogs, PlayerOptions playerOptions, QWidget* parent)
    : QMainWindow(parent),
      paths_(std::move(paths)),
      dialogs_(dialogs),
      playerOptions_(std::move(playerOptions)),
      model_(NewComposition()),
      context_(std::make_unique<ComposeContext>()),
      playerSide_(std::make_unique<PlayerSide>(*this)) {
  // Filling the lists fires their change signals: none of that is an edit.
  showing_ = true;
  setObjectName(QStringLiteral("MAIN"));
  setWindowTitle(QString::fromLatin1(BaseCaption) + QStringLiteral(" -- new composition"));
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("Tabs"));
  tabs_->addTab(BuildCompositionTab(), QStringLiteral("  Composition   "));
  tabs_->addTab(BuildOptionsTab(), QStringLiteral("  Options   "));
  tabs_->addTab(BuildOrchestrationTab(), QStringLiteral("  Orchestration   "));
  setCentralWidget(tabs_);
  BuildMenus();
  SetTabOrder();
  resize(1180, 720);
  CreatePlayer();
  ShowSettings();
}

// The SoundFont is loaded once per player: a new choice needs a new player,
// and new buttons to drive it.
void MainWindow::CreatePlayer() {
  delete playerButtons_;
  controller_.reset();
  player_.reset();
  player_ = std::make_unique<MidiFilePlayer>(playerOptions_);
  controller_ = std::make_unique<PlayerController>(*player_, *playerSide_);
  playerButtons_ = new PlayerButtons(*player_, playerHolder_);
  playerButtons_->setObjectName(QStringLiteral("PlayerButtons"));
  playerHolder_->layout()->addWidget(playerButtons_);
  connect(playerButtons_, &PlayerButtons::playPressed, this, [this] { controller_->PlayPressed(); });
  connect(playerButtons_, &PlayerButtons::rewindCompleted, this, [this] { controller_->RewindCompleted(); });
  connect(playerButtons_, &PlayerButtons::stopCompleted, this, [this] { controller_->StopCompleted(); });
  // In the strip's order: the command buttons, then the player's.
  setTabOrder(loadCompButton_, playerButtons_->rewindButton());
  setTabOrder(playerButtons_->rewindButton(), playerButtons_->playButton());
  setTabOrder(playerButtons_->playButton(), playerButtons_->stopButton());
}

MainWindow::~MainWindow() {
  // The focused field loses the focus while the window is taken apart; its
  // reactions must not reach controls that are already gone.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
  for (FilteredLineEdit* edit : findChildren<FilteredLineEdit*>()) edit->disconnect();
  for (QScrollBar* scroll : findChildren<QScrollBar*>()) scroll->disconnect();
}

// ---- building ----------------------------------------------------------------

NumericField* MainWindow::AddNumeric(const NumericFamily& family, const QString& name,
                                     std::string* field, QWidget* parent) {
  QString scrollName = name;
  scrollName.replace(QStringLiteral("Text"), QStringLiteral("Scroll"));
  auto* numeric = new NumericField(family, name, scrollName, parent);
  connect(numeric, &NumericField::changed, this, &MainWindow::Edited);
  // Read the field itself: a nested rewrite to plain form may have replaced
  // the text this signal carries.
  connect(numeric->text(), &QLineEdit::textChanged, this,
          [numeric, field] { *field = numeric->text()->text().toStdString(); });
  return numeric;
}

ColourCombo* MainWindow::AddCombo(const QString& name, const QString& toolTip, int* field,
                                  QWidget* parent) {
  auto* combo = new ColourCombo(parent);
  combo->setObjectName(name);
  combo->setToolTip(toolTip);
  connect(combo, &ColourCombo::popupOpening, this, &MainWindow::Edited);
  connect(combo, &QComboBox::currentIndexChanged, this, [this, field](int index) {
    Edited();
    *field = index;
  });
  return combo;
}

QCheckBox* MainWindow::AddCheck(const QString& name, const QString& caption, const QString& toolTip,
                                bool* field, bool marks, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setToolTip(toolTip);
  connect(box, &QCheckBox::toggled, this, [this, field, marks](bool checked) {
    if (marks) Edited();
    *field = checked;
  });
  return box;
}

template <std::size_t N>
QListWidget* MainWindow::AddPalette(const QString& name, const QString& toolTip,
                                    std::array<bool, N>* field, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setToolTip(toolTip);
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  connect(list, &QListWidget::itemSelectionChanged, this, [this, list, field] {
    Edited();
    for (std::size_t i = 0; i < N; ++i) (*field)[i] = list->item(static_cast<int>(i))->isSelected();
  });
  return list;
}

QWidget* MainWindow::BuildCommandStrip() {
  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("CommandStrip"));
  auto* layout = new QHBoxLayout(strip);
  layout->setContentsMargins(0, 0, 0, 4);
  playerHolder_ = new QWidget(strip);
  playerHolder_->setObjectName(QStringLiteral("PlayerHolder"));
  auto* playerLayout = new QHBoxLayout(playerHolder_);
  playerLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(playerHolder_);

  playSlider_ = new QSlider(Qt::Horizontal, strip);
  playSlider_->setObjectName(QStringLiteral("PlaySlider1"));
  playSlider_->setRange(0, 1000);
  playSlider_->setMinimumWidth(180);
  playSlider_->setToolTip(QStringLiteral("Playing position."));
  // One move per release of the handle, not one per pixel dragged.
  playSlider_->setTracking(false);
  connect(playSlider_, &QSlider::valueChanged, this, [this](int position) { controller_->SliderMoved(position); });
  layout->addWidget(playSlider_, 1);

  composeButton_ = new CommandButton(QStringLiteral("Compose"),
                                     QStringLiteral("Compile & play current composition."), strip);
  composeButton_->setObjectName(QStringLiteral("ComposeButton"));
  saveCompButton_ = new CommandButton(
      QStringLiteral("Save Comp"),
      QStringLiteral("Save current composition & orchestration. Generate MIDI file."), strip);
  saveCompButton_->setObjectName(QStringLiteral("SaveCompButton"));
  loadCompButton_ = new CommandButton(QStringLiteral("Load Comp"),
                                      QStringLiteral("Load a composition & orchestration."), strip);
  loadCompButton_->setObjectName(QStringLiteral("LoadCompButton"));
  connect(composeButton_, &QPushButton::clicked, this, &MainWindow::ComposeCommand);
  connect(saveCompButton_, &QPushButton::clicked, this, &MainWindow::SaveCompositionAsCommand);
  connect(loadCompButton_, &QPushButton::clicked, this, &MainWindow::LoadCompositionCommand);
  layout->addWidget(composeButton_);
  layout->addWidget(saveCompButton_);
  layout->addWidget(loadCompButton_);

  status_ = new QLabel(strip);
  status_->setObjectName(QStringLiteral("StatusLabel"));
  status_->setStyleSheet(QString::fromLatin1(StatusStyle));
  status_->setMinimumWidth(240);
  layout->addWidget(status_, 1);
  return strip;
}

QWidget* MainWindow::BuildCompositionTab() {
  auto* tab = new QWidget(this);
  tab->setObjectName(QStringLiteral("CompositionTab"));
  auto* outer = new QVBoxLayout(tab);
  outer->addWidget(BuildCommandStrip());
  auto* upper = new QHBoxLayout;
  outer->addLayout(upper);
  CompositionSettings& c = model_.settings;

  auto* left = new QVBoxLayout;
  upper->addLayout(left, 3);

  auto* structure = new QGroupBox(QStringLiteral("Structure String"), tab);
  auto* structureLayout = new QHBoxLayout(structure);
  fractalStringText_ = new FilteredLineEdit(structure);
  fractalStringText_->setObjectName(QStringLiteral("FractalStringText"));
  fractalStringText_->setToolTip(QStringLiteral("Structure defined as a string of digits or letters."));
  fractalStringText_->SetTypingLimit(25);
  fractalStringText_->SetKeyFilter(StructureStringKey);
  connect(fractalStringText_, &QLineEdit::textChanged, this, [this](const QString& text) {
    Edited();
    model_.settings.structureString = text.toStdString();
  });
  autoFractalStringCheck_ = AddCheck(
      QStringLiteral("AutoFractalStringCheck"), QString(),
      QStringLiteral("CHECKED = random generation of structure string. UNCHECKED = user definition of structure.."),
      &c.autoStructureString, true, structure);
  structureLayout->addWidget(fractalStringText_, 1);
  structureLayout->addWidget(autoFractalStringCheck_);
  left->addWidget(structure);

  const QString tempoCheckTip =
      QStringLiteral("CHECKED = random selection of tempo. UNCHECKED = user selection of tempo.");
  auto* tempoGroup = new QGroupBox(QStringLiteral(" Tempo"), tab);
  auto* tempoLayout = new QHBoxLayout(tempoGroup);
  tempo_ = AddNumeric(TempoFamily(), QStringLiteral("TempoText"), &c.tempo, tempoGroup);
  tempo_->text()->setToolTip(QStringLiteral("Tempo = quarter notes per minute."));
  autoTempoCheck_ = AddCheck(QStringLiteral("AutoTempoCheck"), QString(), tempoCheckTip, &c.autoTempo,
                             false, tempoGroup);
  tempoLayout->addWidget(PairWidget(tempo_, tempoGroup, 60));
  tempoLayout->addStretch();
  tempoLayout->addWidget(autoTempoCheck_);

  auto* formGroup = new QGroupBox(QStringLiteral(" Form"), tab);
  auto* formLayout = new QHBoxLayout(formGroup);
  formCombo_ = AddCombo(QStringLiteral("FormCombo"), QStringLiteral("Composition form."), &c.form, formGroup);
  for (auto entry : FormCatalogue) formCombo_->addItem(Q(entry));
  autoFormCheck_ = AddCheck(QStringLiteral("AutoFormCheck"), QString(), tempoCheckTip, &c.autoForm, false,
                            formGroup);
  formLayout->addWidget(formCombo_, 1);
  formLayout->addWidget(autoFormCheck_);
  auto* tempoForm = new QHBoxLayout;
  tempoForm->addWidget(tempoGroup, 1);
  tempoForm->addWidget(formGroup, 1);
  left->addLayout(tempoForm);

  auto* scaleGroup = new QGroupBox(QStringLiteral("User-Defined Scale"), tab);
  auto* scaleLayout = new QHBoxLayout(scaleGroup);
  userScaleText_ = new FilteredLineEdit(scaleGroup);
  userScaleText_->setObjectName(QStringLiteral("UserScaleText"));
  userScaleText_->setToolTip(QStringLiteral("User-defined scale entered as naturals (A-G) and sharps(#)."));
  userScaleText_->SetKeyFilter(UserScaleKey);
  connect(userScaleText_, &QLineEdit::textChanged, this, [this](const QString& text) {
    Edited();
    model_.settings.userScale = text.toStdString();
  });
  scaleLayout->addWidget(userScaleText_);
  left->addWidget(scaleGroup);

  auto* seedsGroup = new QGroupBox(QStringLiteral("Random Seeds"), tab);
  auto* seedsLayout = new QGridLayout(seedsGroup);
  const std::array<QString, 3> seedCaptions = {QStringLiteral("Random Seed (coarse) "),
                                               QStringLiteral("Random Seed (medium) "),
                                               QStringLiteral("Random Seed (fine) ")};
  const std::array<QString, 3> seedTips = {
      QStringLiteral("Determines random definition of Structure String."),
      QStringLiteral("Determines interpretation of Structure String. Change setting to make large random "
                     "changes in a composition."),
      QStringLiteral("Determines use of modifiers. Change setting to make small random changes in a "
                     "composition.")};
  for (int i = 0; i < 3; ++i) {
    seeds_[i] = AddNumeric(SeedFamily(), QStringLiteral("RandomSeedText%1").arg(i), &c.seeds[i], seedsGroup);
    seeds_[i]->text()->setToolTip(seedTips[i]);
    auto* label = new QLabel(seedCaptions[i], seedsGroup);
    label->setToolTip(seedTips[i]);
    label->setBuddy(seeds_[i]->text());
    seedsLayout->addWidget(label, i, 0);
    seedsLayout->addWidget(PairWidget(seeds_[i], seedsGroup, 70), i, 1);
  }
  upper->addWidget(seedsGroup, 2);

  auto* palettes = new QHBoxLayout;
  outer->addLayout(palettes, 1);
  auto addPaletteColumn = [&](QCheckBox* check, QListWidget* list, int stretch) {
    auto* column = new QVBoxLayout;
    column->addWidget(check);
    column->addWidget(list, 1);
    palettes->addLayout(column, stretch);
  };
  autoScaleListCheck_ = AddCheck(
      QStringLiteral("AutoScaleListCheck"), QStringLiteral("Scale / Mode Palette"),
      QStringLiteral("CHECKED = random selection of palette scales. UNCHECKED = user selection of scales."),
      &c.autoScales, true, tab);
  scaleList_ = AddPalette(QStringLiteral("ScaleList"),
                          QStringLiteral("Palette of scales & modes available for use in a composition."),
                          &c.scaleSelected, tab);
  for (auto entry : ScaleCatalogue) scaleList_->addItem(Q(entry));
  autoChordListCheck_ = AddCheck(
      QStringLiteral("AutoChordListCheck"), QStringLiteral("Chord Palette"),
      QStringLiteral("CHECKED = random selection of palette chords. UNCHECKED = user selection of chords."),
      &c.autoChords, true, tab);
  chordList_ = AddPalette(QStringLiteral("ChordList"),
                          QStringLiteral("Palette of chords available for use in a composition."),
                          &c.chordSelected, tab);
  for (auto entry : ChordCatalogue) chordList_->addItem(Q(entry));
  autoModifierListCheck_ = AddCheck(
      QStringLiteral("AutoModifierListCheck"), QStringLiteral("Modifier Palette"),
      QStringLiteral("CHECKED = random selection of palette modifiers. UNCHECKED = user selection of modifiers."),
      &c.autoModifiers, true, tab);
  modifierList_ = AddPalette(QStringLiteral("ModifierList"),
                             QStringLiteral("Palette of modifiers available for use in a composition."),
                             &c.modifierSelected, tab);
  for (auto entry : ModifierCatalogue) modifierList_->addItem(Q(entry));
  addPaletteColumn(autoScaleListCheck_, scaleList_, 3);
  addPaletteColumn(autoChordListCheck_, chordList_, 2);
  addPaletteColumn(autoModifierListCheck_, modifierList_, 2);
  return tab;
}

QWidget* MainWindow::BuildOptionsTab() {
  auto* tab = new QWidget(this);
  tab->setObjectName(QStringLiteral("OptionsTab"));
  auto* outer = new QVBoxLayout(tab);
  CompositionSettings& c = model_.settings;

  auto* row = new QHBoxLayout;
  outer->addLayout(row);
  auto* maxGroup = new QGroupBox(QStringLiteral(" Max comp duration (seconds)"), tab);
  auto* maxLayout = new QHBoxLayout(maxGroup);
  maxSeconds_ = AddNumeric(MaxSecondsFamily(), QStringLiteral("MaxSecondsText"), &c.maxCompDuration, maxGroup);
  maxSecondsCheck_ = AddCheck(QStringLiteral("MaxSecondsCheck"), QStringLiteral("enabled"), QString(),
                              &c.maxCompDurationEnabled, false, maxGroup);
  maxLayout->addWidget(PairWidget(maxSeconds_, maxGroup, 60));
  maxLayout->addWidget(maxSecondsCheck_);
  maxLayout->addStretch();
  row->addWidget(maxGroup);

  auto* xformGroup = new QGroupBox(QStringLiteral("Note String Transformation"), tab);
  auto* xformLayout = new QHBoxLayout(xformGroup);
  noteStringXform_ = AddNumeric(NoteStringTransformFamily(), QStringLiteral("NotestringXformText"),
                                &c.noteStringTransform, xformGroup);
  noteStringXform_->text()->setToolTip(QStringLiteral("0 = min, 7 = max"));
  xformLayout->addWidget(PairWidget(noteStringXform_, xformGroup, 40));
  xformLayout->addWidget(new QLabel(QStringLiteral("0 = min, 7 = max"), xformGroup));
  xformLayout->addStretch();
  row->addWidget(xformGroup);
  row->addStretch();

  auto* notesGroup = new QGroupBox(QStringLiteral("Optional User-Defined Note Strings"), tab);
  auto* notesLayout = new QVBoxLayout(notesGroup);
  noteStringText_ = new FilteredTextEdit(notesGroup);
  noteStringText_->setObjectName(QStringLiteral("NoteStringText"));
  noteStringText_->SetKeyFilter(NoteStringKey);
  noteStringText_->setToolTip(QStringLiteral("One note string per line, for example C E G Q."));
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  noteStringText_->setFont(mono);
  connect(noteStringText_, &QPlainTextEdit::textChanged, this, [this] {
    Edited();
    model_.settings.noteStringsText = NoteStringsForModel(noteStringText_->toPlainText());
  });
  useNoteStringsCheck_ = AddCheck(QStringLiteral("UseNoteStringsCheck"),
                                  QStringLiteral("Include User-Defined Note Strings"),
                                  QStringLiteral("CHECKED = include user-defined note strings in composition."),
                                  &c.useNoteStrings, true, notesGroup);
  saveNoteStringsButton_ = new CommandButton(QStringLiteral("Save Note Strings"),
                                             QStringLiteral("Save current user-defined note strings."), notesGroup);
  saveNoteStringsButton_->setObjectName(QStringLiteral("SaveNoteStringsButton"));
  loadNoteStringsButton_ = new CommandButton(QStringLiteral("Load Note Strings"),
                                             QStringLiteral("Load a file of user-defined note strings."), notesGroup);
  loadNoteStringsButton_->setObjectName(QStringLiteral("LoadNoteStringsButton"));
  connect(saveNoteStringsButton_, &QPushButton::clicked, this, &MainWindow::SaveNoteStringsCommand);
  connect(loadNoteStringsButton_, &QPushButton::clicked, this, &MainWindow::LoadNoteStringsCommand);
  auto* notesButtons = new QHBoxLayout;
  notesButtons->addWidget(useNoteStringsCheck_);
  notesButtons->addStretch();
  notesButtons->addWidget(saveNoteStringsButton_);
  notesButtons->addWidget(loadNoteStringsButton_);
  notesLayout->addWidget(noteStringText_, 1);
  notesLayout->addLayout(notesButtons);
  outer->addWidget(notesGroup, 1);

  // Kept for the user, not in the composition: a piece sounds the same on
  // every machine that has the same SoundFont.
  auto* soundGroup = new QGroupBox(QStringLiteral("SoundFont for playing and audio export"), tab);
  auto* soundLayout = new QHBoxLayout(soundGroup);
  soundFontText_ = new QLineEdit(soundGroup);
  soundFontText_->setObjectName(QStringLiteral("SoundFontText"));
  soundFontText_->setReadOnly(true);
  soundFontText_->setToolTip(QStringLiteral("The General MIDI SoundFont whose instruments play the pieces."));
  auto* chooseFont = new QPushButton(QStringLiteral("Choose..."), soundGroup);
  chooseFont->setObjectName(QStringLiteral("ChooseSoundFontButton"));
  chooseFont->setToolTip(QStringLiteral("Choose a SoundFont file (.sf2, .sf3)."));
  auto* automaticFont = new QPushButton(QStringLiteral("Automatic"), soundGroup);
  automaticFont->setObjectName(QStringLiteral("AutomaticSoundFontButton"));
  automaticFont->setToolTip(QStringLiteral("Use the first General MIDI SoundFont installed on this computer."));
  connect(chooseFont, &QPushButton::clicked, this, &MainWindow::ChooseSoundFont);
  connect(automaticFont, &QPushButton::clicked, this, &MainWindow::UseAutomaticSoundFont);
  soundLayout->addWidget(soundFontText_, 1);
  soundLayout->addWidget(chooseFont);
  soundLayout->addWidget(automaticFont);
  outer->addWidget(soundGroup);
  return tab;
}

QWidget* MainWindow::BuildOrchestrationTab() {
  auto* tab = new QWidget(this);
  tab->setObjectName(QStringLiteral("OrchestrationTab"));
  auto* outer = new QHBoxLayout(tab);
  auto* gridBox = new QWidget(tab);
  auto* grid = new QGridLayout(gridBox);
  grid->setVerticalSpacing(2);
  grid->setHorizontalSpacing(6);
  const QStringList headings = {QStringLiteral("Trk"),       QStringLiteral("Instrument"),
                                QStringLiteral("Min Pitch"), QStringLiteral("Max Pitch"),
                                QStringLiteral("Vol"),       QStringLiteral("Pan"),
                                QStringLiteral("MIDI Chan'l"), QStringLiteral("Express"),
                                QStringLiteral("Option")};
  for (int col = 0; col < headings.size(); ++col) grid->addWidget(Heading(headings[col], gridBox), 0, col);

  for (int r = 0; r < TrackCount; ++r) {
    TrackSettings& t = model_.orchestration.tracks[r];
    TrackRow& row = rows_[r];
    const QString n = QString::number(r);
    row.button = new QPushButton(QString::number(r + 1), gridBox);
    row.button->setObjectName(QStringLiteral("TrackButton") + n);
    row.button->setToolTip(QStringLiteral("Track ON/OFF."));
    row.button->setStyleSheet(QString::fromLatin1(TrackOnStyle));
    connect(row.button, &QPushButton::clicked, this, [this, r] {
      if (model_.orchestration.tracks[r].on)
        TrackRowOff(r);
      else
        TrackRowOn(r);
    });
    row.instrument = AddCombo(QStringLiteral("InstrumentCombo") + n, QStringLiteral("Instrument / patch selection."),
                              &t.instrument, gridBox);
    for (auto entry : InstrumentCatalogue) row.instrument->addItem(Q(entry));
    row.instrument->setMinimumWidth(190);
    row.pitchMin = AddNumeric(PitchMinFamily(), QStringLiteral("PitchMinText") + n, &t.pitchMin, gridBox);
    row.pitchMin->text()->setToolTip(QStringLiteral("Minimum pitch (60 = middle C)."));
    row.pitchMax = AddNumeric(PitchMaxFamily(), QStringLiteral("PitchMaxText") + n, &t.pitchMax, gridBox);
    row.pitchMax->text()->setToolTip(QStringLiteral("Maximum pitch (60 = middle C)."));
    row.volume = AddNumeric(VolumeFamily(), QStringLiteral("VolumeText") + n, &t.volume, gridBox);
    row.volume->text()->setToolTip(QStringLiteral("Relative channel volume."));
    row.pan = AddNumeric(PanFamily(), QStringLiteral("PanText") + n, &t.pan, gridBox);
    row.pan->text()->setToolTip(QStringLiteral("Pan (0 = right, 127 = left)."));
    row.channel = AddNumeric(ChannelFamily(), QStringLiteral("ChannelText") + n, &t.channel, gridBox);
    row.channel->text()->setToolTip(QStringLiteral("MIDI channel (1 - 16). Channel 10 = percussion."));
    // Channel 16 belongs to the hidden sixteenth row alone.
    row.channel->SetTop(ChannelRange(r).high);
    row.expression = AddCombo(QStringLiteral("ExpressionCombo") + n,
                              QStringLiteral("Expression (articulation) applied to track."), &t.expression, gridBox);
    for (auto entry : ExpressionCatalogue) row.expression->addItem(Q(entry));
    row.option = AddCombo(QStringLiteral("OptionCombo") + n,
                          QStringLiteral("Preferred modifier or ostinato mode applied to track."), &t.option, gridBox);
    for (auto entry : OptionCatalogue) row.option->addItem(Q(entry));
    row.option->setMinimumWidth(150);

    const int line = r + 1;
    grid->addWidget(row.button, line, 0);
    grid->addWidget(row.instrument, line, 1);
    grid->addWidget(PairWidget(row.pitchMin, gridBox, 40), line, 2);
    grid->addWidget(PairWidget(row.pitchMax, gridBox, 40), line, 3);
    grid->addWidget(PairWidget(row.volume, gridBox, 40), line, 4);
    grid->addWidget(PairWidget(row.pan, gridBox, 40), line, 5);
    grid->addWidget(PairWidget(row.channel, gridBox, 32), line, 6);
    grid->addWidget(row.expression, line, 7);
    grid->addWidget(row.option, line, 8);
  }
  grid->setRowStretch(TrackCount + 1, 1);
  // The sixteenth row lives in the model and the files, never on screen.
  for (int col = 0; col < grid->columnCount(); ++col)
    if (QLayoutItem* item = grid->itemAtPosition(TrackCount, col); item && item->widget())
      item->widget()->setVisible(false);
  outer->addWidget(gridBox, 1);

  auto* side = new QVBoxLayout;
  outer->addLayout(side);
  OrchestrationSettings& o = model_.orchestration;
  auto* limits = new QGroupBox(tab);
  auto* limitsLayout = new QGridLayout(limits);
  minMax_[0] = AddNumeric(MaxActiveFamily(), QStringLiteral("MinMaxText0"), &o.maxActiveNonOstinato, limits);
  minMax_[1] = AddNumeric(MaxActiveFamily(), QStringLiteral("MinMaxText1"), &o.maxActiveOstinato, limits);
  auto* ostinatoLabel = new QLabel(QStringLiteral("Max. active ostinato tracks"), limits);
  ostinatoLabel->setBuddy(minMax_[1]->text());
  auto* generalLabel = new QLabel(QStringLiteral("Max. active non-ostinato tracks"), limits);
  generalLabel->setBuddy(minMax_[0]->text());
  limitsLayout->addWidget(ostinatoLabel, 0, 0);
  limitsLayout->addWidget(PairWidget(minMax_[1], limits, 40), 0, 1);
  limitsLayout->addWidget(generalLabel, 1, 0);
  limitsLayout->addWidget(PairWidget(minMax_[0], limits, 40), 1, 1);
  side->addWidget(limits);

  side->addWidget(Heading(QStringLiteral("Drum List"), tab));
  drumList_ = AddPalette(QStringLiteral("DrumList"),
                         QStringLiteral("Palette of drums available for use in a composition."), &o.drumSelected, tab);
  for (int k = 0; k < DrumCount; ++k)
    drumList_->addItem(QStringLiteral("%1 %2").arg(FirstDrumKey + k).arg(Q(DrumCatalogue[k])));
  drumList_->setMinimumWidth(200);
  side->addWidget(drumList_, 1);

  autoPanButton_ = new CommandButton(QStringLiteral("Auto Pan"), QStringLiteral("Set default \"Pan\" values."), tab);
  autoPanButton_->setObjectName(QStringLiteral("AutoPanButton"));
  allTracksButton_ = new CommandButton(QStringLiteral("All Trks Off"), QStringLiteral("Turn all tracks ON/OFF."), tab);
  allTracksButton_->setObjectName(QStringLiteral("AllTrksOffLabel1"));
  saveOrchButton_ = new CommandButton(QStringLiteral("Save Orch"), QStringLiteral("Save current orchestration setup."), tab);
  saveOrchButton_->setObjectName(QStringLiteral("SaveOrchButton"));
  loadOrchButton_ = new CommandButton(QStringLiteral("Load Orch"), QStringLiteral("Load an orchestration setup."), tab);
  loadOrchButton_->setObjectName(QStringLiteral("LoadOrchButton"));
  connect(autoPanButton_, &QPushButton::clicked, this, &MainWindow::AutoPanHandler);
  connect(saveOrchButton_, &QPushButton::clicked, this, &MainWindow::SaveOrchestrationAsCommand);
  connect(loadOrchButton_, &QPushButton::clicked, this, &MainWindow::LoadOrchestrationCommand);
  connect(allTracksButton_, &QPushButton::clicked, this, &MainWindow::ToggleAllTracks);
  auto* buttons = new QGridLayout;
  buttons->addWidget(autoPanButton_, 0, 0);
  buttons->addWidget(allTracksButton_, 0, 1);
  buttons->addWidget(saveOrchButton_, 1, 0);
  buttons->addWidget(loadOrchButton_, 1, 1);
  side->addLayout(buttons);
  return tab;
}

void MainWindow::PairWithMenu(QCheckBox* box, QAction* item) {
  item->setCheckable(true);
  item->setChecked(box->isChecked());
  // The box drives the menu; a menu click sets the box, whose own reaction
  // then marks the change exactly as a click on the box would.
  connect(box, &QCheckBox::toggled, item, &QAction::setChecked);
  connect(item, &QAction::triggered, box, &QCheckBox::setChecked);
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  QAction* newComposition = file->addAction(QStringLiteral("&New Composition"));
  newComposition->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  connect(newComposition, &QAction::triggered, this, &MainWindow::NewCompositionCommand);
  QAction* loadComposition = file->addAction(QStringLiteral("&Load Composition..."));
  loadComposition->setObjectName(QStringLiteral("FileLoadComposition"));
  loadComposition->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  connect(loadComposition, &QAction::triggered, this, &MainWindow::LoadCompositionCommand);
  saveCompositionAction_ = file->addAction(QStringLiteral("&Save Composition As..."));
  saveCompositionAction_->setObjectName(QStringLiteral("FileSaveComposition"));
  saveCompositionAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  connect(saveCompositionAction_, &QAction::triggered, this, &MainWindow::SaveCompositionAsCommand);
  file->addSeparator();
  QAction* loadOrchestration = file->addAction(QStringLiteral("Load &Orchestration..."));
  loadOrchestration->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  loadOrchestration->setObjectName(QStringLiteral("FileLoadOrchestration"));
  connect(loadOrchestration, &QAction::triggered, this, &MainWindow::LoadOrchestrationCommand);
  QAction* saveOrchestration = file->addAction(QStringLiteral("Save Orchestration &As..."));
  saveOrchestration->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  saveOrchestration->setObjectName(QStringLiteral("FileSaveOrchestration"));
  connect(saveOrchestration, &QAction::triggered, this, &MainWindow::SaveOrchestrationAsCommand);
  file->addSeparator();
  QAction* loadScale = file->addAction(QStringLiteral("Load User-Defined Scale..."));
  loadScale->setShortcut(QKeySequence(Qt::Key_F2));
  loadScale->setObjectName(QStringLiteral("FileLoadScale"));
  connect(loadScale, &QAction::triggered, this, &MainWindow::LoadUserScaleCommand);
  QAction* saveScale = file->addAction(QStringLiteral("Save User-Defined Scale As..."));
  saveScale->setShortcut(QKeySequence(Qt::Key_F3));
  saveScale->setObjectName(QStringLiteral("FileSaveScale"));
  connect(saveScale, &QAction::triggered, this, &MainWindow::SaveUserScaleCommand);
  file->addSeparator();
  QAction* loadNotes = file->addAction(QStringLiteral("Load Note Strings..."));
  loadNotes->setShortcut(QKeySequence(Qt::Key_F4));
  loadNotes->setObjectName(QStringLiteral("FileLoadNoteStrings"));
  connect(loadNotes, &QAction::triggered, this, &MainWindow::LoadNoteStringsCommand);
  QAction* saveNotes = file->addAction(QStringLiteral("Save Note Strings As..."));
  saveNotes->setShortcut(QKeySequence(Qt::Key_F5));
  saveNotes->setObjectName(QStringLiteral("FileSaveNoteStrings"));
  connect(saveNotes, &QAction::triggered, this, &MainWindow::SaveNoteStringsCommand);
  file->addSeparator();
  QAction* compose = file->addAction(QStringLiteral("&Compose"));
  compose->setShortcut(QKeySequence(Qt::Key_F6));
  compose->setObjectName(QStringLiteral("FileCompose"));
  connect(compose, &QAction::triggered, this, &MainWindow::ComposeCommand);
  QAction* exportAudio = file->addAction(QStringLiteral("&Export Audio..."));
  exportAudio->setObjectName(QStringLiteral("FileExportAudio"));
  connect(exportAudio, &QAction::triggered, this, &MainWindow::ExportAudioCommand);
  file->addSeparator();
  QAction* exit = file->addAction(QStringLiteral("E&xit"));
  exit->setObjectName(QStringLiteral("FileExit"));
  connect(exit, &QAction::triggered, this, &QWidget::close);

  QMenu* autoMenu = menuBar()->addMenu(QStringLiteral("&Auto"));
  autoRunAction_ = autoMenu->addAction(QStringLiteral("Auto Run"));
  autoRunAction_->setObjectName(QStringLiteral("OptionsMuzakMode"));
  autoRunAction_->setCheckable(true);
  connect(autoRunAction_, &QAction::triggered, this, &MainWindow::AutoRunClicked);
  autoMenu->addSeparator();
  const std::array<std::pair<QString, QString>, 6> items = {{
      {QStringLiteral("Auto Structure String"), QStringLiteral("OptionsAutoStructureString")},
      {QStringLiteral("Auto Tempo"), QStringLiteral("OptionsAutoTempo")},
      {QStringLiteral("Auto Scales Select"), QStringLiteral("OptionsAutoScalesSelect")},
      {QStringLiteral("Auto Chords Select"), QStringLiteral("OptionsAutoChordsSelect")},
      {QStringLiteral("Auto Modifiers Select"), QStringLiteral("OptionsAutoModifiersSelect")},
      {QStringLiteral("User-Defined Note Strings"), QStringLiteral("OptionsUserDefinedNoteStrings")},
  }};
  const std::array<QCheckBox*, 6> boxes = {autoFractalStringCheck_, autoTempoCheck_, autoScaleListCheck_,
                                           autoChordListCheck_, autoModifierListCheck_, useNoteStringsCheck_};
  for (int i = 0; i < 6; ++i) {
    if (i == 5) autoMenu->addSeparator();
    QAction* item = autoMenu->addAction(items[i].first);
    item->setObjectName(items[i].second);
    twins_[i] = {boxes[i], item};
    PairWithMenu(boxes[i], item);
  }

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  QAction* contents = help->addAction(QStringLiteral("&Help Contents..."));
  contents->setShortcut(QKeySequence(Qt::Key_F1));
  contents->setObjectName(QStringLiteral("HelpContents"));
  connect(contents, &QAction::triggered, this, &MainWindow::ShowHelpContents);
  help->addSeparator();
  QAction* about = help->addAction(QStringLiteral("&About tessello..."));
  about->setObjectName(QStringLiteral("HelpAbout"));
  connect(about, &QAction::triggered, this, &MainWindow::ShowAbout);
}

void MainWindow::SetTabOrder() {
  // Composition tab: command strip, then left column top to bottom, seeds, palettes.
  QList<QWidget*> order = {composeButton_, saveCompButton_, loadCompButton_, fractalStringText_,
                           autoFractalStringCheck_, tempo_->text(), autoTempoCheck_, formCombo_,
                           autoFormCheck_, userScaleText_, seeds_[0]->text(), seeds_[1]->text(),
                           seeds_[2]->text(), autoScaleListCheck_, scaleList_, autoChordListCheck_,
                           chordList_, autoModifierListCheck_, modifierList_};
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
  order = {maxSeconds_->text(), maxSecondsCheck_, noteStringXform_->text(), noteStringText_,
           useNoteStringsCheck_, saveNoteStringsButton_, loadNoteStringsButton_};
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
  // Orchestration tab: row by row, left to right, then the side panel.
  order.clear();
  for (int r = 0; r < VisibleTrackCount; ++r) {
    const TrackRow& row = rows_[r];
    order << row.button << row.instrument << row.pitchMin->text() << row.pitchMax->text()
          << row.volume->text() << row.pan->text() << row.channel->text() << row.expression << row.option;
  }
  order << minMax_[1]->text() << minMax_[0]->text() << drumList_ << autoPanButton_ << allTracksButton_
        << saveOrchButton_ << loadOrchButton_;
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

// ---- model <-> controls -------------------------------------------------------

void MainWindow::Edited() {
  if (!showing_) MarkSettingsChanged();
}

void MainWindow::ShowSettings() {
  showing_ = true;
  // Copy first: setting a control writes back into the model, and a list
  // writes all of its entries at once.
  const Composition shown = model_;
  const CompositionSettings& c = shown.settings;
  SetTextIfDifferent(fractalStringText_, c.structureString);
  autoFractalStringCheck_->setChecked(c.autoStructureString);
  SetTextIfDifferent(tempo_->text(), c.tempo);
  autoTempoCheck_->setChecked(c.autoTempo);
  SetTextIfDifferent(userScaleText_, c.userScale);
  for (int i = 0; i < 3; ++i) SetTextIfDifferent(seeds_[i]->text(), c.seeds[i]);
  autoScaleListCheck_->setChecked(c.autoScales);
  autoChordListCheck_->setChecked(c.autoChords);
  autoModifierListCheck_->setChecked(c.autoModifiers);
  auto showPalette = [](QListWidget* list, const auto& selected) {
    const QSignalBlocker block(list);
    for (std::size_t i = 0; i < selected.size(); ++i) list->item(static_cast<int>(i))->setSelected(selected[i]);
  };
  showPalette(scaleList_, c.scaleSelected);
  showPalette(chordList_, c.chordSelected);
  showPalette(modifierList_, c.modifierSelected);
  if (const QString notes = NoteStringsForDisplay(c.noteStringsText); noteStringText_->toPlainText() != notes)
    noteStringText_->setPlainText(notes);
  useNoteStringsCheck_->setChecked(c.useNoteStrings);
  formCombo_->setCurrentIndex(c.form >= 0 && c.form < FormCount ? c.form : -1);
  autoFormCheck_->setChecked(c.autoForm);
  maxSecondsCheck_->setChecked(c.maxCompDurationEnabled);
  SetTextIfDifferent(maxSeconds_->text(), c.maxCompDuration);
  SetTextIfDifferent(noteStringXform_->text(), c.noteStringTransform);

  for (int r = 0; r < TrackCount; ++r) ShowTrackRow(r);
  showPalette(drumList_, shown.orchestration.drumSelected);
  SetTextIfDifferent(minMax_[0]->text(), shown.orchestration.maxActiveNonOstinato);
  SetTextIfDifferent(minMax_[1]->text(), shown.orchestration.maxActiveOstinato);
  // The palettes were shown with their signals blocked and the texts may have
  // been rewritten to plain form: the model is what the controls now show.
  model_ = shown;
  model_.settings.tempo = tempo_->text()->text().toStdString();
  for (int i = 0; i < 3; ++i) model_.settings.seeds[i] = seeds_[i]->text()->text().toStdString();
  model_.settings.maxCompDuration = maxSeconds_->text()->text().toStdString();
  model_.settings.noteStringTransform = noteStringXform_->text()->text().toStdString();
  model_.orchestration.maxActiveNonOstinato = minMax_[0]->text()->text().toStdString();
  model_.orchestration.maxActiveOstinato = minMax_[1]->text()->text().toStdString();
  for (int r = 0; r < TrackCount; ++r) {
    TrackSettings& t = model_.orchestration.tracks[r];
    t.pitchMin = rows_[r].pitchMin->text()->text().toStdString();
    t.pitchMax = rows_[r].pitchMax->text()->text().toStdString();
    t.volume = rows_[r].volume->text()->text().toStdString();
    t.pan = rows_[r].pan->text()->text().toStdString();
    t.channel = rows_[r].channel->text()->text().toStdString();
  }
  showing_ = false;
}

void MainWindow::ShowTrackRow(int r) {
  const TrackSettings t = model_.orchestration.tracks[r];
  TrackRow& row = rows_[r];
  SetRowEnabled(r, true);
  row.instrument->setCurrentIndex(t.instrument >= 0 && t.instrument < InstrumentCount ? t.instrument : -1);
  SetTextIfDifferent(row.pitchMin->text(), t.pitchMin);
  SetTextIfDifferent(row.pitchMax->text(), t.pitchMax);
  SetTextIfDifferent(row.volume->text(), t.volume);
  SetTextIfDifferent(row.pan->text(), t.pan);
  SetTextIfDifferent(row.channel->text(), t.channel);
  row.expression->setCurrentIndex(t.expression >= 0 && t.expression < ExpressionCount ? t.expression : -1);
  row.option->setCurrentIndex(t.option >= 0 && t.option < OptionCount ? t.option : -1);
  SetRowEnabled(r, t.on);
}

void MainWindow::SetRowEnabled(int r, bool enabled) {
  TrackRow& row = rows_[r];
  row.instrument->setEnabled(enabled);
  row.expression->setEnabled(enabled);
  row.option->setEnabled(enabled);
  for (NumericField* field : {row.pitchMin, row.pitchMax, row.volume, row.pan, row.channel})
    field->SetEnabled(enabled);
  row.button->setStyleSheet(QString::fromLatin1(enabled ? TrackOnStyle : TrackOffStyle));
}

// ---- commands -----------------------------------------------------------------

void MainWindow::Start() {
  // Opening the player loads the SoundFont, which takes longer than building
  // the whole window: let the window appear first.
  startingUp_ = true;
  NewCompositionCommand();
  if (LoadCompositionFrom(paths_.defaultCompositionPath) != 0) NewCompositionCommand();
  startingUp_ = false;
  ShowSoundFont();
  const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1280, 800);
  move(PlacementOnScreen(size(), screen));
  show();
  if (pendingPlayerFile_.empty()) return;
  windowHandle()->installEventFilter(this);
  // Should the window never be exposed (started minimised), open anyway.
  QTimer::singleShot(1000, this, &MainWindow::OpenPendingPlayerFile);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The first exposure has painted the window; the player may take its time now.
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
    windowHandle()->removeEventFilter(this);
    QTimer::singleShot(0, this, &MainWindow::OpenPendingPlayerFile);
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::OpenPendingPlayerFile() {
  if (pendingPlayerFile_.empty()) return;
  controller_->OpenPlayer(std::exchange(pendingPlayerFile_, {}));
}

void MainWindow::NewCompositionCommand() {
  const bool allOn = allTracksButton_->text() == QStringLiteral("All Trks On");
  model_ = NewComposition(allOn);
  if (allOn) allTracksButton_->setText(QStringLiteral("All Trks Off"));
  ShowSettings();
  // The lists now hold settings that were never composed.
  MarkSettingsChanged();
  autoRunAction_->setChecked(false);
  SetStatus({});
  SetCaption(std::string(BaseCaption) + " -- new composition");
}

void MainWindow::ComposeCommand() {
  {
    const BusyButton busy(composeButton_);
    ProcessEvents();
  }
  if (composeButton_->text() == QStringLiteral("Cancel")) {
    composeButton_->setText(QStringLiteral("Compose"));
    MarkSettingsChanged();
    return;
  }
  composeButton_->setText(QStringLiteral("Cancel"));
  composing_ = true;
  Compose(model_, *context_, *this, paths_, *this);
  composing_ = false;
  composeButton_->setText(QStringLiteral("Compose"));
  // Edits made while composing are in the model already; automatic choices too.
  ShowSettings();
  if (closeAfterCompose_) close();
}

std::string MainWindow::ChooseFile(CommandButton* button, bool forSaving, const QString& extension,
                                   const QString& title) {
  const std::string ext = DialogExtension(extension.toStdString());
  if (ext.empty()) return {};
  QString chosen;
  {
    const BusyButton busy(button);
    ProcessEvents();
    const QString pattern = QString::fromStdString(ext);
    chosen = forSaving ? dialogs_.SaveFile(this, title, pattern) : dialogs_.OpenFile(this, title, pattern);
    ProcessEvents();
  }
  return ChosenFilePath(chosen.toStdString(), ext, forSaving);
}

int MainWindow::LoadCompositionFrom(const std::string& path) {
  const BusyPointer busy;
  // Values read before a failure stay, as in the fields they go to.
  Composition loaded = model_;
  const int result = LoadComposition(loaded, path, paths_, *this, *this);
  model_ = loaded;
  ShowSettings();
  return result;
}

void MainWindow::LoadCompositionCommand() {
  const std::string path =
      ChooseFile(loadCompButton_, false, QStringLiteral("cmp"), QStringLiteral("Load Composition"));
  if (path.empty()) return;
  autoRunAction_->setChecked(false);
  player_->Stop();
  LoadCompositionFrom(path);
}

void MainWindow::SaveCompositionAsCommand() {
  const std::string path =
      ChooseFile(saveCompButton_, true, QStringLiteral("cmp"), QStringLiteral("Save Composition As"));
  if (path.empty()) return;
  const BusyPointer busy;
  SaveComposition(model_, paths_.defaultCompositionPath, paths_, *this, *this);
  SaveComposition(model_, path, paths_, *this, *this);
}

void MainWindow::LoadOrchestrationCommand() {
  const std::string path =
      ChooseFile(loadOrchButton_, false, QStringLiteral("orc"), QStringLiteral("Load Orchestration"));
  if (path.empty()) return;
  const BusyPointer busy;
  OrchestrationSettings loaded = model_.orchestration;
  LoadOrchestrationFile(loaded, path, *this, *this);
  model_.orchestration = loaded;
  ShowSettings();
}

void MainWindow::SaveOrchestrationAsCommand() {
  const std::string path =
      ChooseFile(saveOrchButton_, true, QStringLiteral("orc"), QStringLiteral("Save Orchestration As"));
  if (path.empty()) return;
  const BusyPointer busy;
  SaveOrchestrationFile(model_.orchestration, path, *this);
}

// The scale commands have no button of their own and borrow the Orch ones.
void MainWindow::LoadUserScaleCommand() {
  const std::string path =
      ChooseFile(loadOrchButton_, false, QStringLiteral("sca"), QStringLiteral("Load User-Defined Scale"));
  if (path.empty()) return;
  std::string scale = model_.settings.userScale;
  int result;
  {
    const BusyPointer busy;
    result = LoadUserScaleFile(path, scale, *this);
  }
  if (result == 0) userScaleText_->setText(Q(scale));
}

void MainWindow::SaveUserScaleCommand() {
  const std::string path =
      ChooseFile(saveOrchButton_, true, QStringLiteral("sca"), QStringLiteral("Save User-Defined Scale As"));
  if (path.empty()) return;
  const BusyPointer busy;
  SaveUserScaleFile(path, model_.settings.userScale, *this);
}

void MainWindow::LoadNoteStringsCommand() {
  const std::string path =
      ChooseFile(loadNoteStringsButton_, false, QStringLiteral("nts"), QStringLiteral("Load Note Strings"));
  if (path.empty()) return;
  std::string notes = model_.settings.noteStringsText;
  int result;
  {
    const BusyPointer busy;
    result = LoadNoteStringsFile(path, notes, *this);
  }
  if (result == 0) noteStringText_->setPlainText(NoteStringsForDisplay(notes));
}

void MainWindow::SaveNoteStringsCommand() {
  const std::string path =
      ChooseFile(saveNoteStringsButton_, true, QStringLiteral("nts"), QStringLiteral("Save Note Strings As"));
  if (path.empty()) return;
  const BusyPointer busy;
  SaveNoteStringsFile(path, model_.settings.noteStringsText, *this);
}

void MainWindow::AutoRunClicked(bool checked) {
  // The action has already toggled its check mark.
  player_->Stop();
  if (checked) ComposeCommand();
}

void MainWindow::ExportAudioCommand() {
  // While composing, temp.mid is being rewritten.
  if (composing_) return;
  if (!QFileInfo::exists(Q(paths_.tempMidiPath))) {
    SetStatus("nothing to export yet: compose a piece first");
    return;
  }
  QString target = dialogs_.SaveAudioFile(this, QStringLiteral("Export Audio"));
  if (target.isEmpty()) return;
  const QString suffix = QFileInfo(target).suffix().toLower();
  if (suffix != QStringLiteral("wav") && suffix != QStringLiteral("flac")) target += QStringLiteral(".wav");

  QProgressDialog progress(QStringLiteral("Rendering %1...").arg(QFileInfo(target).fileName()),
                           QStringLiteral("Cancel"), 0, 1000, this);
  progress.setObjectName(QStringLiteral("ExportProgress"));
  progress.setWindowTitle(QStringLiteral("Export Audio"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  RenderOptions options;
  options.soundFont = playerOptions_.soundFont;
  options.progress = [&progress](double done) {
    progress.setValue(static_cast<int>(done * 1000));
    QCoreApplication::processEvents();
    return !progress.wasCanceled();
  };
  const RenderResult result = ExportAudio(paths_.tempMidiPath, target.toStdString(), options);
  progress.reset();
  if (result.ok)
    SetStatus(QStringLiteral("exported %1 (%2 s)")
                  .arg(QFileInfo(target).fileName())
                  .arg(result.seconds, 0, 'f', 1)
                  .toStdString());
  else
    SetStatus("export: " + result.message);
}

void MainWindow::ShowSoundFont() {
  const std::string chosen = playerOptions_.soundFont.empty() ? LoadPlaybackSettings().soundFont
                                                              : playerOptions_.soundFont;
  const SoundFontChoice font = FindSoundFont(chosen);
  soundFontText_->setText(font.path.empty() ? Q(font.message) : Q(font.path));
}

void MainWindow::ChooseSoundFont() {
  // A Compose started by Auto Run runs inside the player's own notification.
  if (composing_) return;
  const QString path = dialogs_.OpenSoundFont(this, QStringLiteral("Choose SoundFont"));
  if (path.isEmpty()) return;
  PlaybackSettings settings = LoadPlaybackSettings();
  settings.soundFont = path.toStdString();
  if (!SavePlaybackSettings(settings)) SetStatus("the SoundFont choice could not be remembered");
  playerOptions_.soundFont.clear();  // from now on the remembered choice
  ClosePlayer();
  CreatePlayer();
  ShowSoundFont();
  if (QFileInfo::exists(Q(paths_.tempMidiPath))) OpenPlayer(paths_.tempMidiPath);
}

void MainWindow::UseAutomaticSoundFont() {
  if (composing_) return;
  PlaybackSettings settings = LoadPlaybackSettings();
  settings.soundFont.clear();
  SavePlaybackSettings(settings);
  playerOptions_.soundFont.clear();
  ClosePlayer();
  CreatePlayer();
  ShowSoundFont();
  if (QFileInfo::exists(Q(paths_.tempMidiPath))) OpenPlayer(paths_.tempMidiPath);
}

void MainWindow::TrackRowOn(int row) {
  SetRowEnabled(row, true);
  model_.orchestration.tracks[row].on = true;
}

void MainWindow::TrackRowOff(int row) {
  SetRowEnabled(row, false);
  model_.orchestration.tracks[row].on = false;
}

void MainWindow::ToggleAllTracks() {
  const BusyButton busy(allTracksButton_);
  if (allTracksButton_->text() == QStringLiteral("All Trks On")) {
    for (int r = 0; r < TrackCount; ++r) TrackRowOn(r);
    allTracksButton_->setText(QStringLiteral("All Trks Off"));
  } else {
    for (int r = 0; r < TrackCount; ++r) TrackRowOff(r);
    allTracksButton_->setText(QStringLiteral("All Trks On"));
  }
}

void MainWindow::AutoPanHandler() {
  const BusyButton busy(autoPanButton_);
  for (const PanAssignment& assignment : AssignDefaultPans(model_.orchestration))
    rows_[assignment.row].pan->text()->setText(QString::number(assignment.pan));
}

void MainWindow::ShowHelpContents() {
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
  if (composing_) {
    // Stop the running Compose first; the window closes once it has returned.
    closeAfterCompose_ = true;
    MarkSettingsChanged();
    event->ignore();
    return;
  }
  CloseProgram();
  event->accept();
}

void MainWindow::CloseProgram() {
  if (exited_) return;
  exited_ = true;
  ClosePlayer();
  SaveComposition(model_, paths_.defaultCompositionPath, paths_, *this, *this);
  if (help_) help_->close();
}

// ---- ComposeHost -------------------------------------------------------------

void MainWindow::ProcessEvents() { QCoreApplication::processEvents(); }

void MainWindow::MarkSettingsChanged() {
  ComposeHost::MarkSettingsChanged();
  if (status_->text() == QStringLiteral("ready")) status_->clear();
  saveCompositionAction_->setEnabled(false);
  saveCompButton_->setEnabled(false);
}

void MainWindow::ClearSettingsChanged() {
  // Composing may have chosen settings of its own: show them before the
  // changes that count as an interruption begin.
  ShowSettings();
  ComposeHost::ClearSettingsChanged();
}

void MainWindow::SetStatus(const std::string& text) { status_->setText(Q(text)); }
QString MainWindow::Status() const { return status_->text(); }

void MainWindow::EnableSaveCommands() {
  saveCompositionAction_->setEnabled(true);
  saveCompButton_->setEnabled(true);
}

void MainWindow::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

void MainWindow::ClosePlayer() {
  pendingPlayerFile_.clear();
  controller_->ClosePlayer();
}

void MainWindow::OpenPlayer(const std::string& path) {
  if (startingUp_) {
    pendingPlayerFile_ = path;
    return;
  }
  pendingPlayerFile_.clear();
  controller_->OpenPlayer(path);
}
void MainWindow::StartPlayer() { controller_->StartPlayer(); }

FileErrorAnswer MainWindow::Report(const FileError& error) {
  return dialogs_.RetryOrCancel(this, Q(FileErrorMessage(error)));
}

}  // namespace tessello
