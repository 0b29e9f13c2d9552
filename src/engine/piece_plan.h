// How long the parts of a piece are: phrases per section, notes per phrase,
// and how often a section is played; and, once composed, where each section
// and phrase landed and what it was made of.
#pragma once

#include <cstdint>
#include <vector>

namespace tessello {

enum FormIndex { FormSimple = 0, FormRepetition = 1, FormExtended = 2 };

// "repetition" (and no form) keeps whole powers of two, so phrases pair up.
int PhraseCount(int fields, float signal, int form);

int NoteCount(int fields, float signal, int form, int phrases);

// Only "repetition" (or no form) plays a section more than once; 0 drops it.
int SectionRepeatCount(int form, int styleParameter14, float signal);

// Ticks of the written file (96 per quarter note), from the start of the piece.
struct PlannedPhrase {
  std::int64_t startTick = 0;
  std::int64_t endTick = 0;
  int scale = 0;                // scale catalogue index
  int chord = 0;                // chord catalogue index
  int keyOffset = 0;            // semitones the phrase is moved by
  std::uint32_t modifiers = 0;  // bit k set: modifier k (1-17) was played by a track
};

// One play of a section: a repeated section is recorded once per play.
struct PlannedSection {
  std::int64_t startTick = 0;
  std::int64_t endTick = 0;
  char letter = ' ';  // its character of the structure string
  int field = 0;      // its position in the structure string, from 0
  int play = 0;       // 0 for the first play, 1 for the first repeat, ...
  std::vector<PlannedPhrase> phrases;
};

struct PiecePlan {
  std::vector<PlannedSection> sections;
};

}  // namespace tessello
