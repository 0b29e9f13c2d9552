// tessello-cli: composing without the window.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "app/cli_batch.h"
#include "app/cli_compose.h"
#include "app/cli_options.h"
#include "app/cli_play.h"
#include "tessello_version.h"

// Turns the parsed command line into one action; every case returns its own exit status, so none
// falls through to the next.
int main(int argc, char** argv) {
  using tessello::cli::ParsedCommandLine;
  // argv[0], the program's own name, is left out, so arguments[0] is the command word.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const ParsedCommandLine parsed = tessello::cli::ParseCommandLine(arguments);
  switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
      std::cout << tessello::cli::UsageText(parsed.helpTopic);
      return 0;
    case ParsedCommandLine::Action::Version:
      std::cout << "tessello-cli " << TESSELLO_VERSION_FULL << "\n";
      return 0;
    case ParsedCommandLine::Action::Error:
      std::cerr << "tessello-cli: " << parsed.error << "\n"
                << "Try 'tessello-cli --help' for more information.\n";
      return tessello::cli::ExitUsage;
    case ParsedCommandLine::Action::Ports:
      return tessello::cli::RunPorts();
    case ParsedCommandLine::Action::Play:
      return tessello::cli::RunPlay(parsed.play);
    case ParsedCommandLine::Action::Compose:
      // A file grown past the size limit fails its write instead of ending the program.
      std::signal(SIGXFSZ, SIG_IGN);
      try {
        return tessello::cli::RunCompose(parsed.compose);
      } catch (const std::bad_alloc&) {
        std::cerr << "tessello-cli: out of memory\n";
        return tessello::cli::ExitWriteFailed;
      }
    case ParsedCommandLine::Action::Batch:
      // Batch ignores SIGXFSZ as compose does, so an oversized file surfaces as a failed write
      // inside RunBatch.
      std::signal(SIGXFSZ, SIG_IGN);
      return tessello::cli::RunBatch(parsed.batch);
    case ParsedCommandLine::Action::Merge:
      return tessello::cli::RunMerge(parsed.merge);
  }
  // Reached only if the action holds none of the values the switch lists.
  return tessello::cli::ExitUsage;
}
