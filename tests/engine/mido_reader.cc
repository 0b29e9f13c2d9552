/*
 * Runs python3 scripts through a shell pipe and turns their text output into test results: a fault
 * report from the SMF checker and a MidoFile summary of a written MIDI file. Both go through
 * RunPython, which returns the child's exit status and appends its stdout and stderr to one
 * string.
 */
#include "engine/mido_reader.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tessello::testing {

namespace {

const std::string Python = "/usr/bin/python3";

int RunPython(const std::string& arguments, std::string& output) {
  // Redirecting stderr into the pipe makes a script's traceback the text that callers report as
  // the failure.
  FILE* pipe = ::popen((Python + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  return ::pclose(pipe);
}

}  // namespace

bool MidoAvailable() { return std::system((Python + " -c 'import mido' 2>/dev/null").c_str()) == 0; }

std::string SmfFaults(const std::string& path) {
  std::string output;
  if (RunPython(std::string(TESSELLO_SOURCE_DIR) + "/tests/tools/smf_check.py '" + path + "'", output) != 0) {
    // A nonzero status counts as a fault even with empty output, so a fixed message is returned
    // then.
    return output.empty() ? "smf_check.py failed" : output;
  }
  return {};
}

MidoFile ReadWithMido(const std::string& path) {
  MidoFile file;
  std::string output;
  if (RunPython(std::string(TESSELLO_SOURCE_DIR) + "/tests/engine/mido_summary.py '" + path + "'", output) != 0) {
    file.error = output;
    return file;
  }
  std::istringstream lines(output);
  std::string line;
  // Each output line starts with a keyword. A 'file' line fills type and division and discards the
  // track count. A 'track' line gives the name, the end flag, the setup events, the tempo and a
  // note count, followed by that many note numbers. Any other line is ignored.
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "file") {
      int count = 0;
      in >> file.type >> file.division >> count;
    } else if (word == "track") {
      MidoTrack track;
      int ends = 0, notes = 0;
      in >> track.name >> ends >> track.setupEvents >> track.tempo >> notes;
      track.endsWithEndOfTrack = ends == 1;
      track.notes.resize(notes);
      for (int& note : track.notes) in >> note;
      file.tracks.push_back(std::move(track));
    }
  }
  // read becomes true only after the script exits with status zero; a failed run leaves it false,
  // with error holding the script's output.
  file.read = true;
  return file;
}

}  // namespace tessello::testing
