#pragma once

#include "app/cli_options.h"

namespace tessello::cli {

// Lists the MIDI outputs; returns the exit status.
int RunPorts();
// Plays a piece to the chosen output until its end or a signal; returns the exit status.
int RunPlay(const PlayOptions& options);

}  // namespace tessello::cli
