// A MIDI destination outside the program: a JACK MIDI port or an ALSA
// sequencer port, each the program's own port "tessello". Events are stamped
// with a time on the output's own clock so that they leave exactly then,
// however early the feeder hands them over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessello {

enum class MidiBackend { Jack, Alsa };

struct MidiPortInfo {
  MidiBackend backend = MidiBackend::Alsa;
  std::string name;         // what --port takes: "128:0" or "system:midi_playback_1"
  std::string description;  // ALSA "client name:port name"; empty for JACK
};

class MidiOutput {
 public:
  virtual ~MidiOutput() = default;
  // The output's clock in milliseconds; Send takes times on it.
  virtual double NowMs() const = 0;
  // Queues a channel message to leave at a time; false when the queue is full
  // or the destination is gone.
  virtual bool Send(double atMs, uint8_t status, uint8_t data1, uint8_t data2) = 0;
  // Forgets every queued event that has not left yet.
  virtual void DropQueued() = 0;
  // All Notes Off and Reset All Controllers on all 16 channels, at once.
  virtual void Silence() = 0;
  // False once the server or the connected destination has gone away.
  virtual bool Alive() const = 0;
  virtual std::string Describe() const = 0;
  // How far ahead of its time the feeder hands an event over: enough to ride
  // out a busy machine, small enough that a sequencer drops little on a seek.
  virtual double LookaheadMs() const { return 150.0; }
};

// The program's JACK MIDI port, connected to `destination` unless it is empty.
// Never starts a server; without one it fails with "no JACK server running".
std::unique_ptr<MidiOutput> OpenJackMidiOutput(const std::string& destination, std::string& error,
                                               const std::string& clientName = "tessello");
// The program's ALSA sequencer port with a queue of its own, subscribed to
// `destination` ("client:port" or a client name) unless it is empty.
std::unique_ptr<MidiOutput> OpenAlsaMidiOutput(const std::string& destination, std::string& error);

// The writable MIDI ports of both systems. `notes` receives one line per system
// that could not be asked ("no JACK server running").
std::vector<MidiPortInfo> ListMidiPorts(std::vector<std::string>* notes = nullptr);

// Opens the port a user named: an ALSA "client:port" or client name, or a JACK
// full port name, whichever system has it. Fails with "unknown port" when none does.
std::unique_ptr<MidiOutput> OpenMidiOutputByName(const std::string& name, std::string& error);

}  // namespace tessello
