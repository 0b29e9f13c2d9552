/*
 * Builds the player's Rewind, Play and Stop tool buttons in a row with no margins or spacing and
 * wires each click to the player. Play emits its signal before calling the player, while Rewind
 * and Stop emit theirs after the player call returns. PostToThreadOf queues a call onto a context
 * object's thread through Qt's event loop.
 */
#include "ui/player_buttons.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QStyle>
#include <QToolButton>

#include "playback/midi_file_player.h"

namespace tessello {

namespace {

QToolButton* MakeButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setAccessibleName(name);
  // Auto-raise draws the button flat until the pointer hovers over it.
  button->setAutoRaise(true);
  return button;
}

}  // namespace

PlayerButtons::PlayerButtons(MidiFilePlayer& player, QWidget* parent)
    : QWidget(parent),
      player_(player),
      rewind_(MakeButton(this, QStyle::SP_MediaSkipBackward, tr("Rewind"))),
      play_(MakeButton(this, QStyle::SP_MediaPlay, tr("Play"))),
      stop_(MakeButton(this, QStyle::SP_MediaStop, tr("Stop"))) {
  setToolTip(tr("MIDI player controls (Rewind/Play/Stop)."));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(rewind_);
  layout->addWidget(play_);
  layout->addWidget(stop_);

  connect(rewind_, &QToolButton::clicked, this, [this] {
    player_.Rewind();
    emit rewindCompleted();
  });
  // Emitting first lets a listener set the start position before Play acts on it.
  connect(play_, &QToolButton::clicked, this, [this] {
    emit playPressed();
    player_.Play();
  });
  connect(stop_, &QToolButton::clicked, this, [this] {
    player_.Stop();
    emit stopCompleted();
  });
}

void PostToThreadOf(QObject* context, std::function<void()> call) {
  // Qt::QueuedConnection runs the call later from the context thread's event loop, even when
  // posted from that same thread.
  QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

}  // namespace tessello
