// The window on small and high-scale screens: its smallest size, and a first
// size that never reaches past the screen's free area.
#include <QScreen>
#include <QTabWidget>

#include "ui/about_box.h"
#include "ui_test_support.h"

namespace tessello::testing {
namespace {

using ScreenFit = WindowTest;

TEST_F(ScreenFit, EveryTabFitsA1024By768Screen) {
  StartWindow();
  auto* tabs = Find<QTabWidget>(QStringLiteral("Tabs"));
  for (int tab = 0; tab < tabs->count(); ++tab) {
    tabs->setCurrentIndex(tab);
    const QSize smallest = window().minimumSizeHint();
    // Room for the borders, a title bar and a panel.
    EXPECT_LE(smallest.width(), 1024 - 16) << tabs->tabText(tab).toStdString();
    EXPECT_LE(smallest.height(), 768 - 68) << tabs->tabText(tab).toStdString();
  }
}

TEST_F(ScreenFit, TheFirstSizeIsFittedToTheScreen) {
  StartWindow();
  const QRect available = window().screen()->availableGeometry();
  EXPECT_EQ(window().size(), FittedToScreen(QSize(1180, 720), available).expandedTo(window().minimumSize()));
  EXPECT_EQ(window().pos(), PlacementOnScreen(window().size(), available));
}

TEST(FittedToScreen, LeavesRoomForTheFrameAndNeverGrows) {
  struct Case {
    const char* what;
    QRect available;
    QSize fitted;
  };
  const Case cases[] = {
      {"a large screen", QRect(0, 0, 1920, 1050), QSize(1180, 720)},
      {"2880 x 1440 at scale 2, a panel at the top", QRect(0, 28, 1440, 692), QSize(1180, 652)},
      {"1024 x 768, a panel at the bottom", QRect(0, 0, 1024, 740), QSize(1008, 700)},
      {"a second screen to the right", QRect(1920, 0, 1280, 760), QSize(1180, 720)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QSize fitted = FittedToScreen(QSize(1180, 720), c.available);
    EXPECT_EQ(fitted, c.fitted);
    const QPoint at = PlacementOnScreen(fitted, c.available);
    EXPECT_TRUE(c.available.contains(QRect(at, fitted)));
  }
}

}  // namespace
}  // namespace tessello::testing
