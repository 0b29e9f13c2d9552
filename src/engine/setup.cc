#include "engine/setup.h"

#include <algorithm>

#include "model/catalogues.h"
#include "model/field_string.h"
#include "model/numbers.h"
#include "notestrings/note_strings.h"
#include "model/limits.h"

namespace tessello {

namespace {

constexpr int LastDerivedIndex = 254;

// The structure's fields and the characters they were read from.
void ReadStructure(std::string_view structure, std::string& codes, std::string& letters) {
  codes.clear();
  letters.clear();
  for (char c : ToUpper(TrimSpaces(structure))) {
    if (static_cast<int>(letters.size()) == MaxStructureFields) break;
    if (c >= '0' && c <= '9') {
      AppendField(codes, c - '0');
    } else if (c >= 'A' && c <= 'Z') {
      AppendField(codes, c - 'A');
    } else {
      continue;
    }
    letters.push_back(c);
  }
}

std::string FieldsOf(const std::vector<int>& values) {
  std::string fields;
  for (int v : values) AppendField(fields, v);
  return fields;
}

void SetUpTrack(TrackSettings& track, int t, ComposeContext& context) {
  context.trackKind[t] = track.on ? "GENERAL" : "DISABLED";

  const int instrument = track.instrument;
  if (instrument >= FirstDrumKit) {
    if (track.on) {
      std::string kind = "DRUMS";
      AppendField(kind, instrument - FirstDrumKit);
      context.trackKind[t] = kind;
      // A kit spans every percussion key; the window shows that range too.
      track.pitchMin = "0";
      track.pitchMax = "127";
    }
    context.trackInstrument[t] = 0;
  } else {
    context.trackInstrument[t] = instrument;
  }

  context.trackPitchMin[t] = WholeNumber(track.pitchMin);
  context.trackPitchMax[t] = WholeNumber(track.pitchMax);
  context.trackVolume[t] = WholeNumber(track.volume);
  context.trackPan[t] = WholeNumber(track.pan);
  // A loaded channel may be any number; the writer clamps it, but the step down must not overflow.
  context.trackChannel[t] = SaturateToInt(RoundHalfEven(NumericValue(track.channel)) - 1.0);
  context.trackExpression[t] = track.expression;

  const int option = track.option;
  context.trackOption[t] = 0;
  if (option >= FirstOstinatoOption) {
    // An ostinato mode outranks the instrument, a drum kit included.
    if (track.on && option < OptionCount) {
      context.trackKind[t] = ToUpper(TrimSpaces(OptionCatalogue[option]));
    }
  } else {
    context.trackOption[t] = option;
  }
}

// The la = 10, lb = 3 case runs b1 b2 b1 b2 ...: b's head, repeated to a's length.
Bytes BorrowedPitches(const Voice& a, const Voice& b) {
  const int la = a.size();
  const int lb = b.size();
  if (la <= lb) return Bytes(b.pitches.begin(), b.pitches.begin() + la);
  if (lb == 0) return Bytes(la, RestPitch);
  // At least one pitch per round, or a one-note b would never fill a.
  const int r = std::max(1, la / (la / lb + 1));
  Bytes pitches;
  pitches.reserve(la);
  while (static_cast<int>(pitches.size()) + r < la) {
    pitches.insert(pitches.end(), b.pitches.begin(), b.pitches.begin() + r);
  }
  const int rest = la - static_cast<int>(pitches.size());
  pitches.insert(pitches.end(), b.pitches.begin(), b.pitches.begin() + rest);
  return pitches;
}

// Events up to the middle of the voice's length: the smallest head lasting at least half.
int HalfwayCount(const Voice& x) {
  const int half = VoiceDuration(x) / 2;
  int sum = 0;
  for (int k = 1; k <= x.size(); ++k) {
    sum += x.durations[k - 1];
    if (sum >= half) return k;
  }
  return x.size();
}

// Stores derived strings behind the parsed ones until the list is full.
class DerivedStrings {
 public:
  explicit DerivedStrings(ComposeContext& context) : context_(context), next_(context.noteStringCount) {}

  // False once no further string may be added.
  bool Store(Voice voice) {
    if (next_ >= MaxNoteStrings) return false;
    context_.noteStrings[next_++] = std::move(voice);
    return next_ <= LastDerivedIndex;
  }
  int next() const { return next_; }

 private:
  ComposeContext& context_;
  int next_;
};

}  // namespace

void TransformNoteStrings(ComposeContext& context) {
  const int n = context.noteStringCount;
  const int transform = context.noteStringTransform;
  const auto& strings = context.noteStrings;
  DerivedStrings derived(context);
  auto finish = [&] { context.noteStringCount = derived.next(); };

  // A's rhythm with b's melody.
  if (transform & 2) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        Voice v = strings[i];
        v.pitches = BorrowedPitches(strings[i], strings[j]);
        if (!derived.Store(std::move(v))) return finish();
      }
    }
  }
  // A's first half followed by b's second half.
  if (transform & 4) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        const int ha = HalfwayCount(strings[i]);
        const int hb = HalfwayCount(strings[j]);
        if (ha <= 1 || hb <= 1) continue;
        if (!derived.Store(JoinVoices(FirstNotes(strings[i], ha), LastNotes(strings[j], hb)))) return finish();
      }
    }
  }
  // A lone string has no partner: its two halves swap rhythms instead.
  if ((transform & 6) && n == 1) {
    const Voice a = strings[0];
    const int length = a.size();
    const int c = FitDuration(a, VoiceDuration(a) / 2).size();
    const Voice head = FirstNotes(a, length - c);
    const Voice tail = LastNotes(a, c);
    Voice first = head;
    first.durations = LastNotes(a, length - c).durations;
    Voice second = tail;
    second.durations = FirstNotes(a, c).durations;
    if (derived.Store(std::move(first))) derived.Store(std::move(second));
  }
  finish();
}

void SetUpComposition(Composition& composition, ComposeContext& context) {
  CompositionSettings& settings = composition.settings;
  OrchestrationSettings& orchestration = composition.orchestration;

  context.formIndex = settings.form;
  ReadStructure(settings.structureString, context.structureCodes, context.structureLetters);
  context.tempo = WholeNumber(settings.tempo);

  // The table follows the user's scale alone: a context composing piece
  // after piece of one file reads the scale catalogue once.
  if (context.scaleTable.size() != static_cast<std::size_t>(ScaleCount) || context.scaleTableFor != settings.userScale) {
    context.scaleTable.assign(ScaleCount, std::string{});
    for (int i = 0; i < ScaleCount; ++i) context.scaleTable[i] = FieldsOf(ScaleOffsets(i, settings.userScale));
    context.scaleTableFor = settings.userScale;
  }
  context.scalePalette.clear();
  for (int i = 0; i < ScaleCount; ++i) {
    if (settings.scaleSelected[i]) AppendField(context.scalePalette, i);
  }
  if (context.scalePalette.empty()) AppendField(context.scalePalette, 1);

  context.chordPalette.clear();
  for (int i = 0; i < ChordCount; ++i) {
    context.chordTable[i] = std::string(ChordIntervals[i]);
    if (settings.chordSelected[i]) AppendField(context.chordPalette, i);
  }
  if (context.chordPalette.empty()) AppendField(context.chordPalette, 0);

  context.modifierPalette.clear();
  for (int i = 0; i < ModifierCount; ++i) {
    if (settings.modifierSelected[i]) AppendField(context.modifierPalette, i + 1);
  }

  std::vector<Voice> parsed =
      ParseNoteStrings(settings.noteStringsText, settings.useNoteStrings, context.normalVelocity);
  context.noteStrings.assign(MaxNoteStrings, EmptyVoice);
  context.noteStringCount = static_cast<int>(parsed.size());
  std::move(parsed.begin(), parsed.end(), context.noteStrings.begin());

  for (int t = 0; t < TrackCount; ++t) SetUpTrack(orchestration.tracks[t], t, context);

  context.drumPalette.clear();
  for (int d = 0; d < DrumCount; ++d) {
    if (orchestration.drumSelected[d]) context.drumPalette += static_cast<char>(FirstDrumKey + d);
  }
  if (context.drumPalette.empty()) context.drumPalette += static_cast<char>(FirstDrumKey);

  context.maxActiveNonOstinato = WholeNumber(orchestration.maxActiveNonOstinato);
  context.maxActiveOstinato = WholeNumber(orchestration.maxActiveOstinato);

  // Uses the transformation value held before this set-up: ComposeEvents reads it before the automatic choices.
  TransformNoteStrings(context);

  context.maxSeconds = settings.maxCompDurationEnabled ? WholeNumber(settings.maxCompDuration) : 32767;
  context.noteStringTransform = WholeNumber(settings.noteStringTransform);
}

}  // namespace tessello
