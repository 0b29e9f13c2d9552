// A structure string (most of the input) and the settings around it, as a
// loaded file may hold them, through the composition set-up. List indices stay
// within their lists: the file readers refuse any other value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/setup.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "fuzz_targets.h"
#include "model/field_string.h"
#include "notestrings/note_strings.h"
#include "voices/ostinato.h"

namespace tessello::fuzz {
namespace {

void FillTrack(FuzzInput& in, TrackSettings& track) {
  track.on = in.Bool();
  track.instrument = in.IntInRange(-1, InstrumentCount - 1);
  track.pitchMin = in.Text();
  track.pitchMax = in.Text();
  track.volume = in.Text();
  track.pan = in.Text();
  track.channel = in.Text();
  track.expression = in.IntInRange(-1, ExpressionCount - 1);
  track.option = in.IntInRange(-1, OptionCount - 1);
}

template <std::size_t N>
void Select(FuzzInput& in, std::array<bool, N>& selected) {
  for (auto& s : selected) s = in.Bool();
}

}  // namespace

int FuzzStructureSetup(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  Composition composition = NewComposition();
  CompositionSettings& settings = composition.settings;
  OrchestrationSettings& orchestration = composition.orchestration;

  settings.form = in.IntInRange(-1, FormCount - 1);
  settings.tempo = in.Text();
  settings.userScale = in.Text(60);
  settings.maxCompDurationEnabled = in.Bool();
  settings.maxCompDuration = in.Text();
  settings.noteStringTransform = in.Text();
  settings.useNoteStrings = in.Bool();
  settings.noteStringsText = in.LongText(600);
  const int tracksToFill = in.IntInRange(0, TrackCount);
  for (int t = 0; t < tracksToFill; ++t) FillTrack(in, orchestration.tracks[t]);
  if (in.Bool()) {
    Select(in, settings.scaleSelected);
    Select(in, settings.chordSelected);
    Select(in, settings.modifierSelected);
    Select(in, orchestration.drumSelected);
  }
  orchestration.maxActiveNonOstinato = in.Text();
  orchestration.maxActiveOstinato = in.Text();
  settings.structureString = in.Rest();

  ComposeContext context;
  // The driver sets up twice; the second run sees the first's transformation value.
  SetUpComposition(composition, context);
  SetUpComposition(composition, context);

  FUZZ_REQUIRE(FieldCount(context.structureCodes) <= 101);
  for (int i = 0; i < FieldCount(context.structureCodes); ++i) {
    const int code = FieldValue(context.structureCodes, i);
    FUZZ_REQUIRE(code >= 0 && code <= 25);
  }
  FUZZ_REQUIRE(static_cast<int>(context.noteStrings.size()) == MaxNoteStrings);
  FUZZ_REQUIRE(context.noteStringCount >= 0 && context.noteStringCount <= MaxNoteStrings);
  for (const Voice& voice : context.noteStrings) {
    FUZZ_REQUIRE(voice.velocities.size() == voice.pitches.size());
    FUZZ_REQUIRE(voice.durations.size() == voice.pitches.size());
  }
  FUZZ_REQUIRE(!context.scalePalette.empty() && !context.chordPalette.empty());
  FUZZ_REQUIRE(!context.drumPalette.empty());
  for (char key : context.drumPalette) FUZZ_REQUIRE(key >= FirstDrumKey && key < FirstDrumKey + DrumCount);
  for (const auto& kind : context.trackKind) FUZZ_REQUIRE(!kind.empty());

  // A mode typed rather than chosen from the list: the structure string's head
  // read as one ("3/4", "0:97", "12"). Whatever it says, an ostinato built on it
  // fills its length exactly or is not built at all.
  const std::string typed = "OSTINATO " + settings.structureString.substr(0, 12);
  if (const auto mode = ParseOstinatoMode(typed)) {
    const Voice source = context.noteStringCount > 0 ? context.noteStrings[0] : ParseNoteString("C E G");
    const long length = 1 + static_cast<long>(settings.structureString.size()) % 3000;
    const Voice ostinato = BuildOstinato(source, mode->period, OstinatoUnit(*mode), length, 80, 110);
    FUZZ_REQUIRE(ostinato.empty() || VoiceDuration(ostinato) == length);
    FUZZ_REQUIRE(ostinato.velocities.size() == ostinato.pitches.size());
    FUZZ_REQUIRE(ostinato.durations.size() == ostinato.pitches.size());
  }
  return 0;
}

}  // namespace tessello::fuzz

TESSELLO_FUZZ_ENTRY(FuzzStructureSetup)
