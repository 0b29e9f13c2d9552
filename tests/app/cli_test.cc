// tessello-cli run as a separate program, as a user or a script runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commands/compose_command.h"
#include "commands/seed_rule.h"
#include "engine/mido_reader.h"
#include "persistence/composition_file.h"
#include "support/temp_folder.h"

namespace tessello {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

// What one run leaves behind: the exit code, plus the full standard output and standard error read
// back from files in the folder.
struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  // Arguments reach the shell unquoted, so they split on spaces. A run ended by a signal reports
  // -1 and so matches no expected code.
  CliResult Cli(const std::string& arguments) {
    const std::string out = folder_.Path("stdout.txt");
    const std::string err = folder_.Path("stderr.txt");
    const std::string command = "cd '" + folder_.path().string() + "' && '" + TESSELLO_CLI_PATH + "' " +
                                arguments + " >'" + out + "' 2>'" + err + "' </dev/null";
    const int status = std::system(command.c_str());
    CliResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFileBytes(out);
    result.err = ReadFileBytes(err);
    return result;
  }
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  TempFolder folder_;
};

TEST_F(CliTest, HelpDocumentsEveryOption) {
  const CliResult result = Cli("--help");
  EXPECT_EQ(result.exitCode, 0);
  for (const char* option : {"compose", "-o", "--save", "--seeds", "--count", "--help"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
}

// An empty line, a missing or empty -o, a count of zero, two seeds instead of three and an unknown
// option are all usage errors. Each must exit with 2 and write exactly two lines: the reason and
// the pointer to --help.
TEST_F(CliTest, BadCommandLinesExitWithUsage) {
  for (const char* arguments : {"", "play -o a.mid", "compose", "compose -o", "compose -o a.mid --count 0",
                                "compose -o a.mid --seeds 1,2", "compose -o a.mid --frobnicate"}) {
    const CliResult result = Cli(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments;
    EXPECT_NE(result.err.find("Try 'tessello-cli --help' for more information."), std::string::npos) << arguments;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << "one line and the pointer: " << result.err;
  }
  EXPECT_FALSE(Exists("a.mid"));
}

// The command line composes exactly what the window's Compose composes.
TEST_F(CliTest, DefaultsComposeLikeTheDriver) {
  // The CLI run and an in-process Compose of NewComposition with a headless front end must give
  // identical bytes. The second path of the options is left empty, and default.cmp must not
  // appear.
  ASSERT_EQ(Cli("compose -o cli.mid").exitCode, 0);
  Composition composition = NewComposition();
  ComposeContext context;
  HeadlessFrontEnd frontEnd;
  ASSERT_TRUE(Compose(composition, context, frontEnd.ports(), {Path("driver.mid"), ""}).completed);
  EXPECT_EQ(ReadFileBytes(Path("cli.mid")), ReadFileBytes(Path("driver.mid")));
  EXPECT_FALSE(Exists("default.cmp"));
  // The mido check runs only where that reader is available, so the test still passes without it.
  if (testing::MidoAvailable()) {
    EXPECT_TRUE(testing::ReadWithMido(Path("cli.mid")).read);
  }
}

TEST_F(CliTest, SavedCompositionComposesTheSamePieceAgain) {
  // --save writes song.cmp and, beside it, song.mid with the same bytes as first.mid. Composing
  // song.cmp again must reproduce first.mid exactly.
  ASSERT_EQ(Cli("compose --seeds 7,3,9 -o first.mid --save song.cmp").exitCode, 0);
  ASSERT_TRUE(Exists("song.cmp"));
  EXPECT_EQ(ReadFileBytes(Path("song.mid")), ReadFileBytes(Path("first.mid")));  // the companion copy
  ASSERT_EQ(Cli("compose song.cmp -o again.mid").exitCode, 0);
  EXPECT_EQ(ReadFileBytes(Path("again.mid")), ReadFileBytes(Path("first.mid")));
  // The seeds given on the command line replace the loaded ones.
  ASSERT_EQ(Cli("compose song.cmp --seeds 7,3,10 -o other.mid").exitCode, 0);
  // Only the fine seed changes, from 9 to 10, yet the piece must differ.
  EXPECT_NE(ReadFileBytes(Path("other.mid")), ReadFileBytes(Path("first.mid")));
}

TEST_F(CliTest, CountStepsTheCoarseSeedAndWrapsAfter32767) {
  // With coarse seed 32766 and a count of 3, the names run 32766, 32767, 00000. Each name is the
  // output stem, a dash, and the coarse seed padded to five digits; the plain piece.mid is never
  // written.
  ASSERT_EQ(Cli("compose --seeds 32766,1,1 --count 3 -o piece.mid").exitCode, 0);
  ASSERT_TRUE(Exists("piece-32766.mid"));
  ASSERT_TRUE(Exists("piece-32767.mid"));
  ASSERT_TRUE(Exists("piece-00000.mid"));
  EXPECT_FALSE(Exists("piece.mid"));
  // 32767 reduces to 0, so the two files are the same piece.
  EXPECT_EQ(ReadFileBytes(Path("piece-32767.mid")), ReadFileBytes(Path("piece-00000.mid")));
  EXPECT_NE(ReadFileBytes(Path("piece-32766.mid")), ReadFileBytes(Path("piece-00000.mid")));
}

// --count walks the coarse seeds Auto Run walks in the window, also past
// the int range, where the steps once overflowed.
TEST_F(CliTest, CountFollowsTheSeedSequenceTheWindowPlays) {
  // Each file is compared with an in-process Compose of the same seed triple, and the next name
  // comes from NextCoarseSeed. The seed text appears in the name as written, so the first file is
  // p-1e10.mid.
  ASSERT_EQ(Cli("compose -o p.mid --seeds 1e10,1,1 --count 3").exitCode, 0);
  std::string seed = "1e10";
  for (int i = 0; i < 3; ++i) {
    const std::string name = "p-" + seed + ".mid";
    ASSERT_TRUE(Exists(name)) << name;
    Composition composition = NewComposition();
    composition.settings.seeds = {seed, "1", "1"};
    ComposeContext context;
    HeadlessFrontEnd frontEnd;
    ASSERT_TRUE(Compose(composition, context, frontEnd.ports(), {Path("window.mid"), ""}).completed);
    EXPECT_EQ(ReadFileBytes(Path(name)), ReadFileBytes(Path("window.mid"))) << name;
    seed = NextCoarseSeed(seed);
  }
  // The second and third names must come out as p-25601 and p-25602, which pins the steps
  // NextCoarseSeed takes from 1e10.
  EXPECT_TRUE(Exists("p-25601.mid"));
  EXPECT_TRUE(Exists("p-25602.mid"));
}

TEST_F(CliTest, MissingCompositionFileIsReportedWithItsName) {
  const CliResult result = Cli("compose missing.cmp -o out.mid");
  EXPECT_EQ(result.exitCode, 2);
  // rfind starting at 0 can only match at the beginning, so this checks that stderr starts with
  // the file name and a colon.
  EXPECT_EQ(result.err.rfind("missing.cmp:", 0), 0u) << result.err;
  EXPECT_FALSE(Exists("out.mid"));
}

TEST_F(CliTest, MalformedCompositionFileIsReportedWithTheLine) {
  // Line 3 (Auto Tempo) must be a number.
  std::string text = CompositionFileText(NewComposition());
  // Lines end in CRLF. third is the offset just past the second CRLF, where line three starts, and
  // the replace swaps that line's text, up to its own CRLF, for abc.
  const std::size_t third = text.find("\r\n", text.find("\r\n") + 2) + 2;
  text.replace(third, text.find("\r\n", third) - third, "abc");
  WriteFileBytes(Path("bad.cmp"), text);
  const CliResult result = Cli("compose bad.cmp -o out.mid");
  EXPECT_EQ(result.exitCode, 2);
  // The message must begin with file, line and a colon. Exit code 2 marks bad input, unlike the 1
  // of a failed write below.
  EXPECT_EQ(result.err.rfind("bad.cmp:3: ", 0), 0u) << result.err;
  EXPECT_FALSE(Exists("out.mid"));
}

TEST_F(CliTest, UnwritableOutputExitsWithOne) {
  const CliResult result = Cli("compose -o no-such-folder/out.mid");
  // A failed write exits with 1, not the 2 of a usage error, and names the path as given.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("no-such-folder/out.mid"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tessello
