#include "engine/compose.h"

#include <algorithm>
#include <cmath>

#include "engine/compose_pass.h"
#include "engine/setup.h"
#include "engine/style.h"
#include "engine/track_events.h"
#include "model/numbers.h"
#include "voices/auto_settings.h"

namespace tessello {

namespace {

float SeedValue(const std::string& text) {
  const float value = static_cast<float>(NumericValue(text));
  return std::isfinite(value) ? value : 0.0f;
}

// Whole seeds wrap at 32767, keeping the sign of the typed value.
float ReduceWholeSeed(float seed) {
  return static_cast<float>(std::fmod(std::nearbyint(static_cast<double>(seed)), 32767.0));
}

}  // namespace

ReducedSeeds ReduceSeeds(const std::array<std::string, 3>& seedTexts) {
  return {ReduceWholeSeed(SeedValue(seedTexts[0])), ReduceWholeSeed(SeedValue(seedTexts[1])),
          SeedValue(seedTexts[2])};
}

bool ComposeEvents(Composition& composition, ComposeContext& context, Interruption& interruption) {
  CompositionSettings& settings = composition.settings;
  // The set-up below transforms the note strings by the value this one
  // reads. A whole set-up here would build every other table only for the
  // one below to build it again once the automatic choices are made (none
  // of which reads them): its transformed strings followed the previous
  // piece's value and were thrown away.
  context.noteStringTransform = WholeNumber(settings.noteStringTransform);
  const ReducedSeeds seeds = ReduceSeeds(settings.seeds);

  // The coarse seed picks the automatic settings and the style, the medium seed varies the style.
  AutoTempoAndStructure(settings, context.generator, seeds.coarse);
  AutoFormAndPalettes(settings, context.generator, seeds.coarse);
  ChooseStyleParameters(context, seeds.coarse);
  context.formIndex = settings.form;
  ChooseRhythmTables(context);
  VaryStyleParameters(context, seeds.medium);
  SetUpComposition(composition, context);
  // Emptied, not replaced: a context composing piece after piece keeps the room.
  for (Voice& voice : context.trackVoices) voice.Clear();
  ResetMidiTracks(context);

  interruption.ClearSettingsChanged();
  return ComposePass(context, interruption, seeds.fine) && !interruption.SettingsChanged();
}

double PieceSeconds(const ComposeContext& context) {
  int longest = 0;
  for (const Voice& voice : context.trackVoices) longest = std::max(longest, VoiceDuration(voice));
  // 24 units to the quarter note.
  return context.tempo > 0 ? longest / 24.0 * 60.0 / context.tempo : 0.0;
}

}  // namespace tessello
