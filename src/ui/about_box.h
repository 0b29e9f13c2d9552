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

}  // namespace tessello
