/*
 * Builds the piece tab: a tool row of zoom and follow controls with a summary label, a side panel
 * holding the track list and the session's compose history, and the piano roll beside it in a
 * splitter. A composed piece arrives through ShowPiece, which also adds a history entry, and a
 * piece read from disk arrives through ShowPieceOnDisk. Both go through ShowNotes, which hands the
 * notes to the roll, refills the track list, reapplies mutes and rewrites the summary. Mute and
 * solo are kept as bitmasks by track row in mute_, and ApplyMute turns them into a channel mask
 * for both the player and the roll. The filling_ flag keeps itemChanged signals raised by the
 * code's own edits from being taken as user clicks.
 */
#include "ui/piece_tab.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "playback/midi_file_player.h"
#include "ui/piece_roll.h"

namespace tessello {

namespace {

// The enum values are the tree's column indices, and ColumnCount doubles as the number of columns
// for setColumnCount and the foreground loop.
enum Column { NumberColumn, NameColumn, ChannelColumn, MuteColumn, SoloColumn, ColumnCount };

// NoFocus means a click on a tool button leaves keyboard focus where it was.
QPushButton* ToolButton(const QString& text, const QString& name, const QString& tip, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setToolTip(tip);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// A solid 12 by 12 pixmap, so each track row carries the colour the roll paints that track in.
QIcon Swatch(const QColor& colour) {
  QPixmap pixmap(12, 12);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

}  // namespace

PieceTab::PieceTab(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PieceTab"));
  roll_ = new PieceRoll(this);

  auto* fit = ToolButton(QStringLiteral("Fit"), QStringLiteral("PieceFit"), QStringLiteral("The whole piece in the window (0)"), this);
  auto* timeIn = ToolButton(QStringLiteral("Time +"), QStringLiteral("PieceTimeIn"), QStringLiteral("Zoom in time (+, Ctrl+wheel)"), this);
  auto* timeOut = ToolButton(QStringLiteral("Time \u2212"), QStringLiteral("PieceTimeOut"), QStringLiteral("Zoom out in time (\u2212, Ctrl+wheel)"), this);
  auto* pitchIn = ToolButton(QStringLiteral("Pitch +"), QStringLiteral("PiecePitchIn"), QStringLiteral("Taller rows (Ctrl+Up, Ctrl+Shift+wheel)"), this);
  auto* pitchOut = ToolButton(QStringLiteral("Pitch \u2212"), QStringLiteral("PiecePitchOut"), QStringLiteral("Lower rows (Ctrl+Down, Ctrl+Shift+wheel)"), this);
  follow_ = new QCheckBox(QStringLiteral("Follow playback"), this);
  follow_->setObjectName(QStringLiteral("PieceFollow"));
  follow_->setChecked(true);
  follow_->setFocusPolicy(Qt::NoFocus);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("PieceSummary"));
  connect(fit, &QPushButton::clicked, roll_, &PieceRoll::FitToWindow);
  // The zoom-in and zoom-out factors are 1.5 and its inverse, so one click each way returns to the
  // same zoom unless the roll clamped in between.
  connect(timeIn, &QPushButton::clicked, roll_, [this] { roll_->ZoomTime(1.5); });
  connect(timeOut, &QPushButton::clicked, roll_, [this] { roll_->ZoomTime(1 / 1.5); });
  connect(pitchIn, &QPushButton::clicked, roll_, [this] { roll_->ZoomPitch(1); });
  connect(pitchOut, &QPushButton::clicked, roll_, [this] { roll_->ZoomPitch(-1); });
  // The box starts checked, which matches the roll's own default of following playback.
  connect(follow_, &QCheckBox::toggled, roll_, &PieceRoll::SetFollowing);
  connect(roll_, &PieceRoll::seekRequested, this, &PieceTab::seekRequested);

  auto* tools = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{fit, timeIn, timeOut, pitchIn, pitchOut, follow_}) tools->addWidget(w);
  tools->addSpacing(12);
  tools->addWidget(summary_, 1);

  tracks_ = new QTreeWidget(this);
  tracks_->setObjectName(QStringLiteral("PieceTracks"));
  tracks_->setColumnCount(ColumnCount);
  tracks_->setHeaderLabels({QStringLiteral("#"), QStringLiteral("Instrument"), QStringLiteral("Ch"),
                            QStringLiteral("Mute"), QStringLiteral("Solo")});
  tracks_->setRootIsDecorated(false);
  tracks_->setUniformRowHeights(true);
  tracks_->header()->setStretchLastSection(false);
  tracks_->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
  for (int c : {NumberColumn, ChannelColumn, MuteColumn, SoloColumn})
    tracks_->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  tracks_->setToolTip(QStringLiteral("Mute and solo change what you hear, not the piece. "
                                     "Tracks on one MIDI channel are heard or silenced together."));
  connect(tracks_, &QTreeWidget::itemChanged, this, &PieceTab::TrackItemChanged);

  historyList_ = new QListWidget(this);
  historyList_->setObjectName(QStringLiteral("PieceHistory"));
  restore_ = new QPushButton(QStringLiteral("Compose Again"), this);
  restore_->setObjectName(QStringLiteral("PieceRestore"));
  restore_->setToolTip(QStringLiteral("Restore the chosen piece's settings and compose it again"));
  restore_->setEnabled(false);
  // The list's current row is -1 when nothing is selected, so Compose Again is enabled only while
  // a record is chosen.
  connect(historyList_, &QListWidget::currentRowChanged, this, [this](int row) { restore_->setEnabled(row >= 0); });
  connect(historyList_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { emit restoreRequested(historyList_->row(item)); });
  connect(restore_, &QPushButton::clicked, this, [this] {
    if (historyList_->currentRow() >= 0) emit restoreRequested(historyList_->currentRow());
  });

  auto* side = new QWidget(this);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->addWidget(new QLabel(QStringLiteral("Tracks"), side));
  sideLayout->addWidget(tracks_, 3);
  sideLayout->addWidget(new QLabel(QStringLiteral("Composed in this session"), side));
  sideLayout->addWidget(historyList_, 2);
  sideLayout->addWidget(restore_);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(side);
  splitter->addWidget(roll_);
  splitter->setStretchFactor(1, 1);
  // The splitter starts at 270 and 900 pixels, and stretch factor 1 on the roll gives it any extra
  // width when the window grows.
  splitter->setSizes({270, 900});

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(splitter, 1);

  // With no player the closure returns a default position: not open, not playing, at 0 ms.
  roll_->SetPositionSource([this] {
    PlayerPosition position;
    if (!player_) return position;
    const PlayerMode mode = player_->Mode();
    position.open = mode != PlayerMode::NotOpen;
    position.playing = mode == PlayerMode::Playing;
    position.ms = player_->PositionMs();
    return position;
  });
  // piece_ is still null here, so the label reads "Nothing composed yet".
  ShowSummary();
}

void PieceTab::ShowPiece(const ComposeContext& context, const Composition& composition) {
  // keepView is false, so a fresh composition resets the roll's zoom and scroll.
  ShowNotes(std::make_shared<const PieceNotes>(CollectPieceNotes(context)), false);
  history_.Add(composition, std::time(nullptr));
  // The last record is taken to be the one just added.
  const ComposeRecord& record = history_.records().back();
  auto* item = new QListWidgetItem(
      QDateTime::fromSecsSinceEpoch(record.when).toString(QStringLiteral("HH:mm:ss  ")) + QString::fromStdString(record.digest));
  item->setToolTip(item->text());
  historyList_->addItem(item);
}

void PieceTab::ShowPieceOnDisk(std::shared_ptr<const PieceNotes> piece, bool samePieceWithPlan) {
  // The flag becomes keepView, so the same piece shown again with its plan keeps the user's zoom
  // and scroll.
  ShowNotes(std::move(piece), samePieceWithPlan);
}

void PieceTab::ShowNotes(std::shared_ptr<const PieceNotes> piece, bool keepView) {
  piece_ = std::move(piece);
  roll_->ShowPiece(piece_, keepView);
  FillTrackList();
  ApplyMute();
  ShowSummary();
}

void PieceTab::SetPlayer(MidiFilePlayer* player) {
  player_ = player;
  // The current mask is pushed so that a player attached after muting still silences the same
  // channels.
  if (player_) player_->SetSilencedChannels(silenced_);
}

void PieceTab::SetTrackMute(const TrackMute& mute) {
  mute_ = mute;
  // The list is refilled first so its checkboxes show the new masks before the channels are
  // recomputed.
  FillTrackList();
  ApplyMute();
}

void PieceTab::FillTrackList() {
  // clear and setCheckState both raise itemChanged, which TrackItemChanged ignores while this flag
  // is set.
  filling_ = true;
  tracks_->clear();
  if (piece_) {
    for (std::size_t i = 0; i < piece_->tracks.size(); ++i) {
      const PieceTrack& track = piece_->tracks[i];
      auto* item = new QTreeWidgetItem(tracks_);
      // The mute masks are indexed by track.row, not by list position i, so the row is stored here
      // for TrackItemChanged and shown one-based.
      item->setData(NumberColumn, Qt::UserRole, track.row);
      item->setText(NumberColumn, QString::number(track.row + 1));
      // Colour is looked up by list position i, the same index the roll uses for the track.
      item->setIcon(NumberColumn, Swatch(roll_->TrackColour(int(i))));
      item->setText(NameColumn, QString::fromStdString(track.name) +
                                    (track.notes.empty() ? QStringLiteral(" (no notes)") : QString()));
      item->setText(ChannelColumn, QString::number(track.channel + 1));
      item->setCheckState(MuteColumn, (mute_.muted >> track.row) & 1 ? Qt::Checked : Qt::Unchecked);
      item->setCheckState(SoloColumn, (mute_.soloed >> track.row) & 1 ? Qt::Checked : Qt::Unchecked);
    }
  }
  filling_ = false;
}

void PieceTab::TrackItemChanged(QTreeWidgetItem* item, int column) {
  if (filling_ || (column != MuteColumn && column != SoloColumn)) return;
  // For example, ticking Mute on a track with row 3 sets bit 1u << 3, which is 8, in mute_.muted.
  const int row = item->data(NumberColumn, Qt::UserRole).toInt();
  std::uint32_t& mask = column == MuteColumn ? mute_.muted : mute_.soloed;
  if (item->checkState(column) == Qt::Checked) {
    mask |= 1u << row;
  } else {
    mask &= ~(1u << row);
  }
  ApplyMute();
}

void PieceTab::ApplyMute() {
  // One entry per track row holds that track's channel, or -1 for rows the piece has no track on.
  std::array<int, TrackCount> channels;
  channels.fill(-1);
  if (piece_) {
    for (const PieceTrack& track : piece_->tracks) channels[track.row] = track.channel;
  }
  silenced_ = SilencedChannels(channels, mute_);
  if (player_) player_->SetSilencedChannels(silenced_);
  roll_->SetSilencedChannels(silenced_);
  // What is heard, track by track: a shared channel may silence a track nobody muted.
  filling_ = true;
  for (int i = 0; i < tracks_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = tracks_->topLevelItem(i);
    // List item i matches piece_->tracks[i] because FillTrackList adds items in that order, and
    // items exist only when piece_ is set. A track is greyed when its channel's bit is set;
    // channel 9, for example, is bit 512.
    const bool quiet = (silenced_ >> piece_->tracks[std::size_t(i)].channel) & 1;
    for (int c = 0; c < ColumnCount; ++c) item->setForeground(c, quiet ? QBrush(Qt::gray) : QBrush());
  }
  filling_ = false;
}

void PieceTab::ShowSummary() {
  if (!piece_) {
    summary_->setText(QStringLiteral("Nothing composed yet"));
    return;
  }
  // Ticks become milliseconds through the piece's tempo map, then whole seconds, truncated.
  const auto seconds = static_cast<long long>(piece_->MsAtTick(double(piece_->lengthTicks)) / 1000.0);
  // For example, 3725 seconds reads "1:02:05" and 125 seconds reads "2:05", with minutes and
  // seconds padded to two digits.
  const QString length = seconds >= 3600 ? QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'))
                                         : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  // A piece read from its file has no plan until composing it again confirms one.
  const QString sections = piece_->plan.sections.empty() ? QString()
                           : QStringLiteral("%1 sections \u00b7 ").arg(piece_->plan.sections.size());
  // The two-string arg fills %3 with the section count (or nothing) and %4 with the length, and
  // the note count is grouped by the locale.
  summary_->setText(QStringLiteral("%1 tracks \u00b7 %2 notes \u00b7 %3%4")
                        .arg(piece_->tracks.size())
                        .arg(QLocale().toString(qulonglong(piece_->NoteCount())))
                        .arg(sections, length));
}

}  // namespace tessello
