/*
 * Builds the Orchestration tab: a grid with a TrackRow per track beside a side panel holding the
 * two active-track limits, the drum palette and four command buttons. The rows and a
 * SettingsBindings object tie the widgets to fields of the OrchestrationSettings passed in by
 * reference, and their edited signals are relayed as this tab's own edited signal. Show pushes
 * model values back into every row and binding. Three buttons only relay clicks as request
 * signals; the all-tracks button is handled here, using allTracksNext_ to alternate between
 * switching all rows off and all rows on.
 */
#include "ui/orchestration_tab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "model/catalogues.h"
#include "ui/field_widgets.h"
#include "ui/settings_bindings.h"
#include "ui/track_row.h"

namespace tessello {

OrchestrationTab::OrchestrationTab(OrchestrationSettings& o, QWidget* parent)
    : QWidget(parent), bindings_(new SettingsBindings(this)) {
  setObjectName(QStringLiteral("OrchestrationTab"));
  auto* outer = new QHBoxLayout(this);
  auto* gridBox = new QWidget(this);
  auto* grid = new QGridLayout(gridBox);
  grid->setVerticalSpacing(2);
  grid->setHorizontalSpacing(6);
  // These labels fill grid row 0, which is why track r is placed in grid row r + 1 below.
  const QStringList headings = {QStringLiteral("Trk"),       QStringLiteral("Instrument"),
                                QStringLiteral("Min Pitch"), QStringLiteral("Max Pitch"),
                                QStringLiteral("Vol"),       QStringLiteral("Pan"),
                                QStringLiteral("MIDI Chan'l"), QStringLiteral("Express"),
                                QStringLiteral("Option")};
  // Two-word headings may break over two lines, so the grid fits a 1024-pixel screen.
  for (int col = 0; col < headings.size(); ++col) {
    QLabel* heading = Heading(headings[col], gridBox);
    heading->setWordWrap(true);
    grid->addWidget(heading, 0, col, Qt::AlignBottom);
  }

  // Every track gets a row bound to its own entry of o.tracks, including the last one, which is
  // hidden just below.
  for (int r = 0; r < TrackCount; ++r) {
    rows_[r] = new TrackRow(r, o.tracks[r], gridBox, this);
    rows_[r]->PlaceIn(grid, r + 1);
    connect(rows_[r], &TrackRow::edited, this, &OrchestrationTab::edited);
  }
  // The stretch goes on the row after the last track, so spare height collects at the bottom and
  // the track rows stay packed under the headings.
  grid->setRowStretch(TrackCount + 1, 1);
  // The sixteenth row lives in the model and the files, never on screen.
  for (int col = 0; col < grid->columnCount(); ++col)
    if (QLayoutItem* item = grid->itemAtPosition(TrackCount, col); item && item->widget())
      item->widget()->setVisible(false);
  // Stretch 1 gives the grid all the width the side panel does not take.
  outer->addWidget(gridBox, 1);

  auto* side = new QVBoxLayout;
  outer->addLayout(side);
  auto* limits = new QGroupBox(this);
  auto* limitsLayout = new QGridLayout(limits);
  // Index 0 is the non-ostinato limit and index 1 the ostinato limit, yet the ostinato pair is
  // laid out first on screen and comes first in the tab order.
  maxActive_[0] = NewNumeric(MaxActiveFamily(), QStringLiteral("MinMaxText0"), limits);
  bindings_->Numeric(maxActive_[0], o.maxActiveNonOstinato);
  maxActive_[1] = NewNumeric(MaxActiveFamily(), QStringLiteral("MinMaxText1"), limits);
  bindings_->Numeric(maxActive_[1], o.maxActiveOstinato);
  auto* ostinatoLabel = new QLabel(QStringLiteral("Max. active ostinato tracks"), limits);
  // The buddy is the field's text widget, so the label's shortcut puts focus where typing happens.
  ostinatoLabel->setBuddy(maxActive_[1]->text());
  auto* generalLabel = new QLabel(QStringLiteral("Max. active non-ostinato tracks"), limits);
  generalLabel->setBuddy(maxActive_[0]->text());
  ostinatoLabel->setWordWrap(true);
  generalLabel->setWordWrap(true);
  limitsLayout->addWidget(ostinatoLabel, 0, 0);
  limitsLayout->addWidget(PairWidget(maxActive_[1], limits, 40), 0, 1);
  limitsLayout->addWidget(generalLabel, 1, 0);
  limitsLayout->addWidget(PairWidget(maxActive_[0], limits, 40), 1, 1);
  side->addWidget(limits);

  side->addWidget(Heading(QStringLiteral("Drum List"), this));
  drumList_ = NewPalette(QStringLiteral("DrumList"),
                         QStringLiteral("Palette of drums available for use in a composition."), this);
  // List position k stands for DrumCatalogue entry k and shows its key, FirstDrumKey + k, before
  // the name; k = 0 shows FirstDrumKey itself.
  for (int k = 0; k < DrumCount; ++k)
    drumList_->addItem(QStringLiteral("%1 %2").arg(FirstDrumKey + k).arg(Q(DrumCatalogue[k])));
  bindings_->Palette(drumList_, o.drumSelected);
  drumList_->setMinimumWidth(170);
  side->addWidget(drumList_, 1);

  autoPanButton_ = new CommandButton(QStringLiteral("Auto Pan"), QStringLiteral("Set default \"Pan\" values."), this);
  autoPanButton_->setObjectName(QStringLiteral("AutoPanButton"));
  allTracksButton_ = new CommandButton(QStringLiteral("All Trks Off"), QStringLiteral("Turn all tracks ON/OFF."), this);
  allTracksButton_->setObjectName(QStringLiteral("AllTrksOffLabel1"));
  saveButton_ = new CommandButton(QStringLiteral("Save Orch"), QStringLiteral("Save current orchestration setup."), this);
  saveButton_->setObjectName(QStringLiteral("SaveOrchButton"));
  loadButton_ = new CommandButton(QStringLiteral("Load Orch"), QStringLiteral("Load an orchestration setup."), this);
  loadButton_->setObjectName(QStringLiteral("LoadOrchButton"));
  connect(autoPanButton_, &QPushButton::clicked, this, &OrchestrationTab::autoPanRequested);
  connect(saveButton_, &QPushButton::clicked, this, &OrchestrationTab::saveRequested);
  connect(loadButton_, &QPushButton::clicked, this, &OrchestrationTab::loadRequested);
  // Unlike the other three buttons this click is not passed on, because the tab keeps the on/off
  // turn itself.
  connect(allTracksButton_, &QPushButton::clicked, this, &OrchestrationTab::ToggleAllTracks);
  auto* buttons = new QGridLayout;
  buttons->addWidget(autoPanButton_, 0, 0);
  buttons->addWidget(allTracksButton_, 0, 1);
  buttons->addWidget(saveButton_, 1, 0);
  buttons->addWidget(loadButton_, 1, 1);
  side->addLayout(buttons);

  // Edits from the side panel join the rows' edits in the one edited signal.
  connect(bindings_, &SettingsBindings::edited, this, &OrchestrationTab::edited);
  // Runs last because the order refers to widgets created above.
  SetTabOrder();
}

void OrchestrationTab::SetTabOrder() {
  // Row by row, left to right, then the side panel.
  QList<QWidget*> order;
  // Only the visible rows join the chain, so Tab never lands on the hidden row.
  for (int r = 0; r < VisibleTrackCount; ++r) order << rows_[r]->TabOrder();
  order << maxActive_[1]->text() << maxActive_[0]->text() << drumList_ << autoPanButton_ << allTracksButton_
        << saveButton_ << loadButton_;
  // Links each widget to the next; the i + 1 bound stops at the last pair, and a list of one or
  // none makes no call.
  for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

// Rows first, then the side panel; both receive the same texts choice.
void OrchestrationTab::Show(NumericTexts texts) {
  for (TrackRow* row : rows_) row->Show(texts);
  bindings_->Show(texts);
}

void OrchestrationTab::ToggleAllTracks() {
  const BusyButton busy(allTracksButton_);
  // The state names what this press does: on the first press, with the default SwitchOff, every
  // row is switched off and the caption becomes "All Trks On".
  const bool on = allTracksNext_ == AllTracks::SwitchOn;
  for (TrackRow* row : rows_) row->SetOn(on);
  SetAllTracksNext(on ? AllTracks::SwitchOff : AllTracks::SwitchOn);
}

// Used when every row is on already, so the next press must switch them off.
void OrchestrationTab::ResetAllTracksButton() { SetAllTracksNext(AllTracks::SwitchOff); }

// The state and the caption change together, so the caption always names what the next press does.
void OrchestrationTab::SetAllTracksNext(AllTracks next) {
  allTracksNext_ = next;
  allTracksButton_->setText(next == AllTracks::SwitchOn ? QStringLiteral("All Trks On")
                                                        : QStringLiteral("All Trks Off"));
}

}  // namespace tessello
