// The Composition tab: the command strip, the structure string, tempo, form,
// user scale, random seeds and the three palettes.
#pragma once

#include <QWidget>
#include <array>

#include "model/settings.h"
#include "ui/settings_bindings.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace tessello {

class ColourCombo;
class CommandStrip;
class FilteredLineEdit;
class NumericField;
class SettingsBindings;

class CompositionTab : public QWidget {
  Q_OBJECT
 public:
  CompositionTab(CompositionSettings& settings, QWidget* parent);

  CommandStrip* commandStrip() const { return strip_; }
  QLineEdit* coarseSeedText() const;
  // The boxes the Auto menu mirrors.
  QCheckBox* autoStructureCheck() const { return autoStructureCheck_; }
  QCheckBox* autoTempoCheck() const { return autoTempoCheck_; }
  QCheckBox* autoScalesCheck() const { return autoScalesCheck_; }
  QCheckBox* autoChordsCheck() const { return autoChordsCheck_; }
  QCheckBox* autoModifiersCheck() const { return autoModifiersCheck_; }

  void Show(NumericTexts texts = NumericTexts::Plain);
  // As if typed: an edit.
  void EnterUserScale(const QString& scale);

 signals:
  void edited();

 private:
  void SetTabOrder();

  SettingsBindings* bindings_;
  CommandStrip* strip_;
  FilteredLineEdit* structureText_;
  QCheckBox* autoStructureCheck_;
  NumericField* tempo_;
  QCheckBox* autoTempoCheck_;
  ColourCombo* formCombo_;
  QCheckBox* autoFormCheck_;
  FilteredLineEdit* userScaleText_;
  std::array<NumericField*, 3> seeds_{};
  QCheckBox* autoScalesCheck_;
  QListWidget* scaleList_;
  QCheckBox* autoChordsCheck_;
  QListWidget* chordList_;
  QCheckBox* autoModifiersCheck_;
  QListWidget* modifierList_;
};

}  // namespace tessello
