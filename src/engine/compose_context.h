// The engine's working state for one Compose: the tables derived from the
// settings, the style parameters and rhythm tables, the generator, the track
// voices and the event buffers. Passed by reference; nothing is global.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/seeded_generator.h"
#include "engine/piece_plan.h"
#include "engine/style_parameters.h"
#include "midi/event_buffers.h"
#include "model/settings.h"
#include "voices/voice.h"
#include "model/limits.h"

namespace tessello {


// The pass's working voices. They live in the context, not in the pass,
// so that a context composing piece after piece composes into the room the
// piece before made; the pass empties each before it reads it.
struct ComposeScratch {
  std::array<Voice, TrackCount> sectionVoices{};
  std::array<Voice, TrackCount> phraseVoices{};
  Voice ostinatoSource;
  Voice sectionContour;
  Voice latestContour;
  Voice restLine;  // a phrase's length of rest, for tracks that do not play it
  Voice line;      // the phrase's line
  Voice filteredLine;  // a chord line thinned for one track
  std::vector<PlannedPhrase> plannedPhrases;  // the section's phrases, in units from its start
};

// Where range fitting moves each byte of a track's pitches, and the range
// it was worked out for: a batch's pieces share their ranges.
struct RangeFold {
  int low = 0;
  int high = 0;
  bool made = false;
  std::array<std::uint8_t, 256> to{};
};

// Transposition by 0-11 semitones of every pitch byte, each worked out on first use.
struct KeyMaps {
  static constexpr int Count = 12;
  std::array<std::array<std::uint8_t, 256>, Count> to{};
  std::array<bool, Count> made{};
};

struct ComposeContext {
  // ---- working tables, rebuilt by SetUpComposition -------------------------
  int formIndex = 0;             // 0 simple, 1 repetition, 2 extended, -1 none
  std::string structureCodes;    // field string, one field per usable character
  std::string structureLetters;  // the usable characters themselves, upper case
  int tempo = 120;
  std::vector<std::string> scaleTable;  // field strings, index = scale catalogue index
  std::string scaleTableFor;            // the user scale the table was made with
  std::string scalePalette;
  std::array<std::string, ChordCount> chordTable{};
  std::string chordPalette;
  std::string modifierPalette;
  std::vector<Voice> noteStrings = std::vector<Voice>(MaxNoteStrings);
  int noteStringCount = 0;
  std::array<std::string, TrackCount> trackKind{};
  std::array<int, TrackCount> trackInstrument{};
  std::array<int, TrackCount> trackPitchMin{};
  std::array<int, TrackCount> trackPitchMax{};
  std::array<int, TrackCount> trackVolume{};
  std::array<int, TrackCount> trackPan{};
  std::array<int, TrackCount> trackChannel{};  // MIDI channel minus 1
  std::array<int, TrackCount> trackExpression{};
  std::array<int, TrackCount> trackOption{};
  std::string drumPalette;  // one character per drum: its percussion key
  int maxSeconds = 32767;
  int noteStringTransform = 0;
  int maxActiveNonOstinato = 15;  // numeric values of the two limit fields
  int maxActiveOstinato = 15;

  // ---- style parameters and rhythm tables ------------------------------------
  std::array<int, StyleParameterCount + 1> styleParameters{};  // 1-based; [0] unused
  int beatsPerBar = 4;
  int normalVelocity = 80;
  int accentVelocity = 110;
  std::string durationTable;
  std::string pitchOrderTable;

  // ---- state of a pass ----------------------------------------------------------
  SeededGenerator generator;
  std::array<Voice, TrackCount> trackVoices{};
  std::array<Voice, ChordLineCount> chordVoices{};
  MidiEventBuffers eventBuffers;
  PiecePlan plan;  // where the sections and phrases of the buffers lie; no byte depends on it
  ComposeScratch scratch;
  std::array<RangeFold, TrackCount> rangeFolds{};
  KeyMaps keyMaps;

  int& StyleParameter(int number) { return styleParameters[number]; }
  int StyleParameter(int number) const { return styleParameters[number]; }
  int& StyleParameter(Aspect aspect) { return styleParameters[static_cast<int>(aspect)]; }
  int StyleParameter(Aspect aspect) const { return styleParameters[static_cast<int>(aspect)]; }
};

}  // namespace tessello
