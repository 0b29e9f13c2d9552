// The manifest of a batch: one JSON line per piece written, in the order the
// pieces completed. A line is whole or it is not counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/batch_plan.h"

namespace tessello {

struct ManifestEntry {
  std::size_t piece = 0;  // its number in the whole work list
  std::size_t total = 0;  // pieces in the whole work list
  std::string source;     // the .cmp file as named, or "(defaults)"
  std::string sourceSha256;
  SeedTriple seeds{};
  std::string path;  // relative to the output folder
  std::uint64_t bytes = 0;
  std::string sha256;
  long notes = 0;
  double seconds = 0.0;
  // The audio rendered beside the MIDI file; audioPath empty when none was asked.
  std::string audioPath;  // relative to the output folder
  std::uint64_t audioBytes = 0;
  std::string audioSha256;
  double loudness = 0.0;  // LUFS integrated; -inf for a silent piece
  double truePeak = 0.0;  // dBTP; -inf for a silent piece

  bool HasAudio() const { return !audioPath.empty(); }
  bool operator==(const ManifestEntry&) const = default;
};

// The entry's line, ending in '\n'; seconds to the millisecond, loudness and
// true peak to the hundredth (null for silence).
std::string ManifestLine(const ManifestEntry& entry);

// False for anything but a whole line as ManifestLine writes it.
bool ParseManifestLine(std::string_view line, ManifestEntry& entry);

struct ManifestRead {
  std::vector<ManifestEntry> entries;
  std::size_t keptBytes = 0;  // the length of the whole lines read
  bool cutOff = false;        // the last line was unfinished: a run stopped while writing it
  std::string error;          // a damaged line before the last: "line N: ..."
};

// Reads manifest text; an unfinished last line is left out and flagged.
ManifestRead ReadManifest(std::string_view text);

// The manifest file's name in the output folder: "manifest.jsonl", or
// "manifest-K-of-N.jsonl" for a shard, so shards can share a folder.
std::string ManifestName(const Shard& shard);

struct MergeReport {
  std::vector<ManifestEntry> entries;  // by piece number
  std::uint64_t bytes = 0;
  long notes = 0;
  double seconds = 0.0;
  std::vector<std::string> problems;  // missing, doubled, disagreeing pieces; empty when whole
};

// Joins the manifests of one work list's shards; every piece must be there once.
MergeReport MergeManifests(const std::vector<std::vector<ManifestEntry>>& manifests);

}  // namespace tessello
