// The Options tab: the length limit, the note strings with their files, and
// the SoundFont the player uses.
#pragma once

#include <QWidget>
#include <string>

#include "model/settings.h"
#include "ui/settings_bindings.h"

class QCheckBox;
class QLineEdit;

namespace tessello {

class CommandButton;
class FilteredTextEdit;
class NumericField;
class SettingsBindings;

class OptionsTab : public QWidget {
  Q_OBJECT
 public:
  OptionsTab(CompositionSettings& settings, QWidget* parent);

  // The box the Auto menu mirrors.
  QCheckBox* useNoteStringsCheck() const { return useNoteStringsCheck_; }
  CommandButton* saveNoteStringsButton() const { return saveNoteStringsButton_; }
  CommandButton* loadNoteStringsButton() const { return loadNoteStringsButton_; }

  void Show(NumericTexts texts = NumericTexts::Plain);
  // As if typed: an edit. The text has the model's CR LF line breaks.
  void EnterNoteStrings(const std::string& notes);
  // The SoundFont in use, or why there is none.
  void ShowSoundFont(const QString& text);

 signals:
  void edited();
  void saveNoteStringsRequested();
  void loadNoteStringsRequested();
  void chooseSoundFontRequested();
  void automaticSoundFontRequested();

 private:
  void SetTabOrder();

  SettingsBindings* bindings_;
  NumericField* maxSeconds_;
  QCheckBox* maxSecondsCheck_;
  NumericField* noteStringXform_;
  FilteredTextEdit* noteStringText_;
  QCheckBox* useNoteStringsCheck_;
  CommandButton* saveNoteStringsButton_;
  CommandButton* loadNoteStringsButton_;
  QLineEdit* soundFontText_;
};

}  // namespace tessello
