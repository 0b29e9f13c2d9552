// tessello-cli against bad input and failing writes: it refuses before it
// writes anything, names the reason, and never loses a file that was there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "persistence/composition_file.h"
#include "support/temp_folder.h"

namespace tessello {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

// Builds the text of a composition file from the default composition after one change, so each
// fixture differs from the defaults only where its lambda writes.
std::string SettingsText(const std::function<void(Composition&)>& change) {
  Composition c = NewComposition();
  change(c);
  return CompositionFileText(c);
}

// The id of a process that has ended.
pid_t DeadProcess() {
  // The child leaves with _exit, so it runs none of the parent's atexit handlers or stdio flushes.
  // waitpid then reaps it, so the returned id belongs to no process that still runs.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// One row of the table below. The arguments run from the test folder, and the exit code, the
// stderr message and the files that appear or stay absent are checked together.
struct Case {
  const char* what;
  std::string arguments;
  int exitCode;
  std::string message;              // part of the one line on stderr; empty: stderr stays empty
  std::vector<std::string> appear;  // files the run writes
  std::vector<std::string> absent;  // files that must not appear
};

// Each test gets this fixture fresh: a temporary folder filled in SetUp with inputs, earlier
// outputs and links, plus helpers that run the program there and snapshot its regular files.
class CliSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    // in.cmp holds the default composition unchanged. slow.cmp turns autoTempo off with a tempo of
    // 3, which the table expects to be refused as below 4. wild.cmp carries huge seeds and limits
    // as text.
    WriteFileBytes(Path("in.cmp"), SettingsText([](Composition&) {}));
    WriteFileBytes(Path("slow.cmp"), SettingsText([](Composition& c) {
                     c.settings.autoTempo = false;
                     c.settings.tempo = "3";
                   }));
    WriteFileBytes(Path("wild.cmp"), SettingsText([](Composition& c) {
                     c.settings.seeds = {"1e308", "-1e308", "9.4"};
                     c.orchestration.maxActiveNonOstinato = "-99999999999999999999";
                     c.orchestration.maxActiveOstinato = "99999999999999999999";
                   }));
    // keep.mid and real.mid stand for pieces written earlier; every case checks that their bytes
    // stay the same.
    WriteFileBytes(Path("keep.mid"), "MThd earlier piece");
    WriteFileBytes(Path("real.mid"), "MThd earlier real");
    // Relative link targets resolve inside the folder, so link.mid points at real.mid and
    // in-link.cmp points at in.cmp wherever the folder lives.
    fs::create_symlink("real.mid", Path("link.mid"));
    fs::create_symlink("in.cmp", Path("in-link.cmp"));
    fs::create_directory(Path("folder"));
  }

  struct Run {
    int exitCode = -1;
    std::string err;
  };
  // Runs the program from the folder through /bin/sh, with standard input from /dev/null and
  // standard output thrown away. limits is shell text placed before the program, such as a ulimit,
  // and must end with its own separator.
  Run Cli(const std::string& arguments, const std::string& limits = "") {
    const std::string err = Path("stderr.txt");
    const std::string command = "cd '" + folder_.path().string() + "' && " + limits + "'" + TESSELLO_CLI_PATH +
                                "' " + arguments + " >/dev/null 2>'" + err + "' </dev/null";
    // The whole command is wrapped in double quotes for the outer shell, so Escape puts a
    // backslash before the four characters that stay special inside them. The single quotes around
    // paths then reach the inner shell intact.
    const int status = std::system(("/bin/sh -c \"" + Escape(command) + "\"").c_str());
    // A run killed by a signal reports 128 plus the signal number, so a crash never matches an
    // expected exit code of 0, 1 or 2.
    Run run{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadFileBytes(err)};
    // Removing the stderr file keeps it out of the next Snapshot, where it would count as a file
    // the run left behind.
    fs::remove(err);
    return run;
  }
  static std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
      out += c;
    }
    return out;
  }
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  // Maps each regular file directly in the folder to its bytes. Links are left out, so a link
  // replaced by a plain file shows up as a new file.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder_.path()))
      if (entry.is_regular_file() && !entry.is_symlink()) files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
  }

  TempFolder folder_;
};

// The folder is snapshotted before and after each case. Files the case lists in appear may be new.
// Every earlier file must keep its exact bytes, and any other new file fails as left behind.
TEST_F(CliSafety, RefusesOrFailsWithAReasonAndKeepsEveryEarlierFile) {
  const Case cases[] = {
      {"--save names the MIDI output's file", "compose in.cmp -o out.mid --save out.mid", 2, "would be both", {}, {"out.mid"}},
      {"--save is -o", "compose -o keep.mid --save keep.mid", 2, "would be both", {}, {}},
      {"output over the input", "compose in.cmp -o in.cmp", 2, "would be both", {}, {}},
      {"--save's copy of the piece is the piece itself", "compose -o ./song.mid --save song.cmp", 0, "", {"song.mid", "song.cmp"}, {}},
      {"output through a link to the input", "compose in.cmp -o in-link.cmp", 2, "would be both", {}, {}},
      {"--count with --save beside each piece", "compose -o p.mid --save p.cmp --count 2", 0, "", {"p-00001.mid", "p-00001.cmp", "p-00002.mid", "p-00002.cmp"}, {}},
      {"seed not a number", "compose -o a.mid --seeds abc,1,1", 2, "'abc' is not a number", {}, {"a.mid"}},
      {"empty seeds", "compose -o a.mid --seeds ,,", 2, "is not a number", {}, {"a.mid"}},
      {"seed nan", "compose -o a.mid --seeds 1,1,nan", 2, "'nan' is not a number", {}, {"a.mid"}},
      {"output is a folder", "compose -o folder", 2, "folder is a folder", {}, {}},
      {"tempo below 4 from a file", "compose slow.cmp -o slow.mid", 1, "below 4", {}, {"slow.mid"}},
      {"huge seeds and limits from a file", "compose wild.cmp -o wild.mid --count 2", 0, "wild.cmp:284: max. active non-ostinato tracks", {"wild-1e308.mid", "wild-00001.mid"}, {}},
      {"a file that never ends", "compose /dev/zero -o z.mid", 2, "Out of memory: a value or file too large", {}, {"z.mid"}},
      {"no such folder", "compose -o missing/a.mid", 1, "No such file or directory", {}, {}},
#ifdef TESSELLO_HAVE_PLAYBACK
      {"audio type unknown", "compose -o a.mid --wav a.aiff", 2, "unknown audio file type", {}, {"a.mid", "a.aiff"}},
      {"audio output is a folder", "compose -o a.mid --wav folder", 2, "folder is a folder", {}, {"a.mid"}},
      {"audio over the MIDI output", "compose -o a.wav --wav a.wav", 2, "would be both", {}, {"a.wav"}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = Snapshot();
    const Run run = Cli(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.message.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      // Only refusals, exit code 2, are held to a single line; failures with exit code 1 are not
      // counted.
      if (c.exitCode == 2) {
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "a refusal is one line: " << run.err;
      }
    }
    const auto after = Snapshot();
    for (const auto& [name, bytes] : before) {
      if (std::find(c.appear.begin(), c.appear.end(), name) != c.appear.end()) continue;
      ASSERT_TRUE(after.count(name)) << name << " was removed";
      EXPECT_TRUE(after.at(name) == bytes) << name << " was changed";
    }
    for (const std::string& name : c.appear) EXPECT_TRUE(fs::exists(Path(name))) << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(Path(name))) << name;
    for (const auto& [name, bytes] : after)
      if (!before.count(name) && std::find(c.appear.begin(), c.appear.end(), name) == c.appear.end())
        ADD_FAILURE() << "left behind: " << name;
    // The written files are removed so the next case starts from the same folder. Otherwise its
    // Snapshot would count them as earlier files that must be kept.
    for (const std::string& name : c.appear) fs::remove(Path(name));
    // This is checked after every case, because an output written by replacing a file could turn
    // link.mid into a regular file.
    EXPECT_TRUE(fs::is_symlink(Path("link.mid"))) << "a link stays a link";
  }
}

// The name is used as typed: a leading space is part of it.
TEST_F(CliSafety, OutputNameIsUsedExactlyAsGiven) {
  // The single quotes make the shell pass the leading space through, so the fixture's keep.mid
  // must keep its earlier bytes.
  ASSERT_EQ(Cli("compose -o ' keep.mid'").exitCode, 0);
  EXPECT_TRUE(fs::exists(Path(" keep.mid")));
  EXPECT_EQ(ReadFileBytes(Path("keep.mid")), "MThd earlier piece");
}

// Writing to a link writes the file it points to; the link stays.
TEST_F(CliSafety, WritingThroughALinkReplacesItsTarget) {
  ASSERT_EQ(Cli("compose -o link.mid").exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(Path("link.mid")));
  // The fixture text also starts with MThd, so both checks are needed: a new header, and bytes
  // that differ from the old file.
  const std::string written = ReadFileBytes(Path("real.mid"));
  EXPECT_EQ(written.substr(0, 4), "MThd");
  EXPECT_TRUE(written != "MThd earlier real");
}

// A disk that fills up: the write fails with its reason and the earlier
// file stays whole, with no temporary file beside it.
TEST_F(CliSafety, FullDiskNamesTheReasonAndKeepsTheEarlierFile) {
  // ulimit -f caps the size of files the shell's child may write. The write must fail with exit
  // code 1 rather than a signal, and the message must name the file before the reason.
  const Run run = Cli("compose -o keep.mid", "ulimit -f 4; ");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("keep.mid: File too large"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(Path("keep.mid")), "MThd earlier piece");
  // Temporaries carry ".tmp-" after the target's name, as the next test shows, so none may remain
  // after the failed write.
  for (const auto& entry : fs::directory_iterator(folder_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// After a kill -9 nothing could clean up; the next run removes what the dead
// process left, and never a file of a process that still runs.
TEST_F(CliSafety, NextRunRemovesTemporariesOfAKilledRun) {
  // Temporaries are named target.tmp-PID-N. dead uses the id of a reaped child and alive uses this
  // test's own running process, so the run must tell them apart by whether the process exists.
  const std::string dead = "keep.mid.tmp-" + std::to_string(DeadProcess()) + "-0";
  const std::string alive = "keep.mid.tmp-" + std::to_string(::getpid()) + "-0";
  WriteFileBytes(Path(dead), "half a piece");
  WriteFileBytes(Path(alive), "being written");
  ASSERT_EQ(Cli("compose -o keep.mid -q").exitCode, 0);
  EXPECT_FALSE(fs::exists(Path(dead)));
  EXPECT_TRUE(fs::exists(Path(alive)));
}

}  // namespace
}  // namespace tessello
