// One line of the orchestration grid and the one track it edits: the on/off
// button, the instrument, the five numeric settings, expression and option.
// Not a widget of its own: its controls sit in the tab's grid, so that the
// columns line up under the headings.
#pragma once

#include <QList>
#include <QObject>

#include "model/settings.h"
#include "ui/settings_bindings.h"

class QGridLayout;
class QPushButton;
class QWidget;

namespace tessello {

class ColourCombo;
class NumericField;
class SettingsBindings;

class TrackRow : public QObject {
  Q_OBJECT
 public:
  // `row` counts from 0; the controls are made children of `gridBox`.
  TrackRow(int row, TrackSettings& track, QWidget* gridBox, QObject* parent);

  // Puts the controls into the grid at `line`.
  void PlaceIn(QGridLayout* grid, int line);
  // The controls in tab order, left to right.
  QList<QWidget*> TabOrder() const;

  void Show(NumericTexts texts = NumericTexts::Plain);
  // A track switched off keeps its values; switching it on is not an edit.
  void SetOn(bool on);
  // As if typed: an edit.
  void EnterPan(int pan);

 signals:
  void edited();

 private:
  void ShowEnabled(bool enabled);

  TrackSettings& track_;
  SettingsBindings* bindings_;
  QPushButton* button_;
  ColourCombo* instrument_;
  NumericField* pitchMin_;
  NumericField* pitchMax_;
  NumericField* volume_;
  NumericField* pan_;
  NumericField* channel_;
  ColourCombo* expression_;
  ColourCombo* option_;
};

}  // namespace tessello
