// tessello-cli ports and play, run as a separate program against a private
// JACK server (dummy driver) with a recording client of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "playback/jack_fixture.h"
#include "playback/playback_fixtures.h"

namespace tessello {
namespace {

using testing::CommandOutput;
using testing::DummyJackServer;
using testing::JackRecorder;
using testing::RecordedEvent;
using testing::TempFolder;

// Runs the command through the shell and returns its exit code, or -1 if it did not exit normally
// (for example, killed by a signal), so an abnormal end never matches an expected status.
int ExitStatus(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep the shell-built commands below working when the build path contains spaces.
std::string Cli() { return std::string("'") + TESSELLO_CLI_PATH + "'"; }

class CliPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a server every check would fail for reasons outside the program, so the test is
    // skipped instead.
    if (!server_.Ready()) GTEST_SKIP() << "jackd (jackd2) with the dummy driver did not start";
  }
  // server_ is declared before recorder_, so the server is up before the recorder opens its
  // client, and it is destroyed after the recorder.
  DummyJackServer server_;
  JackRecorder recorder_;
};

TEST_F(CliPlayTest, PortsListsJackInputsAndAnUnknownPortListsThemWithStatusTwo) {
  // stderr is discarded, so only the listing on stdout is searched for the recorder's JACK input
  // line.
  EXPECT_NE(CommandOutput(Cli() + " ports 2>/dev/null").find("JACK  recorder:in\n"), std::string::npos);
  TempFolder folder;
  const std::string err = folder.File("err");
  // An unknown port must end with status 2 and name the ports that do exist; stderr is captured to
  // a file and read back.
  EXPECT_EQ(ExitStatus(Cli() + " play --port nowhere:in 2>" + err), 2);
  const std::string message = CommandOutput("cat " + err);
  EXPECT_NE(message.find("unknown port nowhere:in"), std::string::npos) << message;
  EXPECT_NE(message.find("recorder:in"), std::string::npos) << message;
}

TEST_F(CliPlayTest, CtrlCSilencesEveryChannelBeforeExiting) {
  // fork and execl are used rather than system so the test holds the child's pid and can signal it
  // directly; status 127 marks a failed exec.
  const pid_t child = fork();
  if (child == 0) {
    execl(TESSELLO_CLI_PATH, "tessello-cli", "play", "--port", "recorder:in", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The default piece is composed first, then plays; stop it once notes arrive.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Any note-on, status high nibble 0x90 on any channel, shows that playback has begun.
  auto noteArrived = [&] {
    const auto events = recorder_.Events();
    return std::any_of(events.begin(), events.end(), [](const RecordedEvent& e) { return (e.bytes[0] & 0xF0) == 0x90; });
  };
  while (!noteArrived() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // After 30 s with no note the test stops here rather than interrupting a program that never
  // played.
  ASSERT_TRUE(noteArrived());
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // 130 is 128 plus the number of SIGINT (2), the usual status of a program that ends on an
  // interrupt after cleaning up.
  EXPECT_EQ(WEXITSTATUS(status), 130);

  // Waits until the last event is controller 121 on channel 16 (status 0xBF), since the final
  // cycles of the exiting client can reach the recorder late.
  const std::vector<RecordedEvent> got = recorder_.EventsOnce([](const std::vector<RecordedEvent>& events) {
    return events.size() >= 32 && events.back().bytes[0] == 0xBF && events.back().bytes[1] == 121;
  });
  ASSERT_GE(got.size(), 32u);
  // The last 32 events must be, for channels 0 to 15 in order, controller 123 and then controller
  // 121; for example channel 3 is tail[6] with status 0xB3, followed by tail[7].
  for (int channel = 0; channel < 16; ++channel) {
    const RecordedEvent* tail = &got[got.size() - 32];
    EXPECT_EQ(tail[2 * channel].bytes[0], 0xB0 | channel);
    EXPECT_EQ(tail[2 * channel].bytes[1], 123);
    EXPECT_EQ(tail[2 * channel + 1].bytes[1], 121);
  }
}

// Track numbers are the file's own: unnamed tracks count by their place, the conductor's being 0.
TEST_F(CliPlayTest, SoloSendsTheNotesOfThatTrackOnly) {
  TempFolder folder;
  const std::string song = folder.File("song.mid");
  testing::WriteBytes(song, testing::SimpleSong(4, 3));
  // Track 2 uses the file's own numbering; the checks below expect exactly four note-ons, all on
  // channel 1.
  ASSERT_EQ(ExitStatus(Cli() + " play '" + song + "' --port recorder:in --solo 2 2>/dev/null"), 0);
  // A note-on with velocity 0 counts as a note-off in MIDI, so it is left out.
  auto isNoteOn = [](const RecordedEvent& event) { return (event.bytes[0] & 0xF0) == 0x90 && event.bytes[2] > 0; };
  const std::vector<RecordedEvent> got = recorder_.EventsOnce(
      [&](const std::vector<RecordedEvent>& events) { return std::count_if(events.begin(), events.end(), isNoteOn) >= 4; });
  int notes = 0;
  for (const RecordedEvent& event : got) {
    if (!isNoteOn(event)) continue;
    ++notes;
    EXPECT_EQ(event.bytes[0] & 0x0F, 1) << "a note of another track";
  }
  EXPECT_EQ(notes, 4);
}

// Two hi-hat strokes two seconds apart, 2.625 s in all: short sounds whose
// distance shows the speed the synthesizer plays at.
std::string TwoStrokesFile(const TempFolder& folder) {
  testing::SmfBuilder smf;
  // At 500000 µs per quarter, strokes two seconds apart are 24 + 360 = 384 ticks, so 96 ticks make
  // a quarter; the 504 ticks in all then last 2.625 s.
  smf.Track()
      .Tempo(0, 500000)
      .Event(0, {0x99, 42, 120})
      .Event(24, {0x89, 42, 0})
      .Event(360, {0x99, 42, 120})
      .Event(24, {0x89, 42, 0})
      .EndOfTrack(96);
  const std::string path = folder.File("strokes.mid");
  testing::WriteBytes(path, smf.Bytes());
  return path;
}

// The first frame from `from` on whose level reaches `threshold`; the end when none does.
size_t Onset(const std::vector<float>& levels, size_t from, float threshold) {
  while (from < levels.size() && levels[from] < threshold) ++from;
  return from;
}

TEST_F(CliPlayTest, JackAudioPlaysTheSynthesizerIntoTheSystemPortsAtTheServersRate) {
  // Created before the program starts, so it can connect to the tessello client's output ports as
  // soon as they appear.
  testing::JackAudioRecorder audio("tessello");
  ASSERT_TRUE(audio.Ready());
  TempFolder folder;
  const std::string err = folder.File("err");
  EXPECT_EQ(ExitStatus(Cli() + " play " + TwoStrokesFile(folder) + " --jack-audio 2>" + err), 0);
  EXPECT_NE(CommandOutput("cat " + err).find("playing with the internal synthesizer (jack)"), std::string::npos)
      << CommandOutput("cat " + err);

  // Besides the recorder's own connection, the program must have connected its outputs to the
  // server's playback port.
  const std::vector<std::string> connections = audio.SourceConnections();
  EXPECT_TRUE(std::any_of(connections.begin(), connections.end(),
                          [](const std::string& c) { return c.find(" > system:playback_1") != std::string::npos; }))
      << ::testing::PrintToString(connections);

  const std::vector<float> levels = audio.Levels();
  const double rate = DummyJackServer::kRate;
  // As long as played: the piece, and the moment the program takes to stop.
  EXPECT_GE(double(levels.size()) / rate, 2.4);
  EXPECT_LE(double(levels.size()) / rate, 3.6);
  ASSERT_FALSE(levels.empty());
  const float peak = *std::max_element(levels.begin(), levels.end());
  ASSERT_GT(peak, 0.01f) << "silent";
  // Rendered at another rate than the server's, the strokes would be 1.84 s apart.
  const size_t first = Onset(levels, 0, peak / 10);
  // Starting one second past the first onset skips the first stroke's decay, and a tenth of the
  // peak marks a stroke. At 48000 frames per second, strokes 2 s apart are 96000 frames apart, and
  // 96000 × 1000 / 48000 = 2000 ms.
  const size_t second = Onset(levels, first + size_t(rate), peak / 10);
  ASSERT_LT(second, levels.size());
  EXPECT_NEAR(double(second - first) * 1000.0 / rate, 2000.0, 25.0);
}

TEST(CliPlay, JackAudioWithoutAServerSaysSoAndPlaysOnTheDefaultDriver) {
  TempFolder folder;
  const std::string err = folder.File("err");
  // No server listens under that name; with the driver set to none, the fallback plays silently,
  // as the second message checked below shows.
  EXPECT_EQ(ExitStatus("JACK_DEFAULT_SERVER=tessello-none-running TESSELLO_AUDIO_DRIVER=none " + Cli() + " play " +
                       TwoStrokesFile(folder) + " --jack-audio 2>" + err),
            0);
  const std::string message = CommandOutput("cat " + err);
  EXPECT_NE(message.find("JACK audio: no JACK server running"), std::string::npos) << message;
  EXPECT_NE(message.find("playing with the internal synthesizer (silent)"), std::string::npos) << message;
}

TEST(CliPlay, JackWithoutAServerSaysSo) {
  TempFolder folder;
  const std::string err = folder.File("err");
  // Unlike --jack-audio, which falls back, --jack with no server ends with status 1.
  EXPECT_EQ(ExitStatus("JACK_DEFAULT_SERVER=tessello-none-running " + Cli() + " play --jack 2>" + err), 1);
  EXPECT_NE(CommandOutput("cat " + err).find("no JACK server running"), std::string::npos);
}

}  // namespace
}  // namespace tessello
