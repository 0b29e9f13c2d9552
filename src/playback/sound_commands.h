// What tessello-cli's ports and play commands do with sound, served by the
// audio library so that the program itself links none of it.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace tessello {

// The MIDI outputs to `out`, one a line ("ALSA  128:0  client:port",
// "JACK  system:midi_playback_1"); to `notes`, the systems that could not be asked.
void PrintMidiOutputs(std::ostream& out, std::ostream& notes);

// What PlayMidiFile ended with.
enum class PlayEnd { Played, Failed, UnknownPort, Stopped };

// Where PlayMidiFile plays: the internal synthesizer on the default audio
// driver or on JACK audio, the program's own JACK MIDI port, or a named port.
enum class PlayTarget { Synthesizer, JackAudio, JackMidi, Port };

// Plays a MIDI file to the target (`port` names the port for Port) until
// its end or until stop() is true. Says what it plays to and why it failed
// on `err`; for an unknown port it lists the outputs there too. The
// silenced channels play no note.
PlayEnd PlayMidiFile(const std::string& path, PlayTarget target, const std::string& port, uint16_t silencedChannels,
                     const std::function<bool()>& stop, std::ostream& err);

}  // namespace tessello
