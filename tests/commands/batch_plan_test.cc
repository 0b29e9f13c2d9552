// The batch's work list, shards and manifest lines, without composing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/batch_manifest.h"
#include "commands/batch_plan.h"

namespace tessello {
namespace {

// Each axis is a list of values and ranges joined by +. The triples are their cross product with
// the coarse axis outermost and the fine seed changing fastest: 1-3+7, 2 and 5-6 give 4 × 1 × 2 =
// 8 triples.
TEST(BatchPlan, SeedAxesGiveEveryCombinationOrRefuseWithAReason) {
  std::vector<SeedTriple> triples;
  ASSERT_EQ(ParseSeedAxes("1-3+7,2,5-6", triples), "");
  EXPECT_EQ(triples, (std::vector<SeedTriple>{{1, 2, 5}, {1, 2, 6}, {2, 2, 5}, {2, 2, 6}, {3, 2, 5}, {3, 2, 6},
                                              {7, 2, 5}, {7, 2, 6}}));
  const struct {
    const char* text;
    const char* problem;  // a part of the message
  } refused[] = {
      {"5-1,1,1", "'5-1' is empty"},
      {"1-10+5,1,1", "'1-10' and '5' overlap"},
      {"1,3+3,1", "'3' and '3' overlap"},
      {"1,1", "three parts"},
      {"1,1,1,1", "three parts"},
      {"x,1,1", "coarse seed 'x'"},
      {"1,-2,1", "medium range '-2'"},
      {"1,1,2147483648", "fine seed"},
      {"1-,1,1", "needs two whole numbers"},
      {"1,,1", "medium seed ''"},
  };
  for (const auto& c : refused) {
    // Refused inputs are checked only for a part of the message, so the wording around it may
    // change.
    const std::string problem = ParseSeedAxes(c.text, triples);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << ": " << problem;
  }
  // The third argument caps the number of triples: 10000 values on each axis would give 10^12, far
  // past 1000.
  EXPECT_NE(ParseSeedAxes("0-9999,0-9999,0-9999", triples, 1000).find("more than 1000"), std::string::npos);
}

TEST(BatchPlan, SeedLinesKeepTheirOrderAndRefuseRepeats) {
  std::vector<SeedTriple> triples;
  // Lines starting with # and blank lines are skipped, and CRLF endings and spaces around values
  // are accepted. Triples keep the order of the text.
  ASSERT_EQ(ParseSeedLines("# coarse,medium,fine\n9,1,1\r\n\n 3, 4 ,5\n", triples), "");
  EXPECT_EQ(triples, (std::vector<SeedTriple>{{9, 1, 1}, {3, 4, 5}}));
  // A repeated triple is refused and reported with the numbers of both lines.
  EXPECT_EQ(ParseSeedLines("1,2,3\n4,5,6\n1,2,3\n", triples), "line 3 repeats line 1");
  EXPECT_NE(ParseSeedLines("1,2\n", triples).find("line 1: '1,2'"), std::string::npos);
  EXPECT_EQ(ParseSeedLines("\n# nothing\n", triples), "no seeds in it");
}

TEST(BatchPlan, ShardsSplitTheListIntoDisjointParts) {
  Shard shard;
  // Refused: a zero count, a number above the count, a number of zero, no slash, non-numbers, and
  // a negative number. Shard numbers run from 1 to the count.
  for (const char* bad : {"0/0", "5/3", "0/3", "3", "a/b", "1/0", "-1/2"})
    EXPECT_NE(ParseShard(bad, shard), "") << bad;
  ASSERT_EQ(ParseShard("2/3", shard), "");
  EXPECT_EQ(shard.number, 2);
  EXPECT_EQ(shard.count, 3);
  // Each of the 100 pieces is tested against all three shards of 3, and adding the bool results
  // counts its owners. Exactly one owner means the shards neither overlap nor miss a piece.
  std::vector<int> owners(100, 0);
  for (int k = 1; k <= 3; ++k)
    for (std::size_t piece = 0; piece < owners.size(); ++piece) owners[piece] += InShard(piece, {k, 3});
  for (int owner : owners) EXPECT_EQ(owner, 1);
}

TEST(BatchPlan, PieceNamesSortAndStayInFoldersOfAThousand) {
  // The folder is the piece index divided by 1000, padded to three digits and growing past that:
  // 99999 lands in 099 and 1234567 in 1234. Seeds are padded to five digits but never cut, as
  // 123456 shows.
  EXPECT_EQ(PieceRelativePath(0, "default", {1, 1, 1}), "000/default-00001-00001-00001.mid");
  EXPECT_EQ(PieceRelativePath(99'999, "song", {32767, 0, 123456}), "099/song-32767-00000-123456.mid");
  EXPECT_EQ(PieceRelativePath(1'234'567, "s", {1, 2, 3}), "1234/s-00001-00002-00003.mid");
  // The stem drops the folder and the extension, so a dot in the folder name is ignored, and a
  // name that is only a leading dot keeps it.
  EXPECT_EQ(SourceStem("dir.v2/song.cmp"), "song");
  EXPECT_EQ(SourceStem("song"), "song");
  EXPECT_EQ(SourceStem(".hidden"), ".hidden");
}

// The source name holds a quote, a backslash and a tab, so the round trip tests how ManifestLine
// escapes them. The seeds and path follow the piece index, so entries differ.
ManifestEntry Entry(std::size_t piece, std::size_t total) {
  ManifestEntry e;
  e.piece = piece;
  e.total = total;
  e.source = "odd \"name\"\\\t.cmp";
  e.sourceSha256 = std::string(64, 'a');
  e.seeds = {static_cast<long>(piece), 2, 3};
  e.path = PieceRelativePath(piece, "odd", e.seeds);
  e.bytes = 1000 + piece;
  e.sha256 = std::string(63, '0') + "f";
  e.notes = 42;
  e.seconds = 61.25;
  return e;
}

// Adds the audio fields; the audio path swaps the .mid ending for .flac.
ManifestEntry WithAudio(ManifestEntry e, double loudness, double truePeak) {
  e.audioPath = e.path.substr(0, e.path.size() - 4) + ".flac";
  e.audioBytes = 123456;
  e.audioSha256 = std::string(64, 'b');
  e.loudness = loudness;
  e.truePeak = truePeak;
  return e;
}

TEST(BatchManifest, LinesReadBackAndACutOffLastLineIsLeftOut) {
  // Without audio, with it, and with the audio of a silent piece.
  for (const ManifestEntry& entry :
       {Entry(4, 10), WithAudio(Entry(4, 10), -16.02, -1.5), WithAudio(Entry(4, 10), -INFINITY, -INFINITY)}) {
    ManifestEntry back;
    const std::string line = ManifestLine(entry);
    // ManifestLine ends with a newline, which ParseManifestLine is given without.
    ASSERT_TRUE(ParseManifestLine(line.substr(0, line.size() - 1), back)) << line;
    EXPECT_EQ(back, entry) << line;
  }

  const std::string whole = ManifestLine(Entry(0, 10)) + ManifestLine(Entry(1, 10));
  const std::string third = ManifestLine(WithAudio(Entry(2, 10), -16.0, -1.0));
  // Cut anywhere inside the third line: the two before stay, nothing else counts.
  for (std::size_t cut = 0; cut < third.size(); ++cut) {
    const ManifestRead read = ReadManifest(whole + third.substr(0, cut));
    ASSERT_EQ(read.error, "") << cut;
    EXPECT_EQ(read.entries.size(), 2u) << cut;
    EXPECT_EQ(read.keptBytes, whole.size()) << cut;
    EXPECT_EQ(read.cutOff, cut > 0) << cut;
  }
  // A broken line followed by more lines is reported as an error rather than dropped.
  const ManifestRead damaged = ReadManifest(third.substr(0, 20) + "\n" + whole);
  EXPECT_EQ(damaged.error, "line 1 is not a manifest line");
  ManifestEntry back;
  // Piece 10 of a total of 10 lies outside 0 to 9, so the line is rejected although it is well
  // formed.
  ManifestEntry bad = Entry(10, 10);  // past its own work list
  EXPECT_FALSE(ParseManifestLine(ManifestLine(bad).substr(0, ManifestLine(bad).size() - 1), back));
}

TEST(BatchManifest, MergeFindsMissingDoubledAndForeignPieces) {
  // Manifests from separate shards are merged and ordered by piece, and their totals add up: bytes
  // 1000+1001+1002+1003 = 4006, and notes 4 × 42 = 168.
  const MergeReport whole = MergeManifests({{Entry(2, 4), Entry(0, 4)}, {Entry(3, 4), Entry(1, 4)}});
  EXPECT_TRUE(whole.problems.empty());
  ASSERT_EQ(whole.entries.size(), 4u);
  EXPECT_EQ(whole.entries[0].piece, 0u);
  EXPECT_EQ(whole.entries[3].piece, 3u);
  EXPECT_EQ(whole.bytes, 4006u);
  EXPECT_EQ(whole.notes, 168);

  const auto problems = [](const std::vector<std::vector<ManifestEntry>>& manifests) {
    std::string all;
    for (const std::string& p : MergeManifests(manifests).problems) all += p + "\n";
    return all;
  };
  // Missing pieces are counted against the total the entries carry and named by index.
  EXPECT_EQ(problems({{Entry(0, 4), Entry(3, 4)}}), "2 of 4 pieces missing (piece 1, 2)\n");
  ManifestEntry changed = Entry(1, 4);
  changed.bytes = 1;
  // Piece 1 appears three times in all. Each further copy is reported, and the one that differs
  // from the first, here by its byte count, is flagged as different.
  EXPECT_EQ(problems({{Entry(0, 4), Entry(1, 4), Entry(2, 4), Entry(3, 4)}, {Entry(1, 4), changed}}),
            "piece 1 (" + Entry(1, 4).path + ") is listed twice\npiece 1 (" + Entry(1, 4).path +
                ") is listed twice, with different contents\n");
  // Entries that disagree about the size of the work list are reported.
  EXPECT_NE(problems({{Entry(0, 1)}, {Entry(1, 4)}}).find("work list of 4 pieces"), std::string::npos);
  // A merge with no entries at all is reported as a problem of its own.
  EXPECT_EQ(problems({{}}), "no pieces listed\n");
}

}  // namespace
}  // namespace tessello
