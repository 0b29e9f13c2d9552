// tessello-cli as the Unix tools users know: --version, --name=value, -j2, one
// line per usage error, -o - to standard output, the files written listed on
// standard output, -q, names that sort as numbers, a completion script and a
// manual page that name every option --help names.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/temp_folder.h"

namespace tessello {
namespace {

using testing::CliRun;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::TempFolder;

class CliConventions : public ::testing::Test {
 protected:
  CliRun Cli(const std::string& arguments) { return RunCli(folder_.path().string(), arguments); }
  std::string Path(const std::string& name) const { return folder_.Path(name); }

  TempFolder folder_;
};

TEST_F(CliConventions, EachRunAnswersOnTheRightStream) {
  const struct {
    const char* arguments;
    int exitCode;
    const char* out;  // standard output exactly; nullptr: not checked
    const char* err;  // a part of standard error; "": empty
  } cases[] = {
      {"--version", 0, nullptr, ""},
      {"compose --output=a.mid --seeds=3,4,5", 0, "a.mid\n", ""},
      {"compose -o b.mid --save=b.cmp", 0, "b.mid\nb.cmp\nb.mid\n", ""},
      {"compose -o c.mid -q", 0, "", ""},
      {"compose -o p.mid --count 3 --seeds 8,1,1", 0, "p-00008.mid\np-00009.mid\np-00010.mid\n", ""},
      {"compose -o d.mid --frobnicate", 2, "", "unknown option '--frobnicate'\nTry 'tessello-cli --help'"},
      {"compose -o", 2, "", "-o needs a value"},
      {"compose -o e.mid --quiet=yes", 2, "", "--quiet takes no value"},
      {"compose -o - --count 2", 2, "", "cannot take --count"},
      {"--version compose -o f.mid", 0, nullptr, ""},
      {"compose -og.mid -q", 0, "", ""},
      {"batch -oh -j2 --seeds 1,1,1", 0, "h/000/default-00001-00001-00001.mid\n", ""},
      {"compose -qo i.mid", 2, "", "unknown option '-qo'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CliRun run = Cli(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.out) {
      EXPECT_EQ(run.out, c.out);
    }
    if (*c.err == '\0') {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
  }
  EXPECT_TRUE(std::regex_match(Cli("--version").out, std::regex("tessello-cli [0-9]+\\.[0-9]+.*\n")));
  EXPECT_FALSE(std::filesystem::exists(Path("f.mid"))) << "--version answers and does nothing else";
  // Help asked of a command is that command's.
  for (const std::string command : {"compose", "batch", "play"}) {
    const std::string help = Cli(command + " --help").out;
    EXPECT_TRUE(help.starts_with("usage: tessello-cli " + command) ||
                help.starts_with("usage: tessello-cli ports\n       tessello-cli " + command))
        << help.substr(0, 80);
    EXPECT_EQ(help.find("usage: tessello-cli compose"), command == "compose" ? 0 : std::string::npos) << command;
  }
}

// -o - gives the very bytes -o FILE writes, and nothing else on standard output.
TEST_F(CliConventions, DashWritesThePieceToStandardOutput) {
  ASSERT_EQ(Cli("compose -o file.mid --seeds 5,6,7").exitCode, 0);
  const CliRun run = Cli("compose -o - --seeds 5,6,7 --save s.cmp");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.out == ReadFileBytes(Path("file.mid"))) << "standard output holds exactly the MIDI file";
  EXPECT_TRUE(ReadFileBytes(Path("s.mid")) == ReadFileBytes(Path("file.mid"))) << "--save still gets its copy";
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    EXPECT_EQ(entry.path().filename().string().find("tessello-cli-"), std::string::npos) << entry.path();
}

// --help is the source: the completion script and the manual name each option it names.
TEST_F(CliConventions, CompletionAndManualNameEveryOptionOfHelp) {
  const std::string help = Cli("--help").out;
  std::set<std::string> options;
  const std::regex option("(^|[ ,])(--?[a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[2];
    if (name != "--name") options.insert(name);
  }
  ASSERT_GE(options.size(), 8u) << help;
  const std::string source = TESSELLO_SOURCE_DIR;
  const std::string completion = ReadFileBytes(source + "/data/bash-completion/tessello-cli");
  std::string manual = ReadFileBytes(source + "/docs/man/tessello-cli.1");
  manual = std::regex_replace(manual, std::regex("\\\\-"), "-");
  for (const std::string& name : options) {
    EXPECT_NE(completion.find(" " + name), std::string::npos) << name << " missing from the completion";
    EXPECT_NE(manual.find(name), std::string::npos) << name << " missing from the manual";
  }
}

// The completion loads in bash and completes options and commands.
TEST_F(CliConventions, CompletionCompletesOptions) {
  const std::string script = std::string(TESSELLO_SOURCE_DIR) + "/data/bash-completion/tessello-cli";
  const std::string out = Path(".completion");
  const std::string command =
      "bash -c 'source \"" + script + "\"; "
      "COMP_WORDS=(tessello-cli compose --s); COMP_CWORD=2; _tessello_cli; printf \"%s\\n\" \"${COMPREPLY[@]}\"; "
      "COMP_WORDS=(tessello-cli co); COMP_CWORD=1; _tessello_cli; printf \"%s\\n\" \"${COMPREPLY[@]}\"' > '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(out), "--save\n--seeds\n--stems\n--solo\ncompose\n");
}

}  // namespace
}  // namespace tessello
