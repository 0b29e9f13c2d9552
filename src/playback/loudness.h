// Loudness (ITU-R BS.1770-4, EBU R128) of stereo audio: the integrated
// loudness measured with libebur128 as the blocks are rendered, and the true
// peak found afterwards by oversampling only the stretches that can hold it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tessello {

class LoudnessMeter {
 public:
  explicit LoudnessMeter(int sampleRate);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  bool Ready() const;
  void Add(const float* interleaved, int frames);
  // LUFS; -inf when nothing rose above the absolute gate.
  double Integrated() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The true-peak interpolator: the signal oversampled 4 times below 96 kHz
// and twice from there, by a windowed-sinc filter of 12 taps a phase.
class TruePeakFilter {
 public:
  static constexpr int kTaps = 12;
  static constexpr int kBefore = kTaps / 2 - 1;  // samples before a stretch its values depend on
  static constexpr int kAfter = kTaps / 2;       // and after it

  explicit TruePeakFilter(int sampleRate);
  int Factor() const { return factor_; }
  // No oversampled value exceeds Gain() times the largest sample it is made from.
  float Gain() const { return gain_; }
  // The largest magnitude of the samples and the values between them, over
  // frames [0, frames) of interleaved stereo whose pointer has kBefore frames
  // readable before it and kAfter frames after it.
  float Peak(const float* interleaved, int frames) const;

 private:
  int factor_;
  float gain_ = 1.0f;
  std::vector<float> taps_;  // (factor - 1) phases of kTaps each
};

// The largest sample of each window of kWindowFrames frames, kept while rendering.
class PeakWindows {
 public:
  static constexpr int kWindowFrames = 1024;
  void Add(const float* interleaved, int frames);
  const std::vector<float>& Peaks() const { return peaks_; }
  int64_t Frames() const { return frames_; }

 private:
  std::vector<float> peaks_;
  int64_t frames_ = 0;
};

// Reads frames [from, from + count) of interleaved stereo into out; false on failure.
using FrameReader = std::function<bool(int64_t from, int count, float* out)>;

// The true peak (linear) of the audio the windows were kept from. Windows are
// oversampled loudest first until no other can exceed the peak found: the
// same value as oversampling everything. -1 when reading failed.
double FindTruePeak(const TruePeakFilter& filter, const PeakWindows& windows, const FrameReader& read);
// Every window, in order: what FindTruePeak must equal.
double FullTruePeak(const TruePeakFilter& filter, const PeakWindows& windows, const FrameReader& read);

// The gain that brings audio of `loudness` LUFS and `truePeak` dBTP to
// `target` LUFS without its true peak passing `ceiling` dBTP: the lower of
// the two. Silence (-inf) gets 0 dB and is not normalised.
struct Normalisation {
  double gain = 0.0;  // dB
  bool normalised = false;
  bool peakBound = false;
};
Normalisation NormalisationFor(double loudness, double truePeak, double target, double ceiling);

}  // namespace tessello
