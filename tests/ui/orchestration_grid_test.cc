// The track grid: switching rows on and off, singly and all at once, and
// Auto Pan's spread across the stereo field.
#include "ui/auto_pan.h"
#include "ui_test_support.h"

namespace tessello::testing {
namespace {

// Builds an orchestration where only the listed rows are on. Each tuple is (row, lowest pitch,
// highest pitch, instrument).
OrchestrationSettings OnlyTracks(std::initializer_list<std::tuple<int, int, int, int>> rows) {
  OrchestrationSettings o = InitOrchestration();
  for (auto& track : o.tracks) {
    track.on = false;
    track.pitchMin = track.pitchMax = "0";  // off rows still take part in the sort: keep them below
  }
  for (const auto& [row, low, high, instrument] : rows) {
    o.tracks[row].on = true;
    // Pitches are stored as decimal strings, as the grid's text fields hold them.
    o.tracks[row].pitchMin = std::to_string(low);
    o.tracks[row].pitchMax = std::to_string(high);
    o.tracks[row].instrument = instrument;
  }
  return o;
}

// Reduces the assignments to (row, pan) pairs in the order AssignDefaultPans returns them, so the
// sort order is checked as well as the values.
std::vector<std::pair<int, int>> Pairs(const std::vector<PanAssignment>& pans) {
  std::vector<std::pair<int, int>> out;
  for (const PanAssignment& p : pans) out.emplace_back(p.row, p.pan);
  return out;
}

TEST(AutoPan, SpreadsMelodicTracksFromRightToLeftByFallingPitch) {
  // Centres 48, 72, 60 on rows 2, 5, 9: step 127 \ 4 = 31.
  const auto pans = AssignDefaultPans(OnlyTracks({{2, 40, 56, 0}, {5, 60, 84, 0}, {9, 50, 70, 0}}));
  // With n tracks the field is cut into n + 1 steps, and the k-th track in falling-pitch order
  // gets k * 31: 31, 62 and 93.
  EXPECT_EQ(Pairs(pans), (std::vector<std::pair<int, int>>{{5, 31}, {9, 62}, {2, 93}}));
}

TEST(AutoPan, CentresADrumKitAndSpreadsTheOthersAroundIt) {
  // The kit's centre (64) lies between the two melodic tracks: step 127 \ 3 = 42.
  const auto pans = AssignDefaultPans(OnlyTracks({{0, 70, 80, 0}, {14, 0, 127, FirstDrumKit}, {3, 40, 50, 0}}));
  // Row 0 centres on 75 and row 3 on 45. Only these two melodic tracks set the step, and the kit
  // keeps 64 at its place between them.
  EXPECT_EQ(Pairs(pans), (std::vector<std::pair<int, int>>{{0, 42}, {14, 64}, {3, 84}}));
}

TEST(AutoPan, EqualCentresKeepTheOrderTheExchangeSortLeaves) {
  // Rows 0-2 all centre on 60 and row 3 on 70: the swap of row 3 to the front
  // sends row 0 to row 3's place, so the order is 3, 1, 2, 0 (a stable sort
  // would give 3, 0, 1, 2).
  const auto pans = AssignDefaultPans(OnlyTracks({{0, 60, 60, 0}, {1, 60, 60, 0}, {2, 60, 60, 0}, {3, 70, 70, 0}}));
  EXPECT_EQ(Pairs(pans), (std::vector<std::pair<int, int>>{{3, 25}, {1, 50}, {2, 75}, {0, 100}}));
}

TEST(AutoPan, WritesNothingWithNoTrackOnAndNeverTouchesRowSixteen) {
  // An empty list switches every row off. In the second case row 15 is the only row on, yet it
  // receives no pan.
  EXPECT_TRUE(AssignDefaultPans(OnlyTracks({})).empty());
  EXPECT_TRUE(AssignDefaultPans(OnlyTracks({{15, 60, 72, 0}})).empty());
}

using OrchestrationGrid = WindowTest;

TEST_F(OrchestrationGrid, AutoPanWritesThePanFieldsAsEdits) {
  StartWindow();
  // Starting with every row off means only the three rows switched on below take part in Auto Pan.
  window().ToggleAllTracks();  // everything off
  const std::vector<std::tuple<int, const char*, const char*>> rows = {{1, "72", "72"}, {4, "60", "60"}, {7, "48", "48"}};
  for (const auto& [row, low, high] : rows) {
    Find<QPushButton>(QStringLiteral("TrackButton%1").arg(row))->click();
    Text(QStringLiteral("PitchMinText%1").arg(row))->setText(QString::fromLatin1(low));
    // The centres 72, 60 and 48 fall in the same order as in the pure test, so a step of 31 gives
    // 31, 62 and 93.
    Text(QStringLiteral("PitchMaxText%1").arg(row))->setText(QString::fromLatin1(high));
  }
  window().ClearSettingsChanged();
  window().SetStatus("ready", StatusLine::Ready);
  Find<QPushButton>(QStringLiteral("AutoPanButton"))->click();
  EXPECT_EQ(Text(QStringLiteral("PanText1"))->text(), QStringLiteral("31"));
  EXPECT_EQ(Text(QStringLiteral("PanText4"))->text(), QStringLiteral("62"));
  EXPECT_EQ(Text(QStringLiteral("PanText7"))->text(), QStringLiteral("93"));
  // The pan scroll bar holds the pan negated, so its value here is -93.
  EXPECT_EQ(-Find<QScrollBar>(QStringLiteral("PanScroll7"))->value(), 93);
  EXPECT_EQ(Text(QStringLiteral("PanText0"))->text(), QStringLiteral("64"));  // off: kept
  EXPECT_EQ(window().model().orchestration.tracks[7].pan, "93");
  // An empty status shows the written pans were taken as edits, which clear the Ready status set
  // before the click.
  EXPECT_EQ(window().Status(), QString());
}

TEST_F(OrchestrationGrid, AllTracksOffAndOnReachTheHiddenSixteenthRow) {
  StartWindow();
  auto* all = Find<QPushButton>(QStringLiteral("AllTrksOffLabel1"));
  // The button's text names what the next click does, so a fresh window offers to switch all
  // tracks off.
  EXPECT_EQ(all->text(), QStringLiteral("All Trks Off"));
  EXPECT_FALSE(window().model().orchestration.tracks[15].on);

  all->click();
  EXPECT_EQ(all->text(), QStringLiteral("All Trks On"));
  // TrackCount includes the hidden row 15, so the loop checks that the button reaches that row
  // too.
  for (int r = 0; r < TrackCount; ++r) {
    EXPECT_FALSE(window().model().orchestration.tracks[r].on) << r;
    EXPECT_FALSE(Text(QStringLiteral("PanText%1").arg(r))->isEnabled()) << r;
    EXPECT_FALSE(Find<QComboBox>(QStringLiteral("OptionCombo%1").arg(r))->isEnabled()) << r;
    // Track buttons stay enabled while their rows are off, so each row can be switched back on
    // singly.
    EXPECT_TRUE(Find<QPushButton>(QStringLiteral("TrackButton%1").arg(r))->isEnabled()) << r;
  }

  all->click();
  EXPECT_EQ(all->text(), QStringLiteral("All Trks Off"));
  for (int r = 0; r < TrackCount; ++r) {
    EXPECT_TRUE(window().model().orchestration.tracks[r].on) << r;
    EXPECT_TRUE(Find<QScrollBar>(QStringLiteral("VolumeScroll%1").arg(r))->isEnabled()) << r;
  }
  EXPECT_FALSE(Find<QPushButton>(QStringLiteral("TrackButton15"))->isVisible());
}

TEST_F(OrchestrationGrid, ATrackSwitchedOffAndOnKeepsItsValues) {
  StartWindow();
  // A row switched off must keep its instrument and volume, and switching it on again must restore
  // both to the widgets and the model.
  Find<QComboBox>(QStringLiteral("InstrumentCombo6"))->setCurrentIndex(73);
  Text(QStringLiteral("VolumeText6"))->setText(QStringLiteral("101"));
  auto* button = Find<QPushButton>(QStringLiteral("TrackButton6"));
  button->click();
  EXPECT_FALSE(window().model().orchestration.tracks[6].on);
  EXPECT_FALSE(Text(QStringLiteral("VolumeText6"))->isEnabled());
  button->click();
  EXPECT_TRUE(window().model().orchestration.tracks[6].on);
  EXPECT_EQ(Find<QComboBox>(QStringLiteral("InstrumentCombo6"))->currentIndex(), 73);
  EXPECT_EQ(Text(QStringLiteral("VolumeText6"))->text(), QStringLiteral("101"));
  EXPECT_EQ(window().model().orchestration.tracks[6].volume, "101");
}

TEST_F(OrchestrationGrid, NewCompositionWhileTheButtonReadsOnSwitchesAllSixteenOn) {
  StartWindow();
  auto* all = Find<QPushButton>(QStringLiteral("AllTrksOffLabel1"));
  all->click();  // now reads "All Trks On"
  // A new composition made while the button reads "All Trks On" switches all sixteen rows on and
  // resets the text.
  window().NewCompositionCommand();
  EXPECT_EQ(all->text(), QStringLiteral("All Trks Off"));
  for (int r = 0; r < TrackCount; ++r) EXPECT_TRUE(window().model().orchestration.tracks[r].on) << r;
  // The second New, made with the button reading "All Trks Off", gives the plain new composition,
  // where row 15 is off.
  window().NewCompositionCommand();
  EXPECT_FALSE(window().model().orchestration.tracks[15].on);
  EXPECT_EQ(window().model(), NewComposition());
}

}  // namespace
}  // namespace tessello::testing
