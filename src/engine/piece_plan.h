// How long the parts of a piece are: phrases per section, notes per phrase,
// and how often a section is played.
#pragma once

namespace tessello {

enum FormIndex { FormSimple = 0, FormRepetition = 1, FormExtended = 2 };

// "repetition" (and no form) keeps whole powers of two, so phrases pair up.
int PhraseCount(int fields, float signal, int form);

int NoteCount(int fields, float signal, int form, int phrases);

// Only "repetition" (or no form) plays a section more than once; 0 drops it.
int SectionRepeatCount(int form, int styleParameter14, float signal);

}  // namespace tessello
