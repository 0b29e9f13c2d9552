// tessello-cli compose --wav, run as a separate program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "playback/playback_fixtures.h"

namespace tessello {
namespace {

using testing::CommandOutput;
using testing::TempFolder;

int ExitStatus(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CliAudio, DefaultPieceRendersToAudioAsLongAsItsMidiFile) {
  TempFolder folder;
  const std::string midi = folder.File("x.mid");
  const std::string wav = folder.File("x.wav");
  ASSERT_EQ(ExitStatus(std::string("'") + TESSELLO_CLI_PATH + "' compose -o " + midi + " --wav " + wav), 0);

  // Both lengths from independent readers: python3-mido and sox.
  const double midiSeconds = std::atof(
      CommandOutput("/usr/bin/python3 -c \"import mido,sys; print(mido.MidiFile(sys.argv[1]).length)\" " + midi)
          .c_str());
  const double wavSeconds = std::atof(CommandOutput("sox --i -D " + wav).c_str());
  ASSERT_GT(midiSeconds, 10.0);
  EXPECT_GE(wavSeconds, midiSeconds - 0.05);
  EXPECT_LE(wavSeconds, midiSeconds + 2.0);
  const double rms = std::atof(CommandOutput("sox " + wav + " -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'").c_str());
  EXPECT_GT(rms, 0.001);
}

TEST(CliAudio, AudioErrorsAreReportedWithExitStatus) {
  TempFolder folder;
  const std::string cli = std::string("'") + TESSELLO_CLI_PATH + "' ";
  const std::string err = folder.File("err.txt");
  EXPECT_EQ(ExitStatus(cli + "compose -o " + folder.File("a.mid") + " --wav 2>" + err), 2);
  EXPECT_NE(CommandOutput("cat " + err).find("--wav needs a value (OUT.wav)"), std::string::npos);

  // An audio type that cannot be written is refused before anything is composed.
  EXPECT_EQ(ExitStatus(cli + "compose -o " + folder.File("a.mid") + " --wav " + folder.File("a.ogg") + " 2>" + err), 2);
  EXPECT_NE(CommandOutput("cat " + err).find(".wav or .flac"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.File("a.mid")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("a.ogg")));
}

}  // namespace
}  // namespace tessello
