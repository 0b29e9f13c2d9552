// The player's own buttons (Rewind, Play, Stop) for the command strip. They
// run the player's commands and report them, so the window can react.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>

class QToolButton;

namespace tessello {

class MidiFilePlayer;

class PlayerButtons : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerButtons(MidiFilePlayer& player, QWidget* parent = nullptr);

  QToolButton* rewindButton() const { return rewind_; }
  QToolButton* playButton() const { return play_; }
  QToolButton* stopButton() const { return stop_; }

 signals:
  // Before the player starts, so the start position can still be set.
  void playPressed();
  void rewindCompleted();
  void stopCompleted();

 private:
  MidiFilePlayer& player_;
  QToolButton* rewind_;
  QToolButton* play_;
  QToolButton* stop_;
};

// Runs the call on the thread of `context` (the window's) from any thread;
// dropped when the context is gone first. Player notifications go through here.
void PostToThreadOf(QObject* context, std::function<void()> call);

}  // namespace tessello
