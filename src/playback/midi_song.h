// A Standard MIDI File read into one time-ordered list of channel events,
// with times in milliseconds taken from the file's own division and tempo map.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessello {

struct SongEvent {
  int64_t tick = 0;
  double ms = 0.0;
  uint8_t status = 0;  // channel message status byte (0x80-0xEF)
  uint8_t data1 = 0;
  uint8_t data2 = 0;

  int Channel() const { return status & 0x0F; }
  int Kind() const { return status & 0xF0; }
  bool IsNote() const { return Kind() == 0x80 || Kind() == 0x90; }
};

struct TempoPoint {
  int64_t tick = 0;
  double ms = 0.0;
  int64_t microsecondsPerQuarter = 500000;
};

// One track chunk of the file, as far as naming its sound goes.
struct SongTrack {
  int number = 0;            // N of a "Track N" name, else the chunk's place counting from 0
  uint16_t noteChannels = 0;  // the channels its notes sound on, one bit each
};

struct MidiSong {
  int division = 96;              // ticks per quarter note
  std::vector<SongEvent> events;  // by tick; at equal ticks, in track order
  std::vector<SongTrack> tracks;  // in file order
  std::vector<TempoPoint> tempo;  // starts with a point at tick 0
  int64_t lengthTicks = 0;        // the end of the longest track
  double lengthMs = 0.0;

  double MsAtTick(double tick) const;
  double TickAtMs(double ms) const;
  // Milliseconds per tick at a moment, for "within one tick" comparisons.
  double MsPerTickAt(double ms) const;
};

struct SongReadResult {
  bool ok = false;
  std::string reason;  // short, for the status line: "not a MIDI file"
  MidiSong song;
};

SongReadResult ReadMidiSong(const std::vector<uint8_t>& bytes);

// Mute and solo for a render: the notes on these channels are dropped, their
// other events kept, and the tracks no longer count them as sounding.
void SilenceChannels(MidiSong& song, uint16_t channels);

// The channels the tracks numbered 1-16 sound on, at index number - 1: what
// track numbers typed by a user mean in this file.
std::array<uint16_t, 16> ChannelsByTrackNumber(const MidiSong& song);
SongReadResult ReadMidiSongFile(const std::string& path);

}  // namespace tessello
