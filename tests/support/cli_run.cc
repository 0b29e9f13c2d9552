/*
 * Runs the CLI under the shell inside a folder with empty input, sending its output and error
 * streams to files there and reading them back.
 */
#include "support/cli_run.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/temp_folder.h"

namespace tessello::testing {

CliRun RunCli(const std::string& folder, const std::string& arguments) {
  const std::string out = folder + "/.out", err = folder + "/.err";
  const std::string command = "cd '" + folder + "' && '" + TESSELLO_CLI_PATH + "' " + arguments + " >'" + out +
                              "' 2>'" + err + "' </dev/null";
  const int status = std::system(command.c_str());
  // A process killed by a signal gives exit code -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(out), ReadFileBytes(err)};
}

}  // namespace tessello::testing
