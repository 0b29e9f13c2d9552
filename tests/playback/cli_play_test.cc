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

int ExitStatus(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Cli() { return std::string("'") + TESSELLO_CLI_PATH + "'"; }

class CliPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.Ready()) GTEST_SKIP() << "jackd (jackd2) with the dummy driver did not start";
  }
  DummyJackServer server_;
  JackRecorder recorder_;
};

TEST_F(CliPlayTest, PortsListsJackInputsAndAnUnknownPortListsThemWithStatusTwo) {
  EXPECT_NE(CommandOutput(Cli() + " ports 2>/dev/null").find("JACK  recorder:in\n"), std::string::npos);
  TempFolder folder;
  const std::string err = folder.File("err");
  EXPECT_EQ(ExitStatus(Cli() + " play --port nowhere:in 2>" + err), 2);
  const std::string message = CommandOutput("cat " + err);
  EXPECT_NE(message.find("unknown port nowhere:in"), std::string::npos) << message;
  EXPECT_NE(message.find("recorder:in"), std::string::npos) << message;
}

TEST_F(CliPlayTest, CtrlCSilencesEveryChannelBeforeExiting) {
  const pid_t child = fork();
  if (child == 0) {
    execl(TESSELLO_CLI_PATH, "tessello-cli", "play", "--port", "recorder:in", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The default piece is composed first, then plays; stop it once notes arrive.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto noteArrived = [&] {
    const auto events = recorder_.Events();
    return std::any_of(events.begin(), events.end(), [](const RecordedEvent& e) { return (e.bytes[0] & 0xF0) == 0x90; });
  };
  while (!noteArrived() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(noteArrived());
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);

  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::vector<RecordedEvent> got = recorder_.Events();
  ASSERT_GE(got.size(), 32u);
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
  ASSERT_EQ(ExitStatus(Cli() + " play '" + song + "' --port recorder:in --solo 2 2>/dev/null"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int notes = 0;
  for (const RecordedEvent& event : recorder_.Events()) {
    if ((event.bytes[0] & 0xF0) != 0x90 || event.bytes[2] == 0) continue;
    ++notes;
    EXPECT_EQ(event.bytes[0] & 0x0F, 1) << "a note of another track";
  }
  EXPECT_EQ(notes, 4);
}

TEST(CliPlay, JackWithoutAServerSaysSo) {
  TempFolder folder;
  const std::string err = folder.File("err");
  EXPECT_EQ(ExitStatus("JACK_DEFAULT_SERVER=tessello-none-running " + Cli() + " play --jack 2>" + err), 1);
  EXPECT_NE(CommandOutput("cat " + err).find("no JACK server running"), std::string::npos);
}

}  // namespace
}  // namespace tessello
