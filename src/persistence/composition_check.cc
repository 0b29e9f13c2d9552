/*
 * Lists the composition settings whose text lies outside the range allowed for that field, each
 * paired with the line it occupies in the composition file. The line number is worked out from
 * fixed offsets, not by reading the file. The note strings text is the one part whose height
 * varies, so every line after it is shifted by the number of line breaks it holds. The check skips
 * a structure string or tempo in automatic mode, a disabled max duration and any track row that is
 * off.
 */
#include "persistence/composition_check.h"

#include <algorithm>
#include <cmath>

#include "model/numbers.h"

namespace tessello {

namespace {

// The composition file's layout: lines before the note strings, then the
// note strings (one line per break they hold), then the rest.
constexpr int TempoLine = 4;
constexpr int StructureLine = 2;
constexpr int NoteStringsLine = 12 + ScaleCount + ChordCount + ModifierCount;
// Offsets count from the note strings' last line. Use-note-strings, form, auto-form and the
// max-duration switch fill offsets 1 to 4.
constexpr int MaxDurationAfterNotes = 5;  // lines after the note strings' last line
constexpr int TransformAfterNotes = 6;
constexpr int LinesPerTrack = 9;
// Offsets within a track's nine lines, counted from its On flag at 0, with the instrument at 1.
constexpr int PitchMinInTrack = 2, PitchMaxInTrack = 3, VolumeInTrack = 4, PanInTrack = 5, ChannelInTrack = 6;

std::string RangeText(Range range) { return std::to_string(range.low) + "-" + std::to_string(range.high); }

// Bounds count as inside, so 360 passes a 40-360 range and 361 does not. Text that is not number
// text, or whose value is not finite, is always reported.
bool Outside(const std::string& text, Range range) {
  const double value = NumericValue(text);
  return !std::isfinite(value) || !IsNumberText(text) || value < range.low || value > range.high;
}

}  // namespace

std::vector<UnusualValue> UnusualValues(const Composition& composition) {
  const CompositionSettings& s = composition.settings;
  std::vector<UnusualValue> found;
  const auto check = [&](int line, const std::string& field, const std::string& text, Range range) {
    if (Outside(text, range)) found.push_back({line, field, text, RangeText(range)});
  };
  // An empty structure string is reported only when the user supplies it rather than having it
  // generated. A string of spaces alone counts as empty.
  if (!s.autoStructureString && TrimSpaces(s.structureString).empty())
    found.push_back({StructureLine, "structure string", "", "a structure string (an empty one gives a piece of no length)"});
  if (!s.autoTempo) check(TempoLine, "tempo", s.tempo, TempoRange);

  // Each '\n' adds one file line: with two breaks, the note strings end on NoteStringsLine + 2 and
  // every later line moves down by two.
  int breaks = 0;
  for (std::size_t at = s.noteStringsText.find('\n'); at != std::string::npos; at = s.noteStringsText.find('\n', at + 1))
    ++breaks;
  const int notesEnd = NoteStringsLine + breaks;
  if (s.maxCompDurationEnabled) check(notesEnd + MaxDurationAfterNotes, "max duration", s.maxCompDuration, MaxCompDurationRange);
  check(notesEnd + TransformAfterNotes, "note string transformation", s.noteStringTransform, NoteStringTransformRange);

  // The orchestration block begins on the line after the transformation, with the first row's On
  // flag.
  const int blockStart = notesEnd + TransformAfterNotes + 1;
  const OrchestrationSettings& o = composition.orchestration;
  // Only the visible rows are checked, but the limits below still sit after all TrackCount rows.
  for (int t = 0; t < VisibleTrackCount; ++t) {
    const TrackSettings& track = o.tracks[t];
    if (!track.on) continue;
    // With blockStart 100, track 3 (t = 2) starts on 118, so its volume stands on 122.
    const int first = blockStart + t * LinesPerTrack;
    const std::string name = "track " + std::to_string(t + 1) + " ";
    check(first + PitchMinInTrack, name + "lowest pitch", track.pitchMin, PitchRange);
    check(first + PitchMaxInTrack, name + "highest pitch", track.pitchMax, PitchRange);
    check(first + VolumeInTrack, name + "volume", track.volume, VolumeRange);
    check(first + PanInTrack, name + "pan", track.pan, PanRange);
    check(first + ChannelInTrack, name + "MIDI channel", track.channel, ChannelRange(t));
  }
  // The two limits follow every track row, hidden ones included, and one line per drum.
  const int limits = blockStart + TrackCount * LinesPerTrack + DrumCount;
  check(limits, "max. active non-ostinato tracks", o.maxActiveNonOstinato, MaxActiveRange);
  check(limits + 1, "max. active ostinato tracks", o.maxActiveOstinato, MaxActiveRange);
  return found;
}

}  // namespace tessello
