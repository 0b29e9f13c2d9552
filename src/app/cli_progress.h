// One updating line on standard error while long work runs: shown only when
// standard error is a terminal and the run is not quiet.
#pragma once

#include <chrono>
#include <string>

namespace tessello::cli {

class ProgressLine {
 public:
  explicit ProgressLine(bool enabled);
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // `fraction` of the whole run done; `musicSeconds` of music made so far.
  void Show(double fraction, double musicSeconds, const std::string& what);
  // Erases the line, so that other output starts on a clean line.
  void Clear();

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastShown_;
};

// "1:05" for 65 seconds.
std::string MinutesAndSeconds(double seconds);

}  // namespace tessello::cli
