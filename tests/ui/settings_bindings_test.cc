// The binding table on its own: showing a model is never an edit and leaves
// the model as it was, a user's change is written and reported, and a
// detached table writes nothing more.
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

#include <array>

#include "ui/field_widgets.h"
#include "ui/settings_bindings.h"

namespace tessello {
namespace {

// Model values chosen for edge cases. The number has a leading zero that showing rewrites, and the
// notes use CRLF line ends that the plain text edit shows as LF while the model keeps them.
struct Fields {
  std::string text = "abc";
  std::string number = "0120";
  int choice = 7;  // beyond the three entries
  bool on = true;
  bool quiet = false;
  std::array<bool, 3> palette = {false, true, false};
  std::string notes = "C E\r\nG";
};

// Builds one control of each kind under a common parent and binds each to a member of fields.
// quietCheck is bound with CountsAsEdit::No, so its changes reach the model without emitting
// edited.
class Bound : public ::testing::Test {
 protected:
  Bound() {
    text = new QLineEdit(&parent);
    number = NewNumeric(TempoFamily(), QStringLiteral("TempoText"), &parent);
    combo = NewCombo(QStringLiteral("Combo"), QString(), std::array<std::string_view, 3>{"a", "b", "c"}, &parent);
    check = NewCheck(QStringLiteral("Check"), QString(), QString(), &parent);
    quietCheck = NewCheck(QStringLiteral("Quiet"), QString(), QString(), &parent);
    list = NewPalette(QStringLiteral("List"), QString(), &parent);
    list->addItems({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    notes = new QPlainTextEdit(&parent);
    bindings.Text(text, fields.text);
    bindings.Numeric(number, fields.number);
    bindings.Combo(combo, fields.choice);
    bindings.Check(check, fields.on, CountsAsEdit::Yes);
    bindings.Check(quietCheck, fields.quiet, CountsAsEdit::No);
    bindings.Palette(list, fields.palette);
    bindings.NoteStrings(notes, fields.notes);
  }

  QWidget parent;
  // Declared before bindings, so the table that writes into these members is destroyed first.
  Fields fields;
  SettingsBindings bindings{nullptr};
  QLineEdit* text;
  NumericField* number;
  ColourCombo* combo;
  QCheckBox* check;
  QCheckBox* quietCheck;
  QListWidget* list;
  QPlainTextEdit* notes;
};

TEST_F(Bound, ShowingFillsTheControlsWithoutAnEditAndKeepsWhatTheModelHeld) {
  QSignalSpy edits(&bindings, &SettingsBindings::edited);
  bindings.Show();
  EXPECT_EQ(edits.count(), 0);
  EXPECT_EQ(text->text(), QStringLiteral("abc"));
  // The out-of-range choice 7 leaves the combo with no current item rather than clamping the
  // model.
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_TRUE(check->isChecked());
  EXPECT_TRUE(list->item(1)->isSelected());
  EXPECT_FALSE(list->item(0)->isSelected());
  EXPECT_EQ(notes->toPlainText(), QStringLiteral("C E\nG"));
  // The field showed its value in plain form, and the model now holds what is shown.
  EXPECT_EQ(number->text()->text(), QStringLiteral("120"));
  EXPECT_EQ(fields.number, "120");
  // Values a control cannot show stay in the model as they were.
  EXPECT_EQ(fields.choice, 7);
  EXPECT_EQ(fields.notes, "C E\r\nG");
}

TEST_F(Bound, AUserChangeIsWrittenAndReportedUnlessItsBoxCountsNoEdits) {
  bindings.Show();
  QSignalSpy edits(&bindings, &SettingsBindings::edited);
  struct Change {
    const char* what;
    std::function<void()> make;
    bool reported;
  };
  // Each change runs with the spy cleared, so it is judged alone. The single step down on the
  // tempo bar raises the model from 120 to 125, as checked below. Opening and closing the combo
  // popup must still count as an edit.
  const std::vector<Change> changes = {
      {"text", [&] { text->setText(QStringLiteral("xyz")); }, true},
      {"scroll bar", [&] { number->scroll()->triggerAction(QAbstractSlider::SliderSingleStepSub); }, true},
      {"combo", [&] { combo->setCurrentIndex(2); }, true},
      {"opening the combo", [&] { combo->showPopup(); combo->hidePopup(); }, true},
      {"check", [&] { check->click(); }, true},
      {"check that counts no edits", [&] { quietCheck->click(); }, false},
      {"palette", [&] { list->item(2)->setSelected(true); }, true},
      {"note strings", [&] { notes->setPlainText(QStringLiteral("A\nB\r\nC")); }, true},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    edits.clear();
    change.make();
    EXPECT_EQ(edits.isEmpty(), !change.reported);
  }
  EXPECT_EQ(fields.text, "xyz");
  EXPECT_EQ(fields.number, "125");
  EXPECT_EQ(fields.choice, 2);
  EXPECT_FALSE(fields.on);
  EXPECT_TRUE(fields.quiet);
  EXPECT_EQ(fields.palette, (std::array<bool, 3>{false, true, true}));
  // Both the bare LF and the CRLF in the typed text come back to the model as CRLF.
  EXPECT_EQ(fields.notes, "A\r\nB\r\nC");
}

// After Detach, changing every control leaves the fields exactly as Show left them, with the
// number already rewritten to 120, and emits no edited.
TEST_F(Bound, ADetachedTableNoLongerWritesOrReports) {
  bindings.Show();
  bindings.Detach();
  QSignalSpy edits(&bindings, &SettingsBindings::edited);
  text->setText(QStringLiteral("gone"));
  number->text()->setText(QStringLiteral("200"));
  combo->setCurrentIndex(1);
  check->click();
  list->item(0)->setSelected(true);
  notes->setPlainText(QStringLiteral("D"));
  EXPECT_EQ(edits.count(), 0);
  EXPECT_EQ(fields.text, "abc");
  EXPECT_EQ(fields.number, "120");
  EXPECT_EQ(fields.choice, 7);
  EXPECT_TRUE(fields.on);
  EXPECT_EQ(fields.palette, (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(fields.notes, "C E\r\nG");
}

}  // namespace
}  // namespace tessello
