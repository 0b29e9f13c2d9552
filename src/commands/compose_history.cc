/*
 * Keeps the composed settings in order, each with the time it was composed and a one-line digest
 * built from its settings.
 */
#include "commands/compose_history.h"

#include "model/catalogues.h"
#include "model/numbers.h"

namespace tessello {

std::string SettingsDigest(const Composition& composition) {
  const CompositionSettings& s = composition.settings;
  int tracks = 0;
  // Adding the `on` flag counts the tracks that are switched on.
  for (const TrackSettings& track : composition.orchestration.tracks) tracks += track.on;
  // A form index outside the catalogue gives "no form" instead of reading past the table.
  const std::string form = s.form >= 0 && s.form < FormCount ? std::string(FormCatalogue[s.form]) : "no form";
  return "seeds " + std::string(TrimSpaces(s.seeds[0])) + " " + std::string(TrimSpaces(s.seeds[1])) + " " +
         std::string(TrimSpaces(s.seeds[2])) + " \u00b7 " + std::string(TrimSpaces(s.structureString)) +
         " \u00b7 " + std::string(TrimSpaces(s.tempo)) + " bpm \u00b7 " + form + " \u00b7 " +
         std::to_string(tracks) + (tracks == 1 ? " track" : " tracks");
}

const ComposeRecord& ComposeHistory::Add(const Composition& composition, std::time_t when) {
  // The returned reference points into the vector, so a later Add may reallocate and invalidate
  // it.
  return records_.emplace_back(ComposeRecord{composition, when, SettingsDigest(composition)});
}

}  // namespace tessello
