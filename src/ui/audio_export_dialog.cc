/*
 * Collects the audio export choices and keeps the dialog open on Export until Problem() returns no
 * text. The format list comes from the fixed table, keeping only entries for which
 * WritableFormatProblem finds nothing wrong with a probe file name. The chosen format then sets
 * the path's extension through WithAudioExtension, both when the format changes and when a file is
 * browsed. The constructor presets every widget from an AudioExportMemory, and choice() reads them
 * back into one.
 */
#include "ui/audio_export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "playback/audio_export.h"
#include "playback/audio_format.h"

namespace tessello {
namespace {

// One row of the format list: the name passed to the export code and the caption shown.
struct FormatEntry {
  const char* name;
  const char* label;
};

// The order here is the order of the combo box; entries this system cannot write are left out
// entirely.
constexpr FormatEntry kFormats[] = {
    {"wav16", "WAV 16-bit"},  {"wav24", "WAV 24-bit"},   {"wav32f", "WAV 32-bit float"},
    {"flac16", "FLAC 16-bit"}, {"flac24", "FLAC 24-bit"}, {"vorbis", "Ogg Vorbis"},
    {"opus", "Opus"},          {"mp3", "MP3"},
};

// Offered sample rates; 0 stands for the format's own rate and is listed as such.
constexpr int kRates[] = {0, 44100, 48000, 96000};

// Empty when EncodingNamed does not know the name.
QString ExtensionText(const std::string& format) {
  const std::optional<AudioEncoding> encoding = EncodingNamed(format);
  return encoding ? QString::fromLatin1(ExtensionOf(*encoding).data(), int(ExtensionOf(*encoding).size())) : QString();
}

}  // namespace

std::vector<AudioFormatChoice> WritableAudioFormats() {
  std::vector<AudioFormatChoice> formats;
  for (const FormatEntry& entry : kFormats) {
    // The probe is only a file name, "export" followed by the format's extension, so that its
    // extension agrees with the format. Rate 0 asks for the format's own rate.
    const std::string probe = "export" + ExtensionText(entry.name).toStdString();
    if (WritableFormatProblem(probe, entry.name, 0).empty())
      formats.push_back({entry.name, QString::fromLatin1(entry.label)});
  }
  return formats;
}

QString WithAudioExtension(const QString& path, const std::string& format) {
  const std::optional<AudioEncoding> named = EncodingNamed(format);
  // An empty path stays empty, and an unknown format leaves the path untouched.
  if (path.isEmpty() || !named) return path;
  const std::optional<AudioEncoding> byPath = EncodingOfPath(path.toStdString());
  // Compares extensions, not encodings, so switching between two formats that share an extension
  // leaves the path alone.
  if (byPath && ExtensionOf(*byPath) == ExtensionOf(*named)) return path;
  const QString extension = ExtensionText(format);
  // Only an ending that EncodingOfPath recognises is replaced, from the last dot on. Any other
  // ending is kept and the extension is appended after it.
  if (byPath) return path.left(path.lastIndexOf(QLatin1Char('.'))) + extension;
  return path + extension;
}

AudioExportDialog::AudioExportDialog(QWidget* parent, const QString& path, const AudioExportMemory& choice)
    : QDialog(parent),
      path_(new QLineEdit(path, this)),
      format_(new QComboBox(this)),
      rate_(new QComboBox(this)),
      normalise_(new QCheckBox(QStringLiteral("Bring to"), this)),
      loudness_(new QDoubleSpinBox(this)),
      stems_(new QCheckBox(QStringLiteral("One file per track into"), this)),
      stemsFolder_(new QLineEdit(QString::fromStdString(choice.stemsFolder), this)),
      problem_(new QLabel(this)) {
  setObjectName(QStringLiteral("AudioExportDialog"));
  setWindowTitle(QStringLiteral("Export Audio"));
  path_->setObjectName(QStringLiteral("AudioExportPath"));
  format_->setObjectName(QStringLiteral("AudioExportFormat"));
  rate_->setObjectName(QStringLiteral("AudioExportRate"));
  normalise_->setObjectName(QStringLiteral("AudioExportNormalise"));
  loudness_->setObjectName(QStringLiteral("AudioExportLoudness"));
  stems_->setObjectName(QStringLiteral("AudioExportStems"));
  stemsFolder_->setObjectName(QStringLiteral("AudioExportStemsFolder"));
  problem_->setObjectName(QStringLiteral("AudioExportProblem"));

  for (const AudioFormatChoice& format : WritableAudioFormats())
    format_->addItem(format.label, QString::fromStdString(format.name));
  // findData gives -1 when the remembered format is not offered; the max then falls back to the
  // first entry.
  format_->setCurrentIndex(std::max(0, format_->findData(QString::fromStdString(choice.format))));
  for (int rate : kRates)
    rate_->addItem(rate == 0 ? QStringLiteral("the format's own") : QStringLiteral("%1 Hz").arg(rate), rate);
  // A remembered rate not in kRates falls back the same way, to index 0, the format's own rate.
  rate_->setCurrentIndex(std::max(0, rate_->findData(choice.sampleRate)));
  normalise_->setChecked(choice.normalise);
  normalise_->setToolTip(QStringLiteral("Without it the render keeps the synthesizer's own level"));
  loudness_->setRange(-70.0, 0.0);
  loudness_->setDecimals(1);
  loudness_->setSingleStep(0.5);
  loudness_->setSuffix(QStringLiteral(" LUFS"));
  // The range was set first, so a remembered loudness outside -70..0 is clamped; for example, 3.0
  // becomes 0.0.
  loudness_->setValue(choice.loudness);
  loudness_->setToolTip(QStringLiteral("The gain stops where the true peak reaches -1 dBTP"));
  stems_->setChecked(choice.stems);
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #b00020"));

  auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
  auto* browseStems = new QPushButton(QStringLiteral("Browse..."), this);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(path_, 1);
  fileRow->addWidget(browse);
  auto* loudnessRow = new QHBoxLayout;
  loudnessRow->addWidget(normalise_);
  loudnessRow->addWidget(loudness_, 1);
  auto* stemsRow = new QHBoxLayout;
  stemsRow->addWidget(stems_);
  stemsRow->addWidget(stemsFolder_, 1);
  stemsRow->addWidget(browseStems);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Export"));

  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("File:"), fileRow);
  form->addRow(QStringLiteral("Format:"), format_);
  form->addRow(QStringLiteral("Sample rate:"), rate_);
  form->addRow(QStringLiteral("Loudness:"), loudnessRow);
  form->addRow(QStringLiteral("Stems:"), stemsRow);
  form->addRow(problem_);
  form->addRow(buttons);

  connect(format_, &QComboBox::currentIndexChanged, this, &AudioExportDialog::FormatChosen);
  connect(normalise_, &QCheckBox::toggled, this, &AudioExportDialog::ShowEnabled);
  connect(stems_, &QCheckBox::toggled, this, &AudioExportDialog::ShowEnabled);
  connect(browse, &QPushButton::clicked, this, &AudioExportDialog::BrowseFile);
  connect(browseStems, &QPushButton::clicked, this, &AudioExportDialog::BrowseStems);
  connect(buttons, &QDialogButtonBox::accepted, this, &AudioExportDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &AudioExportDialog::reject);
  // The checks were set before these connections, so no toggled signal was handled. These two
  // calls bring the path's extension and the enabled states in line with the preset choices.
  FormatChosen();
  ShowEnabled();
}

QString AudioExportDialog::path() const { return path_->text().trimmed(); }

AudioExportMemory AudioExportDialog::choice() const {
  AudioExportMemory choice;
  // With no formats offered the current data is invalid, and the format comes out as an empty
  // string.
  choice.format = format_->currentData().toString().toStdString();
  choice.sampleRate = rate_->currentData().toInt();
  choice.normalise = normalise_->isChecked();
  choice.loudness = loudness_->value();
  choice.stems = stems_->isChecked();
  choice.stemsFolder = stemsFolder_->text().trimmed().toStdString();
  return choice;
}

// Checks run from the whole dialog down to the export's own verdict; the first that fails is the
// text returned.
QString AudioExportDialog::Problem() const {
  if (format_->count() == 0) return QStringLiteral("this system's libsndfile writes none of the audio formats");
  if (path().isEmpty()) return QStringLiteral("choose the file to write");
  const AudioExportMemory chosen = choice();
  if (chosen.stems && chosen.stemsFolder.empty()) return QStringLiteral("choose the folder for the stems");
  // Here the stems folder is only checked for being non-empty; the path, format and rate go to
  // WritableFormatProblem.
  return QString::fromStdString(WritableFormatProblem(path().toStdString(), chosen.format, chosen.sampleRate));
}

// The Export button reaches this override through the button box; on a problem the text is shown
// and the dialog stays open.
void AudioExportDialog::accept() {
  const QString problem = Problem();
  problem_->setText(problem);
  if (problem.isEmpty()) QDialog::accept();
}

void AudioExportDialog::FormatChosen() {
  // Also clears a problem shown for the previous format, since it may no longer hold. The path is
  // trimmed on the way through path().
  path_->setText(WithAudioExtension(path(), format_->currentData().toString().toStdString()));
  problem_->clear();
}

void AudioExportDialog::BrowseFile() {
  const QString extension = ExtensionText(format_->currentData().toString().toStdString());
  // The filter is the format's caption followed by (*extension). The dialog starts from the
  // current path.
  const QString chosen = QFileDialog::getSaveFileName(this, windowTitle(), path(),
                                                      format_->currentText() + QStringLiteral(" (*") + extension + ')');
  // An empty result means the file dialog was cancelled, and the path is then left as it was.
  if (!chosen.isEmpty()) path_->setText(WithAudioExtension(chosen, format_->currentData().toString().toStdString()));
}

void AudioExportDialog::BrowseStems() {
  // When no stems folder is typed, the dialog starts in the folder of the export file; QFileInfo
  // resolves an empty or relative path against the current directory.
  const QString start = stemsFolder_->text().isEmpty() ? QFileInfo(path()).absolutePath() : stemsFolder_->text();
  const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Folder for the stems"), start);
  if (!chosen.isEmpty()) stemsFolder_->setText(chosen);
}

// Disabled fields keep their values, and choice() still reports them.
void AudioExportDialog::ShowEnabled() {
  loudness_->setEnabled(normalise_->isChecked());
  stemsFolder_->setEnabled(stems_->isChecked());
}

}  // namespace tessello
