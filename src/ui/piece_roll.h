// The piano roll of the last composed piece: notes as bars (pitch up, time
// across), a colour per track and a shade per velocity, drum sounds on rows
// of their own, a ruler of bars, beats and minutes, the sections of the
// structure string along the top, and the playhead of the player.
//
// Painting keeps to a frame at any zoom: each track's notes are sorted by
// start, so the visible ones are found by binary search (looking back by the
// longest note); where notes are denser than pixels a column takes one mark
// per row; grid lines thinner than a few pixels apart are left out; and the
// static picture is kept in an image at the screen's device pixel ratio,
// redrawn only on scroll, zoom, resize, a new piece or a change of screen
// scale, with only the playhead drawn over it each frame. At zooms where a
// device pixel spans more ticks than a summary bucket, each track's summary
// (loudest velocity per pitch row and bucket) is drawn instead of its notes,
// so a whole-piece paint costs what its pixels cost.
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "commands/piece_notes.h"

namespace tessello {

// Where the player stands, as the roll reads it each frame.
struct PlayerPosition {
  bool open = false;
  bool playing = false;
  std::int64_t ms = 0;
};

class PieceRoll : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kRulerHeight = 34;   // bars over minutes
  static constexpr int kSectionHeight = 20;
  static constexpr int kHeaderHeight = kRulerHeight + kSectionHeight;
  static constexpr int kGutterWidth = 92;   // pitch and drum names
  static constexpr int kDrumRowHeight = 12;
  static constexpr int kMinRowHeight = 2;
  static constexpr int kMaxRowHeight = 28;
  static constexpr double kMaxPixelsPerTick = 4.0;

  explicit PieceRoll(QWidget* parent = nullptr);

  // Null: nothing composed yet. `keepView`: the same notes again (with more
  // known of them), at the zoom and scroll the user has.
  void ShowPiece(std::shared_ptr<const PieceNotes> piece, bool keepView = false);
  const PieceNotes* piece() const { return piece_.get(); }

  // Tracks on these channels are drawn faded.
  void SetSilencedChannels(std::uint16_t mask);
  void SetPositionSource(std::function<PlayerPosition()> source) { position_ = std::move(source); }

  // Zoom: time around an x of the viewport (-1: its middle), pitch rows.
  void ZoomTime(double factor, int anchorX = -1);
  void ZoomPitch(int steps);
  void FitToWindow();
  double pixelsPerTick() const { return pixelsPerTick_; }
  int rowHeight() const { return rowHeight_; }

  bool following() const { return follow_; }
  void SetFollowing(bool follow);

  // Geometry in viewport pixels, for the tests and the tooltips.
  int XOfTick(double tick) const;
  double TickAtX(int x) const;
  // The row's top and height for a note of a track; {-1, 0} when not shown.
  std::pair<int, int> RowSpan(const PieceTrack& track, int pitch) const;
  QColor TrackColour(int trackIndex) const;
  static QColor Background();
  // The playhead's x in the viewport, -1 when there is none.
  int playheadX() const { return playheadX_; }

  // One frame: reads the player, moves the playhead, follows it.
  void Frame();

  // The picture cached at the viewport's size and scale: drawn again on the next paint.
  void InvalidateStatic() { staticValid_ = false; viewport()->update(); }
  // Redraws the static picture now (the benchmarks' full repaint).
  void RenderStatic();

 signals:
  // A click or drag on the ruler: play from there.
  void seekRequested(std::int64_t ms);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Layout {
    std::array<int, 128> melodicRow{};  // row from the top per pitch, -1 when unused
    std::array<int, 128> drumRow{};     // row among the drum rows per key, -1 when unused
    std::vector<int> melodicPitches;    // per row, top first
    std::vector<int> drumKeys;          // per drum row
  };

  QRect NoteArea() const;
  QSize DevicePixels() const;  // the viewport at the screen's scale
  int MelodicHeight() const;
  int ContentHeight() const;
  void UpdateScrollBars();
  void ClampZoom();
  void DrawNotes(QImage& image, const QRect& area) const;
  void DrawGrid(QPainter& painter, const QRect& area) const;
  void DrawGutter(QPainter& painter, const QRect& area) const;
  void DrawRuler(QPainter& painter) const;
  void DrawSections(QPainter& painter) const;
  void DrawEmpty(QPainter& painter) const;
  QString NoteTip(const QPoint& at) const;
  QString SectionTip(const QPoint& at) const;
  void HoldFollowing();
  void SeekAt(int x);
  double BarTicks() const;
  std::int64_t PlayheadMs();

  std::shared_ptr<const PieceNotes> piece_;
  Layout layout_;
  std::uint16_t silenced_ = 0;
  double pixelsPerTick_ = 0.05;
  int rowHeight_ = 6;
  bool fitted_ = false;  // the zoom follows the window until the user zooms

  QImage static_;
  bool staticValid_ = false;

  std::function<PlayerPosition()> position_;
  static constexpr int kPlayingFrameMs = 16;
  static constexpr int kStoppedFrameMs = 100;
  QTimer frameTimer_;
  int playheadX_ = -1;
  std::int64_t lastReadMs_ = -1;
  QElapsedTimer sinceRead_;
  bool follow_ = true;
  QElapsedTimer sinceUserScroll_;
  bool draggingRuler_ = false;
  int dragX_ = -1;
};

}  // namespace tessello
