// tessello-cli run as a process in a folder, its streams caught.
#pragma once

#include <string>

namespace tessello::testing {

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `TESSELLO_CLI_PATH arguments` in `folder` (the shell splits the
// arguments), standard input empty; the streams go through files in `folder`.
CliRun RunCli(const std::string& folder, const std::string& arguments);

}  // namespace tessello::testing
