// The Options tab: the length limit, the note strings with their files, and
// the SoundFont the player uses.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "model/settings.h"
#include "ui/settings_bindings.h"

class QCheckBox;
class QComboBox;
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
  // The Output list: the internal synthesizer on the default audio driver
  // and on JACK audio (with why JACK cannot be had, when it cannot), then
  // each port (shown text, port name), then lines that only inform ("no
  // JACK server running").
  struct OutputEntry {
    QString text;
    QString port;
  };
  void ShowOutputs(const std::vector<OutputEntry>& ports, const QStringList& notes, const QString& chosen,
                   bool jackAudioChosen, const QString& jackProblem);
  QComboBox* outputList() const { return outputList_; }

 signals:
  void edited();
  void saveNoteStringsRequested();
  void loadNoteStringsRequested();
  void chooseSoundFontRequested();
  void automaticSoundFontRequested();
  // The list is about to open: the window fills it with the ports of now.
  void outputListRequested();
  // Empty: the internal synthesizer, on JACK audio when jackAudio is set.
  void outputChosen(const QString& port, bool jackAudio);

 private:
  void SetTabOrder();
  void AddSynthesizerEntries(const QString& jackProblem);

  SettingsBindings* bindings_;
  NumericField* maxSeconds_;
  QCheckBox* maxSecondsCheck_;
  NumericField* noteStringXform_;
  FilteredTextEdit* noteStringText_;
  QCheckBox* useNoteStringsCheck_;
  CommandButton* saveNoteStringsButton_;
  CommandButton* loadNoteStringsButton_;
  QLineEdit* soundFontText_;
  QComboBox* outputList_;
  bool fillingOutputs_ = false;
};

}  // namespace tessello
