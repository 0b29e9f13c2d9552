// The menus: the Auto items and their check-box twins, the About box, help.
#include <QLabel>
#include <QMenuBar>
#include <QTextBrowser>

#include "ui/about_box.h"
#include "ui/help_window.h"
#include "ui_test_support.h"

namespace tessello::testing {
namespace {

using Menus = WindowTest;

// Pairs a menu action's object name with its check box's object name. checkedAtStart is the state
// both show in a fresh window.
struct Twin {
  const char* item;
  const char* box;
  bool checkedAtStart;
  bool marks;  // whether a change counts as an edit
};

TEST_F(Menus, AutoItemsAndTheirCheckBoxesAlwaysAgree) {
  StartWindow();
  const Twin twins[] = {
      {"OptionsAutoStructureString", "AutoFractalStringCheck", true, true},
      {"OptionsAutoTempo", "AutoTempoCheck", true, false},
      {"OptionsAutoScalesSelect", "AutoScaleListCheck", true, true},
      {"OptionsAutoChordsSelect", "AutoChordListCheck", true, true},
      {"OptionsAutoModifiersSelect", "AutoModifierListCheck", true, true},
      {"OptionsUserDefinedNoteStrings", "UseNoteStringsCheck", false, true},
  };
  for (const Twin& t : twins) {
    SCOPED_TRACE(t.item);
    QAction* item = Action(QString::fromLatin1(t.item));
    auto* box = Find<QCheckBox>(QString::fromLatin1(t.box));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_EQ(item->isChecked(), t.checkedAtStart);
    EXPECT_EQ(box->isChecked(), t.checkedAtStart);

    // Clearing the changed flag and setting a Ready status gives a baseline for the check below. A
    // toggle that counts as an edit clears the status to empty, while any other toggle leaves
    // "ready".
    window().ClearSettingsChanged();
    window().SetStatus("ready", StatusLine::Ready);
    item->trigger();  // a menu click
    EXPECT_EQ(box->isChecked(), !t.checkedAtStart);
    EXPECT_EQ(item->isChecked(), !t.checkedAtStart);
    EXPECT_EQ(window().Status(), t.marks ? QString() : QStringLiteral("ready"));

    // Clicking the box flips the menu item back, showing that the two stay in step from either
    // side. Each twin therefore ends in its starting state.
    box->click();
    EXPECT_EQ(item->isChecked(), t.checkedAtStart);
  }
  // Every twin is back at its start after the loop, so autoTempo, which started checked, must be
  // true again in the model.
  const Twin& tempo = twins[1];
  EXPECT_TRUE(window().model().settings.autoTempo) << tempo.item;
}

TEST_F(Menus, MenusCarryTheirAccessKeysAndShortcuts) {
  StartWindow();
  QStringList titles;
  // The menu bar's actions are its top-level menus in order, and the & in each title marks its
  // access key letter.
  for (QAction* menu : window().menuBar()->actions()) titles << menu->text();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Auto"), QStringLiteral("&Help")}));
  const std::pair<const char*, const char*> shortcuts[] = {
      {"FileLoadComposition", "Ctrl+L"}, {"FileSaveComposition", "Ctrl+S"}, {"FileLoadOrchestration", "Ctrl+O"},
      {"FileSaveOrchestration", "Ctrl+A"}, {"FileLoadScale", "F2"},        {"FileSaveScale", "F3"},
      {"FileLoadNoteStrings", "F4"},     {"FileSaveNoteStrings", "F5"},   {"FileCompose", "F6"},
      {"HelpContents", "F1"},
  };
  for (const auto& [name, keys] : shortcuts) {
    ASSERT_NE(Action(QString::fromLatin1(name)), nullptr) << name;
    // QKeySequence::toString gives the portable text form, such as "Ctrl+L", so it can be compared
    // with plain strings.
    EXPECT_EQ(Action(QString::fromLatin1(name))->shortcut().toString(), QString::fromLatin1(keys)) << name;
  }
  EXPECT_FALSE(Action(QStringLiteral("OptionsMuzakMode"))->isChecked());
}

TEST_F(Menus, AboutShowsTheRunningVersionModally) {
  StartWindow();
  Action(QStringLiteral("HelpAbout"))->trigger();
  // dialogs_ records each modal dialog by name, and the About command must show exactly one.
  EXPECT_EQ(dialogs_.modalShown, std::vector<QString>{QStringLiteral("ABOUT")});
  // A separate AboutBox is built on the window so its labels can be read directly.
  AboutBox about(&window());
  EXPECT_TRUE(about.isModal());
  EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("VersionLabel"))->text(), QStringLiteral("Version 1.20"));
  EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("tessello"));
}

TEST_F(Menus, TheWindowFitsA1280By800Screen) {
  StartWindow();
  // Room left for a title bar and a panel.
  const QSize smallest = window().minimumSizeHint();
  EXPECT_LE(smallest.width(), 1280);
  // 740 is the 800-pixel screen height less 60 pixels kept for the title bar and panel.
  EXPECT_LE(smallest.height(), 740);
  EXPECT_LE(window().width(), 1280);
  EXPECT_LE(window().height(), 740);
}

TEST(Placement, AThirdOfTheFreeHeightFromTheTopAndCentred) {
  // Worked: x = (1280 - 1000) / 2 = 140 and y = (900 - 600) / 3 = 100. In the second case, x =
  // 1920 + (1920 - 300) / 2 = 1920 + 810 and y = (1080 - 160) / 3 = 306.67, which is truncated to
  // 306 and offset by the screen's left edge.
  EXPECT_EQ(PlacementOnScreen(QSize(1000, 600), QRect(0, 0, 1280, 900)), QPoint(140, 100));
  EXPECT_EQ(PlacementOnScreen(QSize(300, 160), QRect(1920, 0, 1920, 1080)), QPoint(1920 + 810, 306));
}

TEST_F(Menus, HelpOpensTheGuideAtItsContents) {
  // TESSELLO_SOURCE_DIR is joined to the path by string-literal concatenation, so the guide is
  // read from the source tree.
  const QString guide = QStringLiteral(TESSELLO_SOURCE_DIR "/docs/tessello-help.html");
  HelpWindow help;
  ASSERT_TRUE(help.ShowContents(guide));
  // A fragment of "contents" shows that the browser opened the guide at that anchor, not just at
  // its top.
  EXPECT_EQ(help.browser()->source().fragment(), QStringLiteral("contents"));
  EXPECT_TRUE(help.browser()->toPlainText().contains(QStringLiteral("Compose")));
  // A missing file makes ShowContents return false.
  EXPECT_FALSE(help.ShowContents(InFolder(QStringLiteral("missing.html"))));
}

}  // namespace
}  // namespace tessello::testing
