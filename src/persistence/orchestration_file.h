// The orchestration block: nine lines per track row (all sixteen), one line
// per drum of the drum list, then the two max-active limits; 193 lines. A
// ".orc" file holds one block; a composition file ends with one.
#pragma once

#include <string>

#include "model/settings.h"
#include "persistence/file_error.h"
#include "persistence/text_file.h"

namespace tessello {

inline constexpr int OrchestrationBlockLines = TrackCount * 9 + DrumCount + 2;

// Appends the block. Numeric fields are written as the numeric value of their text.
void WriteOrchestration(const OrchestrationSettings& orchestration, TextFileBuilder& out);

// Reads a block from the reader's position into `orchestration`, value by
// value: what was read before a failure stays, nothing is clamped. The
// sixteenth row always ends switched off, whatever the block says.
// Returns 0 or the error number (after the reporter answered Cancel).
int ReadOrchestration(OrchestrationSettings& orchestration, TextFileReader& in, FileErrorReporter& reporter);

// A ".orc" file. Saving replaces the file only once the new one is complete.
int SaveOrchestrationFile(const OrchestrationSettings& orchestration, const std::string& path,
                          FileErrorReporter& reporter);
int LoadOrchestrationFile(OrchestrationSettings& orchestration, const std::string& path,
                          FileErrorReporter& reporter);

}  // namespace tessello
