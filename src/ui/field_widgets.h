// The small widgets every tab is built from: filtered text fields, the
// text + scroll bar pairs of the numeric settings, the green-on-black
// drop-down lists and the command buttons.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <functional>
#include <span>
#include <string_view>

class QCheckBox;
class QLabel;
class QListWidget;

namespace tessello {

// True when a typed printable character may enter the field.
using KeyFilter = std::function<bool(QChar)>;

bool DigitKey(QChar c);
bool StructureStringKey(QChar c);
bool NoteStringKey(QChar c);
bool UserScaleKey(QChar c);

// A one-line field that drops the printable characters its filter rejects
// (control keys always pass) and selects all of its text on gaining focus.
class FilteredLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit FilteredLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  void SetKeyFilter(KeyFilter filter) { filter_ = std::move(filter); }
  // Limits what can be typed; text set by the program (a loaded value) is
  // never cut.
  void SetTypingLimit(int characters) { typingLimit_ = characters; }

 signals:
  void focusLost();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  KeyFilter filter_;
  int typingLimit_ = 0;
};

// The multi-line note-string field, with the same key filtering. Return still
// starts a new line; Tab moves on to the next control.
class FilteredTextEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit FilteredTextEdit(QWidget* parent = nullptr);
  void SetKeyFilter(KeyFilter filter) { filter_ = std::move(filter); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  KeyFilter filter_;
};

// How one family of numeric pairs behaves.
struct NumericFamily {
  int bottom;
  int top;
  int step;
  int initialScroll;
  bool digitsOnly;    // the key filter of the window-wide settings
  int maxLength;      // 0 = no limit
  bool sixteenBit;    // track-row values: a text beyond 16 bits counts as out of range
};

NumericFamily ChannelFamily();  // the top is lowered per row afterwards
NumericFamily PanFamily();
NumericFamily VolumeFamily();
NumericFamily PitchMinFamily();
NumericFamily PitchMaxFamily();
NumericFamily MaxActiveFamily();
NumericFamily TempoFamily();
NumericFamily MaxSecondsFamily();
NumericFamily NoteStringTransformFamily();
NumericFamily SeedFamily();

// A text field and a vertical scroll bar that always agree. The scroll bar's
// top end is the largest value, so its upper arrow counts up.
class NumericField : public QObject {
  Q_OBJECT
 public:
  NumericField(const NumericFamily& family, const QString& textName, const QString& scrollName,
               QWidget* parent);

  FilteredLineEdit* text() const { return text_; }
  QScrollBar* scroll() const { return scroll_; }

  int ScrollValue() const { return -scroll_->value(); }
  void SetScrollValue(int value) { scroll_->setValue(-value); }
  int Bottom() const { return bottom_; }
  int Top() const { return top_; }
  void SetTop(int top);
  void SetEnabled(bool enabled);

  // Shows a text as it is, a value read from a file: the bar goes to the
  // nearest value it holds without rewriting the text, and leaving the
  // field keeps the text until it is edited.
  void ShowAsHeld(const QString& text);

 signals:
  // Before any other reaction to a change of either control.
  void changed();

 private:
  void ScrollChanged();
  void TextChanged();
  void FocusLost();

  FilteredLineEdit* text_;
  QScrollBar* scroll_;
  int bottom_;
  int top_;
  bool sixteenBit_;
  bool keepText_ = false;
};

// The drop-down lists: green on black, black on white while open.
class ColourCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit ColourCombo(QWidget* parent = nullptr);
  void showPopup() override;

 signals:
  void popupOpening();

 protected:
  void showEvent(QShowEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ShowAtRest();
  bool coloured_ = false;
};

// A command button: white on teal at rest, grey on dark teal while its
// command runs.
class CommandButton : public QPushButton {
  Q_OBJECT
 public:
  CommandButton(const QString& caption, const QString& toolTip, QWidget* parent = nullptr);
  void SetBusy(bool busy);
  bool Busy() const { return busy_; }

 private:
  bool busy_ = false;
};

// Shows a button busy for as long as it lives.
class BusyButton {
 public:
  explicit BusyButton(CommandButton* button) : button_(button) { button_->SetBusy(true); }
  ~BusyButton() { button_->SetBusy(false); }
  BusyButton(const BusyButton&) = delete;
  BusyButton& operator=(const BusyButton&) = delete;

 private:
  CommandButton* button_;
};

// ---- parts the tabs are assembled from -------------------------------------

// The model's UTF-8 text for a control.
QString Q(std::string_view text);

// A numeric pair named after its text field: "TempoText" goes with "TempoScroll".
NumericField* NewNumeric(const NumericFamily& family, const QString& textName, QWidget* parent);
// The pair side by side, its text field textWidth wide.
QWidget* PairWidget(NumericField* field, QWidget* parent, int textWidth);
ColourCombo* NewCombo(const QString& name, const QString& toolTip, std::span<const std::string_view> entries,
                      QWidget* parent);
QCheckBox* NewCheck(const QString& name, const QString& caption, const QString& toolTip, QWidget* parent);
// A multiple-choice list; the caller adds the entries.
QListWidget* NewPalette(const QString& name, const QString& toolTip, QWidget* parent);
QLabel* Heading(const QString& text, QWidget* parent);

inline const char* const StatusStyle = "QLabel { color: #00FF00; background: #000000; padding: 2px 6px; }";

}  // namespace tessello
