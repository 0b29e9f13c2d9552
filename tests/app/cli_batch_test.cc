// tessello-cli batch as a process: the pieces are the pieces compose writes,
// the manifest lists each one truly, and a run stopped at any point, cut
// short by a full disk, or split into shards ends with the same manifest as
// one uninterrupted run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/batch_manifest.h"
#include "model/sha256.h"
#include "persistence/composition_file.h"
#include "support/file_size_limit.h"
#include "support/cli_run.h"
#include "support/temp_folder.h"

namespace tessello {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::TempFolder;
using testing::WriteFileBytes;

// The manifest's lines sorted: the order pieces complete in is the threads'.
std::string Sorted(const std::string& manifest) {
  // Each line is rejoined with a newline, so a text whose last line has none still compares equal
  // once sorted.
  std::vector<std::string> lines;
  std::istringstream in(manifest);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

// Each test gets a TempFolder of its own; every path and CLI run below resolves against it.
class CliBatch : public ::testing::Test {
 protected:
  // Arguments name files relative to the fixture's folder, the same files that Path() writes.
  CliRun Cli(const std::string& arguments) { return RunCli(folder_.path().string(), arguments); }
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  std::string Manifest(const std::string& dir, const std::string& name = "manifest.jsonl") {
    return ReadFileBytes(Path(dir + "/" + name));
  }

  TempFolder folder_;
};

// The seed spec 7-8,3,1+2 expands to 2 x 1 x 2 = 4 triples, which matches the four expected file
// names.
TEST_F(CliBatch, PiecesAreComposesBytesAndTheManifestDescribesThem) {
  Composition song = NewComposition();
  song.settings.tempo = "90";
  song.settings.autoTempo = false;
  WriteFileBytes(Path("song.cmp"), CompositionFileText(song));
  const CliRun run = Cli("batch song.cmp -o out --seeds 7-8,3,1+2 -j 2");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const ManifestRead read = ReadManifest(Manifest("out"));
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.entries.size(), 4u);
  std::vector<std::string> listed;
  for (const ManifestEntry& entry : read.entries) {
    SCOPED_TRACE(entry.path);
    listed.push_back("out/" + entry.path);
    // Each listed piece is composed again on its own with the same three seeds, and the bytes must
    // match the batch's file.
    const std::string seeds = std::to_string(entry.seeds[0]) + "," + std::to_string(entry.seeds[1]) + "," +
                              std::to_string(entry.seeds[2]);
    ASSERT_EQ(Cli("compose song.cmp -q -o one.mid --seeds " + seeds).exitCode, 0);
    const std::string bytes = ReadFileBytes(Path("out/" + entry.path));
    EXPECT_EQ(bytes, ReadFileBytes(Path("one.mid")));
    EXPECT_EQ(entry.bytes, bytes.size());
    EXPECT_EQ(entry.sha256, Sha256Hex(bytes));
    EXPECT_EQ(entry.source, "song.cmp");
    EXPECT_EQ(entry.sourceSha256, Sha256Hex(ReadFileBytes(Path("song.cmp"))));
    EXPECT_EQ(entry.total, 4u);
    EXPECT_GT(entry.notes, 0);
    EXPECT_GT(entry.seconds, 1.0);
  }
  std::sort(listed.begin(), listed.end());
  // Each seed is padded to five digits, and the pieces sit under the folder 000.
  EXPECT_EQ(listed, (std::vector<std::string>{"out/000/song-00007-00003-00001.mid", "out/000/song-00007-00003-00002.mid",
                                              "out/000/song-00008-00003-00001.mid", "out/000/song-00008-00003-00002.mid"}));
  // Threads finish in any order, so both the printed lines and the listed paths are sorted before
  // they are compared.
  std::string out = run.out;
  std::istringstream lines(out);
  std::vector<std::string> printed;
  for (std::string line; std::getline(lines, line);) printed.push_back(line);
  std::sort(printed.begin(), printed.end());
  EXPECT_EQ(printed, listed) << "standard output lists each file written";
}

TEST_F(CliBatch, ThreadsAndShardsMakeTheSameManifest) {
  // A 300-piece run with one thread is the reference that every later manifest in this test must
  // match.
  ASSERT_EQ(Cli("batch -q -o one --seeds 1-300,1,1 -j 1").exitCode, 0);
  ASSERT_EQ(Cli("batch -q -o two --seeds 1-300,1,1 -j 2").exitCode, 0);
  const std::string one = Sorted(Manifest("one"));
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 300);
  EXPECT_TRUE(Sorted(Manifest("two")) == one);

  // Shards into one folder and into folders of their own merge to the whole run.
  for (const char* shard : {"1/3", "2/3", "3/3"})
    ASSERT_EQ(Cli(std::string("batch -q -o shared --seeds 1-300,1,1 --shard ") + shard).exitCode, 0);
  // Two shards in folders of their own, later merged from a file path and a folder mixed together.
  ASSERT_EQ(Cli("batch -q -o s1 --seeds 1-300,1,1 --shard 1/2").exitCode, 0);
  ASSERT_EQ(Cli("batch -q -o s2 --seeds 1-300,1,1 --shard 2/2").exitCode, 0);
  // shared holds three shard manifests, which merge reports as 300 pieces from 3 manifests.
  const CliRun merged = Cli("batch merge -o merged.jsonl shared");
  ASSERT_EQ(merged.exitCode, 0) << merged.err;
  EXPECT_NE(merged.out.find("300 pieces from 3 manifests"), std::string::npos) << merged.out;
  EXPECT_TRUE(Sorted(ReadFileBytes(Path("merged.jsonl"))) == one);
  ASSERT_EQ(Cli("batch merge -q -o pair.jsonl s1/manifest-1-of-2.jsonl s2").exitCode, 0);
  EXPECT_TRUE(Sorted(ReadFileBytes(Path("pair.jsonl"))) == one);

  const CliRun missing = Cli("batch merge s1");
  EXPECT_EQ(missing.exitCode, 1);
  // The expected message shows shard 1/2 lacking pieces 1, 3, 5, ..., so the shards interleave
  // pieces rather than split them into blocks.
  EXPECT_NE(missing.err.find("150 of 300 pieces missing (piece 1, 3, 5, 7, 9, ...)"), std::string::npos)
      << missing.err;
  // The third shard's manifest repeats pieces already listed by s1 or s2, so merge must refuse it.
  const CliRun doubled = Cli("batch merge s1 s2 shared/manifest-2-of-3.jsonl");
  EXPECT_EQ(doubled.exitCode, 1);
  EXPECT_NE(doubled.err.find("is listed twice"), std::string::npos) << doubled.err;
}

// Stopped by SIGKILL part-way, started again: it ends as a run that never
// stopped. The kill follows the manifest's growth, not a clock, so it lands
// mid-run on a fast build and a sanitized one alike.
TEST_F(CliBatch, AKilledRunResumesToTheSameManifest) {
  ASSERT_EQ(Cli("batch -q -o whole --seeds 1-400,1,1").exitCode, 0);
  const std::string whole = Sorted(Manifest("whole"));
  // Kills after 1, 40 and 200 listed pieces, each run in its own folder.
  for (std::size_t killAfter : {1u, 40u, 200u}) {
    SCOPED_TRACE(killAfter);
    const std::string dir = "killed" + std::to_string(killAfter);
    // Forked and started directly, rather than through RunCli, so the test can watch the child and
    // kill it part-way.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child moves into the fixture's folder, so the relative -o folder is the same one that
      // Path() and Cli use.
      if (::chdir(folder_.path().c_str()) != 0) ::_exit(126);
      ::execl(TESSELLO_CLI_PATH, "tessello-cli", "batch", "-q", "-o", dir.c_str(), "--seeds", "1-400,1,1",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const std::string manifest = Path(dir + "/manifest.jsonl");
    int status = 0;
    bool exited = false;
    // Counts only newline-terminated lines, so a line still being written is not counted.
    const auto listed = [&] {
      const std::string text = ReadFileBytes(manifest);
      return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    // Polls every millisecond until enough pieces are listed or the child has exited by itself.
    while (!exited && listed() < killAfter) {
      exited = ::waitpid(child, &status, WNOHANG) == child;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // SIGKILL gives the child no chance to finish writing; waitpid then reaps it.
    if (!exited) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    const std::size_t before = ReadManifest(Manifest(dir)).entries.size();
    // 400 listed would mean the kill landed too late to test resuming.
    EXPECT_LT(before, 400u) << "the run finished before the kill";
    const CliRun again = Cli("batch -q -o " + dir + " --seeds 1-400,1,1");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(Sorted(Manifest(dir)) == whole) << before << " pieces were listed at the kill";
  }
}

TEST_F(CliBatch, ResumeRepairsACutLineAndRecomposesMissingOrChangedPieces) {
  ASSERT_EQ(Cli("batch -q -o out --seeds 1-20,1,1").exitCode, 0);
  const std::string whole = Manifest("out");
  const ManifestRead read = ReadManifest(whole);
  ASSERT_EQ(read.entries.size(), 20u);
  // The last line cut mid-way, one piece deleted, one changed, a half-written piece left behind.
  WriteFileBytes(Path("out/manifest.jsonl"), whole.substr(0, whole.size() - 30));
  fs::remove(Path("out/" + read.entries[0].path));
  WriteFileBytes(Path("out/" + read.entries[1].path), "MThd");
  WriteFileBytes(Path("out/" + read.entries[19].path + ".part"), "MTh");
  const CliRun again = Cli("batch -o out --seeds 1-20,1,1");
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.err.find("2 listed pieces are missing or changed on disk"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("its last line was cut off"), std::string::npos) << again.err;
  // Three pieces are recomposed and printed: entry 0 (deleted), entry 1 (changed) and entry 19
  // (its line was cut).
  EXPECT_EQ(std::count(again.out.begin(), again.out.end(), '\n'), 3) << again.out;
  const std::string repaired = Manifest("out");
  EXPECT_TRUE(Sorted(repaired) == Sorted(whole));
  // The lines kept come first, as they were.
  const std::string kept = ManifestLine(read.entries[2]) + ManifestLine(read.entries[3]);
  EXPECT_EQ(repaired.find(kept), 0u);
  EXPECT_EQ(ReadFileBytes(Path("out/" + read.entries[1].path)).size(), read.entries[1].bytes);
  EXPECT_FALSE(fs::exists(Path("out/" + read.entries[19].path + ".part")));
  // Nothing left to do: nothing composed, nothing listed.
  const CliRun done = Cli("batch -o out --seeds 1-20,1,1");
  EXPECT_EQ(done.exitCode, 0);
  EXPECT_EQ(done.out, "");
  EXPECT_EQ(Manifest("out"), repaired);
}

TEST_F(CliBatch, AFullDiskStopsTheRunAndTheSameCommandFinishesIt) {
  // The seeds of small pieces: each fits under the limit, the manifest outgrows it part-way.
  ASSERT_EQ(Cli("batch -q -o all --seeds 1-300,1,1").exitCode, 0);
  std::string seeds;
  std::size_t largest = 0, count = 0;
  for (const ManifestEntry& entry : ReadManifest(Manifest("all")).entries) {
    // Only pieces under 16000 bytes are used, so each single piece fits under the limit set below.
    if (entry.bytes >= 16000) continue;
    seeds += std::to_string(entry.seeds[0]) + ",1,1\n";
    largest = std::max<std::size_t>(largest, entry.bytes);
    ++count;
  }
  WriteFileBytes(Path("small.txt"), seeds);
  ASSERT_EQ(Cli("batch -q -o whole --seeds-file small.txt").exitCode, 0);
  const std::string whole = Manifest("whole");
  // The whole manifest is over twice the limit, so writing it must fail part-way through the run.
  ASSERT_GT(whole.size(), 2 * (largest + 1));
  CliRun full;
  {
    // The limit lasts only for this block, so the finishing run below runs without it.
    const testing::FileSizeLimit limit(largest + 1);
    full = Cli("batch -q -o out --seeds-file small.txt");
  }
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;
  EXPECT_NE(full.err.find("the same command goes on from there"), std::string::npos) << full.err;
  // The failure is reported on exactly one line.
  EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
  const std::size_t listed = ReadManifest(Manifest("out")).entries.size();
  EXPECT_GT(listed, 0u);
  EXPECT_LT(listed, count);
  ASSERT_EQ(Cli("batch -q -o out --seeds-file small.txt").exitCode, 0);
  EXPECT_TRUE(Sorted(Manifest("out")) == Sorted(whole));
}

// Every refusal exits with 2, writes one error line (two when a line with "Try" follows), creates
// no folder x and leaves kept's manifest unchanged.
TEST_F(CliBatch, BadInputIsRefusedWithOneLineAndNothingLost) {
  WriteFileBytes(Path("dup.txt"), "1,1,1\n2,2,2\n1,1,1\n");
  fs::create_directories(Path("other"));
  WriteFileBytes(Path("a.cmp"), CompositionFileText(NewComposition()));
  fs::create_directories(Path("b"));
  WriteFileBytes(Path("b/a.cmp"), CompositionFileText(NewComposition()));
  ASSERT_EQ(Cli("batch -q -o kept --seeds 1-5,1,1").exitCode, 0);
  const std::string kept = Manifest("kept");
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"batch -o x --seeds 5-1,1,1", "--seeds: coarse range '5-1' is empty"},
      {"batch -o x --seeds 1-5+3-9,1,1", "overlap"},
      {"batch -o x --seeds 1,1,1 --shard 0/0", "--shard 0/0: N must be from 1"},
      {"batch -o x --seeds 1,1,1 --shard 5/3", "--shard 5/3: K must be from 1 to N (3)"},
      {"batch -o x --seeds-file dup.txt", "dup.txt: line 3 repeats line 1"},
      {"batch -o x --seeds-file none.txt", "cannot read none.txt"},
      {"batch -o x", "no seeds given"},
      {"batch -o x --seeds 1,1,1 --seeds-file dup.txt", "cannot be used together"},
      {"batch --seeds 1,1,1", "no output folder"},
      {"batch -o x --seeds 1,1,1 -j 0", "-j needs a whole number"},
      {"batch a.cmp b/a.cmp -o x --seeds 1,1,1", "would both name their pieces 'a-...'"},
      {"batch -o a.cmp --seeds 1,1,1", "a.cmp is not a folder"},
      {"batch -o kept --seeds 1-6,1,1", "written by a run with other arguments"},
      {"batch merge", "needs manifests"},
      {"batch merge other", "other holds no manifest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CliRun run = Cli(c.arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // One line for the error, plus one when a "Try" hint follows it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), run.err.find("Try") == std::string::npos ? 1 : 2)
        << run.err;
  }
  EXPECT_FALSE(fs::exists(Path("x")));
  EXPECT_EQ(Manifest("kept"), kept);

  // A damaged line before the last is not guessed at: the run stops, the file stays.
  WriteFileBytes(Path("kept/manifest.jsonl"), "{\"piece\":0\n" + kept);
  const CliRun damaged = Cli("batch -o kept --seeds 1-5,1,1");
  EXPECT_EQ(damaged.exitCode, 2);
  EXPECT_NE(damaged.err.find("line 1 is not a manifest line"), std::string::npos) << damaged.err;
  EXPECT_EQ(Manifest("kept"), "{\"piece\":0\n" + kept);
  // merge also refuses the damaged manifest with exit code 2.
  const CliRun cut = Cli("batch merge kept");
  EXPECT_EQ(cut.exitCode, 2);
}

}  // namespace
}  // namespace tessello
