/*
 * Draws one line on standard error that overwrites itself. Show redraws it at most ten times a
 * second, with the final 100% always drawn, plus an estimate of the time left. Clear erases it.
 */
#include "app/cli_progress.h"

#include <cmath>
#include <cstdio>

namespace tessello::cli {

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

std::string MinutesAndSeconds(double seconds) {
  // Rounds to whole seconds and treats negatives as 0: 65.4 gives "1:05", 3600 gives "60:00".
  const long whole = std::lround(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

void ProgressLine::Show(double fraction, double musicSeconds, const std::string& what) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // A terminal redrawn more than ten times a second only flickers.
  if (shown_ && now - lastShown_ < std::chrono::milliseconds(100) && fraction < 1.0) return;
  lastShown_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  std::string left = "";
  // Assumes the pace so far holds: 30 s elapsed at 0.25 done gives 30*0.75/0.25 = 90 s, "1:30
  // left". Below 1% no estimate is shown, which also avoids dividing by zero.
  if (fraction > 0.01) left = ", " + MinutesAndSeconds(elapsed * (1.0 - fraction) / fraction) + " left";
  // "\r" returns to the line's start and ESC[K clears to its end, so a shorter text leaves nothing
  // behind. The percentage is truncated, so 0.999 shows 99%.
  std::fprintf(stderr, "\r\033[K%s %3d%%, %s of music%s", what.c_str(), static_cast<int>(fraction * 100.0),
               MinutesAndSeconds(musicSeconds).c_str(), left.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace tessello::cli
