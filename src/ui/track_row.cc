/*
 * Creates one track row's controls as children of the grid's widget and binds each setting to its
 * TrackSettings field through the row's own SettingsBindings, forwarding that object's edited
 * signal. The on/off button is kept outside the bindings: its click flips track_.on directly and
 * only restyles and enables controls. PlaceIn and TabOrder list the controls in the same column
 * order. Show enables the whole row while the bindings write their values, then applies track_.on.
 */
#include "ui/track_row.h"

#include <QGridLayout>
#include <QPushButton>

#include "model/catalogues.h"
#include "ui/field_widgets.h"
#include "ui/settings_bindings.h"

namespace tessello {

namespace {

// min-width keeps the numbered button from shrinking in its grid column; the off style below
// differs only in colours.
const char* const TrackOnStyle =
    "QPushButton { color: #FFFFFF; background: #008080; border: 1px solid #004040; min-width: 26px; }";
const char* const TrackOffStyle =
    "QPushButton { color: #A0A0A0; background: #303030; border: 1px solid #202020; min-width: 26px; }";

}  // namespace

TrackRow::TrackRow(int row, TrackSettings& t, QWidget* gridBox, QObject* parent)
    : QObject(parent), track_(t), bindings_(new SettingsBindings(this)) {
  SettingsBindings& bind = *bindings_;
  // Object names use the zero-based row, while the caption uses row + 1: row 0 gets the name
  // TrackButton0 and shows 1.
  const QString n = QString::number(row);
  button_ = new QPushButton(QString::number(row + 1), gridBox);
  button_->setObjectName(QStringLiteral("TrackButton") + n);
  button_->setToolTip(QStringLiteral("Track ON/OFF."));
  button_->setStyleSheet(QString::fromLatin1(TrackOnStyle));
  // Goes through SetOn rather than the bindings, so toggling restyles the row but never emits
  // edited.
  connect(button_, &QPushButton::clicked, this, [this] { SetOn(!track_.on); });
  instrument_ = NewCombo(QStringLiteral("InstrumentCombo") + n, QStringLiteral("Instrument / patch selection."),
                         InstrumentCatalogue, gridBox);
  bind.Combo(instrument_, t.instrument);
  instrument_->setMinimumWidth(190);
  // Each numeric pair gets the row-suffixed name, a binding to its field and a tooltip on its text
  // part.
  auto numeric = [&](const NumericFamily& family, const QString& name, std::string& field, const QString& tip) {
    NumericField* pair = NewNumeric(family, name + n, gridBox);
    bind.Numeric(pair, field);
    pair->text()->setToolTip(tip);
    return pair;
  };
  pitchMin_ = numeric(PitchMinFamily(), QStringLiteral("PitchMinText"), t.pitchMin,
                      QStringLiteral("Minimum pitch (60 = middle C)."));
  pitchMax_ = numeric(PitchMaxFamily(), QStringLiteral("PitchMaxText"), t.pitchMax,
                      QStringLiteral("Maximum pitch (60 = middle C)."));
  volume_ = numeric(VolumeFamily(), QStringLiteral("VolumeText"), t.volume, QStringLiteral("Relative channel volume."));
  pan_ = numeric(PanFamily(), QStringLiteral("PanText"), t.pan, QStringLiteral("Pan (0 = right, 127 = left)."));
  channel_ = numeric(ChannelFamily(), QStringLiteral("ChannelText"), t.channel,
                     QStringLiteral("MIDI channel (1 - 16). Channel 10 = percussion."));
  // Channel 16 belongs to the hidden sixteenth row alone.
  channel_->SetTop(ChannelRange(row).high);
  expression_ = NewCombo(QStringLiteral("ExpressionCombo") + n,
                         QStringLiteral("Expression (articulation) applied to track."), ExpressionCatalogue, gridBox);
  bind.Combo(expression_, t.expression);
  option_ = NewCombo(QStringLiteral("OptionCombo") + n,
                     QStringLiteral("Preferred modifier or ostinato mode applied to track."), OptionCatalogue, gridBox);
  bind.Combo(option_, t.option);
  option_->setMinimumWidth(150);
  // Every edit of a bound control becomes the row's own edited signal.
  connect(bindings_, &SettingsBindings::edited, this, &TrackRow::edited);
}

// Columns 0 to 8 match the TabOrder sequence; each numeric pair is wrapped with a width argument
// of 40, or 32 for the channel.
void TrackRow::PlaceIn(QGridLayout* grid, int line) {
  QWidget* box = grid->parentWidget();
  grid->addWidget(button_, line, 0);
  grid->addWidget(instrument_, line, 1);
  grid->addWidget(PairWidget(pitchMin_, box, 40), line, 2);
  grid->addWidget(PairWidget(pitchMax_, box, 40), line, 3);
  grid->addWidget(PairWidget(volume_, box, 40), line, 4);
  grid->addWidget(PairWidget(pan_, box, 40), line, 5);
  grid->addWidget(PairWidget(channel_, box, 32), line, 6);
  grid->addWidget(expression_, line, 7);
  grid->addWidget(option_, line, 8);
}

QList<QWidget*> TrackRow::TabOrder() const {
  return {button_,         instrument_,     pitchMin_->text(), pitchMax_->text(), volume_->text(),
          pan_->text(),    channel_->text(), expression_,      option_};
}

// Enables every control while the bindings write, then disables them again if the track is off.
void TrackRow::Show(NumericTexts texts) {
  ShowEnabled(true);
  bindings_->Show(texts);
  ShowEnabled(track_.on);
}

// Restyles first, then stores the state; nothing here emits edited.
void TrackRow::SetOn(bool on) {
  ShowEnabled(on);
  track_.on = on;
}

// Sets only the text; the pan binding's textChanged connection copies it into the track's pan
// field.
void TrackRow::EnterPan(int pan) { pan_->text()->setText(QString::number(pan)); }

// Changes only the controls' enabled state and the button style and leaves track_ alone, so Show
// can call it freely.
void TrackRow::ShowEnabled(bool enabled) {
  instrument_->setEnabled(enabled);
  expression_->setEnabled(enabled);
  option_->setEnabled(enabled);
  for (NumericField* field : {pitchMin_, pitchMax_, volume_, pan_, channel_}) field->SetEnabled(enabled);
  button_->setStyleSheet(QString::fromLatin1(enabled ? TrackOnStyle : TrackOffStyle));
}

}  // namespace tessello
