/*
 * Tests the true-peak search and the loudness meter on signals whose answers are known, and checks
 * them against libebur128 as a second implementation. Every signal is one vector of interleaved
 * stereo samples. WindowsOf feeds that vector to PeakWindows as frames. ReaderOf lets FindTruePeak
 * and FullTruePeak pull frames from the same vector, so the windowed search, the full pass and the
 * library all measure one buffer.
 */
#include "playback/loudness.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "playback/audio_export.h"
#include "playback/playback_fixtures.h"

namespace tessello {
namespace {

PeakWindows WindowsOf(const std::vector<float>& samples) {
  PeakWindows windows;
  // Two interleaved samples make one frame, hence the halved size.
  windows.Add(samples.data(), int(samples.size() / 2));
  return windows;
}

FrameReader ReaderOf(const std::vector<float>& samples) {
  // The reader holds samples by reference, so it is valid only while that vector lives; from and
  // count are in frames, hence the factor 2.
  return [&samples](int64_t from, int count, float* out) {
    std::copy_n(samples.begin() + 2 * from, 2 * count, out);
    return true;
  };
}

// libebur128's own true peak over the whole signal: a second implementation.
double LibraryTruePeak(const std::vector<float>& samples, int rate) {
  ebur128_state* state = ebur128_init(2, rate, EBUR128_MODE_TRUE_PEAK);
  ebur128_add_frames_float(state, samples.data(), samples.size() / 2);
  double peak = 0.0;
  // The true peak of the signal is the larger of the two channel values.
  for (unsigned channel = 0; channel < 2; ++channel) {
    double value = 0.0;
    ebur128_true_peak(state, channel, &value);
    peak = std::max(peak, value);
  }
  ebur128_destroy(&state);
  return peak;
}

// Converts a linear amplitude to decibels: 1 gives 0 dB and 0.707 gives about -3.01 dB.
double Db(double linear) { return 20.0 * std::log10(linear); }

TEST(TruePeak, FindsThePeakBetweenTheSamples) {
  // A full-scale sine a quarter of the rate high, sampled 45 degrees off its
  // crests: every sample is at 0.707 (-3 dB); the wave between them reaches 1.
  for (int rate : {44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    std::vector<float> samples;
    for (int n = 0; n < rate / 10; ++n) {
      // At the sample points this wave takes only ±0.707: n=0 gives sin 45°, n=1 gives sin 135°,
      // n=2 gives sin 225°. The right channel is half as loud, so the left channel sets the peak.
      const float value = float(std::sin(M_PI / 2 * n + M_PI / 4));
      samples.insert(samples.end(), {value, 0.5f * value});
    }
    const TruePeakFilter filter(rate);
    const PeakWindows windows = WindowsOf(samples);
    const double peak = FindTruePeak(filter, windows, ReaderOf(samples));
    // The plain sample peak of the first window stays at -3 dB, while the oversampled peak must
    // come out near 0 dB.
    EXPECT_NEAR(Db(windows.Peaks()[0]), -3.01, 0.01);
    EXPECT_NEAR(Db(peak), 0.0, 0.2);
    EXPECT_NEAR(Db(peak), Db(LibraryTruePeak(samples, rate)), 0.2);
  }
}

TEST(TruePeak, SearchingTheLoudWindowsFindsWhatTheWholePassFinds) {
  const SongReadResult read = ReadMidiSong(testing::SimpleSong(24, 4));
  ASSERT_TRUE(read.ok);
  std::vector<float> samples;
  ASSERT_TRUE(RenderSong(read.song, {}, [&](const float* block, int frames) {
                samples.insert(samples.end(), block, block + 2 * frames);
                return true;
              }).ok);
  // A click between two samples in an otherwise quiet stretch, and one at the very end.
  const size_t click = samples.size() / 3 & ~size_t(1);
  // Scaling to a quarter keeps the song itself below the clicks.
  for (float& value : samples) value *= 0.25f;
  samples[click] = 0.5f;
  samples[click + 2] = 0.5f;
  // The last sample is the right channel of the final frame, so the search must reach the very end
  // of the signal.
  samples[samples.size() - 1] = -0.3f;

  const TruePeakFilter filter(44100);
  const PeakWindows windows = WindowsOf(samples);
  int read_windows = 0;
  const FrameReader reader = [&](int64_t from, int count, float* out) {
    ++read_windows;
    return ReaderOf(samples)(from, count, out);
  };
  const double found = FindTruePeak(filter, windows, reader);
  EXPECT_EQ(found, FullTruePeak(filter, windows, ReaderOf(samples)));
  EXPECT_GT(found, 0.5);
  // Counting reader calls shows that fewer than a tenth of the windows were oversampled, yet the
  // result equals the full pass.
  EXPECT_LT(read_windows, int(windows.Peaks().size()) / 10) << "only the loud windows are oversampled";
  EXPECT_NEAR(Db(found), Db(LibraryTruePeak(samples, 44100)), 0.1);
}

TEST(LoudnessMeter, SilenceHasNoLoudnessAndAFullScaleSineItsKnownOne) {
  LoudnessMeter silent(48000);
  // Holds one second of stereo frames at 48000 Hz.
  std::vector<float> block(2 * 48000, 0.0f);
  silent.Add(block.data(), 48000);
  // Pure silence integrates to minus infinity, not to a finite number.
  EXPECT_TRUE(std::isinf(silent.Integrated()) && silent.Integrated() < 0);

  // EBU Tech 3341: a 1 kHz sine peaking at -23 dBFS in both channels reads -23 LUFS.
  LoudnessMeter meter(48000);
  for (int n = 0; n < 48000; ++n) {
    const float value = float(std::pow(10.0, -23.0 / 20.0) * std::sin(2 * M_PI * 1000.0 * n / 48000.0));
    block[2 * n] = block[2 * n + 1] = value;
  }
  // Five identical one-second blocks give the meter a steady signal to integrate.
  for (int second = 0; second < 5; ++second) meter.Add(block.data(), 48000);
  EXPECT_NEAR(meter.Integrated(), -23.0, 0.1);
}

}  // namespace
}  // namespace tessello
