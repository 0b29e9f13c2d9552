/*
 * A dashed "MIDI" label that starts a copy drag of the current piece's file. A press records where
 * the left button went down; a move past the platform's drag distance asks DragData for a
 * QMimeData with the file URL, which calls the piece_ callback for a path. With no callback or an
 * empty path no drag starts.
 */
#include "ui/piece_drag_handle.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace tessello {

PieceDragHandle::PieceDragHandle(QWidget* parent) : QLabel(QStringLiteral("MIDI"), parent) {
  setObjectName(QStringLiteral("PieceDragHandle"));
  setToolTip(QStringLiteral("Drag the piece into another program as a MIDI file."));
  setCursor(Qt::OpenHandCursor);
  setStyleSheet(QStringLiteral("QLabel { border: 1px dashed #808080; padding: 1px 4px; }"));
}

std::unique_ptr<QMimeData> PieceDragHandle::DragData() const {
  // An unset callback counts the same as having no piece.
  const QString path = piece_ ? piece_() : QString();
  if (path.isEmpty()) return nullptr;
  auto data = std::make_unique<QMimeData>();
  data->setUrls({QUrl::fromLocalFile(path)});
  return data;
}

void PieceDragHandle::mousePressEvent(QMouseEvent* event) {
  // Only a left press sets the start point; the base class still sees every press.
  if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
  QLabel::mousePressEvent(event);
}

void PieceDragHandle::mouseMoveEvent(QMouseEvent* event) {
  // Requires the left button held and a move of at least the start distance in Manhattan length,
  // so a plain click never starts a drag.
  if (!(event->buttons() & Qt::LeftButton) ||
      (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
    return;
  std::unique_ptr<QMimeData> data = DragData();
  if (!data) return;
  auto* drag = new QDrag(this);
  // QDrag takes ownership of the mime data, hence release; exec runs the drag until the drop and
  // offers only a copy.
  drag->setMimeData(data.release());
  drag->exec(Qt::CopyAction);
}

}  // namespace tessello
