/*
 * Draws a composed piece as a scrollable piano roll and moves a playhead over it. ShowPiece builds
 * the row layout, melodic pitches from high to low with used drum keys below them, and the
 * geometry helpers map ticks and pitches to viewport pixels through pixelsPerTick_, rowHeight_ and
 * the scroll bars. Grid, notes, pitch gutter, ruler and section strip are rendered once into the
 * device-pixel image static_, drawn again only when zoom, scroll, size or silenced channels
 * change; paintEvent copies that image and puts the playhead on top. A frame timer polls position_
 * to move the playhead and follow playback, ruler clicks emit seekRequested, and tooltips describe
 * notes, sections or times.
 */
#include "ui/piece_roll.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "midi/midi_writer.h"
#include "model/catalogues.h"

namespace tessello {

namespace {

constexpr int kDrumGap = 6;            // between the pitches and the drum rows
constexpr int kMinLineGap = 6;         // grid lines closer than this are left out
constexpr int kMinLabelGap = 56;       // ruler labels
constexpr int kFollowHoldMs = 3000;    // after the user scrolls, following waits this long
constexpr std::int64_t kMaxAheadMs = 120;  // a frame may run ahead of the last position read
// Velocities 0 to 127 fall into eight bands of 16 values each.
constexpr int kShades = 8;
// Ticks in one bar, kept as a double for the floating-point tick arithmetic below.
constexpr double kBarTicks = double(TicksPerQuarter) * BeatsPerBarInFile;

const QColor kGutter(236, 236, 236);
const QColor kBlackKeyRow(241, 241, 241);
const QColor kBeatLine(228, 228, 228);
const QColor kBarLine(200, 200, 200);
const QColor kSectionLine(150, 180, 200);
const QColor kRuler(226, 230, 232);
const QColor kRulerText(60, 60, 60);
const QColor kPlayhead(224, 48, 30);

// A per-channel linear blend with the amount clamped to 0..1; blending black and (250, 250, 250)
// by 0.5 gives (125, 125, 125).
QColor Mix(const QColor& a, const QColor& b, double amountOfB) {
  const double k = std::clamp(amountOfB, 0.0, 1.0);
  return QColor::fromRgb(int(std::lround(a.red() * (1 - k) + b.red() * k)),
                         int(std::lround(a.green() * (1 - k) + b.green() * k)),
                         int(std::lround(a.blue() * (1 - k) + b.blue() * k)));
}

// Tests the pitch class: 61 gives 1, a black key, and 60 gives 0, a white one.
bool BlackKey(int pitch) {
  const int pc = pitch % 12;
  return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Catalogue entries are trimmed so tooltips carry no padding.
QString Trimmed(std::string_view text) { return QString::fromUtf8(text.data(), int(text.size())).trimmed(); }

// "3:2" or "3:2.5": bar and beat from 1.
QString BarBeat(double tick) {
  // The bar comes from the whole tick; the beat keeps the fraction, so a tick one and a half
  // quarters into bar 3 gives "3:2.5".
  const auto whole = static_cast<std::int64_t>(std::floor(tick));
  const std::int64_t bar = whole / std::int64_t(kBarTicks) + 1;
  const double beat = std::fmod(tick, kBarTicks) / TicksPerQuarter + 1.0;
  // Two decimals with trailing zeros removed, so "2.50" becomes "2.5" and "2.00" becomes "2".
  QString text = QString::number(beat, 'f', 2);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return QStringLiteral("%1:%2").arg(bar).arg(text);
}

// "1:05.250", or "2:01:05.250" past an hour.
QString Clock(double ms, bool withMs) {
  const auto total = static_cast<std::int64_t>(std::floor(ms));
  // For 3,725,250 ms: h = 1, m = 62 % 60 = 2, s = 3725 % 60 = 5 and rest = 250, giving
  // "1:02:05.250"; 65,250 ms gives "1:05.250".
  const std::int64_t h = total / 3600000, m = total / 60000 % 60, s = total / 1000 % 60, rest = total % 1000;
  QString text = h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'))
                       : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
  if (withMs) text += QStringLiteral(".%1").arg(rest, 3, 10, QLatin1Char('0'));
  return text;
}

// The smallest of 1, 2, 5, 10, 20, 50, ... times `unit` that is at least `minimum`.
double NiceStep(double unit, double minimum) {
  double step = unit;
  // The factors run 2, 2.5, 2, 2, 2.5, so the steps go 1, 2, 5, 10, 20, 50 times unit; a minimum
  // of 3.2 bars picks 5 bars. The cap of 60 rounds keeps the loop finite.
  for (int i = 0; step < minimum && i < 60; ++i) step *= (i % 3 == 1) ? 2.5 : 2.0;
  return step;
}

// The roll's image in device pixels: on a scaled screen every note edge
// falls on the device pixel its tick is at, not on a logical pixel doubled.
struct NoteCanvas {
  // Writes straight into the pixels as 32-bit values, so the image must have a 32-bit format such
  // as the RGB32 one RenderStatic makes; right and bottom are clipped to the image size.
  NoteCanvas(QImage& image, const QRect& area, double pixelsPerTick, int scroll)
      : bits(reinterpret_cast<QRgb*>(image.bits())),
        stride(int(image.bytesPerLine() / sizeof(QRgb))),
        dpr(image.devicePixelRatio()),
        ppt(pixelsPerTick),
        scroll(scroll),
        left(Device(area.left())),
        right(std::min(Device(area.right() + 1), image.width())),
        top(Device(area.top())),
        bottom(std::min(Device(area.bottom() + 1), image.height())) {}

  int Device(double logical) const { return int(std::lround(logical * dpr)); }
  // Where a tick falls; at a ratio of 1, the logical XOfTick.
  int X(double tick) const { return left + int(std::floor((tick * ppt - scroll) * dpr)); }
  // Half-open ranges clamped to the canvas area; a range that is empty after clamping writes
  // nothing.
  void Fill(int x0, int x1, int y0, int y1, QRgb colour) const {
    x0 = std::max(x0, left);
    x1 = std::min(x1, right);
    y0 = std::max(y0, top);
    y1 = std::min(y1, bottom);
    for (int y = y0; y < y1 && x0 < x1; ++y) std::fill(bits + std::ptrdiff_t(y) * stride + x0, bits + std::ptrdiff_t(y) * stride + x1, colour);
  }

  QRgb* bits;
  int stride;
  double dpr;
  double ppt;
  int scroll;
  int left, right, top, bottom;
};

// A track's colours by velocity and where its rows are.
struct TrackInk {
  std::array<QRgb, kShades> shades;
  std::array<QRgb, kShades> edges;
  const std::array<int, 128>* rowTop = nullptr;  // logical, -1 for a row not shown
  int height = 0;                                // logical, without the gap between rows

  // One band per 16 velocity steps, capped at the last: 100 gives 6 and 127 gives 7.
  static int Shade(int velocity) { return std::min(kShades - 1, velocity / (128 / kShades)); }
};

// The track's notes must be sorted by start tick for the binary search. The search starts at t0
// minus the track's longest note, so a note begun before the view but still sounding is found.
void DrawEachNote(const NoteCanvas& canvas, const PieceTrack& track, const TrackInk& ink, double t0, double t1,
                  std::vector<int>& lastColumn) {
  const int edgeWidth = std::max(1, int(std::lround(canvas.dpr)));
  const double from = std::max(0.0, t0 - double(track.longest));
  auto note = std::lower_bound(track.notes.begin(), track.notes.end(), from,
                               [](const EventNote& n, double tick) { return n.startTick < tick; });
  for (; note != track.notes.end() && note->startTick <= t1; ++note) {
    const double end = double(note->startTick) + note->lengthTicks;
    // Notes that ended before the view are skipped; they were only reached because of the
    // longest-note margin.
    if (end < t0) continue;
    const int rowTop = (*ink.rowTop)[note->pitch];
    // A -1 from the row table means the pitch has no row in the layout.
    if (rowTop < 0) continue;
    int x0 = canvas.X(note->startTick);
    // Every note gets at least one device pixel, even when its length rounds to nothing.
    int x1 = std::max(canvas.X(end), x0 + 1);
    x0 = std::max(x0, canvas.left);
    x1 = std::min(x1, canvas.right);
    if (x1 <= x0) continue;
    // Denser than pixels: one mark per column and row.
    if (x1 - x0 == 1) {
      // lastColumn holds, per pitch, the last column used by a one-pixel note, so a run of tiny
      // notes on one row fills each column once; DrawNotes resets it for each track.
      int& last = lastColumn[note->pitch];
      if (last == x0) continue;
      last = x0;
    }
    const int y0 = canvas.Device(rowTop), y1 = canvas.Device(rowTop + ink.height);
    const int shade = TrackInk::Shade(note->velocity);
    canvas.Fill(x0, x1, y0, y1, ink.shades[shade]);
    // The darker left edge appears only on notes at least five edge widths wide in rows of three
    // or more pixels, where it separates repeated notes.
    if (x1 - x0 >= 5 * edgeWidth && ink.height >= 3) canvas.Fill(x0, x0 + edgeWidth, y0, y1, ink.edges[shade]);
  }
}

// Reads the eight bytes as one 64-bit value, which is zero only when all eight are; memcpy avoids
// an unaligned load.
bool EightEmpty(const std::uint8_t* buckets) {
  std::uint64_t eight;
  std::memcpy(&eight, buckets, sizeof eight);
  return eight == 0;
}

// Each row's buckets in view, those sharing a device column drawn once with the loudest.
void DrawSummary(const NoteCanvas& canvas, const NoteSummary& summary, const SummaryLevel& level,
                 const TrackInk& ink, double t0, double t1) {
  // A bucket covers 2^shift ticks, e.g. 64 ticks at shift 6; the visible range of buckets is
  // clipped to those the level has.
  const double bucketTicks = double(std::int64_t(1) << level.shift);
  const auto first = std::int64_t(std::max(0.0, std::floor(t0 / bucketTicks)));
  const auto last = std::min(std::int64_t(std::floor(t1 / bucketTicks)), std::int64_t(level.buckets) - 1);
  if (last < first) return;
  for (std::size_t r = 0; r < summary.pitches.size(); ++r) {
    const int rowTop = (*ink.rowTop)[summary.pitches[r]];
    if (rowTop < 0) continue;
    const int y0 = canvas.Device(rowTop), y1 = canvas.Device(rowTop + ink.height);
    // Rows wholly above or below the note area are skipped before their buckets are read.
    if (y1 <= canvas.top || y0 >= canvas.bottom) continue;
    // One byte per bucket holding the loudest velocity in it, 0 for an empty bucket.
    const std::uint8_t* loudest = level.Row(int(r));
    int runX0 = 0, runX1 = 0;
    std::uint8_t runVelocity = 0;
    for (std::int64_t b = first; b <= last; ++b) {
      // Long rests: eight empty buckets at a time.
      while (b + 8 <= last && EightEmpty(loudest + b)) b += 8;
      if (!loudest[b]) continue;
      const int x0 = canvas.X(double(b) * bucketTicks);
      const int x1 = std::max(canvas.X(double(b + 1) * bucketTicks), x0 + 1);
      // A bucket starting inside the current run's pixels widens the run and may raise its
      // velocity, so buckets sharing a column draw one rectangle.
      if (runVelocity && x0 < runX1) {
        runX1 = std::max(runX1, x1);
        runVelocity = std::max(runVelocity, loudest[b]);
        continue;
      }
      // A gap ends the run: it is drawn, and this bucket starts the next one.
      if (runVelocity) canvas.Fill(runX0, runX1, y0, y1, ink.shades[TrackInk::Shade(runVelocity)]);
      runX0 = x0;
      runX1 = x1;
      runVelocity = loudest[b];
    }
    // The last open run has no following bucket to end it, so it is drawn here.
    if (runVelocity) canvas.Fill(runX0, runX1, y0, y1, ink.shades[TrackInk::Shade(runVelocity)]);
  }
}

}  // namespace

PieceRoll::PieceRoll(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("PieceRoll"));
  // The cached image covers the whole viewport, so Qt need not clear the background first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    // actionTriggered comes from user interaction with the bar, not from setValue, so the roll's
    // own following does not hold itself.
    connect(bar, &QScrollBar::actionTriggered, this, [this] { HoldFollowing(); });
  }
  // The timer starts at the stopped rate; Frame switches rates as playback starts and stops.
  frameTimer_.setInterval(kStoppedFrameMs);
  connect(&frameTimer_, &QTimer::timeout, this, &PieceRoll::Frame);
  // -1 marks a pitch without a row; RowSpan and the drawing code test for it.
  layout_.melodicRow.fill(-1);
  layout_.drumRow.fill(-1);
}

void PieceRoll::ShowPiece(std::shared_ptr<const PieceNotes> piece, bool keepView) {
  piece_ = std::move(piece);
  // The old layout is dropped before the new one is built.
  layout_ = Layout{};
  layout_.melodicRow.fill(-1);
  layout_.drumRow.fill(-1);
  if (piece_) {
    int low = 128, high = -1;
    std::array<bool, 128> drumKeys{};
    for (const PieceTrack& track : piece_->tracks) {
      if (track.notes.empty()) continue;
      if (track.drums) {
        // Drum rows exist only for keys the piece plays.
        for (const EventNote& note : track.notes) drumKeys[note.pitch] = true;
      } else {
        // Melodic rows span the lowest to highest pitch of all non-empty melodic tracks, including
        // pitches between them that are never played.
        low = std::min(low, track.lowPitch);
        high = std::max(high, track.highPitch);
      }
    }
    // Row 0 is the highest pitch: with low 60 and high 62, 62 gets row 0, 61 row 1 and 60 row 2.
    // With no melodic notes high stays below low and no rows are made.
    for (int pitch = high; pitch >= low; --pitch) {
      layout_.melodicRow[pitch] = int(layout_.melodicPitches.size());
      layout_.melodicPitches.push_back(pitch);
    }
    for (int key = 0; key < 128; ++key) {
      if (!drumKeys[key]) continue;
      layout_.drumRow[key] = int(layout_.drumKeys.size());
      layout_.drumKeys.push_back(key);
    }
  }
  // The user's zoom and scroll survive only when asked for and only when they differ from the
  // fitted view; they are clamped to the new piece.
  if (keepView && !fitted_) {
    ClampZoom();
    UpdateScrollBars();
    InvalidateStatic();
    return;
  }
  // A new view forgets the old playhead and the last read position before fitting.
  playheadX_ = -1;
  lastReadMs_ = -1;
  FitToWindow();
}

// Bit n stands for MIDI channel n; an unchanged mask causes no redraw.
void PieceRoll::SetSilencedChannels(std::uint16_t mask) {
  if (mask == silenced_) return;
  silenced_ = mask;
  InvalidateStatic();
}

// ---- geometry -------------------------------------------------------------------

QRect PieceRoll::NoteArea() const {
  // Everything below the header and right of the pitch gutter; the sizes never go negative.
  const QRect all = viewport()->rect();
  return QRect(kGutterWidth, kHeaderHeight, std::max(0, all.width() - kGutterWidth),
               std::max(0, all.height() - kHeaderHeight));
}

int PieceRoll::MelodicHeight() const { return int(layout_.melodicPitches.size()) * rowHeight_; }

// Drum rows are at least kDrumRowHeight tall and come with a gap above them, both only when drums
// are present.
int PieceRoll::ContentHeight() const {
  const int drums = int(layout_.drumKeys.size());
  return MelodicHeight() + (drums > 0 ? kDrumGap + drums * std::max(rowHeight_, kDrumRowHeight) : 0);
}

// The inverse of TickAtX apart from the floor; both move with the horizontal scroll value.
int PieceRoll::XOfTick(double tick) const {
  return NoteArea().left() + int(std::floor(tick * pixelsPerTick_)) - horizontalScrollBar()->value();
}

double PieceRoll::TickAtX(int x) const {
  return (x - NoteArea().left() + horizontalScrollBar()->value()) / pixelsPerTick_;
}

// Returns the row's top in viewport coordinates with its height, or {-1, 0} for a pitch out of
// range or without a row; drum rows sit under the melodic block and its gap.
std::pair<int, int> PieceRoll::RowSpan(const PieceTrack& track, int pitch) const {
  if (pitch < 0 || pitch > 127) return {-1, 0};
  const int top = kHeaderHeight - verticalScrollBar()->value();
  if (track.drums) {
    const int row = layout_.drumRow[pitch];
    if (row < 0) return {-1, 0};
    const int height = std::max(rowHeight_, kDrumRowHeight);
    return {top + MelodicHeight() + kDrumGap + row * height, height};
  }
  const int row = layout_.melodicRow[pitch];
  if (row < 0) return {-1, 0};
  return {top + row * rowHeight_, rowHeight_};
}

QColor PieceRoll::Background() { return QColor(250, 250, 250); }

// Steps of 137 degrees: track 0 has hue 200, track 1 hue 337, track 2 hue 114. Even tracks take
// value 210, odd ones 170.
QColor PieceRoll::TrackColour(int trackIndex) const {
  // Hues far apart for neighbouring tracks; the value alternates a little.
  return QColor::fromHsv((200 + trackIndex * 137) % 360, 215, trackIndex % 2 ? 170 : 210);
}

double PieceRoll::BarTicks() const { return kBarTicks; }

// The widest zoom out shows the whole piece in the note width, but never beyond kMaxPixelsPerTick;
// a 1000-pixel area and a 50,000-tick piece give a floor of 0.02 pixels per tick.
void PieceRoll::ClampZoom() {
  const double length = piece_ ? std::max<double>(double(piece_->lengthTicks), 1.0) : 1.0;
  const double fit = std::max(1, NoteArea().width()) / length;
  pixelsPerTick_ = std::clamp(pixelsPerTick_, std::min(fit, kMaxPixelsPerTick), kMaxPixelsPerTick);
  rowHeight_ = std::clamp(rowHeight_, kMinRowHeight, kMaxRowHeight);
}

// Each range is the content size minus what is visible; one horizontal step is a twentieth of the
// view width.
void PieceRoll::UpdateScrollBars() {
  const QRect area = NoteArea();
  const double length = piece_ ? double(piece_->lengthTicks) : 0.0;
  const int width = int(std::ceil(length * pixelsPerTick_));
  horizontalScrollBar()->setRange(0, std::max(0, width - area.width()));
  horizontalScrollBar()->setPageStep(std::max(1, area.width()));
  horizontalScrollBar()->setSingleStep(std::max(1, area.width() / 20));
  verticalScrollBar()->setRange(0, std::max(0, ContentHeight() - area.height()));
  verticalScrollBar()->setPageStep(std::max(1, area.height()));
  verticalScrollBar()->setSingleStep(std::max(1, rowHeight_));
}

// Width fits the whole piece; the melodic rows share the height left after the drum rows, so 400
// pixels for 25 pitches without drums give 16-pixel rows, then clamped. Scrolling returns to the
// top left.
void PieceRoll::FitToWindow() {
  fitted_ = true;
  const QRect area = NoteArea();
  const double length = piece_ ? std::max<double>(double(piece_->lengthTicks), 1.0) : 1.0;
  pixelsPerTick_ = std::max(1, area.width()) / length;
  const int melodic = std::max<int>(1, int(layout_.melodicPitches.size()));
  const int drums = int(layout_.drumKeys.size());
  const int left = area.height() - (drums > 0 ? kDrumGap + drums * kDrumRowHeight : 0);
  rowHeight_ = left / melodic;
  ClampZoom();
  UpdateScrollBars();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  InvalidateStatic();
}

// Keeps the tick under anchorX in place; an anchor outside the note area uses its centre. Tick
// 1000 at 300 pixels in, zoomed to 0.5 pixels per tick, scrolls to 500 - 300 = 200.
void PieceRoll::ZoomTime(double factor, int anchorX) {
  const QRect area = NoteArea();
  if (anchorX < area.left() || anchorX > area.right()) anchorX = area.center().x();
  const double anchorTick = TickAtX(anchorX);
  pixelsPerTick_ *= factor;
  // Any zoom ends the fitted state, so resizes and new pieces keep this zoom.
  fitted_ = false;
  ClampZoom();
  UpdateScrollBars();
  horizontalScrollBar()->setValue(int(std::lround(anchorTick * pixelsPerTick_)) - (anchorX - area.left()));
  HoldFollowing();
  InvalidateStatic();
}

void PieceRoll::ZoomPitch(int steps) {
  const int before = rowHeight_;
  const int centre = verticalScrollBar()->value() + NoteArea().height() / 2;
  // Each step changes the height by a quarter of it, at least one pixel: 8 becomes 10.
  rowHeight_ += steps * std::max(1, rowHeight_ / 4);
  fitted_ = false;
  ClampZoom();
  UpdateScrollBars();
  // Scales the content point at the middle of the view and scrolls it back to the middle.
  verticalScrollBar()->setValue(centre * rowHeight_ / std::max(1, before) - NoteArea().height() / 2);
  InvalidateStatic();
}

void PieceRoll::SetFollowing(bool follow) {
  follow_ = follow;
  // Switching following on or off also ends any hold left from user scrolling.
  sinceUserScroll_.invalidate();
}

void PieceRoll::HoldFollowing() { sinceUserScroll_.start(); }

// ---- the picture ----------------------------------------------------------------

QSize PieceRoll::DevicePixels() const {
  const double dpr = viewport()->devicePixelRatioF();
  return QSize(int(std::ceil(viewport()->width() * dpr)), int(std::ceil(viewport()->height() * dpr)));
}

// Order matters: the grid lies under the notes, while gutter, ruler and sections are painted over
// them so notes scrolled under the header or gutter are covered.
void PieceRoll::RenderStatic() {
  // Drawn at the screen's scale, so text and note edges stay sharp; painters work in logical pixels.
  const double dpr = viewport()->devicePixelRatioF();
  // The image is made again only when the size or scale ratio has changed; otherwise it is just
  // refilled.
  if (static_.size() != DevicePixels() || static_.devicePixelRatio() != dpr) {
    static_ = QImage(DevicePixels(), QImage::Format_RGB32);
    static_.setDevicePixelRatio(dpr);
  }
  static_.fill(Background());
  const QRect area = NoteArea();
  if (!piece_) {
    QPainter painter(&static_);
    DrawEmpty(painter);
    staticValid_ = true;
    return;
  }
  {
    QPainter painter(&static_);
    painter.setClipRect(area);
    DrawGrid(painter, area);
  }
  DrawNotes(static_, area);
  QPainter painter(&static_);
  DrawGutter(painter, area);
  DrawRuler(painter);
  DrawSections(painter);
  // A piece with no notes still shows its grid, ruler and sections behind the message.
  if (piece_->NoteCount() == 0) {
    painter.setPen(kRulerText);
    painter.drawText(area, Qt::AlignCenter, QStringLiteral("The piece has no notes."));
  }
  staticValid_ = true;
}

void PieceRoll::DrawEmpty(QPainter& painter) const {
  painter.setPen(kRulerText);
  painter.drawText(viewport()->rect(), Qt::AlignCenter,
                   QStringLiteral("Nothing composed yet.\nCompose (F6) draws the piece here."));
}

void PieceRoll::DrawGrid(QPainter& painter, const QRect& area) const {
  const int top = kHeaderHeight - verticalScrollBar()->value();
  // Black-key shading is left out when rows are thinner than three pixels.
  if (rowHeight_ >= 3) {
    for (std::size_t row = 0; row < layout_.melodicPitches.size(); ++row) {
      if (BlackKey(layout_.melodicPitches[row]))
        painter.fillRect(area.left(), top + int(row) * rowHeight_, area.width(), rowHeight_, kBlackKeyRow);
    }
  }
  const int drumHeight = std::max(rowHeight_, kDrumRowHeight);
  const int drumTop = top + MelodicHeight() + kDrumGap;
  // Drum rows are shaded on odd rows only, striping them for the eye.
  for (std::size_t row = 1; row < layout_.drumKeys.size(); row += 2)
    painter.fillRect(area.left(), drumTop + int(row) * drumHeight, area.width(), drumHeight, kBlackKeyRow);
  if (!layout_.drumKeys.empty())
    painter.fillRect(area.left(), top + MelodicHeight(), area.width(), kDrumGap, kGutter);

  // Lines are drawn only over the visible part of the piece, never past its end.
  const double t0 = std::max(0.0, TickAtX(area.left()));
  const double t1 = std::min(double(piece_->lengthTicks), TickAtX(area.right() + 1));
  // Beats only when they stand apart; bars in steps that keep them apart.
  if (TicksPerQuarter * pixelsPerTick_ >= kMinLineGap) {
    painter.setPen(kBeatLine);
    for (double tick = std::floor(t0 / TicksPerQuarter) * TicksPerQuarter; tick <= t1; tick += TicksPerQuarter) {
      const int x = XOfTick(tick);
      painter.drawLine(x, area.top(), x, area.bottom());
    }
  }
  // When a bar is 2 pixels wide, the minimum is 3 bars and NiceStep gives one line every 5 bars.
  const double barStep = NiceStep(kBarTicks, kMinLineGap / pixelsPerTick_);
  painter.setPen(kBarLine);
  for (double tick = std::floor(t0 / barStep) * barStep; tick <= t1; tick += barStep) {
    const int x = XOfTick(tick);
    painter.drawLine(x, area.top(), x, area.bottom());
  }
  painter.setPen(kSectionLine);
  int lastX = -1;
  for (const PlannedSection& section : piece_->plan.sections) {
    const int x = XOfTick(double(section.startTick));
    // A section line within kMinLineGap of the last drawn one, or outside the note area, is
    // skipped.
    if (x - lastX < kMinLineGap || x < area.left() || x > area.right()) continue;
    painter.drawLine(x, area.top(), x, area.bottom());
    lastX = x;
  }
}

void PieceRoll::DrawNotes(QImage& image, const QRect& area) const {
  if (area.isEmpty()) return;
  const NoteCanvas canvas(image, area, pixelsPerTick_, horizontalScrollBar()->value());
  const double t0 = TickAtX(area.left());
  const double t1 = TickAtX(area.right() + 1);
  // A device pixel's worth of ticks: summaries whose buckets fit in it stand in for the notes.
  const double ticksPerPixel = 1.0 / (pixelsPerTick_ * canvas.dpr);
  std::vector<int> lastColumn;
  // Each pitch's rows, worked out once rather than per note.
  std::array<int, 128> melodicTop, drumTop;
  {
    // A default track and one with drums set serve only to pick RowSpan's melodic or drum branch.
    PieceTrack melodic, drums;
    drums.drums = true;
    for (int pitch = 0; pitch < 128; ++pitch) {
      melodicTop[pitch] = RowSpan(melodic, pitch).first;
      drumTop[pitch] = RowSpan(drums, pitch).first;
    }
  }

  for (std::size_t index = 0; index < piece_->tracks.size(); ++index) {
    const PieceTrack& track = piece_->tracks[index];
    if (track.notes.empty()) continue;
    // A silenced channel's track is drawn in its colour mixed 80% toward the background.
    const bool faded = (silenced_ >> track.channel) & 1;
    TrackInk ink;
    ink.rowTop = track.drums ? &drumTop : &melodicTop;
    const int height = track.drums ? std::max(rowHeight_, kDrumRowHeight) : rowHeight_;
    // Rows of four pixels or more keep a one-pixel gap under each note.
    ink.height = height >= 4 ? height - 1 : height;
    const QColor base = faded ? Mix(TrackColour(int(index)), Background(), 0.8) : TrackColour(int(index));
    for (int s = 0; s < kShades; ++s) {
      // Velocity 127 is the track's own colour; quieter notes lean to the background.
      const QColor shade = Mix(base, Background(), 0.6 * (1.0 - (s + 1.0) / kShades));
      ink.shades[s] = shade.rgb();
      ink.edges[s] = shade.darker(135).rgb();
    }
    // When the track's summary offers a level for this density, its buckets are drawn instead of
    // walking every note.
    if (const SummaryLevel* level = track.summary.LevelFor(ticksPerPixel)) {
      DrawSummary(canvas, track.summary, *level, ink, t0, t1);
    } else {
      lastColumn.assign(128, -1);
      DrawEachNote(canvas, track, ink, t0, t1, lastColumn);
    }
  }
}

void PieceRoll::DrawGutter(QPainter& painter, const QRect& area) const {
  const QRect gutter(0, kHeaderHeight, kGutterWidth, area.height());
  painter.fillRect(gutter, kGutter);
  painter.setClipRect(gutter);
  QFont font = painter.font();
  font.setPixelSize(10);
  painter.setFont(font);
  painter.setPen(kRulerText);
  const int top = kHeaderHeight - verticalScrollBar()->value();
  // Every row is labelled when rows are at least 11 pixels tall; otherwise only pitches that are
  // multiples of 12.
  const bool every = rowHeight_ >= 11;
  if (every || rowHeight_ * 12 >= 12) {
    for (std::size_t row = 0; row < layout_.melodicPitches.size(); ++row) {
      const int pitch = layout_.melodicPitches[row];
      if (!every && pitch % 12 != 0) continue;
      const int y = top + int(row) * rowHeight_;
      const int h = std::max(rowHeight_, 12);
      painter.drawText(QRect(4, y + rowHeight_ / 2 - h / 2, kGutterWidth - 8, h), Qt::AlignVCenter | Qt::AlignRight,
                       QString::fromStdString(PitchName(pitch)));
    }
  }
  const int drumHeight = std::max(rowHeight_, kDrumRowHeight);
  const int drumTop = top + MelodicHeight() + kDrumGap;
  for (std::size_t row = 0; row < layout_.drumKeys.size(); ++row) {
    painter.drawText(QRect(4, drumTop + int(row) * drumHeight, kGutterWidth - 8, drumHeight),
                     Qt::AlignVCenter | Qt::AlignRight, QString::fromStdString(DrumName(layout_.drumKeys[row])));
  }
  painter.setClipping(false);
  // The corner above the gutter names the three header strips beside it.
  painter.fillRect(0, 0, kGutterWidth, kHeaderHeight, kGutter);
  painter.drawText(QRect(4, 0, kGutterWidth - 8, kRulerHeight / 2), Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("bar"));
  painter.drawText(QRect(4, kRulerHeight / 2, kGutterWidth - 8, kRulerHeight / 2),
                   Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("time"));
  painter.drawText(QRect(4, kRulerHeight, kGutterWidth - 8, kSectionHeight), Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("section"));
}

void PieceRoll::DrawRuler(QPainter& painter) const {
  const QRect area = NoteArea();
  const QRect ruler(area.left(), 0, area.width(), kRulerHeight);
  painter.fillRect(ruler, kRuler);
  painter.setClipRect(ruler);
  painter.setPen(kRulerText);
  const double t0 = std::max(0.0, TickAtX(area.left()));
  const double t1 = std::min(double(piece_->lengthTicks), TickAtX(area.right() + 1));
  const int half = kRulerHeight / 2;

  // Ticks are marked every tickStep, and labelled only where they also fall on labelStep, so
  // labels keep kMinLabelGap apart.
  const double tickStep = NiceStep(kBarTicks, kMinLineGap / pixelsPerTick_);
  const double labelStep = NiceStep(kBarTicks, kMinLabelGap / pixelsPerTick_);
  for (double tick = std::floor(t0 / tickStep) * tickStep; tick <= t1; tick += tickStep) {
    const int x = XOfTick(tick);
    // The 0.5 tolerance absorbs floating-point error in the modulo.
    const bool labelled = std::fmod(tick, labelStep) < 0.5;
    painter.drawLine(x, labelled ? 2 : half - 5, x, half - 1);
    // Bar numbers count from 1, rounding tick over bar length.
    if (labelled) painter.drawText(x + 3, 2, kMinLabelGap, half - 2, Qt::AlignVCenter, QString::number(std::llround(tick / kBarTicks) + 1));
  }
  if (TicksPerQuarter * pixelsPerTick_ >= kMinLineGap) {
    for (double tick = std::floor(t0 / TicksPerQuarter) * TicksPerQuarter; tick <= t1; tick += TicksPerQuarter) {
      const int x = XOfTick(tick);
      painter.drawLine(x, half - 3, x, half - 1);
    }
  }

  // Converts pixels to milliseconds through MsAtTick(1.0) divided by the pixels per tick.
  const double msPerPixel = piece_->MsAtTick(1.0) / pixelsPerTick_;
  static constexpr double steps[] = {100, 250, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000,
                                     120000, 300000, 600000, 900000, 1800000, 3600000, 7200000};
  double msStep = steps[std::size(steps) - 1];
  // Picks the smallest clock step whose labels stand at least kMinLabelGap + 8 pixels apart, else
  // the largest, two hours; at 10 ms per pixel that is 1000 ms.
  for (double step : steps) {
    if (step / msPerPixel >= kMinLabelGap + 8) {
      msStep = step;
      break;
    }
  }
  const double ms0 = piece_->MsAtTick(t0), ms1 = piece_->MsAtTick(t1);
  for (double ms = std::floor(ms0 / msStep) * msStep; ms <= ms1; ms += msStep) {
    const int x = XOfTick(piece_->TickAtMs(ms));
    painter.drawLine(x, half + 2, x, kRulerHeight - 1);
    // Milliseconds are shown only when the step is under a second.
    painter.drawText(x + 3, half, kMinLabelGap + 8, half, Qt::AlignVCenter, Clock(ms, msStep < 1000));
  }
  painter.setPen(kBarLine);
  painter.drawLine(area.left(), half, area.right(), half);
  painter.setClipping(false);
}

void PieceRoll::DrawSections(QPainter& painter) const {
  const QRect area = NoteArea();
  const QRect strip(area.left(), kRulerHeight, area.width(), kSectionHeight);
  painter.fillRect(strip, kRuler.darker(104));
  painter.setClipRect(strip);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(12);
  painter.setFont(font);
  int lastRight = -1;
  int index = 0;
  for (const PlannedSection& section : piece_->plan.sections) {
    const int x0 = XOfTick(double(section.startTick));
    // Each section box is at least one pixel wide.
    const int x1 = std::max(x0 + 1, XOfTick(double(section.endTick)));
    ++index;
    if (x1 < area.left() || x0 > area.right()) continue;
    // A section ending no further right than the last one drawn adds nothing visible and is
    // skipped.
    if (x1 <= lastRight) continue;  // denser than pixels
    lastRight = x1;
    // The hue follows the letter, so repeats of one letter share a colour; repeated sections (play
    // > 0) are paler.
    const QColor fill = QColor::fromHsv((section.letter * 47) % 360, section.play > 0 ? 40 : 70, 235);
    const QRect box(x0, kRulerHeight + 1, x1 - x0, kSectionHeight - 2);
    painter.fillRect(box, fill);
    painter.setPen(kBarLine);
    painter.drawLine(x0, box.top(), x0, box.bottom());
    // Phrase marks where they stand apart.
    if (section.phrases.size() > 1 && (x1 - x0) / double(section.phrases.size()) >= kMinLineGap) {
      for (std::size_t p = 1; p < section.phrases.size(); ++p) {
        const int x = XOfTick(double(section.phrases[p].startTick));
        painter.drawLine(x, box.bottom() - 4, x, box.bottom());
      }
    }
    if (box.width() >= 10) {
      painter.setPen(kRulerText);
      painter.drawText(box, Qt::AlignCenter, QString(QLatin1Char(section.letter)));
    }
  }
  painter.setClipping(false);
}

void PieceRoll::paintEvent(QPaintEvent* event) {
  // Rebuilds the image when it was invalidated or no longer matches the viewport's size or scale.
  if (!staticValid_ || static_.size() != DevicePixels() || static_.devicePixelRatio() != viewport()->devicePixelRatioF())
    RenderStatic();
  QPainter painter(viewport());
  const QRect dirty = event->rect();
  const double dpr = static_.devicePixelRatio();
  // Only the dirty rectangle is copied, its logical rectangle scaled to device pixels in the
  // image.
  painter.drawImage(QRectF(dirty), static_,
                    QRectF(dirty.x() * dpr, dirty.y() * dpr, dirty.width() * dpr, dirty.height() * dpr));
  // During a ruler drag the drag position stands in for the player's position.
  const int x = draggingRuler_ ? dragX_ : playheadX_;
  if (piece_ && x >= NoteArea().left() && x <= NoteArea().right()) {
    painter.fillRect(x - 1, 0, 2, viewport()->height(), kPlayhead);
    const QPoint head[] = {{x - 5, 0}, {x + 5, 0}, {x, 7}};
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPlayhead);
    painter.drawPolygon(head, 3);
  }
}

// ---- playing --------------------------------------------------------------------------

std::int64_t PieceRoll::PlayheadMs() {
  // An output that is not open gives -1 and forgets the last read.
  const PlayerPosition now = position_();
  if (!now.open) {
    lastReadMs_ = -1;
    return -1;
  }
  std::int64_t ms = now.ms;
  // The player's position moves a sound block at a time: between two
  // blocks, run on by the clock so the playhead glides.
  if (now.playing && ms == lastReadMs_ && sinceRead_.isValid()) {
    // A repeated reading while playing adds the time since that reading, capped at kMaxAheadMs:
    // 5000 read twice 30 ms apart shows as 5030.
    ms += std::min<std::int64_t>(sinceRead_.elapsed(), kMaxAheadMs);
  } else {
    lastReadMs_ = ms;
    sinceRead_.start();
  }
  return ms;
}

void PieceRoll::Frame() {
  // A frame a display refresh while playing; a stopped playhead moves only
  // on a seek, and a few looks a second find that without keeping the idle
  // window awake.
  const bool playing = position_ && position_().playing;
  frameTimer_.setInterval(playing ? kPlayingFrameMs : kStoppedFrameMs);
  int x = -1;
  if (piece_ && position_) {
    const std::int64_t ms = PlayheadMs();
    if (ms >= 0) {
      // The playhead never goes past the piece's end.
      const double tick = std::min(piece_->TickAtMs(double(ms)), double(piece_->lengthTicks));
      const QRect area = NoteArea();
      // Following pauses for kFollowHoldMs after the user last scrolled.
      const bool held = sinceUserScroll_.isValid() && sinceUserScroll_.elapsed() < kFollowHoldMs;
      if (follow_ && position_().playing && !draggingRuler_ && !held && area.width() > 0) {
        const int at = XOfTick(tick);
        // When the playhead leaves the left edge or passes 90% of the width, the view jumps so it
        // sits at 10%.
        if (at < area.left() || at > area.left() + area.width() * 9 / 10) {
          horizontalScrollBar()->setValue(int(std::lround(tick * pixelsPerTick_)) - area.width() / 10);
        }
      }
      x = XOfTick(tick);
      // A playhead outside the note area is not drawn.
      if (x < area.left() || x > area.right()) x = -1;
    }
  }
  // An unmoved playhead causes no repaint.
  if (x == playheadX_) return;
  const int h = viewport()->height();
  // A 12-pixel strip covers the 2-pixel line and the 10-pixel triangle head, for both the old and
  // new positions.
  if (playheadX_ >= 0) viewport()->update(playheadX_ - 6, 0, 12, h);
  if (x >= 0) viewport()->update(x - 6, 0, 12, h);
  playheadX_ = x;
}

void PieceRoll::SeekAt(int x) {
  if (!piece_) return;
  const QRect area = NoteArea();
  // x is clamped to the note area and the tick to the piece, so a seek never falls outside
  // 0..lengthTicks.
  x = std::clamp(x, area.left(), std::max(area.left(), area.right()));
  const double tick = std::clamp(TickAtX(x), 0.0, double(piece_->lengthTicks));
  emit seekRequested(std::llround(piece_->MsAtTick(tick)));
}

// ---- input ------------------------------------------------------------------------------

void PieceRoll::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A fitted view refits to the new size; a zoomed one keeps its zoom within the new limits.
  if (fitted_) {
    FitToWindow();
  } else {
    ClampZoom();
    UpdateScrollBars();
    InvalidateStatic();
  }
}

// The whole image is redrawn at the new scroll instead of moving pixels.
void PieceRoll::scrollContentsBy(int, int) { InvalidateStatic(); }

void PieceRoll::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  // The frame timer runs only while the roll is visible.
  frameTimer_.start();
}

void PieceRoll::hideEvent(QHideEvent* event) {
  frameTimer_.stop();
  QAbstractScrollArea::hideEvent(event);
}

void PieceRoll::wheelEvent(QWheelEvent* event) {
  // One wheel notch is 120 units, so one notch away zooms time by 1.25 at the cursor.
  const double steps = event->angleDelta().y() / 120.0;
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (mods & Qt::ControlModifier) {
    if (mods & Qt::ShiftModifier) {
      // With Shift as well, only the direction counts: one row-height step per event.
      ZoomPitch(steps > 0 ? 1 : -1);
    } else {
      ZoomTime(std::pow(1.25, steps), int(event->position().x()));
    }
    event->accept();
    return;
  }
  HoldFollowing();
  if (mods & Qt::ShiftModifier) {
    // Shift turns the wheel into horizontal scrolling of three single steps per notch.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() -
                                    int(steps * horizontalScrollBar()->singleStep() * 3));
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

void PieceRoll::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: ZoomTime(1.5); return;
    case Qt::Key_Minus: ZoomTime(1 / 1.5); return;
    // 0 returns to the fitted view.
    case Qt::Key_0: FitToWindow(); return;
    case Qt::Key_Up:
      if (ctrl) return ZoomPitch(1);
      break;
    case Qt::Key_Down:
      if (ctrl) return ZoomPitch(-1);
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    // These keys scroll through the base class, so following is held as for any user scroll.
    case Qt::Key_PageDown: HoldFollowing(); break;
    default: break;
  }
  // Home and End jump to the start or end of the piece.
  if (event->key() == Qt::Key_Home) return horizontalScrollBar()->setValue(0);
  if (event->key() == Qt::Key_End) return horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
  QAbstractScrollArea::keyPressEvent(event);
}

void PieceRoll::mousePressEvent(QMouseEvent* event) {
  // A left press anywhere in the header strips right of the gutter starts a ruler drag and seeks
  // at once.
  if (event->button() == Qt::LeftButton && piece_ && event->position().y() < kHeaderHeight &&
      event->position().x() >= kGutterWidth) {
    draggingRuler_ = true;
    dragX_ = int(event->position().x());
    SeekAt(dragX_);
    viewport()->update();
    event->accept();
    return;
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void PieceRoll::mouseMoveEvent(QMouseEvent* event) {
  if (draggingRuler_) {
    const QRect area = NoteArea();
    // The drag line stays within the note area.
    const int x = std::clamp(int(event->position().x()), area.left(), std::max(area.left(), area.right()));
    const int h = viewport()->height();
    viewport()->update(dragX_ - 6, 0, 12, h);
    viewport()->update(x - 6, 0, 12, h);
    dragX_ = x;
    event->accept();
    return;
  }
  QAbstractScrollArea::mouseMoveEvent(event);
}

void PieceRoll::mouseReleaseEvent(QMouseEvent* event) {
  if (draggingRuler_ && event->button() == Qt::LeftButton) {
    draggingRuler_ = false;
    SeekAt(int(event->position().x()));
    // Dropping the last read makes the next frame take the player's new position instead of
    // gliding on from the old one.
    lastReadMs_ = -1;
    viewport()->update();
    event->accept();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

bool PieceRoll::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QString text;
    // Bar and time over the ruler, section details over the section strip, and notes below the
    // header.
    if (piece_ && help->pos().x() >= kGutterWidth) {
      const int y = help->pos().y();
      if (y < kRulerHeight) {
        const double tick = std::clamp(TickAtX(help->pos().x()), 0.0, double(piece_->lengthTicks));
        text = QStringLiteral("bar %1 \u00b7 %2").arg(BarBeat(tick), Clock(piece_->MsAtTick(tick), true));
      } else if (y < kHeaderHeight) {
        text = SectionTip(help->pos());
      } else {
        text = NoteTip(help->pos());
      }
    }
    if (text.isEmpty()) {
      QToolTip::hideText();
      // With no text the tooltip is hidden; returning true keeps the base class from handling the
      // event.
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, viewport());
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

QString PieceRoll::NoteTip(const QPoint& at) const {
  const double t0 = TickAtX(at.x()), t1 = TickAtX(at.x() + 1);
  // Later tracks are drawn over earlier ones: look from the top down.
  for (std::size_t index = piece_->tracks.size(); index-- > 0;) {
    const PieceTrack& track = piece_->tracks[index];
    const double from = std::max(0.0, t0 - double(track.longest));
    auto note = std::lower_bound(track.notes.begin(), track.notes.end(), from,
                                 [](const EventNote& n, double tick) { return n.startTick < tick; });
    for (; note != track.notes.end() && note->startTick < t1; ++note) {
      // Notes that end at or before the pixel's start are skipped, but zero-length notes are kept.
      if (double(note->startTick) + note->lengthTicks <= t0 && note->lengthTicks > 0) continue;
      const auto [top, height] = RowSpan(track, note->pitch);
      if (top < 0 || at.y() < top || at.y() >= top + height) continue;
      const QString what = track.drums ? QString::fromStdString(DrumName(note->pitch)) + QStringLiteral(" (key %1)").arg(note->pitch)
                                       : QString::fromStdString(PitchName(note->pitch)) + QStringLiteral(" (%1)").arg(note->pitch);
      const double startMs = piece_->MsAtTick(note->startTick);
      const double lengthMs = piece_->MsAtTick(note->lengthTicks);
      return QStringLiteral("%1, velocity %2\nstarts at bar %3 \u00b7 %4\nlasts %5 beats \u00b7 %6 s\ntrack %7: %8, channel %9")
          .arg(what)
          .arg(note->velocity)
          .arg(BarBeat(note->startTick), Clock(startMs, true))
          .arg(double(note->lengthTicks) / TicksPerQuarter, 0, 'g', 4)
          .arg(lengthMs / 1000.0, 0, 'f', 3)
          .arg(track.row + 1)
          .arg(QString::fromStdString(track.name))
          .arg(track.channel + 1);
    }
  }
  return {};
}

QString PieceRoll::SectionTip(const QPoint& at) const {
  const double tick = TickAtX(at.x());
  const std::vector<PlannedSection>& sections = piece_->plan.sections;
  // Sections must be sorted by start; the upper bound then stepping back finds the last section
  // starting at or before the tick.
  auto section = std::upper_bound(sections.begin(), sections.end(), tick,
                                   [](double t, const PlannedSection& s) { return t < double(s.startTick); });
  if (section == sections.begin()) return {};
  --section;
  // A tick past that section's end lies in a gap and gets no tooltip.
  if (tick >= double(section->endTick)) return {};
  QString text = QStringLiteral("Section %1 (character %2 of the structure string%3), bars %4 to %5")
                     .arg(QLatin1Char(section->letter))
                     .arg(section->field + 1)
                     .arg(section->play > 0 ? QStringLiteral(", repeat %1").arg(section->play) : QString())
                     .arg(BarBeat(double(section->startTick)), BarBeat(double(section->endTick)));
  for (std::size_t p = 0; p < section->phrases.size(); ++p) {
    const PlannedPhrase& phrase = section->phrases[p];
    const bool here = tick >= double(phrase.startTick) && tick < double(phrase.endTick);
    QStringList modifiers;
    // Bits 1 to ModifierCount each select catalogue entry k - 1; bit 0 is not read.
    for (int k = 1; k <= ModifierCount; ++k) {
      if ((phrase.modifiers >> k) & 1) modifiers << Trimmed(ModifierCatalogue[k - 1]);
    }
    // An out-of-range scale or chord index shows as empty text.
    const QString scale = phrase.scale >= 0 && phrase.scale < ScaleCount ? Trimmed(ScaleCatalogue[phrase.scale]) : QString();
    const QString chord = phrase.chord >= 0 && phrase.chord < ChordCount ? Trimmed(ChordCatalogue[phrase.chord]) : QString();
    text += QStringLiteral("\n%1phrase %2: %3, key %4%5, %6; modifiers: %7")
                .arg(here ? QStringLiteral("\u25b6 ") : QStringLiteral("   "))
                .arg(p + 1)
                .arg(scale)
                .arg(phrase.keyOffset >= 0 ? QStringLiteral("+") : QString())
                .arg(phrase.keyOffset)
                .arg(chord)
                .arg(modifiers.isEmpty() ? QStringLiteral("none") : modifiers.join(QStringLiteral(", ")));
  }
  return text;
}

}  // namespace tessello
