/*
 * Checks how an output path, an optional format name and a sample rate either choose an audio
 * encoding or produce a problem message, using a table of cases. Each case calls
 * AudioFormatProblem first; when it returns an empty string, ResolveAudioTarget must give the
 * expected encoding, and otherwise the message must contain the expected text. The default sample
 * rates of two encodings are checked last.
 */
#include "playback/audio_format.h"

#include <gtest/gtest.h>

namespace tessello {
namespace {

TEST(AudioFormat, TheNameOrTheExtensionChoosesTheEncodingAndTheRateMustFit) {
  struct Case {
    const char* path;
    const char* format;
    int rate;
    std::optional<AudioEncoding> encoding;  // when it may be written
    const char* problem;                    // else part of the reason
  };
  // Extensions and format names match regardless of case ("a.FLAC", "WAV24"). A format name
  // overrides an unknown extension (a.aiff with wav16), but it must agree with a known one (wav24
  // against a.flac fails). A rate of 0 passes for every encoding here, Opus included.
  const Case cases[] = {
      {"a.wav", "", 0, AudioEncoding::Wav16, ""},
      {"a.FLAC", "", 96000, AudioEncoding::Flac16, ""},
      {"a.oga", "", 48000, AudioEncoding::Vorbis, ""},
      {"a.opus", "", 0, AudioEncoding::Opus, ""},
      {"a.mp3", "", 44100, AudioEncoding::Mp3, ""},
      {"a.wav", "WAV24", 0, AudioEncoding::Wav24, ""},
      {"a.wav", "wav32f", 96000, AudioEncoding::WavFloat, ""},
      {"a.flac", "flac24", 0, AudioEncoding::Flac24, ""},
      {"a.ogg", "vorbis", 0, AudioEncoding::Vorbis, ""},
      {"no-extension", "opus", 48000, AudioEncoding::Opus, ""},
      {"a.aiff", "", 0, std::nullopt, "unknown audio file type (use .wav, .flac, .ogg, .opus or .mp3): a.aiff"},
      {"a.aiff", "wav16", 0, AudioEncoding::Wav16, ""},
      {"a.wav", "aiff", 0, std::nullopt, "unknown audio format 'aiff'"},
      {"a.flac", "wav24", 0, std::nullopt, "the format wav24 writes .wav files, not a.flac"},
      {"a.opus", "", 44100, std::nullopt, "Opus files hold 48000 Hz only"},
      {"a.mp3", "", 96000, std::nullopt, "MP3 files hold at most 48000 Hz"},
      {"a.wav", "", 22050, std::nullopt, "unsupported sample rate 22050 (use 44100, 48000 or 96000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.format + " " + std::to_string(c.rate));
    const std::string problem = AudioFormatProblem(c.path, c.format, c.rate);
    if (c.encoding) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(ResolveAudioTarget(c.path, c.format).encoding, c.encoding);
    } else {
      // This is a substring check, so each expected problem need only be part of the full message.
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
  EXPECT_EQ(DefaultSampleRate(AudioEncoding::Opus), 48000);
  EXPECT_EQ(DefaultSampleRate(AudioEncoding::Flac24), 44100);
}

}  // namespace
}  // namespace tessello
