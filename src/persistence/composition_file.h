// The composition file (".cmp"): the 92 lines of the Composition tab, then
// the orchestration block. Beside it lives a copy of the MIDI file last
// composed, its companion (song.cmp → song.mid).
#pragma once

#include <string>

#include "engine/compose_host.h"
#include "model/settings.h"
#include "persistence/app_paths.h"
#include "persistence/file_error.h"

namespace tessello {

inline constexpr int CompositionLines = 92;

// The file's exact content, CR LF line ends.
std::string CompositionFileText(const Composition& composition);

// The path minus its last three characters plus "mid"; a path whose
// extension is not three characters long gets ".mid" in place of it.
std::string CompanionMidiPath(const std::string& path);

// "tessello (v1.20) -- " and the file name (the part after the last '/').
std::string ShowFileInCaption(const std::string& path);

// Writes the file (the old one stays intact until the new one is complete),
// copies paths.tempMidiPath to the companion, then sets the caption. Every
// failure goes to the reporter; Retry repeats the failed step, Cancel returns
// its number with the caption unchanged. A missing temp.mid is error 53,
// reported after the composition file was written.
int SaveComposition(const Composition& composition, const std::string& path, const AppPaths& paths,
                    ComposeHost& host, FileErrorReporter& reporter);

// Closes the player, marks the settings changed, then reads every value into
// `composition` as it comes: values read before a failure stay, nothing is
// clamped. Reading errors: 13 a non-number, 380 an index a list does not
// hold, 62 a short file. On success the companion, if there is one, is copied
// to paths.tempMidiPath and the player is opened on it (not started); the
// caption is set on success and after a failure inside the orchestration block.
int LoadComposition(Composition& composition, const std::string& path, const AppPaths& paths, ComposeHost& host,
                    FileErrorReporter& reporter);

}  // namespace tessello
