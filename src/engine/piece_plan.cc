/*
 * Sizes the parts of a piece from a field count and a signal. NoteCount's last argument caps notes
 * by a phrase count, so phrases are counted first.
 */
#include "engine/piece_plan.h"
#include "model/single_precision.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tessello {

namespace {

constexpr int MaxNotesPerPhrase = 40;
constexpr int MaxNotesPerSection = 320;
constexpr int MaxRepeatedPhrases = 16;
constexpr std::string_view RepeatDigits = "112222344";

}  // namespace

int PhraseCount(int fields, float signal, int form) {
  const int m = Floor(static_cast<float>(fields) * signal + 1.0f);
  if (form == FormSimple || form == FormExtended || m < 1) return m;
  // Finds the largest power of two not above m, stopping at 16: for m = 6 the loop goes 1, 2, 4
  // and stops since 8 > 6.
  int power = 1;
  while (power * 2 <= m && power < MaxRepeatedPhrases) power *= 2;
  return power;
}

int NoteCount(int fields, float signal, int form, int phrases) {
  const float n = static_cast<float>(fields);
  const float x = signal;
  int notes;
  if (form == FormSimple) {
    notes = Floor(n * x + 1.0f);
  } else if (form == FormExtended) {
    notes = x < 0.5f ? Floor(2.0f * x * n + 1.0f)
                     : Floor(Power(n, 1.5f * x));
  } else {
    notes = Floor(Root(x) * n + 1.0f);
  }
  notes = std::min(notes, MaxNotesPerPhrase);
  // Keeps a section to 320 notes: 40 notes in 16 phrases would be 640, so each phrase gets 320 /
  // 16 = 20.
  if (phrases > 0 && notes * phrases > MaxNotesPerSection) notes = MaxNotesPerSection / phrases;
  return notes;
}

int SectionRepeatCount(int form, int styleParameter14, float signal) {
  if (form == FormSimple || form == FormExtended || styleParameter14 < 0) return 1;
  // Signal 0.5 gives 5.5, which the default rounding mode takes to the even 6, selecting the sixth
  // digit, 2. Positions outside 1-9 give 0.
  const int position = static_cast<int>(std::nearbyint(signal * 9.0f + 1.0f));
  return position >= 1 && position <= static_cast<int>(RepeatDigits.size()) ? RepeatDigits[position - 1] - '0'
                                                                            : 0;
}

}  // namespace tessello
