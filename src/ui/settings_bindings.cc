/*
 * Binds each control to a model field in both directions. A connection copies user changes into
 * the field and reports them through Edited, and a show closure pushed onto shows_ writes the
 * field back into its control. Show runs every closure with showing_ set, so the handlers those
 * writes set off update fields without emitting edited. Every connection is kept in connections_,
 * so Detach can cut them all before the model goes away.
 */
#include "ui/settings_bindings.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>

#include "ui/field_widgets.h"

namespace tessello {

namespace {

// Writes only when the text differs, so a control that already matches is left untouched.
void SetTextIfDifferent(QLineEdit* edit, const std::string& text) {
  const QString value = Q(text);
  if (edit->text() != value) edit->setText(value);
}

// Turns CR LF into LF first, then every LF into CR LF, so existing CR LF pairs are not doubled:
// "a\r\nb\nc" becomes "a\nb\nc", then "a\r\nb\r\nc".
std::string NoteStringsForModel(const QString& text) {
  QString stored = text;
  stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  stored.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return stored.toStdString();
}

// Setting a control writes back into its field, possibly in another form
// (a combo's -1, a text's line breaks): the field keeps what it held.
template <typename T, typename ShowIn>
std::function<void()> Keeping(T& field, ShowIn showIn) {
  // The field is captured by reference and must outlive the closure. The control's own handler may
  // overwrite the field while showIn runs, and the last assignment puts the kept value back.
  return [&field, showIn] {
    const T kept = field;
    showIn(kept);
    field = kept;
  };
}

}  // namespace

QString SettingsBindings::NoteStringsForDisplay(const std::string& text) {
  QString shown = Q(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

void SettingsBindings::Edited() {
  if (!showing_) emit edited();
}

void SettingsBindings::Text(QLineEdit* edit, std::string& field) {
  Watch(connect(edit, &QLineEdit::textChanged, this, [this, &field](const QString& text) {
    Edited();
    field = text.toStdString();
  }));
  shows_.push_back(Keeping(field, [edit](const std::string& value) { SetTextIfDifferent(edit, value); }));
}

void SettingsBindings::Numeric(NumericField* numeric, std::string& field) {
  FilteredLineEdit* edit = numeric->text();
  // Two different signals are used here: changed reports the edit, and textChanged copies the
  // value.
  Watch(connect(numeric, &NumericField::changed, this, &SettingsBindings::Edited));
  // Read the field itself: a nested rewrite to plain form may have replaced
  // the text this signal carries.
  Watch(connect(edit, &QLineEdit::textChanged, this, [edit, &field] { field = edit->text().toStdString(); }));
  // Unlike the other shows, this one keeps what the control ends up displaying. In Plain mode the
  // text may be rewritten, so the last step copies the shown text into the field.
  shows_.push_back([this, numeric, edit, &field] {
    if (texts_ == NumericTexts::AsHeld)
      numeric->ShowAsHeld(Q(field));
    else
      SetTextIfDifferent(edit, field);
    field = edit->text().toStdString();
  });
}

void SettingsBindings::Combo(ColourCombo* combo, int& field) {
  Watch(connect(combo, &ColourCombo::popupOpening, this, &SettingsBindings::Edited));
  Watch(connect(combo, &QComboBox::currentIndexChanged, this, [this, &field](int index) {
    Edited();
    field = index;
  }));
  shows_.push_back(Keeping(field, [combo](int value) {
    // An index outside the items, such as -1 or one past the end, clears the selection.
    combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
  }));
}

void SettingsBindings::Check(QCheckBox* box, bool& field, CountsAsEdit counts) {
  Watch(connect(box, &QCheckBox::toggled, this, [this, &field, counts](bool checked) {
    // With CountsAsEdit::No the field still follows the box, but no edit is reported.
    if (counts == CountsAsEdit::Yes) Edited();
    field = checked;
  }));
  shows_.push_back(Keeping(field, [box](bool value) { box->setChecked(value); }));
}

void SettingsBindings::Palette(QListWidget* list, std::span<bool> field) {
  Watch(connect(list, &QListWidget::itemSelectionChanged, this, [this, list, field] {
    Edited();
    // Item i maps to field[i], so the list needs at least field.size() items.
    for (std::size_t i = 0; i < field.size(); ++i) field[i] = list->item(static_cast<int>(i))->isSelected();
  }));
  // Signals blocked: every item shown would write the whole list.
  shows_.push_back([list, field] {
    const QSignalBlocker block(list);
    for (std::size_t i = 0; i < field.size(); ++i) list->item(static_cast<int>(i))->setSelected(field[i]);
  });
}

void SettingsBindings::NoteStrings(QPlainTextEdit* edit, std::string& field) {
  Watch(connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, &field] {
    Edited();
    field = NoteStringsForModel(edit->toPlainText());
  }));
  shows_.push_back(Keeping(field, [edit](const std::string& value) {
    if (const QString notes = NoteStringsForDisplay(value); edit->toPlainText() != notes) edit->setPlainText(notes);
  }));
}

// The numeric closures read texts_ during the loop, and showing_ makes handlers fired by these
// writes skip Edited.
void SettingsBindings::Show(NumericTexts texts) {
  showing_ = true;
  texts_ = texts;
  for (const auto& show : shows_) show();
  showing_ = false;
}

void SettingsBindings::Detach() {
  // Only disconnects the controls; connections_ itself is not cleared.
  for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
}

}  // namespace tessello
