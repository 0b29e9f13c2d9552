#pragma once

#include "app/cli_options.h"

namespace tessello::cli {

// tessello-cli batch and batch merge; each returns the exit status.
int RunBatch(const BatchOptions& options);
int RunMerge(const MergeOptions& options);

}  // namespace tessello::cli
