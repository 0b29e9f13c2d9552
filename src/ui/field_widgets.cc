/*
 * Builds the small widgets the tabs share. Key filters are plain predicates over one QChar that
 * plug into FilteredLineEdit and FilteredTextEdit, whose keyPressEvent swallows a printable key
 * the filter rejects, or for the line edit one that would pass the typing limit. NumericField
 * pairs a FilteredLineEdit with a vertical QScrollBar that holds negated values: the bar's
 * valueChanged rewrites the text, an edit moves the bar when the value is in range, and losing
 * focus clamps the text unless ShowAsHeld asked to keep it. The NumericFamily functions give each
 * setting its range, step and start value, and the New* and PairWidget helpers create, name and
 * lay out the controls.
 */
#include "ui/field_widgets.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <cmath>
#include <limits>

#include "model/numbers.h"
#include "model/settings.h"

namespace tessello {

namespace {

// Control keys (backspace, arrows, shortcuts) carry no printable text.
bool Printable(const QKeyEvent* event) {
  // Only the first character decides: a text starting at code 32 (space) or above counts as typed,
  // while an empty text or a control character below 32 does not.
  const QString text = event->text();
  return !text.isEmpty() && text.at(0).unicode() >= 32;
}

// A key is refused only when a filter is set, the key is printable, and some character of its text
// fails the filter; a key that carries several characters is refused whole if any one of them
// fails.
bool Rejected(const KeyFilter& filter, const QKeyEvent* event) {
  if (!filter || !Printable(event)) return false;
  for (QChar c : event->text())
    if (!filter(c)) return true;
  return false;
}

// Compared after toUpper, so 'a' to 'z' pass as well; a letter outside A to Z, such as an accented
// one, still fails after upper-casing.
bool IsAsciiLetter(QChar c) {
  const QChar u = c.toUpper();
  return u >= QChar('A') && u <= QChar('Z');
}

}  // namespace

// ASCII digits only, with no sign or decimal point, so a field with this filter cannot be given a
// minus sign by typing.
bool DigitKey(QChar c) { return c >= QChar('0') && c <= QChar('9'); }
bool StructureStringKey(QChar c) { return IsAsciiLetter(c) || DigitKey(c); }
// The character is upper-cased before the lookup, so lower-case forms of the listed letters pass
// too; space and '.' are in the set.
bool NoteStringKey(QChar c) { return QStringLiteral("CDEFGABR#0123456789STEQHW. ").contains(c.toUpper()); }
// Letters of either case, '#' and space; digits are refused.
bool UserScaleKey(QChar c) { return IsAsciiLetter(c) || c == QChar('#') || c == QChar(' '); }

void FilteredLineEdit::keyPressEvent(QKeyEvent* event) {
  // The length after the key is the current text, minus the selection it would replace, plus the
  // typed text. With a limit of 3 and "120" wholly selected, typing "4" gives 3 - 3 + 1 = 1 and
  // passes; with nothing selected it gives 4 > 3 and is swallowed. Non-printable keys are never
  // limited, so deleting always works.
  const bool tooLong = typingLimit_ > 0 && Printable(event) &&
                       text().size() - selectedText().size() + event->text().size() > typingLimit_;
  if (tooLong || Rejected(filter_, event)) {
    // Accepting without calling the base class drops the key, and the accepted event is not passed
    // on to the parent.
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void FilteredLineEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Selecting on entry means the next typed key replaces the whole value.
  selectAll();
  // A mouse click places the cursor after the focus arrives; select again once it has.
  if (event->reason() == Qt::MouseFocusReason) QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

void FilteredLineEdit::focusOutEvent(QFocusEvent* event) {
  // NumericField connects to focusLost to clamp its text when the user leaves the field.
  QLineEdit::focusOutEvent(event);
  // A popup (a menu, the context menu) does not take the field's value away.
  if (event->reason() != Qt::PopupFocusReason) emit focusLost();
}

FilteredTextEdit::FilteredTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
  // Tab moves the focus rather than inserting a tab character.
  setTabChangesFocus(true);
}

void FilteredTextEdit::keyPressEvent(QKeyEvent* event) {
  // The same filter rule as the line edit, with no typing limit; Return and Tab carry control
  // characters, so they always reach the base class.
  if (Rejected(filter_, event)) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// Brace order follows NumericFamily: bottom, top, step, initial value, digitsOnly, maxLength,
// sixteenBit. The track-row families here have no digit filter, no length limit and the 16-bit
// check.
NumericFamily ChannelFamily() { return {1, 16, 1, 1, false, 0, true}; }
NumericFamily PanFamily() { return {PanRange.low, PanRange.high, 1, 0, false, 0, true}; }
NumericFamily VolumeFamily() { return {VolumeRange.low, VolumeRange.high, 1, 96, false, 0, true}; }
NumericFamily PitchMinFamily() { return {PitchRange.low, PitchRange.high, 1, 60, false, 0, true}; }
NumericFamily PitchMaxFamily() { return {PitchRange.low, PitchRange.high, 1, 83, false, 0, true}; }
// From here on the window-wide families filter to digits, cap typing (5 characters here) and use
// the 32-bit check.
NumericFamily MaxActiveFamily() { return {MaxActiveRange.low, MaxActiveRange.high, 1, 1, true, 5, false}; }
// Steps by 5 on arrow and page clicks, starts at 40 and takes at most 3 typed characters.
NumericFamily TempoFamily() { return {TempoRange.low, TempoRange.high, 5, 40, true, 3, false}; }
NumericFamily MaxSecondsFamily() {
  // Steps by 10, starts at 180 and takes at most 4 typed characters.
  return {MaxCompDurationRange.low, MaxCompDurationRange.high, 10, 180, true, 4, false};
}
NumericFamily NoteStringTransformFamily() {
  // A typing limit of 1 means only a single digit can be typed here; wider values come from the
  // bar.
  return {NoteStringTransformRange.low, NoteStringTransformRange.high, 1, 0, true, 1, false};
}
NumericFamily SeedFamily() { return {SeedRange.low, SeedRange.high, 1, 1, true, 5, false}; }

// Both widgets are parented to the given widget, not to this QObject, which is also that widget's
// child; PairWidget later moves them into its own box.
NumericField::NumericField(const NumericFamily& family, const QString& textName,
                           const QString& scrollName, QWidget* parent)
    : QObject(parent),
      text_(new FilteredLineEdit(parent)),
      scroll_(new QScrollBar(Qt::Vertical, parent)),
      bottom_(family.bottom),
      top_(family.top),
      sixteenBit_(family.sixteenBit) {
  setObjectName(textName);
  text_->setObjectName(textName);
  scroll_->setObjectName(scrollName);
  if (family.digitsOnly) text_->SetKeyFilter(DigitKey);
  text_->SetTypingLimit(family.maxLength);
  // Values are held negated so that the bar's top end is the largest value.
  scroll_->setRange(-top_, -bottom_);
  scroll_->setSingleStep(family.step);
  // A page step equal to the single step makes a click in the trough move as far as an arrow
  // click.
  scroll_->setPageStep(family.step);
  // The bar and the text get their start value before the connections below, so construction runs
  // neither ScrollChanged nor TextChanged and emits no changed().
  scroll_->setValue(-family.initialScroll);
  // Without focus the bar never takes the caret away from the text field, which would run
  // focusLost.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setFixedWidth(16);
  text_->setText(QString::number(family.initialScroll));
  connect(scroll_, &QScrollBar::valueChanged, this, &NumericField::ScrollChanged);
  connect(text_, &QLineEdit::textChanged, this, &NumericField::TextChanged);
  connect(text_, &FilteredLineEdit::focusLost, this, &NumericField::FocusLost);
}

void NumericField::SetTop(int top) {
  top_ = top;
  // While the range shrinks the bar is silent: if setRange clamps its value, no valueChanged
  // fires, so the text is not rewritten and no changed() is emitted; the bottom stays as it was.
  const QSignalBlocker block(scroll_);
  scroll_->setRange(-top_, -bottom_);
}

void NumericField::SetEnabled(bool enabled) {
  text_->setEnabled(enabled);
  scroll_->setEnabled(enabled);
}

void NumericField::ShowAsHeld(const QString& text) {
  {
    const QSignalBlocker quietBar(scroll_);  // a bar that moves rewrites the text
    // The text field itself is not blocked, so TextChanged still runs here, emits changed() and
    // may move the silent bar.
    text_->setText(text);
    // The bar takes the value ClampToRange derives from the text and the bounds;
    // QScrollBar::setValue also clamps anything outside the bar's range.
    SetScrollValue(ClampToRange(text.toStdString(), bottom_, top_));
  }
  // Set last: the setText above has already run TextChanged, which clears this flag, so setting it
  // earlier would be undone.
  keepText_ = true;
}

void NumericField::ScrollChanged() {
  // changed() goes out before the text moves. The setText that follows runs TextChanged, which
  // emits changed() again and sets the bar to the value it already holds, so no further
  // valueChanged follows and the two handlers do not loop.
  emit changed();
  text_->setText(QString::number(ScrollValue()));
}

void NumericField::TextChanged() {
  // Any edit ends a held text, so the next focus loss clamps it again.
  keepText_ = false;
  emit changed();
  const QString text = text_->text();
  // An empty field leaves the bar where it was, so the user can clear the text and type afresh.
  if (text.isEmpty()) return;
  const double v = RoundHalfEven(NumericValue(text.toStdString()));
  const double widest = sixteenBit_ ? std::numeric_limits<std::int16_t>::max()
                                    : std::numeric_limits<std::int32_t>::max();
  // A text whose rounded value is beyond the 16-bit maximum (32767) or the 32-bit maximum leaves
  // the bar alone, as does any value outside bottom to top; FocusLost settles those.
  if (std::fabs(v) > widest) return;
  if (v >= bottom_ && v <= top_) SetScrollValue(static_cast<int>(v));
}

void NumericField::FocusLost() {
  // A held text loaded from a file survives leaving the field until the user edits it.
  if (keepText_) return;
  const int v = ClampToRange(text_->text().toStdString(), bottom_, top_);
  // The setText runs TextChanged, which emits changed() and moves the bar; the explicit
  // SetScrollValue then finds the bar already there or puts it there.
  text_->setText(QString::number(v));
  SetScrollValue(v);
}

ColourCombo::ColourCombo(QWidget* parent) : QComboBox(parent) {}

// A style sheet makes a box build its list's popup at once: given when first
// shown, the boxes of tabs not yet opened cost the window's start nothing
// (the sheet changes colours only, not the box's size).
void ColourCombo::showEvent(QShowEvent* event) {
  // Once coloured_ is set, later shows leave the sheet alone; showPopup sets it as well.
  if (!coloured_) ShowAtRest();
  QComboBox::showEvent(event);
}

void ColourCombo::ShowAtRest() {
  // Green on black at rest and a dimmer pair when disabled.
  coloured_ = true;
  setStyleSheet(QStringLiteral("QComboBox { color: #00FF00; background: #000000; }"
                               "QComboBox:disabled { color: #307030; background: #202020; }"));
}

void ColourCombo::showPopup() {
  // popupOpening is emitted while the box still shows its rest colours and before the list opens.
  emit popupOpening();
  // Setting the flag here keeps a first showEvent that comes after the popup from putting back the
  // rest colours.
  coloured_ = true;
  setStyleSheet(QStringLiteral("QComboBox { color: #000000; background: #FFFFFF; }"));
  QComboBox::showPopup();
}

void ColourCombo::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // The open list takes the focus from the box; that is not leaving it.
  if (event->reason() != Qt::PopupFocusReason && !view()->isVisible()) ShowAtRest();
}

CommandButton::CommandButton(const QString& caption, const QString& toolTip, QWidget* parent)
    : QPushButton(caption, parent) {
  setToolTip(toolTip);
  // Applies the rest style sheet from the start, so a new button never shows Qt's default look.
  SetBusy(false);
}

void CommandButton::SetBusy(bool busy) {
  // The whole sheet is replaced each time; the busy sheet has no disabled or focus rules of its
  // own.
  busy_ = busy;
  setStyleSheet(busy ? QStringLiteral("QPushButton { color: #808080; background: #004040;"
                                      " border: 1px solid #002020; padding: 4px 10px; }")
                     : QStringLiteral("QPushButton { color: #FFFFFF; background: #008080;"
                                      " border: 1px solid #004040; padding: 4px 10px; }"
                                      "QPushButton:disabled { color: #70A0A0; background: #306060; }"
                                      "QPushButton:focus { border: 1px solid #FFFFFF; }"));
}

// Uses the view's length rather than a terminating zero, so a view into a larger buffer converts
// only its own bytes.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

NumericField* NewNumeric(const NumericFamily& family, const QString& textName, QWidget* parent) {
  QString scrollName = textName;
  // Every occurrence is replaced, so "TempoText" gives "TempoScroll" and a name without "Text"
  // gives the same name to both controls.
  scrollName.replace(QStringLiteral("Text"), QStringLiteral("Scroll"));
  return new NumericField(family, textName, scrollName, parent);
}

QWidget* PairWidget(NumericField* field, QWidget* parent, int textWidth) {
  auto* box = new QWidget(parent);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  // Both widgets move into the box, while the NumericField object itself stays a child of the
  // widget it was built with.
  field->text()->setParent(box);
  field->scroll()->setParent(box);
  field->text()->setFixedWidth(textWidth);
  // The bar is made exactly as tall as the text field, so the pair reads as one control.
  field->scroll()->setFixedHeight(field->text()->sizeHint().height());
  layout->addWidget(field->text());
  layout->addWidget(field->scroll());
  // The trailing stretch keeps the pair at the left instead of spreading it across the row.
  layout->addStretch();
  return box;
}

ColourCombo* NewCombo(const QString& name, const QString& toolTip, std::span<const std::string_view> entries,
                      QWidget* parent) {
  auto* combo = new ColourCombo(parent);
  combo->setObjectName(name);
  combo->setToolTip(toolTip);
  // Entries are added in the span's order; QComboBox makes the first added entry current.
  for (std::string_view entry : entries) combo->addItem(Q(entry));
  return combo;
}

QCheckBox* NewCheck(const QString& name, const QString& caption, const QString& toolTip, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setToolTip(toolTip);
  return box;
}

QListWidget* NewPalette(const QString& name, const QString& toolTip, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setToolTip(toolTip);
  // In MultiSelection mode each click toggles one entry without needing a modifier key.
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  return list;
}

QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // A copy of the label's own font with only the weight changed, so the size and family follow the
  // style.
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace tessello
