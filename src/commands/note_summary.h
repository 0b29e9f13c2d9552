// A track's notes at coarse time steps, for drawing a long piece at a zoom
// where notes are denser than pixels: per pitch row and time bucket, the
// loudest velocity of the notes sounding in it (0: none). Each level's
// buckets are twice as long as the level before, so a paint picks the level
// whose bucket is just under a pixel and touches a few buckets per column.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "midi/event_notes.h"

namespace tessello {

struct SummaryLevel {
  int shift = 0;                       // a bucket is 2^shift ticks
  std::uint32_t buckets = 0;           // per row
  std::vector<std::uint8_t> loudest;   // row after row, `buckets` each
  const std::uint8_t* Row(int row) const { return loudest.data() + std::size_t(row) * buckets; }
};

struct NoteSummary {
  std::array<std::int16_t, 128> rowOfPitch{};  // -1 for a pitch the track never plays
  std::vector<std::uint8_t> pitches;           // per row
  std::vector<SummaryLevel> levels;            // finest first

  bool empty() const { return levels.empty(); }
  // The coarsest level whose bucket is at most `ticks` long; null when even the finest is longer.
  const SummaryLevel* LevelFor(double ticks) const;
  std::size_t Bytes() const;
};

// Notes sorted by start; buckets of the finest level are 2^finestShift ticks,
// enough of them to cover `lengthTicks` and every note's end.
NoteSummary SummariseNotes(const std::vector<EventNote>& notes, std::int64_t lengthTicks, int finestShift);

// The finest bucket that keeps a piece's summaries within about `bytesPerNote`
// per note, and never finer than a sixteenth note.
int SummaryShift(std::size_t rows, std::int64_t lengthTicks, std::size_t notes, std::size_t bytesPerNote);

}  // namespace tessello
