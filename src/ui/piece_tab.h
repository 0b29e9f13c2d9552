// The Piece tab: the last composed piece as a piano roll, its tracks with
// mute and solo, and the pieces composed in this run. A tab of its own so the
// roll has the window's width; the three settings tabs stay as they are.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "commands/compose_history.h"
#include "commands/piece_notes.h"
#include "commands/track_mute.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessello {

class MidiFilePlayer;
class PieceRoll;

class PieceTab : public QWidget {
  Q_OBJECT
 public:
  explicit PieceTab(QWidget* parent);

  // A completed Compose: shows the piece and lists it in the history.
  void ShowPiece(const ComposeContext& context, const Composition& composition);
  // The piece on disk when the window starts, not a Compose of this run: not
  // in the history. The same piece again with its plan keeps the zoom.
  void ShowPieceOnDisk(std::shared_ptr<const PieceNotes> piece, bool samePieceWithPlan);
  // The player the playhead follows and the mute and solo act on; may be null.
  void SetPlayer(MidiFilePlayer* player);

  const ComposeHistory& history() const { return history_; }
  const TrackMute& trackMute() const { return mute_; }
  void SetTrackMute(const TrackMute& mute);
  std::uint16_t silencedChannels() const { return silenced_; }

  PieceRoll* roll() const { return roll_; }
  QTreeWidget* trackList() const { return tracks_; }
  QListWidget* historyList() const { return historyList_; }

 signals:
  void seekRequested(std::int64_t ms);
  // Restore the settings of history entry `index` and compose them again.
  void restoreRequested(int index);

 private:
  void ShowNotes(std::shared_ptr<const PieceNotes> piece, bool keepView);
  void FillTrackList();
  void TrackItemChanged(QTreeWidgetItem* item, int column);
  void ApplyMute();
  void ShowSummary();

  std::shared_ptr<const PieceNotes> piece_;
  ComposeHistory history_;
  TrackMute mute_;
  std::uint16_t silenced_ = 0;
  MidiFilePlayer* player_ = nullptr;
  bool filling_ = false;

  PieceRoll* roll_;
  QTreeWidget* tracks_;
  QListWidget* historyList_;
  QPushButton* restore_;
  QCheckBox* follow_;
  QLabel* summary_;
};

}  // namespace tessello
