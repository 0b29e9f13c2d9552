/*
 * Measures stereo audio for normalisation. LoudnessMeter wraps a libebur128 state in integrated
 * mode and is fed blocks as they are rendered, while PeakWindows records each 1024-frame window's
 * largest sample. Afterwards FindTruePeak ranks the windows by a bound derived from those peaks
 * and oversamples only the windows that could beat the best peak found so far, reading the audio
 * back through a FrameReader. NormalisationFor turns the loudness and the peak into a gain.
 */
#include "playback/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tessello {

struct LoudnessMeter::State {
  ebur128_state* meter = nullptr;
};

// Two channels, integrated mode. If libebur128 cannot make the state, Ready is false, Add does
// nothing and Integrated gives -inf.
LoudnessMeter::LoudnessMeter(int sampleRate) : state_(std::make_unique<State>()) {
  state_->meter = ebur128_init(2, static_cast<unsigned long>(sampleRate), EBUR128_MODE_I);
}

LoudnessMeter::~LoudnessMeter() {
  if (state_->meter) ebur128_destroy(&state_->meter);
}

bool LoudnessMeter::Ready() const { return state_->meter != nullptr; }

void LoudnessMeter::Add(const float* interleaved, int frames) {
  if (state_->meter && frames > 0) ebur128_add_frames_float(state_->meter, interleaved, static_cast<size_t>(frames));
}

// Any failure, a missing meter included, reads as -inf, the same as silence.
double LoudnessMeter::Integrated() const {
  double loudness = -HUGE_VAL;
  if (!state_->meter || ebur128_loudness_global(state_->meter, &loudness) != EBUR128_SUCCESS) return -INFINITY;
  return loudness;
}

namespace {

// The zeroth-order modified Bessel function, for the Kaiser window.
double BesselI0(double x) {
  // The power series: the sum of ((x/2)^k / k!)^2, where each term is the previous one times
  // (x/2k)^2. Forty terms are far more than enough for x up to kBeta = 6.
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

// 4× oversampling below 96000 Hz and 2× at or above it. At 44100 Hz three phases are built; at
// 96000 Hz, one.
TruePeakFilter::TruePeakFilter(int sampleRate) : factor_(sampleRate >= 96000 ? 2 : 4) {
  // Sinc at the original Nyquist frequency under a Kaiser window spanning the
  // 12 samples around each value; each phase sums to 1 so that steady levels
  // read true. Phase 0 is the samples themselves.
  constexpr double kBeta = 6.0;
  constexpr double kHalfSpan = kTaps / 2;
  taps_.assign(size_t(factor_ - 1) * kTaps, 0.0f);
  for (int p = 1; p < factor_; ++p) {
    double sum = 0.0;
    std::vector<double> phase(kTaps);
    for (int k = 0; k < kTaps; ++k) {
      // p/factor_ lies strictly between 0 and 1, so t is never a whole number and the sinc never
      // divides by zero. For example, with factor 4, p = 1 and k = kBefore (5), t = 0.25. |t|
      // stays below kHalfSpan (6), so the window's argument stays real.
      const double t = double(p) / factor_ - double(k - kBefore);  // distance from sample k
      const double sinc = std::sin(M_PI * t) / (M_PI * t);
      const double ratio = t / kHalfSpan;
      const double window = BesselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / BesselI0(kBeta);
      phase[k] = sinc * window;
      sum += phase[k];
    }
    // gain_ ends as the largest sum of absolute taps over all phases. An interpolated value cannot
    // exceed its largest input sample by more than this factor, and FindTruePeak's bound depends
    // on that.
    float absolute = 0.0f;
    for (int k = 0; k < kTaps; ++k) {
      taps_[size_t(p - 1) * kTaps + k] = float(phase[k] / sum);
      absolute += std::fabs(taps_[size_t(p - 1) * kTaps + k]);
    }
    gain_ = std::max(gain_, absolute);
  }
  // A margin for the rounding of the sums the filter makes.
  gain_ *= 1.0f + 1e-5f;
}

float TruePeakFilter::Peak(const float* interleaved, int frames) const {
  float peak = 0.0f;
  // First the samples themselves (phase 0), which need no filtering.
  for (int n = 0; n < 2 * frames; ++n) peak = std::max(peak, std::fabs(interleaved[n]));
  // Values between sample n and n + 1 are made from samples n - kBefore .. n + kAfter.
  for (int c = 0; c < 2; ++c) {
    // x starts kBefore frames before this channel's first frame, so x[2*(n+k)] for k = 0..11
    // covers frames n−5 to n+6. That is why the caller must supply that much context around the
    // pointer.
    const float* x = interleaved + c - 2 * kBefore;
    for (int p = 0; p < factor_ - 1; ++p) {
      const float* h = &taps_[size_t(p) * kTaps];
      for (int n = 0; n < frames; ++n) {
        float value = 0.0f;
        for (int k = 0; k < kTaps; ++k) value += h[k] * x[2 * (n + k)];
        peak = std::max(peak, std::fabs(value));
      }
    }
  }
  return peak;
}

// A new window starts each time the running frame count reaches a multiple of 1024, so windows
// line up with absolute frames whatever the block sizes. For example, two Adds of 1000 frames make
// window 0 of 1024 frames and window 1 of 976.
void PeakWindows::Add(const float* interleaved, int frames) {
  for (int f = 0; f < frames; ++f, ++frames_) {
    if (frames_ % kWindowFrames == 0) peaks_.push_back(0.0f);
    peaks_.back() = std::max({peaks_.back(), std::fabs(interleaved[2 * f]), std::fabs(interleaved[2 * f + 1])});
  }
}

namespace {

// The window's true peak: its frames with the context its values are made
// from, zeros outside the audio.
bool WindowPeak(const TruePeakFilter& filter, const PeakWindows& windows, const FrameReader& read, size_t window,
                std::vector<float>& buffer, float& peak) {
  constexpr int kBefore = TruePeakFilter::kBefore, kAfter = TruePeakFilter::kAfter;
  const int64_t total = windows.Frames();
  const int64_t from = int64_t(window) * PeakWindows::kWindowFrames;
  // The last window may be short: with 2500 frames in all, window 2 starts at 2048 and holds 452.
  const int frames = int(std::min<int64_t>(PeakWindows::kWindowFrames, total - from));
  const int64_t readFrom = std::max<int64_t>(0, from - kBefore);
  const int64_t readTo = std::min<int64_t>(total, from + frames + kAfter);
  // Room is made for the full context, and any part before frame 0 or after the end stays zero.
  // For window 0, readFrom is 0 and the read lands 5 frames (10 floats) into the buffer.
  buffer.assign(size_t(2 * (kBefore + frames + kAfter)), 0.0f);
  if (!read(readFrom, int(readTo - readFrom), &buffer[size_t(2 * (readFrom - (from - kBefore)))])) return false;
  peak = filter.Peak(&buffer[2 * kBefore], frames);
  return true;
}

}  // namespace

// Each window's bound is the largest sample peak of the window and its two neighbours, times the
// filter's gain, because its values draw on up to 6 frames on either side. Windows are oversampled
// from the highest bound down, and the search ends once no remaining bound exceeds the best peak
// found.
double FindTruePeak(const TruePeakFilter& filter, const PeakWindows& windows, const FrameReader& read) {
  const std::vector<float>& peaks = windows.Peaks();
  // A window's values are made from its samples and a few of each neighbour's.
  std::vector<float> bound(peaks.size());
  for (size_t w = 0; w < peaks.size(); ++w) {
    float largest = peaks[w];
    if (w > 0) largest = std::max(largest, peaks[w - 1]);
    if (w + 1 < peaks.size()) largest = std::max(largest, peaks[w + 1]);
    bound[w] = largest * filter.Gain();
  }
  std::vector<size_t> order(peaks.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bound[a] > bound[b]; });
  float best = 0.0f;
  std::vector<float> buffer;
  for (size_t window : order) {
    // With bounds 0.9, 0.75 and 0.5, if the first window's true peak is 0.8, the loop stops at the
    // second window and reads only one.
    if (bound[window] <= best) break;
    float peak = 0.0f;
    if (!WindowPeak(filter, windows, read, window, buffer, peak)) return -1.0;
    best = std::max(best, peak);
  }
  return best;
}

double FullTruePeak(const TruePeakFilter& filter, const PeakWindows& windows, const FrameReader& read) {
  float best = 0.0f;
  std::vector<float> buffer;
  for (size_t window = 0; window < windows.Peaks().size(); ++window) {
    float peak = 0.0f;
    if (!WindowPeak(filter, windows, read, window, buffer, peak)) return -1.0;
    best = std::max(best, peak);
  }
  return best;
}

// Non-finite input (silence is −inf) gives a 0 dB gain with normalised false. Otherwise the lower
// gain wins: at −20 LUFS with a −3 dBTP peak, a target of −16 and a ceiling of −1 ask for +4 and
// +2 dB, so the gain is +2 dB and peakBound is true.
Normalisation NormalisationFor(double loudness, double truePeak, double target, double ceiling) {
  Normalisation result;
  if (!std::isfinite(loudness) || !std::isfinite(truePeak)) return result;
  const double byLoudness = target - loudness;
  const double byPeak = ceiling - truePeak;
  result.normalised = true;
  result.peakBound = byPeak < byLoudness;
  result.gain = std::min(byLoudness, byPeak);
  return result;
}

}  // namespace tessello
