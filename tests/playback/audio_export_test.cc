#include "playback/audio_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "playback/playback_fixtures.h"

namespace tessello {
namespace {

using testing::CommandOutput;
using testing::TempFolder;
using testing::WriteBytes;

double SoxNumber(const std::string& command) { return std::atof(CommandOutput(command).c_str()); }

TEST(ExportAudio, WritesAudibleFilesAsLongAsTheMidiFilePlusTails) {
  TempFolder folder;
  const std::string midi = folder.File("piece.mid");
  WriteBytes(midi, testing::SimpleSong(16, 4));  // 8 s, drums on the fourth melody
  for (const char* name : {"piece.wav", "piece.flac"}) {
    const std::string out = folder.File(name);
    std::vector<double> progress;
    RenderOptions options;
    options.progress = [&](double fraction) {
      progress.push_back(fraction);
      return true;
    };
    const RenderResult result = ExportAudio(midi, out, options);
    ASSERT_TRUE(result.ok) << result.message;

    // Checked with an independent reader.
    const double seconds = SoxNumber("sox --i -D " + out);
    EXPECT_GE(seconds, 8.0) << name;
    EXPECT_LE(seconds, 10.0) << name;
    EXPECT_NEAR(seconds, result.seconds, 0.001) << name;
    EXPECT_EQ(SoxNumber("sox --i -r " + out), 44100.0) << name;
    EXPECT_EQ(SoxNumber("sox --i -c " + out), 2.0) << name;
    const double rms = SoxNumber("sox " + out + " -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'");
    EXPECT_GT(rms, 0.01) << name;
    // The first and the last two seconds both sound: the whole piece was rendered.
    const double head = SoxNumber("sox " + out + " -n trim 0 2 stat 2>&1 | awk '/Maximum amplitude/ {print $3}'");
    const double tail = SoxNumber("sox " + out + " -n trim 6 2 stat 2>&1 | awk '/Maximum amplitude/ {print $3}'");
    EXPECT_GT(head, 0.02) << name;
    EXPECT_GT(tail, 0.02) << name;

    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  }
}

// Not equal to the last bit: FluidSynth's output for a note depends slightly on
// which voices the synthesizer used before, even on other channels.
TEST(ExportAudio, TwoSynthesizersSoundLikeOne) {
  const SongReadResult read = ReadMidiSong(testing::SimpleSong(12, 4));
  ASSERT_TRUE(read.ok);
  auto render = [&](int synthesizers) {
    std::vector<float> samples;
    RenderOptions options;
    options.synthesizers = synthesizers;
    const RenderResult result = RenderSong(read.song, options, [&](const float* block, int frames) {
      samples.insert(samples.end(), block, block + 2 * frames);
      return true;
    });
    EXPECT_TRUE(result.ok) << result.message;
    return samples;
  };
  const std::vector<float> one = render(1);
  const std::vector<float> two = render(2);
  ASSERT_EQ(one.size(), two.size());
  float largest = 0.0f, peak = 0.0f;
  double signal = 0.0, difference = 0.0;
  for (size_t i = 0; i < one.size(); ++i) {
    const float d = std::fabs(one[i] - two[i]);
    largest = std::max(largest, d);
    peak = std::max(peak, std::fabs(one[i]));
    signal += double(one[i]) * one[i];
    difference += double(d) * d;
  }
  const double ratioDb = 10.0 * std::log10(difference / signal);
  EXPECT_GT(peak, 0.05f);
  EXPECT_LT(ratioDb, -40.0);
  RecordProperty("LargestDifference", std::to_string(largest));
  RecordProperty("DifferenceBelowSignalDb", std::to_string(-ratioDb));
}

TEST(ExportAudio, SplitsChannelsIntoBalancedDisjointGroups) {
  const SongReadResult read = ReadMidiSong(testing::SimpleSong(8, 4));  // channels 0, 1, 2, 9
  const std::vector<uint16_t> two = SplitChannels(read.song, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0] & two[1], 0);
  EXPECT_EQ(two[0] | two[1], 0xFFFF);
  for (uint16_t mask : two) EXPECT_EQ(__builtin_popcount(mask & 0x0207), 2) << std::hex << mask;

  // A song on one channel needs one synthesizer.
  EXPECT_EQ(SplitChannels(ReadMidiSong(testing::SimpleSong(8, 1)).song, 2),
            std::vector<uint16_t>{0xFFFF});
}

TEST(ExportAudio, RefusalsAndCancellationLeaveNoFile) {
  TempFolder folder;
  const std::string midi = folder.File("piece.mid");
  WriteBytes(midi, testing::SimpleSong(16));
  const std::string existing = folder.File("old.wav");
  WriteBytes(existing, {'o', 'l', 'd'});

  RenderOptions cancelling;
  cancelling.progress = [](double fraction) { return fraction < 0.3; };
  RenderResult result = ExportAudio(midi, existing, cancelling);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "cancelled");
  EXPECT_EQ(std::filesystem::file_size(existing), 3u) << "the old file is kept";

  result = ExportAudio(midi, folder.File("piece.mp3"));
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.message.find(".wav or .flac"), std::string::npos);

  WriteBytes(folder.File("empty.mid"), {});
  result = ExportAudio(folder.File("empty.mid"), folder.File("x.wav"));
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.message.find("empty file"), std::string::npos);

  result = ExportAudio(midi, folder.File("no/such/folder/x.wav"));
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.message.find("cannot write"), std::string::npos);

  int left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    left += entry.path().extension() == ".part" || entry.path().filename() == "x.wav";
  }
  EXPECT_EQ(left, 0);
}

}  // namespace
}  // namespace tessello
