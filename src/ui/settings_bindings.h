// The one place a control meets the model field it edits. Each entry shows
// the field in its control, writes the control's value back on a user edit
// and reports that edit; a new setting is one more entry.
#pragma once

#include <QObject>
#include <functional>
#include <span>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace tessello {

class ColourCombo;
class NumericField;

// Whether toggling a check box counts as an edit (for a few boxes it does not).
enum class CountsAsEdit { Yes, No };

// How numeric texts are shown: in plain form once their bar has moved, or
// exactly as the model holds them (values just read from a file, which must
// compose what they compose in tessello-cli).
enum class NumericTexts { Plain, AsHeld };

class SettingsBindings : public QObject {
  Q_OBJECT
 public:
  explicit SettingsBindings(QObject* parent) : QObject(parent) {}

  // The fields belong to the window's model, which is assigned in place: a
  // field stays put while the window lives, and the window detaches first.
  void Text(QLineEdit* edit, std::string& field);
  // Shown texts may be rewritten to plain form: the field takes what is shown.
  void Numeric(NumericField* numeric, std::string& field);
  void Combo(ColourCombo* combo, int& field);
  void Check(QCheckBox* box, bool& field, CountsAsEdit counts);
  void Palette(QListWidget* list, std::span<bool> field);
  // The model keeps note strings with CR LF line breaks, as its files do.
  void NoteStrings(QPlainTextEdit* edit, std::string& field);

  // Shows every field in its control; none of it counts as an edit.
  void Show(NumericTexts texts = NumericTexts::Plain);
  // Cuts the controls off the model while the window is taken apart.
  void Detach();

  static QString NoteStringsForDisplay(const std::string& text);

 signals:
  void edited();

 private:
  void Edited();
  void Watch(QMetaObject::Connection connection) { connections_.push_back(std::move(connection)); }

  std::vector<std::function<void()>> shows_;
  std::vector<QMetaObject::Connection> connections_;
  bool showing_ = false;
  NumericTexts texts_ = NumericTexts::Plain;
};

}  // namespace tessello
