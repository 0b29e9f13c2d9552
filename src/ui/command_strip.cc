/*
 * Builds the strip and turns its buttons and slider into signals of its own, so the window listens
 * to the strip rather than to the widgets. The slider reports positions on 0..1000 only for user
 * moves; ShowSliderPosition updates it silently. SetComposeCancels changes only the Compose
 * caption and a flag. The click still arrives as composeRequested, and the receiver tells the two
 * cases apart through ComposeCancels().
 */
#include "ui/command_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include "ui/field_widgets.h"
#include "ui/piece_drag_handle.h"

namespace tessello {

CommandStrip::CommandStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CommandStrip"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  playerHolder_ = new QWidget(this);
  playerHolder_->setObjectName(QStringLiteral("PlayerHolder"));
  // Zero margins, so the player's buttons added later sit flush in the strip.
  auto* playerLayout = new QHBoxLayout(playerHolder_);
  playerLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(playerHolder_);
  dragHandle_ = new PieceDragHandle(this);
  layout->addWidget(dragHandle_);

  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("PlaySlider1"));
  // A fixed scale of 0..1000, independent of the piece's length.
  slider_->setRange(0, 1000);
  slider_->setMinimumWidth(180);
  slider_->setToolTip(QStringLiteral("Playing position."));
  // One move per release of the handle, not one per pixel dragged.
  slider_->setTracking(false);
  // With tracking off, valueChanged fires when the handle is released and for clicks and keys, not
  // while dragging.
  connect(slider_, &QSlider::valueChanged, this, &CommandStrip::sliderMoved);
  layout->addWidget(slider_, 1);

  compose_ = new CommandButton(QStringLiteral("Compose"), QStringLiteral("Compile & play current composition."), this);
  compose_->setObjectName(QStringLiteral("ComposeButton"));
  save_ = new CommandButton(QStringLiteral("Save Comp"),
                            QStringLiteral("Save current composition & orchestration. Generate MIDI file."), this);
  save_->setObjectName(QStringLiteral("SaveCompButton"));
  load_ = new CommandButton(QStringLiteral("Load Comp"), QStringLiteral("Load a composition & orchestration."), this);
  load_->setObjectName(QStringLiteral("LoadCompButton"));
  connect(compose_, &QPushButton::clicked, this, &CommandStrip::composeRequested);
  connect(save_, &QPushButton::clicked, this, &CommandStrip::saveRequested);
  connect(load_, &QPushButton::clicked, this, &CommandStrip::loadRequested);
  layout->addWidget(compose_);
  layout->addWidget(save_);
  layout->addWidget(load_);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("StatusLabel"));
  status_->setStyleSheet(QString::fromLatin1(StatusStyle));
  status_->setMinimumWidth(240);
  layout->addWidget(status_, 1);
}

void CommandStrip::SetComposeCancels(bool cancels) {
  composeCancels_ = cancels;
  // Only the caption changes; the button stays connected to composeRequested either way.
  compose_->setText(cancels ? QStringLiteral("Cancel") : QStringLiteral("Compose"));
}

QString CommandStrip::Status() const { return status_->text(); }

void CommandStrip::SetStatus(const QString& text) { status_->setText(text); }

void CommandStrip::ShowSliderPosition(int position) {
  // Blocks valueChanged until the function returns, so sliderMoved is not emitted for a position
  // the program sets.
  const QSignalBlocker block(slider_);
  slider_->setValue(position);
}

}  // namespace tessello
