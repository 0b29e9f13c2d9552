// A batch: many pieces composed on worker threads into one output folder,
// each recorded in the manifest as it completes. Started again with the same
// work list, it keeps the pieces the manifest lists that are still on disk
// as listed and composes the rest.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "commands/batch_manifest.h"
#include "commands/batch_plan.h"
#include "model/settings.h"

namespace tessello {

struct BatchSource {
  std::string name;    // as given, or "(defaults)"
  std::string stem;    // what its pieces' names start with
  std::string sha256;  // of the file's bytes, or of the defaults as a .cmp file would hold them
  Composition composition;
};

// Audio beside each piece, made by a renderer the caller provides: the
// commands do not link the audio stack.
struct PieceAudio {
  double loudness = 0.0;  // LUFS integrated, -inf for silence
  double truePeak = 0.0;  // dBTP, -inf for silence
};
struct BatchAudio {
  std::string extension;  // such as ".flac"; empty: MIDI only
  // Writes audioPath whole from the MIDI file at midiPath, or leaves nothing
  // there; false with the reason. The piece's entry (its source and seeds)
  // is for the file's tags. Called on the workers' threads at once.
  std::function<bool(const std::string& midiPath, const std::string& audioPath, const ManifestEntry& piece,
                     PieceAudio& made, std::string& error)>
      render;

  bool Wanted() const { return !extension.empty(); }
};

struct BatchJob {
  std::vector<BatchSource> sources;
  std::vector<SeedTriple> seeds;  // every source is composed with every triple
  Shard shard;
  std::string folder;
  int workers = 1;
  BatchAudio audio;

  std::size_t total() const { return sources.size() * seeds.size(); }
};

struct BatchEvents {
  // Called on one thread at a time, after the piece's manifest line is written.
  std::function<void(const ManifestEntry&, std::size_t done, std::size_t toDo)> pieceWritten;
  std::function<void(const std::string&)> warning;
};

struct BatchResult {
  enum class Outcome { Done, WriteFailed, Refused } outcome = Outcome::Done;
  std::string message;    // for WriteFailed and Refused: one line
  std::size_t kept = 0;   // listed pieces found whole on disk
  std::size_t composed = 0;
  std::size_t shardPieces = 0;  // the pieces this run answers for
};

BatchResult RunBatch(const BatchJob& job, const BatchEvents& events);

// Two sources whose pieces would share names; empty when there are none.
std::string SourceNameClash(const std::vector<BatchSource>& sources);

}  // namespace tessello
