#pragma once

#include "app/cli_options.h"

namespace tessello::cli {

inline constexpr int ExitDone = 0;
inline constexpr int ExitWriteFailed = 1;
inline constexpr int ExitUsage = 2;

// Ctrl+C, kill and hang-up remove the unfinished files, then end the program.
void RemovePartialFilesOnSignals();

// Composes every requested piece; returns the exit status.
int RunCompose(const ComposeOptions& options);

}  // namespace tessello::cli
