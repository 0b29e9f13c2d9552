/*
 * Carries out the command-line play and port-listing commands. PlayMidiFile sends the two
 * internal-synthesizer targets to a MidiFilePlayer. The other targets read the file, drop silenced
 * notes and go to a SongSender on an opened MIDI output. Both play loops poll stop() every 20 ms.
 * NoticePrinter's mutex lets notices from the player's thread and the command's own lines share
 * one stream.
 */
#include "playback/sound_commands.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "playback/midi_file_player.h"
#include "playback/midi_output.h"
#include "playback/song_sender.h"

namespace tessello {
namespace {

// The polling interval between stop() checks.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// Says what the player reports (a fallback from JACK, no sound device) on
// the same stream as the command's own lines, from the player's thread.
class NoticePrinter final : public PlayerListener {
 public:
  explicit NoticePrinter(std::ostream& err) : err_(err) {}
  void PlayerStatusUpdate() override {}
  void PlayerEnded(int) override {}
  void PlayerNotice(const std::string& text) override { Say("tessello-cli: " + text); }
  void Say(const std::string& line) {
    // The player's thread and the calling thread both write here; the lock keeps their lines
    // whole.
    std::lock_guard<std::mutex> lock(mutex_);
    err_ << line << "\n";
  }

 private:
  std::mutex mutex_;
  std::ostream& err_;
};

PlayEnd PlayInternally(const std::string& path, bool jackAudio, uint16_t silencedChannels,
                       const std::function<bool()>& stop, std::ostream& err) {
  MidiFilePlayer player;
  player.SetSilencedChannels(silencedChannels);
  NoticePrinter notices(err);
  player.SetListener(&notices);
  if (jackAudio) player.UseAudioDrivers(JackFirst(DefaultAudioDrivers()));
  std::string reason;
  if (!player.Open(path, &reason)) {
    // Cleared on every exit, so the player never keeps a pointer to notices once it goes out of
    // scope.
    player.SetListener(nullptr);
    err << "tessello-cli: " << path << ": " << reason << "\n";
    return PlayEnd::Failed;
  }
  player.Play();
  notices.Say("playing with the internal synthesizer (" + player.AudioOutput() + ")");
  while (!stop() && player.Mode() == PlayerMode::Playing) Pause();
  player.Stop();
  player.SetListener(nullptr);
  // stop() is asked once more, so a stop that arrives at the very end still counts as Stopped.
  return stop() ? PlayEnd::Stopped : PlayEnd::Played;
}

PlayEnd PlayToPort(const MidiSong& song, MidiOutput& output, const std::function<bool()>& stop, std::ostream& err) {
  err << "playing to " << output.Describe() << "\n";
  SongSender sender(song, output);
  sender.Play(0.0);
  while (!stop() && sender.Playing()) Pause();
  const bool lost = sender.Lost();
  sender.Stop();
  // A stop takes precedence over a lost output.
  if (stop()) return PlayEnd::Stopped;
  if (lost) {
    err << "tessello-cli: the MIDI output went away while playing\n";
    return PlayEnd::Failed;
  }
  return PlayEnd::Played;
}

}  // namespace

void PrintMidiOutputs(std::ostream& out, std::ostream& notesOut) {
  std::vector<std::string> notes;
  // ListMidiPorts adds to notes the systems it could not ask.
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

PlayEnd PlayMidiFile(const std::string& path, PlayTarget target, const std::string& port, uint16_t silencedChannels,
                     const std::function<bool()>& stop, std::ostream& err) {
  if (target == PlayTarget::Synthesizer || target == PlayTarget::JackAudio)
    return PlayInternally(path, target == PlayTarget::JackAudio, silencedChannels, stop, err);
  SongReadResult read = ReadMidiSongFile(path);
  if (!read.ok) {
    err << "tessello-cli: " << path << ": " << read.reason << "\n";
    return PlayEnd::Failed;
  }
  // A port gets no note of a silenced channel; its set-up still goes out.
  SilenceChannels(read.song, silencedChannels);
  std::string error;
  std::unique_ptr<MidiOutput> output =
      target == PlayTarget::JackMidi ? OpenJackMidiOutput("", error) : OpenMidiOutputByName(port, error);
  if (!output) {
    err << "tessello-cli: " << error << "\n";
    // Only an unknown-port error lists the outputs; both the list and its notes go to err.
    if (error.starts_with("unknown port")) {
      err << "the MIDI outputs are:\n";
      PrintMidiOutputs(err, err);
      return PlayEnd::UnknownPort;
    }
    return PlayEnd::Failed;
  }
  return PlayToPort(read.song, *output, stop, err);
}

}  // namespace tessello
