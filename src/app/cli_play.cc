/*
 * Runs the `play` and `ports` commands. RunPlay uses the input as it is when it starts with a MIDI
 * header. Otherwise it composes the input with RunCompose into a scratch folder, which is removed
 * when RunPlay returns. It then asks the audio library which channels the mute and solo settings
 * silence, catches stop signals, and hands the file to the library's player, whose callback polls
 * stopSignal. Built without playback, both commands print one message and fail.
 */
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
#include "commands/track_mute.h"

#ifdef TESSELLO_HAVE_PLAYBACK
#include "playback/audio_exporter.h"
#endif

namespace tessello::cli {

#ifdef TESSELLO_HAVE_PLAYBACK

namespace {

// Holds the number of the caught signal, 0 until one arrives. The player's stop callback and
// StoppedStatus read it; sig_atomic_t is the type a handler may portably write.
volatile sig_atomic_t stopSignal = 0;

// Only records the signal. Playback notices it through the callback and ends on its own, so
// cleanup still runs normally.
extern "C" void NoteStopSignal(int signal) { stopSignal = signal; }

// Interrupt, terminate and hangup replace their default action of ending the process, so RunPlay
// returns and ScratchFolder's destructor removes the temporary piece.
void StopOnSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

// Reads just four bytes. A missing or shorter file leaves zeros in the buffer, fails the "MThd"
// (standard MIDI header) test and is treated as a composition.
bool IsMidiFile(const std::string& path) {
  char header[4] = {};
  std::ifstream(path, std::ios::binary).read(header, 4);
  return std::string(header, 4) == "MThd";
}

// The sound half of both commands is the audio library's; null after
// saying why it cannot be had.
AudioExporter* SoundLibrary() {
  std::string reason;
  AudioExporter* library = LoadAudioExporter(reason);
  if (!library) std::cerr << "tessello-cli: " << reason << "\n";
  return library;
}

// A temporary folder for the composed piece, gone when playing ends.
class ScratchFolder {
 public:
  // mkdtemp rewrites the XXXXXX in the buffer in place, so on success pattern holds the real
  // folder name. On failure path_ stays empty and RunPlay reports it only when it needs the
  // folder.
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessello-play-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    // The error_code form keeps a failed removal from throwing out of a destructor.
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The shell's convention of 128 plus the signal number: SIGINT (2) gives 130.
int StoppedStatus() { return 128 + int(stopSignal); }

}  // namespace

int RunPorts() {
  AudioExporter* library = SoundLibrary();
  if (!library) return ExitWriteFailed;
  library->PrintMidiOutputs(std::cout, std::cerr);
  return ExitDone;
}

int RunPlay(const PlayOptions& options) {
  ScratchFolder scratch;
  std::string midiPath = options.inputPath;
  if (midiPath.empty() || !IsMidiFile(midiPath)) {
    // IsMidiFile reads a missing file as "not MIDI", so existence is checked here before composing
    // is tried.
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
    // Any failing status from composing is passed on unchanged.
    if (const int status = RunCompose(compose); status != ExitDone) return status;
    midiPath = compose.outputPath;
  }
  AudioExporter* library = SoundLibrary();
  if (!library) return ExitWriteFailed;
  // Track numbers mean the file's own tracks, composed here or read.
  std::uint16_t silenced = 0;
  // Channels are looked up only when something is muted or soloed; otherwise silenced stays 0.
  if (options.mute != TrackMute{}) {
    std::array<std::uint16_t, TrackCount> channels{};
    if (const std::string problem = library->TrackChannels(midiPath, channels); !problem.empty()) {
      std::cerr << "tessello-cli: " << problem << "\n";
      return ExitWriteFailed;
    }
    silenced = SilencedChannels(channels, options.mute);
  }
  // Handlers are installed only here, so a signal while composing still has its default effect.
  StopOnSignals();
  // jack takes precedence over jackAudio, which takes precedence over a named port. With neither
  // flag and an empty port, the internal synthesizer plays.
  const PlayTarget target = options.jack        ? PlayTarget::JackMidi
                            : options.jackAudio ? PlayTarget::JackAudio
                            : options.port.empty() ? PlayTarget::Synthesizer
                                                   : PlayTarget::Port;
  switch (library->PlayMidiFile(midiPath, target, options.port, silenced, [] { return stopSignal != 0; },
                                std::cerr)) {
    case PlayEnd::Played: return ExitDone;
    case PlayEnd::Failed: return ExitWriteFailed;
    case PlayEnd::UnknownPort: return ExitUsage;
    case PlayEnd::Stopped: break;
  }
  return StoppedStatus();
}

#else

int RunPorts() {
  std::cerr << "tessello-cli: built without playback\n";
  return ExitWriteFailed;
}

int RunPlay(const PlayOptions&) { return RunPorts(); }

#endif

}  // namespace tessello::cli
