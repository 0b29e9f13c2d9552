// The About box: the product name and the running program's version.
#pragma once

#include <QDialog>

namespace tessello {

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(QWidget* parent = nullptr);
};

// A third of the free height from the top, centred across.
QPoint PlacementOnScreen(const QSize& window, const QRect& screen);

// The wanted size of a window, made smaller where needed so that the window
// with its title bar and borders fits the screen's free area.
QSize FittedToScreen(const QSize& wanted, const QRect& available);

}  // namespace tessello
