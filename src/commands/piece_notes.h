// The last composed piece as the piece view shows it: every written track's
// notes read back from its event bytes, the tempo, and the plan of sections
// and phrases. A copy, so a later Compose that is interrupted leaves it whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/compose_context.h"
#include "commands/note_summary.h"
#include "engine/piece_plan.h"
#include "midi/event_notes.h"

namespace tessello {

struct PieceTrack {
  int row = 0;           // track row, from 0
  int channel = 0;       // MIDI channel minus 1
  int instrument = 0;    // instrument catalogue index; 128-131 the drum kits
  bool drums = false;
  std::string name;      // the catalogue name without its number
  std::vector<EventNote> notes;  // by start tick
  std::uint32_t longest = 0;     // the longest note's length in ticks
  int lowPitch = -1;             // -1 when the track has no notes
  int highPitch = -1;
  NoteSummary summary;           // for zooms where notes are denser than pixels
};

struct PieceNotes {
  std::vector<PieceTrack> tracks;  // the written tracks, by row
  std::int64_t lengthTicks = 0;
  int microsecondsPerQuarter = 500000;
  PiecePlan plan;

  bool empty() const { return tracks.empty(); }
  std::size_t NoteCount() const;
  double MsAtTick(double tick) const;
  double TickAtMs(double ms) const;
  // What the notes and their summaries take in memory, for the piece view's budget.
  std::size_t NoteBytes() const;
};

// From the context of a completed Compose.
PieceNotes CollectPieceNotes(const ComposeContext& context);

// A track's notes from what was read of its events, with their longest and their pitch range.
void TakeNotes(PieceTrack& track, EventNotes&& read);

// Builds each track's summary once its notes and the piece's length are known.
void SummariseTracks(PieceNotes& piece);

// The catalogue name of an instrument or drum kit, without its number.
std::string InstrumentName(int instrument);

// "C4" for 60, with sharps.
std::string PitchName(int pitch);
// "Bass Drum" for key 35; "key 20" outside the drum catalogue.
std::string DrumName(int key);

}  // namespace tessello
