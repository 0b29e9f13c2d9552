// The command line of tessello-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessello::cli {

struct ComposeOptions {
  std::string inputPath;  // a composition file; empty: the defaults of a new composition
  std::string outputPath;
  std::string savePath;               // empty: nothing saved
  std::string audioPath;              // empty: no audio; WAV, or FLAC by the extension
  std::optional<std::string> seeds;  // "C,M,F"
  int count = 1;
  bool countGiven = false;
};

struct ParsedCommandLine {
  enum class Action { Compose, Help, Error } action = Action::Error;
  ComposeOptions compose;
  std::string error;  // for Action::Error
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace tessello::cli
