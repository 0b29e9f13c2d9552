// The Orchestration tab: a row per track, the limits on active tracks, the
// drum palette and the orchestration commands.
#pragma once

#include <QWidget>
#include <array>

#include "model/settings.h"
#include "ui/settings_bindings.h"

class QListWidget;

namespace tessello {

class CommandButton;
class NumericField;
class SettingsBindings;
class TrackRow;

class OrchestrationTab : public QWidget {
  Q_OBJECT
 public:
  OrchestrationTab(OrchestrationSettings& orchestration, QWidget* parent);

  TrackRow& row(int r) const { return *rows_[r]; }
  CommandButton* autoPanButton() const { return autoPanButton_; }
  CommandButton* saveButton() const { return saveButton_; }
  CommandButton* loadButton() const { return loadButton_; }

  void Show(NumericTexts texts = NumericTexts::Plain);
  // All rows off, then all on, in turn; the button's caption names the next turn.
  void ToggleAllTracks();
  bool AllTracksSwitchOnNext() const { return allTracksNext_ == AllTracks::SwitchOn; }
  // The rows are all on (a new composition made them so): the next turn is off.
  void ResetAllTracksButton();

 signals:
  void edited();
  void autoPanRequested();
  void saveRequested();
  void loadRequested();

 private:
  enum class AllTracks { SwitchOff, SwitchOn };
  void SetAllTracksNext(AllTracks next);
  void SetTabOrder();

  SettingsBindings* bindings_;
  std::array<TrackRow*, TrackCount> rows_{};
  std::array<NumericField*, 2> maxActive_{};  // non-ostinato, ostinato
  QListWidget* drumList_;
  CommandButton* autoPanButton_;
  CommandButton* allTracksButton_;
  CommandButton* saveButton_;
  CommandButton* loadButton_;
  AllTracks allTracksNext_ = AllTracks::SwitchOff;
};

}  // namespace tessello
