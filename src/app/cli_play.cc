#include "app/cli_play.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/cli_compose.h"

#ifdef TESSELLO_HAVE_PLAYBACK
#include "playback/midi_file_player.h"
#include "playback/midi_output.h"
#include "playback/song_sender.h"
#endif

namespace tessello::cli {

#ifdef TESSELLO_HAVE_PLAYBACK

namespace {

volatile sig_atomic_t stopSignal = 0;

extern "C" void NoteStopSignal(int signal) { stopSignal = signal; }

void StopOnSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

bool IsMidiFile(const std::string& path) {
  char header[4] = {};
  std::ifstream(path, std::ios::binary).read(header, 4);
  return std::string(header, 4) == "MThd";
}

void PrintPorts(std::ostream& out, std::ostream& notesOut) {
  std::vector<std::string> notes;
  const std::vector<MidiPortInfo> ports = ListMidiPorts(&notes);
  if (ports.empty()) notesOut << "no MIDI outputs found\n";
  for (const MidiPortInfo& port : ports) {
    if (port.backend == MidiBackend::Alsa)
      out << "ALSA  " << port.name << "  " << port.description << "\n";
    else
      out << "JACK  " << port.name << "\n";
  }
  for (const std::string& note : notes) notesOut << note << "\n";
}

// A temporary folder for the composed piece, gone when playing ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessello-play-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

int StoppedStatus() { return 128 + int(stopSignal); }

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

int PlayInternally(const std::string& path) {
  MidiFilePlayer player;
  std::string reason;
  if (!player.Open(path, &reason)) {
    std::cerr << "tessello-cli: " << path << ": " << reason << "\n";
    return ExitWriteFailed;
  }
  std::cerr << "playing with the internal synthesizer (" << player.AudioOutput() << ")\n";
  player.Play();
  while (!stopSignal && player.Mode() == PlayerMode::Playing) Pause();
  player.Stop();
  return stopSignal ? StoppedStatus() : ExitDone;
}

int PlayToPort(const MidiSong& song, MidiOutput& output) {
  std::cerr << "playing to " << output.Describe() << "\n";
  SongSender sender(song, output);
  sender.Play(0.0);
  while (!stopSignal && sender.Playing()) Pause();
  const bool lost = sender.Lost();
  sender.Stop();
  if (stopSignal) return StoppedStatus();
  if (lost) {
    std::cerr << "tessello-cli: the MIDI output went away while playing\n";
    return ExitWriteFailed;
  }
  return ExitDone;
}

}  // namespace

int RunPorts() {
  PrintPorts(std::cout, std::cerr);
  return ExitDone;
}

int RunPlay(const PlayOptions& options) {
  ScratchFolder scratch;
  std::string midiPath = options.inputPath;
  if (midiPath.empty() || !IsMidiFile(midiPath)) {
    if (!midiPath.empty() && !std::filesystem::exists(midiPath)) {
      std::cerr << "tessello-cli: " << midiPath << ": file not found\n";
      return ExitUsage;
    }
    if (scratch.Path().empty()) {
      std::cerr << "tessello-cli: cannot make a temporary folder\n";
      return ExitWriteFailed;
    }
    ComposeOptions compose;
    compose.inputPath = options.inputPath;
    compose.outputPath = scratch.Path() + "/piece.mid";
    compose.quiet = true;
    if (const int status = RunCompose(compose); status != ExitDone) return status;
    midiPath = compose.outputPath;
  }
  StopOnSignals();
  if (options.port.empty() && !options.jack) return PlayInternally(midiPath);

  SongReadResult read = ReadMidiSongFile(midiPath);
  if (!read.ok) {
    std::cerr << "tessello-cli: " << midiPath << ": " << read.reason << "\n";
    return ExitWriteFailed;
  }
  std::string error;
  std::unique_ptr<MidiOutput> output =
      options.jack ? OpenJackMidiOutput("", error) : OpenMidiOutputByName(options.port, error);
  if (!output) {
    std::cerr << "tessello-cli: " << error << "\n";
    if (error.starts_with("unknown port")) {
      std::cerr << "the MIDI outputs are:\n";
      PrintPorts(std::cerr, std::cerr);
      return ExitUsage;
    }
    return ExitWriteFailed;
  }
  return PlayToPort(read.song, *output);
}

#else

int RunPorts() {
  std::cerr << "tessello-cli: built without playback\n";
  return ExitWriteFailed;
}

int RunPlay(const PlayOptions&) { return RunPorts(); }

#endif

}  // namespace tessello::cli
