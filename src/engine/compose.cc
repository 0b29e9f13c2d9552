#include "engine/compose.h"

#include <cmath>

#include "engine/compose_pass.h"
#include "engine/setup.h"
#include "engine/style.h"
#include "midi/midi_writer.h"
#include "model/numbers.h"
#include "persistence/composition_file.h"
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

bool ComposeEvents(Composition& composition, ComposeContext& context, ComposeHost& host) {
  CompositionSettings& settings = composition.settings;
  SetUpComposition(composition, context);
  const ReducedSeeds seeds = ReduceSeeds(settings.seeds);
  context.trackVoices.fill(EmptyVoice);
  ResetMidiTracks(context);
  host.ClosePlayer();

  // The coarse seed picks the automatic settings and the style, the medium seed varies the style.
  AutoTempoAndStructure(settings, context.generator, seeds.coarse);
  AutoFormAndPalettes(settings, context.generator, seeds.coarse);
  ChooseStyleParameters(context, seeds.coarse);
  context.formIndex = settings.form;
  ChooseRhythmTables(context);
  VaryStyleParameters(context, seeds.medium);
  SetUpComposition(composition, context);

  // The automatic choices above were changes too; only what happens from here interrupts.
  host.ClearSettingsChanged();
  host.SetStatus("composing...");
  return ComposePass(context, host, seeds.fine) && !host.SettingsChanged();
}

bool Compose(Composition& composition, ComposeContext& context, ComposeHost& host, const AppPaths& paths,
             FileErrorReporter& reporter, const ComposeOutput& output) {
  if (!ComposeEvents(composition, context, host)) {
    host.SetStatus("");
    return false;
  }

  WriteMidiFile(output.midiPath, context, host);
  host.ProcessEvents();
  if (host.SettingsChanged()) {
    host.SetStatus("");
    return false;
  }

  host.EnableSaveCommands();
  if (!output.compositionPath.empty()) {
    AppPaths savePaths = paths;
    savePaths.tempMidiPath = output.midiPath;  // the companion copy is of the file just written
    SaveComposition(composition, output.compositionPath, savePaths, host, reporter);
  }
  host.OpenPlayer(output.midiPath);
  host.StartPlayer();
  return true;
}

}  // namespace tessello
