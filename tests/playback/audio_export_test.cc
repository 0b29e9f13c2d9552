#include "playback/audio_export.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "playback/playback_fixtures.h"
#include "support/file_size_limit.h"

namespace tessello {
namespace {

// Asked of libsndfile by its format numbers (MPEG 0x230000, layer III 0x82),
// so that a build that never looks for MP3 cannot pass for a system without it.
bool SndfileWritesMp3(int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = 0x230000 | 0x0082;
  return sf_format_check(&info) != 0;
}

namespace fs = std::filesystem;
using testing::CommandOutput;
using testing::FfmpegLoudness;
using testing::Probe;
using testing::SmfBuilder;
using testing::DecodedSamples;
using testing::TempFolder;
using testing::WriteBytes;

double Number(const std::string& text) { return std::atof(text.c_str()); }

RenderResult Export(const std::string& midi, const std::string& out, RenderOptions options = {}) {
  const RenderResult result = ExportAudio(midi, out, options);
  EXPECT_TRUE(result.ok) << out << ": " << result.message;
  return result;
}

TEST(ExportAudio, WritesEveryFormatWithItsRateAndTags) {
  TempFolder folder;
  const std::string midi = folder.File("piece.mid");
  WriteBytes(midi, testing::SimpleSong(16, 4));  // 8 s, drums on the fourth melody
  struct Case {
    const char* name;
    const char* format;
    int rate;
    const char* codec;  // as ffprobe names it
    int expectedRate;
  };
  const Case cases[] = {
      {"piece.wav", "", 0, "pcm_s16le", 44100},     {"deep.wav", "wav24", 48000, "pcm_s24le", 48000},
      {"float.wav", "wav32f", 96000, "pcm_f32le", 96000}, {"piece.flac", "", 0, "flac", 44100},
      {"deep.flac", "flac24", 0, "flac", 44100},    {"piece.ogg", "", 0, "vorbis", 44100},
      {"piece.opus", "", 0, "opus", 48000},          {"piece.mp3", "", 48000, "mp3", 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = folder.File(c.name);
    if (std::string(c.codec) == "mp3" && !SndfileWritesMp3(c.expectedRate)) {
      // Where libsndfile cannot encode MP3 the refusal must say so.
      const std::string problem = WritableFormatProblem(out, c.format, c.rate);
      EXPECT_NE(problem.find("MP3"), std::string::npos) << problem;
      continue;
    }
    std::vector<double> progress;
    RenderOptions options;
    options.format = c.format;
    options.sampleRate = c.rate;
    options.comment = "seeds 1,2,3";
    options.progress = [&](double fraction) {
      progress.push_back(fraction);
      return true;
    };
    const RenderResult result = Export(midi, out, options);

    EXPECT_EQ(Probe(out, "stream=codec_name"), c.codec);
    EXPECT_EQ(Number(Probe(out, "stream=sample_rate")), c.expectedRate);
    EXPECT_EQ(Number(Probe(out, "stream=channels")), 2);
    if (std::string(c.format) == "flac24") {
      EXPECT_EQ(Probe(out, "stream=bits_per_raw_sample"), "24");
    }
    // Lossy encoders add a little padding of their own.
    const double seconds = Number(Probe(out, "format=duration"));
    EXPECT_NEAR(seconds, result.seconds, 0.1);
    EXPECT_GE(seconds, 8.0);
    EXPECT_LE(seconds, 10.0);

    const std::string tags = CommandOutput("ffprobe -v error -show_entries format_tags:stream_tags -of flat '" + out + "'");
    EXPECT_NE(tags.find(fs::path(out).stem().string()), std::string::npos) << tags;
    EXPECT_NE(tags.find("seeds 1,2,3; loudness "), std::string::npos) << tags;
    // libsndfile's ID3 writer has no field for the software: LAME names itself there.
    if (std::string(c.codec) != "mp3") {
      EXPECT_NE(tags.find("tessello "), std::string::npos) << tags;
    }

    // The loudness reported is the loudness written, by ffmpeg's own meter.
    EXPECT_NEAR(FfmpegLoudness(out).integrated, result.loudness, 0.5);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  }
}

// Nothing of the moment goes into a file: written a second later, the same bytes.
TEST(ExportAudio, AFileWrittenAgainLaterHasTheSameBytes) {
  TempFolder folder;
  const std::string midi = folder.File("piece.mid");
  WriteBytes(midi, testing::SimpleSong(4, 2));
  for (const char* format : {"wav16", "wav32f", "flac24"}) {
    SCOPED_TRACE(format);
    RenderOptions options;
    options.format = format;
    const std::string out = folder.File(std::string("piece.") + (format[0] == 'w' ? "wav" : "flac"));
    Export(midi, out, options);
    const std::string first = testing::Slurp(out);
    const std::time_t then = std::time(nullptr);
    while (std::time(nullptr) == then) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Export(midi, out, options);
    EXPECT_TRUE(testing::Slurp(out) == first);
  }
}

TEST(ExportAudio, GainIsTheLowerOfTheLoudnessTargetAndThePeakCeiling) {
  TempFolder folder;
  const std::string midi = folder.File("piece.mid");
  WriteBytes(midi, testing::SimpleSong(40, 4));
  RenderOptions raw;
  raw.format = "wav24";
  raw.normalise = false;
  const RenderResult unchanged = Export(midi, folder.File("raw.wav"), raw);
  EXPECT_FALSE(unchanged.normalised);
  EXPECT_EQ(unchanged.gain, 0.0);
  // The synthesizer's own level leaves room both ways.
  ASSERT_LT(unchanged.loudness, -25.0);
  ASSERT_LT(unchanged.truePeak, -6.0);

  struct Case {
    double target;
    bool peakBound;
  };
  for (const Case c : {Case{-30.0, false}, Case{-8.0, true}}) {
    SCOPED_TRACE(c.target);
    RenderOptions options;
    options.format = "wav24";
    options.loudness = c.target;
    const std::string out = folder.File("normalised.wav");
    const RenderResult result = Export(midi, out, options);
    EXPECT_TRUE(result.normalised);
    EXPECT_EQ(result.peakBound, c.peakBound);
    const testing::MeasuredLoudness measured = FfmpegLoudness(out);
    if (c.peakBound) {
      EXPECT_NEAR(result.truePeak, -1.0, 0.01);
      EXPECT_LT(result.loudness, c.target);
      // ffmpeg oversamples with its own resampler and reads these renders up
      // to 0.2 dB higher than libebur128 and this meter (TruePeak tests).
      EXPECT_LE(measured.truePeak, -0.7);
    } else {
      EXPECT_NEAR(result.loudness, c.target, 0.01);
      EXPECT_LT(result.truePeak, -1.0);
    }
    EXPECT_NEAR(measured.integrated, result.loudness, 0.2);
    EXPECT_NEAR(result.gain, result.loudness - unchanged.loudness, 0.01);

    // The same render, only scaled: sox's RMS of the two files differs by the gain.
    const auto rms = [](const std::string& path) {
      return Number(CommandOutput("sox '" + path + "' -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'"));
    };
    EXPECT_NEAR(20.0 * std::log10(rms(out) / rms(folder.File("raw.wav"))), result.gain, 0.02);
  }
}

// Chords of twelve notes at full velocity on four channels: the render
// passes full scale at the synthesizer's own level.
std::vector<uint8_t> LoudSong() {
  SmfBuilder smf;
  smf.Track().Tempo(0, 500000).EndOfTrack();
  for (int channel = 0; channel < 4; ++channel) {
    smf.Track().Event(0, {uint8_t(0xC0 | channel), uint8_t(channel * 8)}).Event(0, {uint8_t(0xB0 | channel), 7, 127});
    for (int chord = 0; chord < 4; ++chord) {
      for (int note = 0; note < 12; ++note) smf.Event(0, {uint8_t(0x90 | channel), uint8_t(36 + 3 * note), 127});
      for (int note = 0; note < 12; ++note) smf.Event(note == 0 ? 96 : 0, {uint8_t(0x80 | channel), uint8_t(36 + 3 * note), 0});
    }
    smf.EndOfTrack();
  }
  return smf.Bytes();
}

TEST(ExportAudio, IntegerSamplesSaturateAndOnlySixteenBitsAreDithered) {
  TempFolder folder;
  const std::string midi = folder.File("loud.mid");
  WriteBytes(midi, LoudSong());
  RenderOptions options;
  options.normalise = false;
  for (const char* format : {"wav32f", "wav24", "wav16"}) {
    options.format = format;
    Export(midi, folder.File(std::string(format) + ".wav"), options);
  }
  const std::vector<float> exact = DecodedSamples(folder.File("wav32f.wav"));
  const std::vector<float> deep = DecodedSamples(folder.File("wav24.wav"));
  const std::vector<float> shallow = DecodedSamples(folder.File("wav16.wav"));
  ASSERT_EQ(deep.size(), exact.size());
  ASSERT_EQ(shallow.size(), exact.size());
  float loudest = 0.0f;
  for (float value : exact) loudest = std::max(loudest, std::fabs(value));
  ASSERT_GT(loudest, 1.0f) << "the fixture must pass full scale";

  // A sample past full scale wrapping round would land a whole range away.
  double worst24 = 0.0, worst16 = 0.0, noise = 0.0;
  size_t inRange = 0;
  for (size_t i = 0; i < exact.size(); ++i) {
    const double e24 = std::clamp(double(exact[i]), -1.0, 8388607.0 / 8388608.0);
    const double e16 = std::clamp(double(exact[i]), -1.0, 32767.0 / 32768.0);
    worst24 = std::max(worst24, std::fabs(deep[i] - e24) * 8388608.0);
    worst16 = std::max(worst16, std::fabs(shallow[i] - e16) * 32768.0);
    if (std::fabs(exact[i]) < 0.99f) {
      const double error = (shallow[i] - exact[i]) * 32768.0;
      noise += error * error;
      ++inRange;
    }
  }
  EXPECT_LE(worst24, 0.5 + 1e-3) << "24 bits: rounded, no dither";
  EXPECT_LE(worst16, 1.5 + 1e-3) << "16 bits: dither of one step either way, then rounding";
  // Triangular dither (1/6) and rounding (1/12): a quarter of a step squared; rounding alone gives 1/12.
  EXPECT_NEAR(noise / double(inRange), 0.25, 0.05);
}

TEST(ExportAudio, DigitalSilenceStaysSilentAtSixteenBits) {
  TempFolder folder;
  SmfBuilder smf;
  smf.Track().Tempo(0, 500000).EndOfTrack();
  smf.Track().Event(0, {0xC0, 0}).Event(384, {0x90, 60, 100}).Event(192, {0x80, 60, 0}).EndOfTrack();  // from 2 s
  WriteBytes(folder.File("late.mid"), smf.Bytes());
  Export(folder.File("late.mid"), folder.File("late.wav"));
  const std::vector<float> samples = DecodedSamples(folder.File("late.wav"));
  ASSERT_GT(samples.size(), 2u * 88200);
  // Before the note nothing rounds to a step: written as zeros, not as dither.
  EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + 2 * 44100, [](float v) { return v == 0.0f; }));
  // ... and those zeros take no room on the disk: the file has a hole there.
  struct stat late {};
  ASSERT_EQ(::stat(folder.File("late.wav").c_str(), &late), 0);
  EXPECT_LE(late.st_blocks * 512 + 256 * 1024, late.st_size);
  EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.01f);

  // A piece with no note is written as silence, at no gain.
  SmfBuilder quiet;
  quiet.Track().Tempo(0, 500000).EndOfTrack(384);
  WriteBytes(folder.File("quiet.mid"), quiet.Bytes());
  const RenderResult result = Export(folder.File("quiet.mid"), folder.File("quiet.flac"));
  EXPECT_FALSE(result.normalised);
  EXPECT_EQ(result.gain, 0.0);
  EXPECT_TRUE(std::isinf(result.loudness) && result.loudness < 0);
  const std::vector<float> silence = DecodedSamples(folder.File("quiet.flac"));
  EXPECT_FALSE(silence.empty());
  EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float v) { return v == 0.0f; }));
}

TEST(ExportAudio, StemsAreAsLongAsTheMixAndAddUpToIt) {
  TempFolder folder;
  const std::string midi = folder.File("piece.mid");
  WriteBytes(midi, testing::SimpleSong(24, 4));
  RenderOptions options;
  options.format = "wav24";
  options.stemsFolder = folder.File("stems");  // made by the export
  const RenderResult result = Export(midi, folder.File("mix.wav"), options);
  EXPECT_TRUE(result.normalised);

  // Unnamed tracks are numbered by their place, the conductor's being 0;
  // the reverb and chorus they share come last.
  const std::vector<std::string> names = {"01-Piano", "02-Acoustic-Nylon-Guitar", "03-String-Ensemble-1", "04-Drums",
                                          "Reverb-and-Chorus"};
  ASSERT_EQ(result.stems.size(), names.size());
  const std::vector<float> mix = DecodedSamples(folder.File("mix.wav"));
  std::vector<double> sum(mix.size(), 0.0);
  for (size_t s = 0; s < names.size(); ++s) {
    const std::string path = folder.File("stems/" + names[s] + ".wav");
    EXPECT_EQ(result.stems[s], path);
    const std::vector<float> stem = DecodedSamples(path);
    ASSERT_EQ(stem.size(), mix.size()) << path;
    EXPECT_GT(*std::max_element(stem.begin(), stem.end()), 0.01f) << path << " sounds";
    for (size_t i = 0; i < stem.size(); ++i) sum[i] += stem[i];
  }
  double worst = 0.0, difference = 0.0, signal = 0.0;
  for (size_t i = 0; i < mix.size(); ++i) {
    const double d = sum[i] - mix[i];
    worst = std::max(worst, std::fabs(d) * 8388608.0);
    difference += d * d;
    signal += double(mix[i]) * mix[i];
  }
  // Each file is rounded on its own: at most half a step each apart.
  EXPECT_LE(worst, (names.size() + 1) / 2.0);
  EXPECT_LT(10.0 * std::log10(difference / signal), -90.0);

  // Rendering each channel apart does not change the mix.
  RenderOptions mixOnly;
  mixOnly.format = "wav24";
  ASSERT_TRUE(Export(midi, folder.File("alone.wav"), mixOnly).ok);
  const std::vector<float> alone = DecodedSamples(folder.File("alone.wav"));
  ASSERT_EQ(alone.size(), mix.size());
  float apart = 0.0f;
  for (size_t i = 0; i < mix.size(); ++i) apart = std::max(apart, std::fabs(alone[i] - mix[i]) * 8388608.0f);
  EXPECT_LE(apart, 1.0f);
}

TEST(ExportAudio, StemsAreNamedByTheirTracksAndTheChannelsInstrument) {
  SmfBuilder smf;
  smf.Track().Tempo(0, 500000).EndOfTrack();
  const auto named = [&](const std::string& name) -> SmfBuilder& {
    std::vector<uint8_t> event = {0xFF, 0x03, uint8_t(name.size())};
    event.insert(event.end(), name.begin(), name.end());
    return smf.Track().Event(0, event);
  };
  named("Track 3").Event(0, {0xC2, 40}).Event(0, {0x92, 60, 90}).Event(96, {0x82, 60, 0}).EndOfTrack();
  named("Track 10").Event(0, {0xC9, 0}).Event(0, {0x99, 36, 90}).Event(96, {0x89, 36, 0}).EndOfTrack();
  named("Track 6").Event(0, {0xC5, 87}).Event(0, {0x95, 60, 90}).Event(96, {0x85, 60, 0}).EndOfTrack();
  named("Track 4").Event(0, {0x95, 64, 90}).Event(96, {0x85, 64, 0}).EndOfTrack();  // shares channel 6
  named("Track 7").Event(0, {0xC7, 12}).EndOfTrack();                               // never sounds
  smf.Track().Event(0, {0x9B, 60, 90}).Event(96, {0x8B, 60, 0}).EndOfTrack();       // no name: its place, 6
  named("Track 6").Event(0, {0x9C, 60, 90}).Event(96, {0x8C, 60, 0}).EndOfTrack();  // a second 06-Piano
  const SongReadResult read = ReadMidiSong(smf.Bytes());
  ASSERT_TRUE(read.ok) << read.reason;
  std::vector<std::string> names;
  for (const Stem& stem : PlanStems(read.song)) names.push_back(stem.name);
  EXPECT_EQ(names, (std::vector<std::string>{"03-Violin", "04+06-Lead-8-Bass-Lead", "06-Piano", "06-Piano-channel-13",
                                             "10-Drums"}));
}

// Not the same samples: FluidSynth's output for a note depends slightly on
// which voices the synthesizer used before, and the later synthesizer's
// reverb and chorus modulate in another phase. What is heard is the same:
// every stretch is as loud, no note lost or doubled.
TEST(ExportAudio, SynthesizersSharingTheSongByTimeSoundLikeOne) {
  const SongReadResult read = ReadMidiSong(testing::SimpleSong(24, 4));
  ASSERT_TRUE(read.ok);
  ASSERT_EQ(SplitByTime(read.song, 2, 44100.0).size(), 2u);
  auto render = [&](int synthesizers, bool onCallerThread) {
    std::vector<float> samples;
    RenderOptions options;
    options.synthesizers = synthesizers;
    options.onCallerThread = onCallerThread;
    const RenderResult result = RenderSong(read.song, options, [&](const float* block, int frames) {
      samples.insert(samples.end(), block, block + 2 * frames);
      return true;
    });
    EXPECT_TRUE(result.ok) << result.message;
    return samples;
  };
  const std::vector<float> one = render(1, false);
  const std::vector<float> two = render(2, false);
  ASSERT_EQ(one.size(), two.size());
  // A quarter note a window: one note more or less in it would move it by a decibel or more.
  constexpr size_t kWindow = 2 * 22050;
  double worst = 0.0;
  for (size_t from = 0; from + kWindow <= one.size(); from += kWindow) {
    double a = 0.0, b = 0.0;
    for (size_t i = from; i < from + kWindow; ++i) {
      a += double(one[i]) * one[i];
      b += double(two[i]) * two[i];
    }
    if (a / kWindow < 1e-6) continue;  // below -60 dBFS: the tail
    worst = std::max(worst, std::fabs(10.0 * std::log10(b / a)));
  }
  EXPECT_LT(worst, 0.5) << "dB";
  RecordProperty("LargestWindowDifferenceDb", std::to_string(worst));

  // The parts taking turns on one thread give the very same samples: a batch
  // and a single export of a piece write the same file.
  EXPECT_TRUE(render(2, true) == two);
}

TEST(ExportAudio, SplitsTheSongByTimeWhereTheCostIsHalved) {
  constexpr double kRate = 44100.0;
  // Five instruments for the first 20 s, one of them on for 20 s more: the
  // first half costs most, so the second part starts before the middle.
  SmfBuilder dense;
  dense.Track().Tempo(0, 500000).EndOfTrack();
  for (int c = 0; c < 4; ++c) dense.Melody(c, c * 8, 40, 50 + 5 * c);
  dense.Melody(5, 40, 80, 60);
  const SongReadResult uneven = ReadMidiSong(dense.Bytes());
  ASSERT_TRUE(uneven.ok);
  const std::vector<int64_t> two = SplitByTime(uneven.song, 2, kRate);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], 0);
  EXPECT_GT(two[1], int64_t(5 * kRate));
  EXPECT_LT(two[1], int64_t(18 * kRate));

  // More parts, in order, each with notes to start.
  const std::vector<int64_t> four = SplitByTime(uneven.song, 4, kRate);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_TRUE(std::is_sorted(four.begin(), four.end()));
  EXPECT_EQ(std::adjacent_find(four.begin(), four.end()), four.end());

  // One note has no second half; nor has a song asked for one part.
  SmfBuilder single;
  single.Track().Tempo(0, 500000).EndOfTrack();
  single.Melody(0, 0, 1);
  EXPECT_EQ(SplitByTime(ReadMidiSong(single.Bytes()).song, 2, kRate), std::vector<int64_t>{0});
  EXPECT_EQ(SplitByTime(uneven.song, 1, kRate), std::vector<int64_t>{0});
}

// A full disk, in the middle of the render: both synthesizers keep what
// they render in scratch files beside the output, and either may be the
// first to find no room.
TEST(ExportAudio, AFullDiskWhileRenderingKeepsTheEarlierFile) {
  TempFolder folder;
  const std::string midi = folder.File("piece.mid");
  WriteBytes(midi, testing::SimpleSong(48, 4));
  const std::string out = folder.File("piece.wav");
  WriteBytes(out, {'o', 'l', 'd'});
  for (const std::string& stems : {std::string(), folder.File("stems")}) {
    RenderResult result;
    {
      const testing::FileSizeLimit limit(512 * 1024);
      RenderOptions options;
      options.stemsFolder = stems;
      result = ExportAudio(midi, out, options);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("cannot write"), std::string::npos) << result.message;
    EXPECT_NE(result.message.find("File too large"), std::string::npos) << result.message;
    EXPECT_EQ(fs::file_size(out), 3u);
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

TEST(ExportAudio, RefusalsAndCancellationLeaveNoFile) {
  TempFolder folder;
  const std::string midi = folder.File("piece.mid");
  WriteBytes(midi, testing::SimpleSong(16, 4));
  const std::string existing = folder.File("old.wav");
  WriteBytes(existing, {'o', 'l', 'd'});

  // Cancelled while rendering, and while writing the files.
  for (double at : {0.3, 0.95}) {
    RenderOptions cancelling;
    cancelling.stemsFolder = folder.File("stems");
    cancelling.progress = [at](double fraction) { return fraction < at; };
    const RenderResult result = ExportAudio(midi, existing, cancelling);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "cancelled");
    EXPECT_EQ(fs::file_size(existing), 3u) << "the old file is kept";
    EXPECT_FALSE(fs::exists(folder.File("stems"))) << "the folder made for the stems is gone again";
  }

  struct Refusal {
    std::string midi, out, format;
    int rate;
    std::string message;
  };
  WriteBytes(folder.File("empty.mid"), {});
  WriteBytes(folder.File("file"), {'x'});
  const Refusal refusals[] = {
      {midi, "piece.aiff", "", 0, "unknown audio file type (use .wav, .flac, .ogg, .opus or .mp3)"},
      {midi, "piece.wav", "aiff", 0, "unknown audio format 'aiff'"},
      {midi, "piece.flac", "wav24", 0, "the format wav24 writes .wav files"},
      {midi, "piece.opus", "", 44100, "Opus files hold 48000 Hz only"},
      {midi, "piece.wav", "", 22050, "unsupported sample rate 22050"},
      {folder.File("empty.mid"), "x.wav", "", 0, "empty file"},
      {midi, "no/such/folder/x.wav", "", 0, "cannot write"},
  };
  for (const Refusal& r : refusals) {
    RenderOptions options;
    options.format = r.format;
    options.sampleRate = r.rate;
    const RenderResult result = ExportAudio(r.midi, folder.File(r.out), options);
    EXPECT_FALSE(result.ok) << r.out;
    EXPECT_NE(result.message.find(r.message), std::string::npos) << result.message;
  }
  RenderOptions intoFile;
  intoFile.stemsFolder = folder.File("file");
  EXPECT_NE(ExportAudio(midi, folder.File("x.wav"), intoFile).message.find("cannot make the stems folder"),
            std::string::npos);

  int left = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) {
    left += entry.path().extension() == ".part" || entry.path().filename() == "x.wav";
  }
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace tessello
