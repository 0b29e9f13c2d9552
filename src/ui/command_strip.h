// The strip above the composition settings: the player's place, the handle
// that drags the piece out, the position slider, the Compose and
// composition-file buttons and the status line.
#pragma once

#include <QWidget>

class QLabel;
class QSlider;

namespace tessello {

class CommandButton;
class PieceDragHandle;

class CommandStrip : public QWidget {
  Q_OBJECT
 public:
  explicit CommandStrip(QWidget* parent);

  // Where the window puts the buttons of its current player.
  QWidget* playerHolder() const { return playerHolder_; }
  PieceDragHandle* dragHandle() const { return dragHandle_; }
  CommandButton* composeButton() const { return compose_; }
  CommandButton* saveButton() const { return save_; }
  CommandButton* loadButton() const { return load_; }

  // While composing, the Compose button cancels; its caption says so.
  bool ComposeCancels() const { return composeCancels_; }
  void SetComposeCancels(bool cancels);

  QString Status() const;
  void SetStatus(const QString& text);

  // Moves the slider without reporting a user move.
  void ShowSliderPosition(int position);

 signals:
  void composeRequested();
  void saveRequested();
  void loadRequested();
  void sliderMoved(int position);

 private:
  QWidget* playerHolder_;
  PieceDragHandle* dragHandle_;
  QSlider* slider_;
  CommandButton* compose_;
  CommandButton* save_;
  CommandButton* load_;
  QLabel* status_;
  bool composeCancels_ = false;
};

}  // namespace tessello
