// The composition file (".cmp"): the 92 lines of the Composition tab, then
// the orchestration block. Beside it lives a copy of the MIDI file last
// composed, its companion (song.cmp → song.mid).
#pragma once

#include <string>

#include "model/settings.h"
#include "persistence/file_error.h"
#include "persistence/text_file.h"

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
// then copies `pieceMidiPath` to the companion. Every failure goes to the
// reporter; Retry repeats the failed step, Cancel returns its number. A
// missing piece is error 53, reported after the composition file was written.
int SaveComposition(const Composition& composition, const std::string& path, const std::string& pieceMidiPath,
                    FileErrorReporter& reporter);

// Reads every value into `composition` as it comes: values read before a
// failure stay, nothing is clamped. Reading errors: 13 a non-number, 380 an
// index a list does not hold, 62 a short file. `settingsRead` tells whether
// the lines before the orchestration block were all read.
int ReadComposition(Composition& composition, TextFileReader& in, FileErrorReporter& reporter,
                    bool* settingsRead = nullptr);
int LoadComposition(Composition& composition, const std::string& path, FileErrorReporter& reporter,
                    bool* settingsRead = nullptr);

}  // namespace tessello
