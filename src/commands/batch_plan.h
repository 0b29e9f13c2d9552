// The work list of a batch: which pieces, in which order, under which names.
// Every process of a sharded run computes the same list, so a piece keeps its
// number and its file name whichever shard composes it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessello {

using SeedTriple = std::array<long, 3>;  // coarse, medium, fine

// Seeds written as three axes "C,M,F", each a number, a range A-B or a list
// of them joined by '+': "1-10000,1,1", "1+5+9-12,1-2,7". The triples are
// every combination, coarse slowest... fine fastest. Returns an empty string
// or a one-line message (an empty or overlapping range, a value that is not a
// whole number from 0 to 2147483647, more than `maxTriples`).
std::string ParseSeedAxes(std::string_view text, std::vector<SeedTriple>& triples,
                          std::size_t maxTriples = 50'000'000);

// One "C,M,F" per line (blank lines and lines starting '#' skipped); a triple
// given twice is refused, naming both lines.
std::string ParseSeedLines(std::string_view text, std::vector<SeedTriple>& triples);

struct Shard {
  int number = 1;  // 1..count
  int count = 1;
  bool whole() const { return count == 1; }
};

// "K/N" with 1 <= K <= N.
std::string ParseShard(std::string_view text, Shard& shard);

// Piece i belongs to shard (i mod N) + 1: every shard gets every N-th piece,
// so the shards take about as long as each other.
bool InShard(std::size_t piece, const Shard& shard);

// Where piece `index` goes below the output folder: a folder per thousand
// pieces, the file named by its source and seeds, "007/default-07001-00001-00001.mid".
std::string PieceRelativePath(std::size_t index, std::string_view sourceStem, const SeedTriple& seeds);

// The name pieces of a composition file carry: "dir/song.cmp" gives "song".
std::string SourceStem(const std::string& path);

}  // namespace tessello
