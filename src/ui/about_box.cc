/*
 * Builds the modal About dialog: the name, the version, a tagline and an OK button. It also
 * supplies two window-placement helpers. PlacementOnScreen centres a window across a rectangle, a
 * third of the free height down. FittedToScreen shrinks a wanted size to what a screen's free area
 * leaves after an assumed frame.
 */
#include "ui/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "model/settings.h"

namespace tessello {

QPoint PlacementOnScreen(const QSize& window, const QRect& screen) {
  // Integer division: a 300x160 window on a 1920x1080 screen at the origin lands at (810, 306). A
  // window larger than the screen gets a position before the screen's left or top edge.
  return {screen.left() + (screen.width() - window.width()) / 2,
          screen.top() + (screen.height() - window.height()) / 3};
}

QSize FittedToScreen(const QSize& wanted, const QRect& available) {
  // The frame is not known before the window is first shown.
  const QSize frame(16, 40);
  // boundedTo takes the smaller value in each dimension: wanting 1400x600 on a 1280x720 free area
  // gives 1264x600.
  return wanted.boundedTo(available.size() - frame);
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ABOUT"));
  setWindowTitle(QStringLiteral("About tessello"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(QStringLiteral("tessello"), this);
  name->setObjectName(QStringLiteral("Label1"));
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 2);
  big.setBold(true);
  name->setFont(big);
  name->setAlignment(Qt::AlignCenter);
  auto* version = new QLabel(this);
  version->setObjectName(QStringLiteral("VersionLabel"));
  version->setText(QStringLiteral("Version ") + QString::fromLatin1(Version));
  version->setAlignment(Qt::AlignCenter);
  auto* tagline = new QLabel(QStringLiteral("Music composed by algorithm."), this);
  tagline->setAlignment(Qt::AlignCenter);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(name);
  layout->addWidget(version);
  layout->addWidget(tagline);
  layout->addWidget(ok, 0, Qt::AlignCenter);
  // The size is at least 300x160 in each dimension, and fixed so the box cannot be resized.
  setFixedSize(sizeHint().expandedTo(QSize(300, 160)));
  // Only a parent's screen is used, and with its full geometry; without a parent the window system
  // places the box.
  if (const QScreen* screen = parent ? parent->screen() : nullptr)
    move(PlacementOnScreen(size(), screen->geometry()));
}

}  // namespace tessello
