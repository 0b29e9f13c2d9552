/*
 * Builds the Composition tab and binds each editing widget to a field of the CompositionSettings
 * it is given, all through one SettingsBindings that the tab owns. The palettes are bound to spans
 * into the settings' selection arrays, so the settings object has to outlive the tab. Edits reach
 * the outside only as the tab's edited signal, relayed from the bindings, and Show hands the
 * redisplay to those same bindings. The getters expose the command strip and the Auto checks for
 * the window to wire up.
 */
#include "ui/composition_tab.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "model/catalogues.h"
#include "ui/command_strip.h"
#include "ui/field_widgets.h"
#include "ui/settings_bindings.h"

namespace tessello {

CompositionTab::CompositionTab(CompositionSettings& c, QWidget* parent)
    : QWidget(parent), bindings_(new SettingsBindings(this)) {
  setObjectName(QStringLiteral("CompositionTab"));
  SettingsBindings& bind = *bindings_;
  auto* outer = new QVBoxLayout(this);
  // The strip goes first in the outer column, above the settings and the palettes.
  strip_ = new CommandStrip(this);
  outer->addWidget(strip_);
  auto* upper = new QHBoxLayout;
  outer->addLayout(upper);

  auto* left = new QVBoxLayout;
  upper->addLayout(left, 3);

  auto* structure = new QGroupBox(QStringLiteral("Structure String"), this);
  auto* structureLayout = new QHBoxLayout(structure);
  structureText_ = new FilteredLineEdit(structure);
  structureText_->setObjectName(QStringLiteral("FractalStringText"));
  structureText_->setToolTip(QStringLiteral("Structure defined as a string of digits or letters."));
  // At most 25 characters can be typed, and only keys that StructureStringKey accepts get through.
  structureText_->SetTypingLimit(25);
  structureText_->SetKeyFilter(StructureStringKey);
  bind.Text(structureText_, c.structureString);
  autoStructureCheck_ = NewCheck(
      QStringLiteral("AutoFractalStringCheck"), QString(),
      QStringLiteral("CHECKED = random generation of structure string. UNCHECKED = user definition of structure.."),
      structure);
  // The structure and palette Auto checks are bound with CountsAsEdit::Yes; the tempo and form
  // ones are bound with No.
  bind.Check(autoStructureCheck_, c.autoStructureString, CountsAsEdit::Yes);
  structureLayout->addWidget(structureText_, 1);
  structureLayout->addWidget(autoStructureCheck_);
  left->addWidget(structure);

  const QString tempoCheckTip =
      QStringLiteral("CHECKED = random selection of tempo. UNCHECKED = user selection of tempo.");
  auto* tempoGroup = new QGroupBox(QStringLiteral(" Tempo"), this);
  auto* tempoLayout = new QHBoxLayout(tempoGroup);
  tempo_ = NewNumeric(TempoFamily(), QStringLiteral("TempoText"), tempoGroup);
  tempo_->text()->setToolTip(QStringLiteral("Tempo = quarter notes per minute."));
  bind.Numeric(tempo_, c.tempo);
  autoTempoCheck_ = NewCheck(QStringLiteral("AutoTempoCheck"), QString(), tempoCheckTip, tempoGroup);
  bind.Check(autoTempoCheck_, c.autoTempo, CountsAsEdit::No);
  // The group holds the field's pair widget, then a stretch, so the Auto check sits at the right
  // edge.
  tempoLayout->addWidget(PairWidget(tempo_, tempoGroup, 60));
  tempoLayout->addStretch();
  tempoLayout->addWidget(autoTempoCheck_);

  auto* formGroup = new QGroupBox(QStringLiteral(" Form"), this);
  auto* formLayout = new QHBoxLayout(formGroup);
  formCombo_ = NewCombo(QStringLiteral("FormCombo"), QStringLiteral("Composition form."), FormCatalogue, formGroup);
  bind.Combo(formCombo_, c.form);
  autoFormCheck_ = NewCheck(QStringLiteral("AutoFormCheck"), QString(), tempoCheckTip, formGroup);
  bind.Check(autoFormCheck_, c.autoForm, CountsAsEdit::No);
  formLayout->addWidget(formCombo_, 1);
  formLayout->addWidget(autoFormCheck_);
  auto* tempoForm = new QHBoxLayout;
  tempoForm->addWidget(tempoGroup, 1);
  tempoForm->addWidget(formGroup, 1);
  left->addLayout(tempoForm);

  auto* scaleGroup = new QGroupBox(QStringLiteral("User-Defined Scale"), this);
  auto* scaleLayout = new QHBoxLayout(scaleGroup);
  userScaleText_ = new FilteredLineEdit(scaleGroup);
  userScaleText_->setObjectName(QStringLiteral("UserScaleText"));
  userScaleText_->setToolTip(QStringLiteral("User-defined scale entered as naturals (A-G) and sharps(#)."));
  // Only keys that UserScaleKey accepts get through; unlike the structure string, no typing limit
  // is set.
  userScaleText_->SetKeyFilter(UserScaleKey);
  bind.Text(userScaleText_, c.userScale);
  scaleLayout->addWidget(userScaleText_);
  left->addWidget(scaleGroup);

  auto* seedsGroup = new QGroupBox(QStringLiteral("Random Seeds"), this);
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
  // Each seed takes the caption and tip of its row. Object names run from RandomSeedText0 to
  // RandomSeedText2, and seeds_[0] is the coarse seed that coarseSeedText returns.
  for (int i = 0; i < 3; ++i) {
    seeds_[i] = NewNumeric(SeedFamily(), QStringLiteral("RandomSeedText%1").arg(i), seedsGroup);
    bind.Numeric(seeds_[i], c.seeds[i]);
    seeds_[i]->text()->setToolTip(seedTips[i]);
    auto* label = new QLabel(seedCaptions[i], seedsGroup);
    label->setToolTip(seedTips[i]);
    label->setBuddy(seeds_[i]->text());
    seedsLayout->addWidget(label, i, 0);
    // Labels go in column 0 and the widget PairWidget builds for the field in column 1, one row
    // per seed.
    seedsLayout->addWidget(PairWidget(seeds_[i], seedsGroup, 70), i, 1);
  }
  // The seeds box sits to the right of the left column, with a width stretch of 3:2.
  upper->addWidget(seedsGroup, 2);

  auto* palettes = new QHBoxLayout;
  outer->addLayout(palettes, 1);
  // Captures palettes by reference; it is only called below, while that layout is still in scope.
  auto addPaletteColumn = [&](QCheckBox* check, QListWidget* list, int stretch) {
    auto* column = new QVBoxLayout;
    column->addWidget(check);
    column->addWidget(list, 1);
    palettes->addLayout(column, stretch);
  };
  // Generic over the catalogue type. Items are added in catalogue order before the list is bound,
  // so the list's rows follow the catalogue. The field is a span into the settings' selection
  // array.
  auto newPalette = [this](const QString& name, const QString& toolTip, auto catalogue, std::span<bool> field) {
    QListWidget* list = NewPalette(name, toolTip, this);
    for (std::string_view entry : catalogue) list->addItem(Q(entry));
    bindings_->Palette(list, field);
    return list;
  };
  autoScalesCheck_ = NewCheck(
      QStringLiteral("AutoScaleListCheck"), QStringLiteral("Scale / Mode Palette"),
      QStringLiteral("CHECKED = random selection of palette scales. UNCHECKED = user selection of scales."), this);
  bind.Check(autoScalesCheck_, c.autoScales, CountsAsEdit::Yes);
  scaleList_ = newPalette(QStringLiteral("ScaleList"),
                          QStringLiteral("Palette of scales & modes available for use in a composition."),
                          ScaleCatalogue, c.scaleSelected);
  autoChordsCheck_ = NewCheck(
      QStringLiteral("AutoChordListCheck"), QStringLiteral("Chord Palette"),
      QStringLiteral("CHECKED = random selection of palette chords. UNCHECKED = user selection of chords."), this);
  bind.Check(autoChordsCheck_, c.autoChords, CountsAsEdit::Yes);
  chordList_ = newPalette(QStringLiteral("ChordList"),
                          QStringLiteral("Palette of chords available for use in a composition."), ChordCatalogue,
                          c.chordSelected);
  autoModifiersCheck_ = NewCheck(
      QStringLiteral("AutoModifierListCheck"), QStringLiteral("Modifier Palette"),
      QStringLiteral("CHECKED = random selection of palette modifiers. UNCHECKED = user selection of modifiers."),
      this);
  bind.Check(autoModifiersCheck_, c.autoModifiers, CountsAsEdit::Yes);
  modifierList_ = newPalette(QStringLiteral("ModifierList"),
                             QStringLiteral("Palette of modifiers available for use in a composition."),
                             ModifierCatalogue, c.modifierSelected);
  // A stretch of 3:2:2 gives the scale palette the widest column.
  addPaletteColumn(autoScalesCheck_, scaleList_, 3);
  addPaletteColumn(autoChordsCheck_, chordList_, 2);
  addPaletteColumn(autoModifiersCheck_, modifierList_, 2);

  // The tab's own edited signal is the bindings' signal passed on.
  connect(bindings_, &SettingsBindings::edited, this, &CompositionTab::edited);
  // Called last, once every widget named in the order exists.
  SetTabOrder();
}

void CompositionTab::SetTabOrder() {
  // The command strip, then the left column top to bottom, the seeds, the palettes.
  const QList<QWidget*> order = {strip_->composeButton(), strip_->saveButton(), strip_->loadButton(),
                                 structureText_, autoStructureCheck_, tempo_->text(), autoTempoCheck_,
                                 formCombo_, autoFormCheck_, userScaleText_, seeds_[0]->text(),
                                 seeds_[1]->text(), seeds_[2]->text(), autoScalesCheck_, scaleList_,
                                 autoChordsCheck_, chordList_, autoModifiersCheck_, modifierList_};
  // setTabOrder is applied to each neighbouring pair in turn, which chains the whole list from the
  // Compose button to the modifier palette.
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

QLineEdit* CompositionTab::coarseSeedText() const { return seeds_[0]->text(); }

// The texts argument is handed straight to the bindings; the header's default is Plain.
void CompositionTab::Show(NumericTexts texts) { bindings_->Show(texts); }

void CompositionTab::EnterUserScale(const QString& scale) { userScaleText_->setText(scale); }

}  // namespace tessello
