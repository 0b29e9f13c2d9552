// The choices of File > Export Audio: the file, its format and rate, the
// loudness or none, and an optional folder of stems. Only the formats this
// system's libsndfile writes are offered.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "persistence/window_memory.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

namespace tessello {

struct AudioFormatChoice {
  std::string name;  // as the export takes it: "wav24"
  QString label;     // as the list shows it: "WAV 24-bit"
};

// The formats this system can write, in the order the list shows them.
std::vector<AudioFormatChoice> WritableAudioFormats();

// The path with the extension the format's files carry: added when there is
// none, put in place of another format's, kept when it already fits.
QString WithAudioExtension(const QString& path, const std::string& format);

class AudioExportDialog : public QDialog {
  Q_OBJECT
 public:
  AudioExportDialog(QWidget* parent, const QString& path, const AudioExportMemory& choice);

  QString path() const;
  AudioExportMemory choice() const;
  // Why the choices cannot be exported; empty when they can.
  QString Problem() const;

  void accept() override;

 private:
  void FormatChosen();
  void BrowseFile();
  void BrowseStems();
  void ShowEnabled();

  QLineEdit* path_;
  QComboBox* format_;
  QComboBox* rate_;
  QCheckBox* normalise_;
  QDoubleSpinBox* loudness_;
  QCheckBox* stems_;
  QLineEdit* stemsFolder_;
  QLabel* problem_;
};

}  // namespace tessello
