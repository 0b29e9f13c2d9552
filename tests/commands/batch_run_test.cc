// How a batch hands its pieces to the renderer. The renderer here copies the
// MIDI file as the "audio" and notes when each piece began: what is under
// test is the batch's order of work, which the real renderer's output cannot
// show (tests/playback/cli_audio_test.cc checks the real audio).
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "commands/batch_run.h"
#include "support/temp_folder.h"

namespace tessello {
namespace {

struct Started {
  SeedTriple seeds;
  double seconds;
};

std::vector<Started> RunAudioBatch(const std::string& folder, int workers) {
  BatchJob job;
  job.sources.push_back({"(defaults)", "default", "", NewComposition()});
  for (int seed = 1; seed <= 6; ++seed) job.seeds.push_back({seed, 1, 1});
  job.folder = folder;
  job.workers = workers;
  job.audio.extension = ".copy";
  std::mutex lock;
  std::condition_variable bothStarted;
  std::vector<Started> started;
  job.audio.render = [&](const std::string& midiPath, const std::string& audioPath, const ManifestEntry& piece,
                         PieceAudio&, std::string&) {
    {
      std::unique_lock hold(lock);
      started.push_back({piece.seeds, 0.0});
      // The first renders wait for each other, so that no worker can take a
      // second piece before the other has noted its first.
      bothStarted.notify_all();
      bothStarted.wait(hold, [&] { return started.size() >= static_cast<std::size_t>(workers); });
    }
    std::filesystem::copy_file(midiPath, audioPath);
    return true;
  };
  BatchEvents events;
  std::vector<ManifestEntry> written;
  events.pieceWritten = [&](const ManifestEntry& entry, std::size_t, std::size_t) { written.push_back(entry); };
  const BatchResult result = RunBatch(job, events);
  EXPECT_EQ(result.outcome, BatchResult::Outcome::Done) << result.message;
  EXPECT_EQ(written.size(), 6u);
  for (Started& piece : started)
    for (const ManifestEntry& entry : written)
      if (entry.seeds == piece.seeds) piece.seconds = entry.seconds;
  return started;
}

// Pieces of these seeds last from one to twenty minutes; in seed order the
// longest would start third and leave one worker idle at the end.
TEST(BatchRun, AudioOnSeveralWorkersStartsTheLongestPiecesFirst) {
  testing::TempFolder folder;
  const std::vector<Started> started = RunAudioBatch(folder.Path("two"), 2);
  ASSERT_EQ(started.size(), 6u);
  std::vector<double> longest;
  for (const Started& piece : started) longest.push_back(piece.seconds);
  std::sort(longest.rbegin(), longest.rend());
  ASSERT_GT(longest[0], longest[2]);
  // The two workers start together, in either order, on the two longest.
  EXPECT_EQ(std::max(started[0].seconds, started[1].seconds), longest[0]);
  EXPECT_EQ(std::min(started[0].seconds, started[1].seconds), longest[1]);

  // One worker keeps the work list's order: nothing is gained by sorting.
  const std::vector<Started> inOrder = RunAudioBatch(folder.Path("one"), 1);
  ASSERT_EQ(inOrder.size(), 6u);
  for (int n = 0; n < 6; ++n) EXPECT_EQ(inOrder[n].seeds[0], n + 1);
}

}  // namespace
}  // namespace tessello
