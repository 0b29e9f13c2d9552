// Typing into the window's fields: numeric clamping on focus loss, the key
// filters, and the change tracking every edit goes through.
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "ui_test_support.h"

namespace tessello::testing {
namespace {

using FieldEditing = WindowTest;

// One case: a field's object name, the keys typed into it, and the text expected in "left".
struct Typed {
  const char* field;
  const char* keys;
  const char* left;  // the text once the field has lost the focus
};

TEST_F(FieldEditing, LeavingANumericFieldClampsItsValueIntoRange) {
  StartWindow();
  // Each field clamps to its own range on leaving: tempo 20 becomes 40, 400 becomes 360 and empty
  // becomes 40; a half rounds to the even neighbour, so 61.5 gives 62 and 60.5 gives 60.
  const Typed cases[] = {
      {"TempoText", "20", "40"},         {"TempoText", "400", "360"},
      {"TempoText", "", "40"},           {"PitchMinText3", "200", "127"},
      {"PitchMaxText0", "61.5", "62"},   {"PitchMaxText0", "60.5", "60"},
      {"VolumeText4", "300", "127"},        {"PanText14", "", "0"},
      {"ChannelText2", "0", "1"},       {"ChannelText2", "16", "15"},
      {"MinMaxText0", "0", "1"},         {"MinMaxText1", "99", "15"},
      {"MaxSecondsText", "5000", "1000"}, {"NotestringXformText", "9", "7"},
      {"RandomSeedText0", "99999", "32767"}, {"RandomSeedText2", "0", "1"},
      {"PanText0", "99999999999", "127"},  // beyond 16 bits: out of range, then clamped
  };
  // Each case runs on the window as the earlier cases left it.
  for (const Typed& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- \"" + c.keys + "\"");
    TypeAndLeave(c.field, c.keys);
    EXPECT_EQ(Text(c.field)->text(), QString::fromLatin1(c.left));
    QString scroll = QString::fromLatin1(c.field);
    // The bar's name follows from the field's by replacing "Text" with "Scroll", so TempoText
    // gives TempoScroll and PitchMinText3 gives PitchMinScroll3.
    scroll.replace(QStringLiteral("Text"), QStringLiteral("Scroll"));
    // The bar holds its values negated so that its top end is the largest.
    EXPECT_EQ(-Find<QScrollBar>(scroll)->value(), QString::fromLatin1(c.left).toInt());
  }
  // The model keeps the clamped values as text.
  EXPECT_EQ(window().model().settings.tempo, "40");
  EXPECT_EQ(window().model().orchestration.tracks[3].pitchMin, "127");
  // On row 2 the channel tops out at 15, unlike row 16 in the next test.
  EXPECT_EQ(window().model().orchestration.tracks[2].channel, "15");
}

TEST_F(FieldEditing, TheSixteenthRowAloneKeepsChannelSixteen) {
  StartWindow();
  QLineEdit* channel = Text(QStringLiteral("ChannelText15"));
  // Because the row never takes the focus, the FocusOut event is sent to it directly.
  ASSERT_FALSE(channel->isVisible());  // the row is never shown, so it cannot take the focus
  // Row 16 accepts 16 and clamps 17 to 16, where other rows clamp 16 to 15.
  for (const auto& [typed, left] : {std::pair{"16", "16"}, std::pair{"17", "16"}}) {
    channel->setText(QString::fromLatin1(typed));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(channel, &out);
    EXPECT_EQ(channel->text(), QString::fromLatin1(left));
  }
  EXPECT_EQ(window().model().orchestration.tracks[15].channel, "16");
}

TEST_F(FieldEditing, AnOutOfRangeTextLeavesTheScrollBarAtItsLastValidValue) {
  StartWindow();
  QLineEdit* pitch = Text(QStringLiteral("PitchMinText3"));
  auto* scroll = Find<QScrollBar>(QStringLiteral("PitchMinScroll3"));
  pitch->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(pitch, QStringLiteral("9"));  // the whole text was selected on focus
  EXPECT_EQ(pitch->text(), QStringLiteral("9"));
  // The bar follows each keystroke while the text is in range.
  EXPECT_EQ(-scroll->value(), 9);
  QTest::keyClicks(pitch, QStringLiteral("99"));
  EXPECT_EQ(pitch->text(), QStringLiteral("999"));  // tolerated while typing
  // The bar stops at 99, the last value in range, while the text reads 999.
  EXPECT_EQ(-scroll->value(), 99);
  LeaveField();
  // Leaving the field clamps 999 to 127 and moves the bar there.
  EXPECT_EQ(pitch->text(), QStringLiteral("127"));
  EXPECT_EQ(-scroll->value(), 127);
}

TEST_F(FieldEditing, ScrollBarsStepByTheirFamilyAndRewriteTheText) {
  StartWindow();
  struct Step {
    const char* scroll;
    const char* text;
    const char* after;  // one click on the upper arrow
  };
  for (const Step& s : {Step{"TempoScroll", "TempoText", "125"}, Step{"MaxSecondsScroll", "MaxSecondsText", "190"},
                        Step{"RandomSeedScroll1", "RandomSeedText1", "2"}, Step{"PanScroll0", "PanText0", "65"}}) {
    SCOPED_TRACE(s.scroll);
    auto* scroll = Find<QScrollBar>(QString::fromLatin1(s.scroll));
    // Because the bar is negated, the step towards its minimum, the upper arrow, raises the
    // field's value.
    scroll->triggerAction(QAbstractSlider::SliderSingleStepSub);  // the upper arrow
    // The step depends on the field; tempo goes from its starting 120 to 125, a step of 5.
    EXPECT_EQ(Text(QString::fromLatin1(s.text))->text(), QString::fromLatin1(s.after));
  }
}

TEST_F(FieldEditing, KeyFiltersDropRejectedCharactersAndLimitTheLength) {
  StartWindow();
  // Cases: tempo keeps digits only and at most three of them, the seed at most five, the transform
  // one, the structure string drops '-', ' ' and '?' and stops at 25 characters, and the user
  // scale keeps '#' and spaces but drops '!' and digits.
  const Typed cases[] = {
      {"TempoText", "1a2-b0", "120"},
      {"TempoText", "1234", "123"},
      {"RandomSeedText1", "12x345678", "12345"},
      {"NotestringXformText", "45", "4"},
      {"FractalStringText", "ab-12 x?Z", "ab12xZ"},
      {"FractalStringText", "1234567890123456789012345678", "1234567890123456789012345"},
      {"UserScaleText", "c# d!e1", "c# de"},
      {"PitchMinText0", "6x", "6x"},  // track-row fields filter nothing while typing
  };
  for (const Typed& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- \"" + c.keys + "\"");
    QLineEdit* edit = Text(QString::fromLatin1(c.field));
    edit->setFocus(Qt::TabFocusReason);
    // Select all, then Backspace empties the field before typing.
    edit->selectAll();  // Ctrl+A belongs to the menu
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromLatin1(c.keys));
    EXPECT_EQ(edit->text(), QString::fromLatin1(c.left));
  }
  auto* notes = Find<QPlainTextEdit>(QStringLiteral("NoteStringText"));
  notes->setFocus();
  // The note filter drops the comma, the quote and the 'z' and keeps the rest.
  QTest::keyClicks(notes, QStringLiteral("C4 e,Q\"z"));
  QTest::keyClick(notes, Qt::Key_Return);
  QTest::keyClicks(notes, QStringLiteral("r.w#"));
  EXPECT_EQ(notes->toPlainText(), QStringLiteral("C4 eQ\nr.w#"));
  // The model stores the line break as CRLF while the editor shows LF.
  EXPECT_EQ(window().model().settings.noteStringsText, "C4 eQ\r\nr.w#");
}

TEST_F(FieldEditing, FocusSelectsTheWholeText) {
  StartWindow();
  QLineEdit* seed = Text(QStringLiteral("RandomSeedText0"));
  seed->setText(QStringLiteral("1234"));
  seed->setFocus(Qt::TabFocusReason);
  // Taking the focus by Tab selects the whole text, so typing replaces it.
  EXPECT_EQ(seed->selectedText(), QStringLiteral("1234"));
}

TEST_F(FieldEditing, AnyEditEmptiesAReadyStatusAndDisablesSaveComposition) {
  StartWindow();
  struct Edit {
    const char* what;
    std::function<void()> make;
  };
  // Each edit reaches the model by its own route: typing, a bar, setText, a combo, a list
  // selection or a checkbox.
  const std::vector<Edit> edits = {
      {"typing in the tempo", [&] {
         Text(QStringLiteral("TempoText"))->setFocus(Qt::TabFocusReason);
         QTest::keyClicks(Text(QStringLiteral("TempoText")), QStringLiteral("9"));
       }},
      {"seed scroll", [&] { Find<QScrollBar>(QStringLiteral("RandomSeedScroll2"))->setValue(-5); }},
      {"structure string", [&] { Text(QStringLiteral("FractalStringText"))->setText(QStringLiteral("77")); }},
      {"user scale", [&] { Text(QStringLiteral("UserScaleText"))->setText(QStringLiteral("C D")); }},
      {"instrument", [&] { Find<QComboBox>(QStringLiteral("InstrumentCombo4"))->setCurrentIndex(40); }},
      {"chord palette", [&] { Find<QListWidget>(QStringLiteral("ChordList"))->item(3)->setSelected(true); }},
      {"drum palette", [&] { Find<QListWidget>(QStringLiteral("DrumList"))->item(0)->setSelected(true); }},
      {"pan on row 5", [&] { Text(QStringLiteral("PanText5"))->setText(QStringLiteral("3")); }},
      {"auto scales box", [&] { Find<QCheckBox>(QStringLiteral("AutoScaleListCheck"))->click(); }},
  };
  auto* saveComp = Find<QPushButton>(QStringLiteral("SaveCompButton"));
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    // Each edit starts from a clean, saveable, ready state so its own effect is what gets checked.
    window().ClearSettingsChanged();
    window().EnableSaveCommands();
    window().SetStatus("ready", StatusLine::Ready);
    edit.make();
    // An edit empties the "ready" status.
    EXPECT_EQ(window().Status(), QString());
    EXPECT_TRUE(window().SettingsChanged());
    EXPECT_FALSE(saveComp->isEnabled());
    EXPECT_FALSE(Action(QStringLiteral("FileSaveComposition"))->isEnabled());
  }
  // The edits also reached the model.
  EXPECT_EQ(window().model().orchestration.tracks[4].instrument, 40);
  EXPECT_TRUE(window().model().settings.chordSelected[3]);
  EXPECT_TRUE(window().model().orchestration.drumSelected[0]);
  EXPECT_EQ(window().model().orchestration.tracks[5].pan, "3");
}

TEST_F(FieldEditing, NonEditsLeaveAReadyStatusAlone) {
  StartWindow();
  // These change settings or focus but are not counted as edits.
  const std::vector<std::pair<const char*, std::function<void()>>> actions = {
      {"auto tempo box", [&] { Find<QCheckBox>(QStringLiteral("AutoTempoCheck"))->click(); }},
      {"auto form box", [&] { Find<QCheckBox>(QStringLiteral("AutoFormCheck"))->click(); }},
      {"max seconds box", [&] { Find<QCheckBox>(QStringLiteral("MaxSecondsCheck"))->click(); }},
      {"track button", [&] { Find<QPushButton>(QStringLiteral("TrackButton2"))->click(); }},
      {"all tracks", [&] { Find<QPushButton>(QStringLiteral("AllTrksOffLabel1"))->click(); }},
      {"passing through a field", [&] {
         Text(QStringLiteral("TempoText"))->setFocus(Qt::TabFocusReason);
         LeaveField();
       }},
  };
  for (const auto& [what, act] : actions) {
    SCOPED_TRACE(what);
    window().ClearSettingsChanged();
    window().SetStatus("ready", StatusLine::Ready);
    act();
    // The status is still "ready", so none of these counted as an edit.
    EXPECT_EQ(window().Status(), QStringLiteral("ready"));
    EXPECT_FALSE(window().SettingsChanged());
  }
  // The clicked boxes still reached the model even though they are not edits.
  EXPECT_FALSE(window().model().settings.autoTempo);
  EXPECT_FALSE(window().model().settings.autoForm);
  EXPECT_TRUE(window().model().settings.maxCompDurationEnabled);
}

// How much of a drop-down's face is pure black and how much pure green.
struct FaceColours {
  int black = 0;
  int green = 0;
};
FaceColours Face(QWidget* box) {
  // Converting to RGB32 gives one pixel layout whatever the grab produced.
  const QImage face = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
  FaceColours count;
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x) {
      // Masking to the low 24 bits drops the alpha byte so only the colour is compared.
      const QRgb pixel = face.pixel(x, y) & 0xFFFFFF;
      count.black += pixel == 0x000000;
      count.green += pixel == 0x00FF00;
    }
  return count;
}

TEST_F(FieldEditing, OpeningADropDownCountsAsAnEdit) {
  StartWindow();
  window().SetStatus("ready", StatusLine::Ready);
  auto* form = Find<QComboBox>(QStringLiteral("FormCombo"));
  // The widget's area is the yardstick for the colour counts below.
  const int area = form->width() * form->height();
  FaceColours atRest = Face(form);
  // At rest, more than half the face is black and some of it green.
  EXPECT_GT(atRest.black, area / 2);
  EXPECT_GT(atRest.green, 0);
  form->setFocus(Qt::TabFocusReason);
  // Opening the list counts as an edit, as the two checks below show.
  form->showPopup();
  EXPECT_EQ(window().Status(), QString());
  EXPECT_TRUE(window().SettingsChanged());
  const FaceColours open = Face(form);
  // Open, the box is drawn light: no longer green on black.
  EXPECT_LT(open.black, area / 4);
  EXPECT_EQ(open.green, 0);
  form->hidePopup();
  LeaveField();
  // After closing and leaving, the face returns to its resting colours.
  atRest = Face(form);
  EXPECT_GT(atRest.black, area / 2);
  EXPECT_GT(atRest.green, 0);

  // The boxes of a tab opened later are coloured when first shown.
  auto* instrument = Find<QComboBox>(QStringLiteral("InstrumentCombo1"));
  // Tab index 2 holds the instrument boxes, which are first shown here.
  Find<QTabWidget>(QStringLiteral("Tabs"))->setCurrentIndex(2);
  ASSERT_TRUE(instrument->isVisible());
  const FaceColours later = Face(instrument);
  EXPECT_GT(later.black, instrument->width() * instrument->height() / 2);
  EXPECT_GT(later.green, 0);
}

}  // namespace
}  // namespace tessello::testing
