/*
 * Builds a track's note summary from notes sorted by start. SummariseNotes gives each played pitch
 * a row and marks the loudest velocity in each finest bucket, then halves the resolution level by
 * level until one bucket is left. SummaryShift picks the finest bucket size for a whole piece from
 * a byte budget, and LevelFor later picks a level for a zoom.
 */
#include "commands/note_summary.h"

#include <algorithm>

namespace tessello {

namespace {

constexpr int kFinestShiftAtLeast = 3;  // 8 ticks: a sixteenth note is 24

}  // namespace

// Levels get coarser in order, so the walk stops at the first bucket longer than ticks. With
// shifts 3, 4, 5 and ticks 20, the 16-tick level is returned.
const SummaryLevel* NoteSummary::LevelFor(double ticks) const {
  const SummaryLevel* chosen = nullptr;
  for (const SummaryLevel& level : levels) {
    if (double(std::int64_t(1) << level.shift) > ticks) break;
    chosen = &level;
  }
  return chosen;
}

// Counts capacities rather than sizes, so spare room in the vectors is included.
std::size_t NoteSummary::Bytes() const {
  std::size_t bytes = sizeof(NoteSummary) + pitches.capacity();
  for (const SummaryLevel& level : levels) bytes += sizeof(SummaryLevel) + level.loudest.capacity();
  return bytes;
}

NoteSummary SummariseNotes(const std::vector<EventNote>& notes, std::int64_t lengthTicks, int finestShift) {
  NoteSummary summary;
  // With no notes the summary has no levels, so empty() is true.
  summary.rowOfPitch.fill(-1);
  if (notes.empty()) return summary;
  std::array<bool, 128> played{};
  std::int64_t end = std::max<std::int64_t>(lengthTicks, 1);
  for (const EventNote& note : notes) {
    played[note.pitch] = true;
    end = std::max<std::int64_t>(end, std::int64_t(note.startTick) + note.lengthTicks + 1);
  }
  for (int pitch = 0; pitch < 128; ++pitch) {
    if (!played[pitch]) continue;
    summary.rowOfPitch[pitch] = std::int16_t(summary.pitches.size());
    summary.pitches.push_back(std::uint8_t(pitch));
  }
  const std::size_t rows = summary.pitches.size();

  SummaryLevel finest;
  finest.shift = finestShift;
  // Enough buckets to reach tick end - 1: end 100 with shift 3 gives (99 >> 3) + 1 = 13 buckets,
  // covering ticks 0 to 103.
  finest.buckets = std::uint32_t(((end - 1) >> finestShift) + 1);
  finest.loudest.assign(rows * finest.buckets, 0);
  for (const EventNote& note : notes) {
    std::uint8_t* row = finest.loudest.data() + std::size_t(summary.rowOfPitch[note.pitch]) * finest.buckets;
    // A note of no length still marks the bucket it starts in.
    const std::uint32_t first = note.startTick >> finestShift;
    const std::uint32_t last = (note.startTick + std::max<std::uint32_t>(note.lengthTicks, 1) - 1) >> finestShift;
    // Velocity 0 would read as no note, so a silent note still shows as 1.
    const std::uint8_t velocity = std::max<std::uint8_t>(note.velocity, 1);
    for (std::uint32_t b = first; b <= last; ++b) row[b] = std::max(row[b], velocity);
  }
  summary.levels.push_back(std::move(finest));

  // Each coarser level from the one before: the louder of each pair.
  while (summary.levels.back().buckets > 1) {
    // finer refers into levels, so it is used only until the push_back below, which may
    // reallocate.
    const SummaryLevel& finer = summary.levels.back();
    SummaryLevel coarser;
    coarser.shift = finer.shift + 1;
    // An odd count leaves the last bucket without a partner: 13 buckets give 7, and the seventh is
    // copied from bucket 12.
    coarser.buckets = (finer.buckets + 1) / 2;
    coarser.loudest.resize(rows * coarser.buckets);
    const std::uint32_t pairs = finer.buckets / 2;
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint8_t* from = finer.Row(int(r));
      std::uint8_t* to = coarser.loudest.data() + r * coarser.buckets;
      for (std::uint32_t b = 0; b < pairs; ++b) to[b] = std::max(from[2 * b], from[2 * b + 1]);
      if (pairs < coarser.buckets) to[pairs] = from[2 * pairs];
    }
    summary.levels.push_back(std::move(coarser));
  }
  return summary;
}

int SummaryShift(std::size_t rows, std::int64_t lengthTicks, std::size_t notes, std::size_t bytesPerNote) {
  // The levels together take about twice the finest one.
  const double budget = double(std::max<std::size_t>(notes, 1)) * double(bytesPerNote) / 2.0;
  int shift = kFinestShiftAtLeast;
  while (shift < 31 && double(rows) * double((std::max<std::int64_t>(lengthTicks, 1) >> shift) + 1) > budget) ++shift;
  return shift;
}

}  // namespace tessello
