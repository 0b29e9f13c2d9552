// Chord voicing, line transformations and the finishing passes of each track.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "model/seeded_generator.h"
#include "voices/voice.h"
#include "model/limits.h"

namespace tessello {

// Fills the first n chord lines and returns n (3 or 4): line 0 the melody,
// the others the chord tones. The rest are left empty: the tracks share the
// n lines in turn, the k-th playing track line (k - 1) % n.
int VoiceChord(const Voice& melody, float style, std::string_view chord, std::array<Voice, ChordLineCount>& chordVoices);

// targets: bit 1 pitches, bit 2 durations; operations: bit 1 inversion, bit 2 retrograde.
Voice TransformVoice(const Voice& voice, int targets, int operations);
void TransformVoiceInPlace(Voice& voice, int targets, int operations);
Voice SplitEveryNth(const Voice& voice, int n);
Voice AccentDownbeats(const Voice& voice, int beatsPerBar, int accentVelocity);
void AccentDownbeatsInPlace(Voice& voice, int beatsPerBar, int accentVelocity);
Voice Humanize(const Voice& voice, SeededGenerator& generator);
void HumanizeInPlace(Voice& voice, SeededGenerator& generator);
Voice ApplyExpression(const Voice& voice, int expression);
// ApplyExpression into a caller's buffer, whose room is kept from call to call.
void ApplyExpressionInto(const Voice& voice, int expression, Voice& out);
// AccentDownbeatsInPlace (when beatsPerBar >= 1) and then HumanizeInPlace, in
// one sweep: the same draws in the same order, the same voice.
void AccentAndHumanizeInPlace(Voice& voice, int beatsPerBar, int accentVelocity, SeededGenerator& generator);
// ApplyExpression appended to `out`, `repeats` times.
void AppendWithExpression(const Voice& voice, int expression, int repeats, Voice& out);

}  // namespace tessello
