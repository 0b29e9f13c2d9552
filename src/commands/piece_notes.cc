/*
 * Turns composed event bytes into PieceNotes for the piece view. Each non-empty track buffer is
 * read into notes and given its channel, instrument and name, then SummariseTracks builds every
 * summary with one shared bucket size. The remaining functions convert ticks to milliseconds and
 * name pitches, drums and instruments.
 */
#include "commands/piece_notes.h"

#include <algorithm>
#include <array>

#include "engine/track_lists.h"
#include "midi/midi_writer.h"
#include "model/catalogues.h"

namespace tessello {

namespace {

// With the notes' own 12 bytes, well inside the view's 32 per note.
constexpr std::size_t kSummaryBytesPerNote = 8;

}  // namespace

std::string InstrumentName(int instrument) {
  // The index is clamped. The name is whatever follows the first space, or the whole entry when it
  // has no space.
  const std::string_view entry = InstrumentCatalogue[std::clamp(instrument, 0, InstrumentCount - 1)];
  const std::size_t space = entry.find(' ');
  return std::string(space == std::string_view::npos ? entry : entry.substr(space + 1));
}

void TakeNotes(PieceTrack& track, EventNotes&& read) {
  track.notes = std::move(read.notes);
  // Drops spare capacity, since NoteBytes counts capacity.
  track.notes.shrink_to_fit();
  track.longest = read.longest;
  for (const EventNote& note : track.notes) {
    if (track.lowPitch < 0 || note.pitch < track.lowPitch) track.lowPitch = note.pitch;
    if (note.pitch > track.highPitch) track.highPitch = note.pitch;
  }
}

std::size_t PieceNotes::NoteCount() const {
  std::size_t count = 0;
  for (const PieceTrack& track : tracks) count += track.notes.size();
  return count;
}

std::size_t PieceNotes::NoteBytes() const {
  std::size_t bytes = 0;
  for (const PieceTrack& track : tracks) bytes += track.notes.capacity() * sizeof(EventNote) + track.summary.Bytes();
  return bytes;
}

double PieceNotes::MsAtTick(double tick) const {
  // For example, 96 ticks at 500000 microseconds per quarter give 500 ms.
  return tick * microsecondsPerQuarter / (1000.0 * TicksPerQuarter);
}

double PieceNotes::TickAtMs(double ms) const {
  // A zero tempo gives tick 0 instead of dividing by zero.
  return microsecondsPerQuarter > 0 ? ms * 1000.0 * TicksPerQuarter / microsecondsPerQuarter : 0.0;
}

PieceNotes CollectPieceNotes(const ComposeContext& context) {
  PieceNotes piece;
  piece.microsecondsPerQuarter = MicrosecondsPerQuarter(context.tempo);
  piece.plan = context.plan;
  for (int t = 0; t < TrackCount; ++t) {
    // Buffers are indexed from 1 and rows from 0.
    const Bytes& events = context.eventBuffers.tracks[t + 1];
    if (events.empty()) continue;
    EventNotes read = ReadEventNotes(events);
    const std::uint32_t endTick = read.endTick;
    PieceTrack& track = piece.tracks.emplace_back();
    track.row = t;
    track.channel = std::clamp(context.trackChannel[t], 0, 15);
    const TrackKind kind = ReadTrackKind(context.trackKind[t]);
    track.drums = kind.role == TrackRole::Drums;
    // Kits are offset from FirstDrumKit by at most 3.
    track.instrument = track.drums ? FirstDrumKit + std::clamp(kind.drumKit, 0, 3)
                                   : std::clamp(context.trackInstrument[t], 0, FirstDrumKit - 1);
    track.name = InstrumentName(track.instrument);
    TakeNotes(track, std::move(read));
    piece.lengthTicks = std::max<std::int64_t>(piece.lengthTicks, endTick);
  }
  // A trailing rest is written to end a tick into its last unit; the plan keeps the whole rest.
  if (!piece.plan.sections.empty())
    piece.lengthTicks = std::max(piece.lengthTicks, piece.plan.sections.back().endTick);
  SummariseTracks(piece);
  return piece;
}

void SummariseTracks(PieceNotes& piece) {
  // Rows are the distinct pitches of each track added up, the same rows SummariseNotes gives each
  // track.
  std::size_t rows = 0;
  for (const PieceTrack& track : piece.tracks) {
    std::array<bool, 128> played{};
    for (const EventNote& note : track.notes) played[note.pitch] = true;
    rows += std::size_t(std::count(played.begin(), played.end(), true));
  }
  const int shift = SummaryShift(rows, piece.lengthTicks, piece.NoteCount(), kSummaryBytesPerNote);
  // Every track uses one shift and one length, so their levels line up bucket for bucket.
  for (PieceTrack& track : piece.tracks) track.summary = SummariseNotes(track.notes, piece.lengthTicks, shift);
}

std::string PitchName(int pitch) {
  static constexpr const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // The octave is pitch / 12 - 1, so 60 gives C4; the double modulo keeps the name index between 0
  // and 11.
  return names[((pitch % 12) + 12) % 12] + std::to_string(pitch / 12 - 1);
}

std::string DrumName(int key) {
  // Keys below FirstDrumKey or past the end of the catalogue get a plain "key N" text.
  const int entry = key - FirstDrumKey;
  if (entry >= 0 && entry < DrumCount) return std::string(DrumCatalogue[entry]);
  return "key " + std::to_string(key);
}

}  // namespace tessello
