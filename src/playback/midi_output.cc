/*
 * Merges the writable ports of ALSA and JACK into one list, ALSA first, and opens the port a user
 * named, by port name or by ALSA client name.
 */
#include "playback/midi_output.h"

namespace tessello {

std::vector<MidiPortInfo> ListAlsaMidiPorts(std::string& note);
std::vector<MidiPortInfo> ListJackMidiPorts(std::string& note);

std::vector<MidiPortInfo> ListMidiPorts(std::vector<std::string>* notes) {
  std::string alsaNote, jackNote;
  std::vector<MidiPortInfo> ports = ListAlsaMidiPorts(alsaNote);
  std::vector<MidiPortInfo> jack = ListJackMidiPorts(jackNote);
  ports.insert(ports.end(), jack.begin(), jack.end());
  if (notes) {
    for (const std::string& note : {alsaNote, jackNote})
      if (!note.empty()) notes->push_back(note);
  }
  return ports;
}

std::unique_ptr<MidiOutput> OpenMidiOutputByName(const std::string& name, std::string& error) {
  std::vector<std::string> notes;
  for (const MidiPortInfo& port : ListMidiPorts(&notes)) {
    const bool alsaClientName =
        port.backend == MidiBackend::Alsa && port.description.substr(0, port.description.find(':')) == name;
    // The first match wins, so an ALSA port is chosen over a JACK port of the same name.
    if (port.name != name && !alsaClientName) continue;
    return port.backend == MidiBackend::Jack ? OpenJackMidiOutput(port.name, error)
                                             : OpenAlsaMidiOutput(port.name, error);
  }
  error = "unknown port " + name;
  // The port may be on a system that could not be asked.
  for (const std::string& note : notes)
    if (note.starts_with("JACK") && name.find(':') != std::string::npos) error += " (" + note + ")";
  return nullptr;
}

}  // namespace tessello
