/*
 * Builds the Options tab, whose controls for composition length, note-string transformation and
 * user-defined note strings are tied to fields of the given CompositionSettings through
 * SettingsBindings; the tab passes on the bindings' edited signal as its own. The note-string,
 * SoundFont and output buttons do no work here: they only emit request signals for the owner to
 * handle. Each time the output list opens it emits outputListRequested, and the owner answers
 * through ShowOutputs, which rebuilds the list. While it rebuilds, fillingOutputs_ is set so that
 * outputChosen is not emitted. Each entry's data is its port name, empty for the two synthesizer
 * entries, and kJackAudioRole marks the JACK one.
 */
#include "ui/options_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStandardItemModel>
#include <functional>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/field_widgets.h"
#include "ui/settings_bindings.h"

namespace tessello {

namespace {

// Marks the list's entry that plays the internal synthesizer through JACK audio.
constexpr int kJackAudioRole = Qt::UserRole + 1;

// A list that asks for fresh contents each time it opens: ports come and go.
class RefreshingList : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Called just before the popup opens; when unset, the popup shows the current entries.
  std::function<void()> beforeShowing;
  // The callback runs first, so any entries a handler adds during the call are already in the
  // popup that opens.
  void showPopup() override {
    if (beforeShowing) beforeShowing();
    QComboBox::showPopup();
  }
};

}  // namespace

OptionsTab::OptionsTab(CompositionSettings& c, QWidget* parent)
    : QWidget(parent), bindings_(new SettingsBindings(this)) {
  setObjectName(QStringLiteral("OptionsTab"));
  SettingsBindings& bind = *bindings_;
  auto* outer = new QVBoxLayout(this);

  auto* row = new QHBoxLayout;
  outer->addLayout(row);
  auto* maxGroup = new QGroupBox(QStringLiteral(" Max comp duration (seconds)"), this);
  auto* maxLayout = new QHBoxLayout(maxGroup);
  maxSeconds_ = NewNumeric(MaxSecondsFamily(), QStringLiteral("MaxSecondsText"), maxGroup);
  bind.Numeric(maxSeconds_, c.maxCompDuration);
  maxSecondsCheck_ = NewCheck(QStringLiteral("MaxSecondsCheck"), QStringLiteral("enabled"), QString(), maxGroup);
  // Bound with CountsAsEdit::No, whereas the note-strings check below uses CountsAsEdit::Yes.
  bind.Check(maxSecondsCheck_, c.maxCompDurationEnabled, CountsAsEdit::No);
  maxLayout->addWidget(PairWidget(maxSeconds_, maxGroup, 60));
  maxLayout->addWidget(maxSecondsCheck_);
  maxLayout->addStretch();
  row->addWidget(maxGroup);

  auto* xformGroup = new QGroupBox(QStringLiteral("Note String Transformation"), this);
  auto* xformLayout = new QHBoxLayout(xformGroup);
  noteStringXform_ = NewNumeric(NoteStringTransformFamily(), QStringLiteral("NotestringXformText"), xformGroup);
  bind.Numeric(noteStringXform_, c.noteStringTransform);
  noteStringXform_->text()->setToolTip(QStringLiteral("0 = min, 7 = max"));
  xformLayout->addWidget(PairWidget(noteStringXform_, xformGroup, 40));
  xformLayout->addWidget(new QLabel(QStringLiteral("0 = min, 7 = max"), xformGroup));
  xformLayout->addStretch();
  row->addWidget(xformGroup);
  row->addStretch();

  auto* notesGroup = new QGroupBox(QStringLiteral("Optional User-Defined Note Strings"), this);
  auto* notesLayout = new QVBoxLayout(notesGroup);
  noteStringText_ = new FilteredTextEdit(notesGroup);
  noteStringText_->setObjectName(QStringLiteral("NoteStringText"));
  // NoteStringKey decides which keystrokes the editor accepts.
  noteStringText_->SetKeyFilter(NoteStringKey);
  noteStringText_->setToolTip(QStringLiteral("One note string per line, for example C E G Q."));
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  noteStringText_->setFont(mono);
  // EnterNoteStrings later fills this editor through NoteStringsForDisplay, the same form the
  // binding shows.
  bind.NoteStrings(noteStringText_, c.noteStringsText);
  useNoteStringsCheck_ = NewCheck(QStringLiteral("UseNoteStringsCheck"),
                                  QStringLiteral("Include User-Defined Note Strings"),
                                  QStringLiteral("CHECKED = include user-defined note strings in composition."),
                                  notesGroup);
  bind.Check(useNoteStringsCheck_, c.useNoteStrings, CountsAsEdit::Yes);
  saveNoteStringsButton_ = new CommandButton(QStringLiteral("Save Note Strings"),
                                             QStringLiteral("Save current user-defined note strings."), notesGroup);
  saveNoteStringsButton_->setObjectName(QStringLiteral("SaveNoteStringsButton"));
  loadNoteStringsButton_ = new CommandButton(QStringLiteral("Load Note Strings"),
                                             QStringLiteral("Load a file of user-defined note strings."), notesGroup);
  loadNoteStringsButton_->setObjectName(QStringLiteral("LoadNoteStringsButton"));
  // The clicks are only forwarded as signals; choosing and reading the file happens in whatever
  // connects to them.
  connect(saveNoteStringsButton_, &QPushButton::clicked, this, &OptionsTab::saveNoteStringsRequested);
  connect(loadNoteStringsButton_, &QPushButton::clicked, this, &OptionsTab::loadNoteStringsRequested);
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
  auto* soundGroup = new QGroupBox(QStringLiteral("SoundFont for playing and audio export"), this);
  auto* soundLayout = new QHBoxLayout(soundGroup);
  soundFontText_ = new QLineEdit(soundGroup);
  soundFontText_->setObjectName(QStringLiteral("SoundFontText"));
  // Read-only, so the path changes only through the two buttons below and ShowSoundFont.
  soundFontText_->setReadOnly(true);
  soundFontText_->setToolTip(QStringLiteral("The General MIDI SoundFont whose instruments play the pieces."));
  auto* chooseFont = new QPushButton(QStringLiteral("Choose..."), soundGroup);
  chooseFont->setObjectName(QStringLiteral("ChooseSoundFontButton"));
  chooseFont->setToolTip(QStringLiteral("Choose a SoundFont file (.sf2, .sf3)."));
  auto* automaticFont = new QPushButton(QStringLiteral("Automatic"), soundGroup);
  automaticFont->setObjectName(QStringLiteral("AutomaticSoundFontButton"));
  automaticFont->setToolTip(QStringLiteral("Use the first General MIDI SoundFont installed on this computer."));
  connect(chooseFont, &QPushButton::clicked, this, &OptionsTab::chooseSoundFontRequested);
  connect(automaticFont, &QPushButton::clicked, this, &OptionsTab::automaticSoundFontRequested);
  soundLayout->addWidget(soundFontText_, 1);
  soundLayout->addWidget(chooseFont);
  soundLayout->addWidget(automaticFont);
  outer->addWidget(soundGroup);

  // Kept for the user as the SoundFont is: ports belong to the machine.
  auto* outputGroup = new QGroupBox(QStringLiteral("Output"), this);
  auto* outputLayout = new QHBoxLayout(outputGroup);
  auto* list = new RefreshingList(outputGroup);
  // The RefreshingList pointer is kept separately because beforeShowing is not reachable through
  // the QComboBox member.
  outputList_ = list;
  outputList_->setObjectName(QStringLiteral("OutputList"));
  outputList_->setToolTip(
      QStringLiteral("Play with the internal synthesizer, or send the MIDI to a port of a synthesizer or DAW."));
  // Until the first ShowOutputs, the list holds only the two synthesizer entries, with no JACK
  // problem in the label.
  AddSynthesizerEntries(QString());
  list->beforeShowing = [this] { emit outputListRequested(); };
  // activated reports the user's pick, even when it is the entry already shown. A missing
  // kJackAudioRole value converts to false, so only the JACK entry sends true.
  connect(outputList_, &QComboBox::activated, this, [this](int index) {
    if (!fillingOutputs_)
      emit outputChosen(outputList_->itemData(index).toString(), outputList_->itemData(index, kJackAudioRole).toBool());
  });
  outputLayout->addWidget(new QLabel(QStringLiteral("Play to"), outputGroup));
  outputLayout->addWidget(outputList_, 1);
  outer->addWidget(outputGroup);

  // Every bound control's edit therefore reaches listeners of OptionsTab::edited.
  connect(bindings_, &SettingsBindings::edited, this, &OptionsTab::edited);
  SetTabOrder();
}

void OptionsTab::SetTabOrder() {
  // Only the settings controls and the note-string buttons are ordered; the SoundFont and output
  // controls keep Qt's default order.
  const QList<QWidget*> order = {maxSeconds_->text(), maxSecondsCheck_,       noteStringXform_->text(),
                                 noteStringText_,     useNoteStringsCheck_,   saveNoteStringsButton_,
                                 loadNoteStringsButton_};
  // Links each widget to the next in the list, so Tab walks it from first to last.
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

void OptionsTab::Show(NumericTexts texts) { bindings_->Show(texts); }

void OptionsTab::EnterNoteStrings(const std::string& notes) {
  noteStringText_->setPlainText(SettingsBindings::NoteStringsForDisplay(notes));
}

void OptionsTab::ShowSoundFont(const QString& text) { soundFontText_->setText(text); }

void OptionsTab::AddSynthesizerEntries(const QString& jackProblem) {
  // Always index 0, with an empty port meaning the internal synthesizer.
  outputList_->addItem(QStringLiteral("Internal synthesizer"), QString());
  // Still a choice without a server: it plays through the default driver until one runs.
  const QString jack = QStringLiteral("Internal synthesizer on JACK audio");
  // With a problem text such as "no server", the label becomes "Internal synthesizer on JACK audio
  // (no server)".
  outputList_->addItem(jackProblem.isEmpty() ? jack : jack + QStringLiteral(" (") + jackProblem + QStringLiteral(")"),
                       QString());
  // Index 1 is the only entry given the JACK role, and the handler reads it from there.
  outputList_->setItemData(outputList_->count() - 1, true, kJackAudioRole);
}

void OptionsTab::ShowOutputs(const std::vector<OutputEntry>& ports, const QStringList& notes, const QString& chosen,
                             bool jackAudioChosen, const QString& jackProblem) {
  // Tells the activated handler to ignore changes made while the list is rebuilt.
  fillingOutputs_ = true;
  outputList_->clear();
  AddSynthesizerEntries(jackProblem);
  // The starting selection is index 1 (JACK) only when no port is remembered and JACK audio was
  // chosen; otherwise it is index 0, until a matching port replaces it.
  int current = chosen.isEmpty() && jackAudioChosen ? 1 : 0;
  for (const OutputEntry& port : ports) {
    // Records the index this port is about to get; if two ports share the name, the later one
    // wins.
    if (port.port == chosen) current = outputList_->count();
    outputList_->addItem(port.text, port.port);
  }
  // A remembered port that is not there now stays shown as the choice.
  if (!chosen.isEmpty() && current <= 1) {
    current = outputList_->count();
    outputList_->addItem(chosen + QStringLiteral(" (not found)"), chosen);
  }
  // If the model is not a QStandardItemModel, the cast gives null and the notes stay selectable.
  auto* model = qobject_cast<QStandardItemModel*>(outputList_->model());
  for (const QString& note : notes) {
    // Notes go after every port and the not-found entry, so none of them can shift the indices
    // computed above.
    outputList_->addItem(note, QString());
    if (model) model->item(outputList_->count() - 1)->setEnabled(false);
  }
  // Sets the selection while fillingOutputs_ is still true, so the change is never reported as the
  // user's choice.
  outputList_->setCurrentIndex(current);
  fillingOutputs_ = false;
}

}  // namespace tessello
