#include "engine/compose_pass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/piece_plan.h"
#include "engine/signals.h"
#include "engine/track_lists.h"
#include "model/field_string.h"
#include "model/numbers.h"
#include "engine/track_events.h"
#include "midi/midi_writer.h"
#include "voices/drums.h"
#include "voices/modifiers.h"
#include "voices/ostinato.h"
#include "voices/voicing.h"
#include "model/single_precision.h"

namespace tessello {

namespace {

constexpr int WeightCount = TrackCount + 1;
constexpr int LengthReferenceRow = 1;  // the length limit measures track row 2
constexpr int WholeNote = 96;
constexpr int LongestLengthened = 64;


// The fine seed, rounded, decides a few fixed alternatives of the whole piece.
double RoundedRemainder(float seed, double divisor) {
  return std::fmod(std::nearbyint(double(seed)), divisor);
}

// One character of a digit text, 1-based; a position outside reads 0.
int DigitAt(std::string_view digits, int position) {
  return position >= 1 && position <= static_cast<int>(digits.size()) ? digits[position - 1] - '0' : 0;
}

bool OnlyRests(const Voice& voice) {
  return std::all_of(voice.pitches.begin(), voice.pitches.end(), [](int p) { return p >= RestPitch; });
}

// Every pitch byte to itself: a track that is not transposed.
struct SamePitches {
  std::uint8_t to[256];
  constexpr SamePitches() : to() {
    for (int p = 0; p < 256; ++p) to[p] = static_cast<std::uint8_t>(p);
  }
};
constexpr SamePitches Untransposed;

// JoinVoices then DropSilentNotes, for a voice that is clean already, each
// pitch moved through `pitchMap`: written through pointers into room for all
// of it, then cut to what was kept. The map must keep rests rests and notes
// notes, as transposition does.
void AppendClean(Voice& to, const Voice& voice, const std::uint8_t* pitchMap) {
  const std::size_t start = to.pitches.size();
  const std::size_t events = voice.pitches.size();
  for (Bytes* bytes : {&to.pitches, &to.velocities, &to.durations}) bytes->resize(start + events);
  std::uint8_t* pitches = to.pitches.data() + start;
  std::uint8_t* velocities = to.velocities.data() + start;
  std::uint8_t* durations = to.durations.data() + start;
  // Plain pointers to the input as well: the byte stores could alias its vectors.
  const std::uint8_t* inPitches = voice.pitches.data();
  const std::uint8_t* inVelocities = voice.velocities.data();
  const std::uint8_t* inDurations = voice.durations.data();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < events; ++i) {
    const std::uint8_t pitch = pitchMap[inPitches[i]];
    const std::uint8_t duration = inDurations[i];
    pitches[kept] = pitch;
    durations[kept] = duration;
    velocities[kept] = pitch < RestPitch ? inVelocities[i] : 0;
    kept += duration >= 1;
  }
  for (Bytes* bytes : {&to.pitches, &to.velocities, &to.durations}) bytes->resize(start + kept);
}

void Append(Voice& to, const Voice& voice) {
  to.pitches.insert(to.pitches.end(), voice.pitches.begin(), voice.pitches.end());
  to.velocities.insert(to.velocities.end(), voice.velocities.begin(), voice.velocities.end());
  to.durations.insert(to.durations.end(), voice.durations.begin(), voice.durations.end());
}

// Short notes at the ends of the piece are doubled until a whole note has been walked.
void Lengthen(std::uint8_t& duration, int& walked) {
  walked += duration;
  if (duration < LongestLengthened) duration = static_cast<std::uint8_t>(2 * duration);
}

void LengthenOpening(Voice& line) {
  int walked = 0;
  for (int i = 0; i < line.size() && walked < WholeNote; ++i) Lengthen(line.durations[i], walked);
}

void LengthenClose(Voice& line) {
  int walked = 0;
  for (int i = line.size() - 1; i >= 0 && walked < WholeNote; --i) Lengthen(line.durations[i], walked);
}

// What a phrase is made of before its notes are chosen.
struct PhraseMaterial {
  std::vector<int> pitchList;  // offsets above the octave base, over one or two octaves
  std::string scaleContext;    // one character per scale degree
  int scale = 0;
  const Voice* noteString = nullptr;
  float registerFactor = 1.0f;
  int keyOffset = 0;
  int noteCount = 0;

  // A new material's values, the pitch list keeping its room.
  void Reset() {
    std::vector<int> room = std::move(pitchList);
    *this = PhraseMaterial{};
    pitchList = std::move(room);
    pitchList.clear();
  }
};

class PieceComposer {
 public:
  PieceComposer(ComposeContext& context, Interruption& interruption, float fineSeed)
      : context_(context),
        interruption_(interruption),
        fineSeed_(fineSeed),
        codes_(context.structureCodes),
        fields_(codes_.fieldCount()),
        lists_(ClassifyTracks(context.trackKind)),
        fineSeedOdd_(RoundedRemainder(fineSeed, 2.0) != 0.0),
        phraseReadsOwnIndex_(RoundedRemainder(fineSeed, 6.0) >= 3.0) {
    for (int t = 0; t < TrackCount; ++t) {
      isGeneralKind_[t] = ReadTrackKind(context.trackKind[t]).role == TrackRole::General;
    }
    rowTwoLength_ = VoiceDuration(context.trackVoices[LengthReferenceRow]);
    context.plan.sections.clear();
  }

  bool Run() {
    for (int s = 0; s < fields_; ++s) {
      const SectionEnd end = ComposeSection(s);
      if (end == SectionEnd::Interrupted) return false;
      if (end == SectionEnd::LengthLimit) break;
    }
    return FitTracksToRanges(context_, interruption_);
  }

 private:
  enum class SectionEnd { Added, LengthLimit, Interrupted };

  float SignalOf(Aspect aspect) const { return signals_.Of(context_.StyleParameter(aspect)); }
  bool AspectOn(Aspect aspect) const { return context_.StyleParameter(aspect) >= 0; }
  bool FirstOrLastSection() const { return section_ == 0 || section_ == fields_ - 1; }

  SectionEnd ComposeSection(int s) {
    section_ = s;
    for (Voice& voice : sectionVoices_) voice.Clear();
    sectionLength_ = 0;
    ostinatoSource_ = EmptyVoice;
    sectionContour_ = EmptyVoice;
    latestContour_ = EmptyVoice;
    plannedPhrases_.clear();

    signals_.ReadPosition(0, codes_, StructurePosition(s, fields_, fields_));
    chanceExponent_ = ChanceExponent(signals_, context_.StyleParameter(Aspect::ChanceShape));
    const int phrases = PhraseCount(fields_, SignalOf(Aspect::PhraseCount), context_.formIndex);
    for (int k = 0; k < phrases; ++k) {
      ComposePhrase(k, phrases);
      if (interruption_.ShouldStop()) return SectionEnd::Interrupted;
    }

    BuildOstinatoTracks();
    BuildDrumTrack();
    int repeats = SectionRepeatCount(context_.formIndex, context_.StyleParameter(Aspect::SectionRepeats), SignalOf(Aspect::SectionRepeats));
    if (ExceedsLengthLimit(repeats)) return SectionEnd::LengthLimit;
    FinishAndAppendSection(repeats);
    return SectionEnd::Added;
  }

  void ComposePhrase(int k, int m) {
    phraseParts_.fill(nullptr);
    ReadPhraseSignals(k, m);
    const PhraseMaterial& material = ChooseMaterial(m);
    Voice& line = line_;
    NoteLine(material, line);

    if (context_.noteStringTransform & 1) {
      const int events = line.size();
      KeepFirstNotes(line, Floor(Root(SignalOf(Aspect::NoteCount)) * static_cast<float>(events - 1) + 2.0f));
    }
    if (section_ == 0 && k == 0) LengthenOpening(line);
    if (section_ == fields_ - 1 && k == m - 1) LengthenClose(line);

    // The line above is built without draws; from here each phrase has its own sequence.
    context_.generator.Reseed(static_cast<float>(section_ * fields_ + k) + fineSeed_);

    // The latest contour is this phrase's from here on.
    Voice& contour = latestContour_;
    ContourLineInto(line, contour);
    DevelopLines(line, contour, k, m, material);
    if (k == 0) ostinatoSource_ = line;
    Append(sectionContour_, contour);

    UpdateWeights();
    const float voicing = FirstOrLastSection() ? ShapedWeight() : SignalOf(Aspect::Voicing);
    const int chordIndex = ChooseChord();
    const std::string_view chord = context_.chordTable[chordIndex];
    CadenceNoteInPlace(line, k < m - 1 ? 1 : 0);
    chordLines_ = VoiceChord(line, voicing, chord, context_.chordVoices);
    PlannedPhrase& planned = plannedPhrases_.emplace_back();
    planned.startTick = sectionLength_;
    sectionLength_ += VoiceDuration(context_.chordVoices[0]);
    planned.endTick = sectionLength_;
    planned.scale = material.scale;
    planned.chord = chordIndex;
    planned.keyOffset = material.keyOffset;

    const WindowPositions window =
        window_.Next(lists_, SignalOf(Aspect::PlayingStart), SignalOf(Aspect::PlayingCount), context_.maxActiveNonOstinato);
    SpreadOverTracks(line, window, HarmonicContext(chord, material));
    JoinPhraseToSection(material.keyOffset);
  }

  void ReadPhraseSignals(int k, int m) {
    signals_.Follow(4, 0, k, m);
    const int position = StructurePosition(k, m, fields_);
    signals_.ReadPosition(8, codes_, position);
    signals_.ReadPosition(12, codes_, phraseReadsOwnIndex_ && m < fields_ ? k : position);
    for (int c = 0; c < 4; ++c) {
      float& v = signals_.value[12 + c];
      v = (2.0f * v + signals_.value[c]) / 3.0f;
    }
  }

  void ReadNoteSignals(int q, int notes) {
    signals_.Follow(16, 12, q, notes);
    const int position = StructurePosition(q, notes, fields_);
    signals_.ReadPosition(20, codes_, position);
    signals_.ReadPosition(24, codes_, phraseReadsOwnIndex_ && notes < fields_ ? q : position);
    for (int c = 0; c < 4; ++c) {
      float& v = signals_.value[24 + c];
      v = (2.0f * signals_.value[12 + c] + 4.0f * v + signals_.value[c]) / 7.0f;
    }
  }

  // Made in the same buffer phrase after phrase.
  const PhraseMaterial& ChooseMaterial(int phrases) {
    PhraseMaterial& material = material_;
    material.Reset();
    int scale = 0;
    if (AspectOn(Aspect::Scale)) {
      const std::string& palette = context_.scalePalette;
      scale = FieldValue(palette, Floor(SignalOf(Aspect::Scale) * static_cast<float>(FieldCount(palette))));
    }
    material.scale = scale;
    const std::string_view table = scale >= 0 && scale < static_cast<int>(context_.scaleTable.size())
                                       ? context_.scaleTable[scale]
                                       : std::string_view();
    const int degrees = FieldCount(table);
    for (int i = 0; i < degrees; ++i) {
      const int offset = FieldValue(table, i);
      material.pitchList.push_back(offset);
      material.scaleContext.push_back(static_cast<char>(static_cast<unsigned char>(offset & 0xFF)));
    }
    const int octaves = Floor(2.0f * SignalOf(Aspect::OctaveSpan) + 1.0f);
    for (int o = 1; o < octaves; ++o) {
      for (int i = 0; i < degrees; ++i) material.pitchList.push_back(material.pitchList[i] + 12 * o);
    }

    if (context_.noteStringCount > 0) {
      const int index = Floor(SignalOf(Aspect::NoteString) * SignalOf(Aspect::NoteString) * static_cast<float>(context_.noteStringCount));
      const int stored = std::min<int>(context_.noteStringCount, context_.noteStrings.size());
      material.noteString = index >= 0 && index < stored ? &context_.noteStrings[index] : &EmptyVoice;
    }
    if (AspectOn(Aspect::Register)) material.registerFactor = 0.3f + 0.7f * SignalOf(Aspect::Register);
    if (AspectOn(Aspect::Key)) material.keyOffset = FieldValue(context_.pitchOrderTable, Floor(SignalOf(Aspect::Key) * 12.0f));

    material.noteCount = NoteCount(fields_, SignalOf(Aspect::NoteCount), context_.formIndex, phrases);
    if (material.noteString) material.noteCount = material.noteString->size();
    return material;
  }

  // Fills the phrase's line; the buffer keeps its room from phrase to phrase.
  void NoteLine(const PhraseMaterial& material, Voice& line) {
    const int notes = material.noteCount;
    const float durationExponent =
        chanceExponent_ < 1.0f ? 2.0f * (chanceExponent_ - 0.5f) : 1.0f - (chanceExponent_ - 1.0f) / 2.0f;
    const int pitches = static_cast<int>(material.pitchList.size());
    const int durations = FieldCount(context_.durationTable);
    const int accentStep = (context_.accentVelocity + context_.normalVelocity) / 2 - context_.normalVelocity;

    line.Clear();
    for (int q = 0; q < notes; ++q) {
      ReadNoteSignals(q, notes);
      const int at = Floor(material.registerFactor * SignalOf(Aspect::Pitch) * static_cast<float>(pitches));
      const int pitch = at >= 0 && at < pitches ? material.pitchList[at] : 0;
      const float shaped = powers_(SignalOf(Aspect::Durations), durationExponent);
      const int duration =
          FieldValue(context_.durationTable, Floor(shaped * shaped * static_cast<float>(durations)));
      int velocity = context_.normalVelocity;
      if (AspectOn(Aspect::Accent)) velocity += Floor(static_cast<float>(accentStep) * SignalOf(Aspect::Accent));
      line.Append(pitch, duration, velocity);
    }

    if (material.noteString) {
      const Voice& chosen = *material.noteString;
      const bool rhythmOnly =
          !chosen.empty() && std::all_of(chosen.pitches.begin(), chosen.pitches.end(),
                                         [&](std::uint8_t p) { return p == chosen.pitches.front(); });
      // A note string of one repeated pitch gives only its rhythm: the generated pitches stay.
      if (!rhythmOnly) line.pitches = chosen.pitches;
      line.velocities = chosen.velocities;
      line.durations = chosen.durations;
    }
  }

  void DevelopLines(Voice& line, Voice& contour, int k, int m, const PhraseMaterial& material) const {
    if (AspectOn(Aspect::LineSplit)) {
      const int nth = DigitAt("0432", Floor(SignalOf(Aspect::LineSplit) * 5.0f + 1.0f));
      if (nth > 0) {
        line = SplitEveryNth(line, nth);
        contour = SplitEveryNth(contour, nth);
      }
    }
    if (context_.beatsPerBar >= 1) {
      StretchByBarsInPlace(line, context_.beatsPerBar);
      StretchByBarsInPlace(contour, context_.beatsPerBar);
    }
    const bool contrast = Contrasting(k, m);
    const bool transformable = material.noteString != nullptr;
    if ((transformable || (context_.noteStringTransform & 2)) && AspectOn(Aspect::PitchTransform)) {
      int operation = Floor(SignalOf(Aspect::PitchTransform) * 0.99f * 4.0f);
      if (contrast) operation = 3 - operation;
      TransformVoiceInPlace(line, 1, operation);
      TransformVoiceInPlace(contour, 1, operation);
    }
    if ((transformable || (context_.noteStringTransform & 4)) && AspectOn(Aspect::DurationTransform)) {
      int operation = Floor(SignalOf(Aspect::DurationTransform) * 0.99f * 4.0f) & 2;
      if (contrast) operation = 2 - operation;
      TransformVoiceInPlace(line, 2, operation);
      TransformVoiceInPlace(contour, 2, operation);
    }
  }

  // Phrases that answer an earlier one are turned the other way round.
  bool Contrasting(int k, int m) const {
    if (context_.formIndex == FormSimple) return false;
    struct Pair {
      int k, m;
    };
    static constexpr Pair answers[] = {{2, 3}, {4, 6}, {5, 6}, {6, 8}, {7, 8}};
    for (const Pair& p : answers) {
      if (p.k == k && p.m == m) return true;
    }
    return m == 4 && k == (fineSeedOdd_ ? 3 : 2);
  }

  float ShapedWeight() const {
    const float x = SignalOf(Aspect::Voicing);
    return x < 0.5f ? Root(x) : x * x;
  }

  // How strongly each general track follows the music: fixed at the ends of
  // the piece, redrawn now and then in between.
  void UpdateWeights() {
    if (FirstOrLastSection()) {
      std::fill(weights_.begin(), weights_.begin() + 16, ShapedWeight());
      return;
    }
    const float x = SignalOf(Aspect::Voicing);
    for (int t = 0; t < 16; ++t) {
      if (context_.generator.Draw() < SignalOf(Aspect::WeightChange)) weights_[t] = x < 0.5f ? 0.5f - x : 1.5f - x;
    }
  }

  float Weight(int index) const { return index >= 0 && index < WeightCount ? weights_[index] : 0.0f; }

  int ChooseChord() const {
    const std::string& palette = context_.chordPalette;
    const int chord = FieldValue(palette, Floor(SignalOf(Aspect::Chord) * static_cast<float>(FieldCount(palette))));
    return chord >= 0 && chord < ChordCount ? chord : 0;
  }

  std::string_view HarmonicContext(std::string_view chord, const PhraseMaterial& material) const {
    const bool scale = fineSeedOdd_ ? !AspectOn(Aspect::Key) : AspectOn(Aspect::Scale);
    return scale ? std::string_view(material.scaleContext) : chord;
  }

  void SpreadOverTracks(const Voice& line, const WindowPositions& window, std::string_view harmonicContext) {
    // Tracks that do not play this phrase keep time with a rest.
    MakeRestInto(VoiceDuration(line), restLine_);
    for (int t : lists_.general) {
      if (window[t] == 0) phraseParts_[t] = &restLine_;
    }
    for (const OstinatoTrack& o : lists_.ostinato) phraseParts_[o.track] = &restLine_;

    const ModifierTiming timing{context_.beatsPerBar, context_.tempo};
    for (int i = 1; i <= static_cast<int>(lists_.general.size()); ++i) {
      const int t = lists_.general[i - 1];
      const int position = window[t];
      if (position == 0) {
        rememberedModifier_[t] = 0;
        continue;
      }
      const float w = Weight(i + 1);
      int modifier = ChooseModifier(t, w);
      // Positions run up to the sixteenth track; the lines repeat over them.
      const Voice& chordLine = position <= TrackCount ? context_.chordVoices[(position - 1) % chordLines_] : EmptyVoice;
      const Voice& played = FilterChordLine(t, position, chordLine);
      if (w < 0.5f) modifier = 0;
      // The track plays the chord line itself until it needs a voice of its
      // own: a thinned line (the next track thins into the same buffer), a
      // modifier's result or the line reversed.
      Voice& own = phraseVoices_[t];
      const Voice* part = &played;
      if (modifier != 0) {
        own = ApplyModifier(played, modifier, harmonicContext, timing);
        part = &own;
      } else if (&played == &filteredLine_) {
        std::swap(own, filteredLine_);
        part = &own;
      }
      rememberedModifier_[t] = modifier;
      if (modifier >= 1 && modifier <= ModifierCount) plannedPhrases_.back().modifiers |= 1u << modifier;
      if (position % 2 == 0 && w > 0.5f) {
        const float chance = powers_((w - 0.5f) * 2.0f, chanceExponent_);
        if (context_.generator.Draw() < chance) {
          if (part != &own) own = *part;  // copied into the room the track's phrase voice already has
          ReverseInPlace(own);
          part = &own;
        }
      }
      phraseParts_[t] = part;
    }
  }

  // Keep the modifier the track played, take its preferred one, or try one from the palette.
  int ChooseModifier(int t, float w) {
    SeededGenerator& generator = context_.generator;
    const bool composedDrums = lists_.IsDrumTrack(t) && lists_.DrumTrackComposed();
    const float chance = powers_(composedDrums ? 1.0f : std::fabs(w - 0.5f) * 2.0f, chanceExponent_);
    int modifier = 0;
    if (generator.Draw() < chance) {
      modifier = rememberedModifier_[t];
      const float r2 = generator.Draw();
      if (modifier == 0 || r2 < 0.5f) {
        modifier = context_.trackOption[t];
        if (generator.Draw() < 0.5f) {
          const float r4 = generator.Draw();
          const std::string& palette = context_.modifierPalette;
          const int size = FieldCount(palette);
          modifier = size > 0 ? FieldValue(palette, Floor(r4 * static_cast<float>(size))) : 0;
        }
      }
    }
    return modifier;
  }

  // The line the track plays: the chord line, or what filtering left of it.
  // The chord line itself stays as it is, as other tracks play it too.
  const Voice& FilterChordLine(int t, int position, const Voice& chordLine) {
    if (!AspectOn(Aspect::ChordLineFilter)) return chordLine;
    SeededGenerator& generator = context_.generator;
    if (generator.Draw() < SignalOf(Aspect::ChordLineFilter) && !lists_.IsDrumTrack(t) && position >= 2) {
      const float y = chanceExponent_ < 1.0f ? generator.Draw() : Root(SignalOf(Aspect::ChordLineFilter));
      filteredLine_ = FilterNotes(chordLine, Floor(y * 4.0f + 1.0f));
      return filteredLine_;
    }
    return chordLine;
  }

  // Every pitch byte moved by the key offset, worked out once a context for
  // the twelve offsets the key tables hold.
  const std::uint8_t* KeyMap(int keyOffset) {
    const bool kept = keyOffset >= 0 && keyOffset < KeyMaps::Count;
    std::uint8_t* map = kept ? context_.keyMaps.to[keyOffset].data() : otherKey_.data();
    if (!kept || !context_.keyMaps.made[keyOffset]) {
      for (int p = 0; p < 256; ++p) map[p] = TransposedPitch(static_cast<std::uint8_t>(p), keyOffset);
      if (kept) context_.keyMaps.made[keyOffset] = true;
    }
    return map;
  }

  // The phrase's tracks moved to its key on the way into the section, drums as they are.
  void JoinPhraseToSection(int keyOffset) {
    const std::uint8_t* map = KeyMap(keyOffset);
    for (int t = 0; t < TrackCount; ++t) {
      const Voice* phrase = phraseParts_[t];
      if (phrase == nullptr || phrase->empty()) continue;
      AppendClean(sectionVoices_[t], *phrase, lists_.IsDrumTrack(t) ? Untransposed.to : map);
    }
  }

  void BuildOstinatoTracks() {
    if (lists_.ostinato.empty()) return;
    std::vector<int> tracks;
    for (const OstinatoTrack& o : lists_.ostinato) tracks.push_back(o.track);
    const std::vector<int> active = ChooseActiveOstinatoTracks(
        tracks, context_.maxActiveOstinato, SignalOf(Aspect::OstinatoCount), SignalOf(Aspect::OstinatoStart), context_.StyleParameter(Aspect::OstinatoBase));
    for (const OstinatoTrack& o : lists_.ostinato) {
      Voice& voice = sectionVoices_[o.track];
      const bool playing = std::find(active.begin(), active.end(), o.track) != active.end();
      if (!playing || !OnlyRests(voice)) continue;
      voice = BuildOstinato(ostinatoSource_, o.mode.period, OstinatoUnit(o.mode), sectionLength_,
                            context_.normalVelocity, context_.accentVelocity);
    }
  }

  void BuildDrumTrack() {
    if (!lists_.DrumTrackFromContour() || context_.drumPalette.empty()) return;
    const Voice source = DrumSource(sectionContour_, latestContour_, SignalOf(Aspect::DrumPattern));
    const DrumTiming timing{context_.tempo, context_.accentVelocity, context_.normalVelocity};
    sectionVoices_[lists_.drumTrack] =
        DrumVoice(source, context_.drumPalette, lists_.drumKit, timing, context_.generator);
  }

  // The second row measures the piece; the first section always fits.
  bool ExceedsLengthLimit(int& repeats) const {
    const long long sofar = rowTwoLength_;
    if (sofar <= 0) {
      repeats = 1;
      return false;
    }
    const long long planned =
        sofar + static_cast<long long>(repeats) * VoiceDuration(sectionVoices_[LengthReferenceRow]);
    const double seconds = static_cast<double>(planned) * 60.0 / 24.0 / context_.tempo;
    return seconds >= context_.maxSeconds;
  }

  // Accents, humanizing and expression, the section appended `repeats` times.
  void FinishAndAppendSection(int repeats) {
    RecordSection(repeats);
    for (int t = 0; t < TrackCount; ++t) {
      Voice& section = sectionVoices_[t];
      const int beatsPerBar = isGeneralKind_[t] ? context_.beatsPerBar : 0;
      AccentAndHumanizeInPlace(section, beatsPerBar, context_.accentVelocity, context_.generator);
      Voice& track = context_.trackVoices[t];
      const std::size_t before = track.durations.size();
      AppendWithExpression(section, context_.trackExpression[t], repeats, track);
      if (t == LengthReferenceRow) {
        for (std::size_t i = before; i < track.durations.size(); ++i) rowTwoLength_ += track.durations[i];
      }
    }
  }

  // Each play of the section in the plan, in ticks from the start of the piece.
  void RecordSection(int repeats) {
    for (int r = 0; r < repeats; ++r) {
      PlannedSection& section = context_.plan.sections.emplace_back();
      const std::int64_t start = planLength_ * TicksPerUnit;
      section.startTick = start;
      section.endTick = start + static_cast<std::int64_t>(sectionLength_) * TicksPerUnit;
      section.letter = section_ < static_cast<int>(context_.structureLetters.size()) ? context_.structureLetters[section_] : ' ';
      section.field = section_;
      section.play = r;
      section.phrases = plannedPhrases_;
      for (PlannedPhrase& phrase : section.phrases) {
        phrase.startTick = start + phrase.startTick * TicksPerUnit;
        phrase.endTick = start + phrase.endTick * TicksPerUnit;
      }
      planLength_ += sectionLength_;
    }
  }

  ComposeContext& context_;
  Interruption& interruption_;
  const float fineSeed_;
  const CodeValues codes_;
  const int fields_;
  const TrackLists lists_;
  const bool fineSeedOdd_;
  const bool phraseReadsOwnIndex_;
  std::array<bool, TrackCount> isGeneralKind_{};

  Signals signals_;
  float chanceExponent_ = 1.0f;
  RecentPowers powers_;
  std::array<float, WeightCount> weights_{};
  std::array<int, TrackCount> rememberedModifier_{};
  long long rowTwoLength_ = 0;  // the length of track row 2 so far
  PlayingWindow window_;

  int section_ = 0;
  long sectionLength_ = 0;
  std::array<Voice, TrackCount>& sectionVoices_ = context_.scratch.sectionVoices;
  std::array<Voice, TrackCount>& phraseVoices_ = context_.scratch.phraseVoices;  // the tracks' own voices of a phrase
  std::array<const Voice*, TrackCount> phraseParts_{};  // what each track plays in the phrase, none when nothing
  Voice& ostinatoSource_ = context_.scratch.ostinatoSource;
  Voice& sectionContour_ = context_.scratch.sectionContour;
  Voice& latestContour_ = context_.scratch.latestContour;
  Voice& restLine_ = context_.scratch.restLine;
  Voice& line_ = context_.scratch.line;
  Voice& filteredLine_ = context_.scratch.filteredLine;
  int chordLines_ = 3;  // the distinct chord lines of the phrase
  PhraseMaterial material_;  // the phrase's
  std::array<std::uint8_t, 256> otherKey_{};  // the map of an offset the context keeps none for
  std::vector<PlannedPhrase>& plannedPhrases_ = context_.scratch.plannedPhrases;
  std::int64_t planLength_ = 0;  // units of the plan so far
};

}  // namespace

bool ComposePass(ComposeContext& context, Interruption& interruption, float fineSeed) {
  PieceComposer composer(context, interruption, fineSeed);
  return composer.Run();
}

}  // namespace tessello
