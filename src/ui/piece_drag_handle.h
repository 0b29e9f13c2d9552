// A handle by the player buttons that drags the last piece out of the window,
// into a sequencer or a file manager, as a MIDI file.
#pragma once

#include <QLabel>
#include <functional>
#include <memory>

class QMimeData;

namespace tessello {

class PieceDragHandle : public QLabel {
  Q_OBJECT
 public:
  explicit PieceDragHandle(QWidget* parent);

  // Where the file to hand over comes from; it answers an empty path when
  // there is no piece (and says why).
  void SetPiece(std::function<QString()> piece) { piece_ = std::move(piece); }
  // What a drag carries: the file's URL; null when there is no piece.
  std::unique_ptr<QMimeData> DragData() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  std::function<QString()> piece_;
  QPoint pressedAt_;
};

}  // namespace tessello
