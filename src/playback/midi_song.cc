/*
 * Parses Standard MIDI File bytes into a MidiSong: the header is checked, each MTrk chunk is read
 * by ReadTrack into one shared event list and one list of tempo changes, then the events are
 * stable-sorted by tick, a tempo map is built and every event gets its time in milliseconds. Each
 * tempo point carries the milliseconds already elapsed at its tick, so MsAtTick and TickAtMs find
 * one segment by binary search and convert linearly within it. SilenceChannels and
 * ChannelsByTrackNumber work on a song already read.
 */
#include "playback/midi_song.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace tessello {
namespace {

struct TempoChange {
  int64_t tick;
  int64_t microsecondsPerQuarter;
};

// Reads the byte range from begin to end; Next, Peek and Skip do no bounds checks, so callers test
// AtEnd or Has first.
class ByteReader {
 public:
  ByteReader(const std::vector<uint8_t>& bytes, size_t begin, size_t end)
      : bytes_(bytes), pos_(begin), end_(end) {}

  bool AtEnd() const { return pos_ >= end_; }
  bool Has(size_t count) const { return end_ - pos_ >= count; }
  uint8_t Next() { return bytes_[pos_++]; }
  uint8_t Peek() const { return bytes_[pos_]; }
  void Skip(size_t count) { pos_ += count; }

  // A variable-length quantity of at most four bytes; false when cut off.
  bool Quantity(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (AtEnd()) return false;
      const uint8_t b = Next();
      // Each byte adds seven bits, and a set high bit means another follows: 0x81 0x00 gives 128;
      // a fourth byte with its high bit set gives false.
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_;
  size_t end_;
};

// Most significant byte first: 0x01 0xE0 gives 480.
uint32_t BigEndian(const std::vector<uint8_t>& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

SongReadResult Refuse(std::string reason) {
  SongReadResult result;
  result.reason = std::move(reason);
  return result;
}

// Program change (0xC0) and channel pressure (0xD0) carry one data byte; every other channel
// message carries two.
int DataBytes(uint8_t status) {
  const int kind = status & 0xF0;
  return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// "Track 12" gives 12; anything else -1.
int TrackNumberOf(const std::string& name) {
  constexpr std::string_view prefix = "Track ";
  // Only one to five digits after the prefix are accepted, so "Track 99999" gives 99999 while
  // "Track " and "Track 100000" give -1.
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0)
    return -1;
  int number = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

// Reads one track chunk body; returns an empty text on success, else a reason.
std::string ReadTrack(ByteReader in, std::vector<SongEvent>& events,
                      std::vector<TempoChange>& tempo, int64_t& endTick, SongTrack& track) {
  int64_t tick = 0;
  // The last channel status, reused when an event starts with a data byte; zero means none is in
  // effect.
  uint8_t running = 0;
  while (!in.AtEnd()) {
    uint32_t delta = 0;
    if (!in.Quantity(delta)) return "truncated MIDI file";
    tick += delta;
    if (in.AtEnd()) return "truncated MIDI file";
    uint8_t status = in.Peek();
    // A byte below 0x80 is left unread as the first data byte under running status.
    if (status & 0x80) {
      in.Skip(1);
    } else if (running) {
      status = running;
    } else {
      return "corrupt MIDI data";
    }

    // Meta events leave running status as it was; only system exclusive clears it below.
    if (status == 0xFF) {
      if (in.AtEnd()) return "truncated MIDI file";
      const uint8_t type = in.Next();
      uint32_t length = 0;
      if (!in.Quantity(length) || !in.Has(length)) return "truncated MIDI file";
      if (type == 0x51 && length == 3) {
        const int64_t us = (int64_t(in.Next()) << 16) | (int64_t(in.Next()) << 8) | in.Next();
        // A tempo of zero is dropped, so every tempo point divides by a positive value.
        if (us > 0) tempo.push_back({tick, us});
      } else if (type == 0x03 && length <= 16) {
        std::string name;
        for (uint32_t i = 0; i < length; ++i) name += char(in.Next());
        // A name of the form "Track N" replaces the track's number; a longer name is skipped
        // unread.
        if (const int number = TrackNumberOf(name); number >= 0) track.number = number;
      } else {
        in.Skip(length);
      }
      if (type == 0x2F) break;  // end of track: anything after it is ignored
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (!in.Quantity(length) || !in.Has(length)) return "truncated MIDI file";
      in.Skip(length);  // system exclusive data does not reach the synthesizer
      running = 0;
      continue;
    }
    // System messages from 0xF1 to 0xFE other than meta events are refused.
    if (status >= 0xF0) return "corrupt MIDI data";

    running = status;
    SongEvent event;
    event.tick = tick;
    event.status = status;
    const int count = DataBytes(status);
    if (!in.Has(count)) return "truncated MIDI file";
    event.data1 = in.Next();
    if (count == 2) event.data2 = in.Next();
    // Data bytes must lie below 0x80.
    if ((event.data1 | event.data2) & 0x80) return "corrupt MIDI data";
    // A note on with velocity zero acts as a note off, so it does not mark its channel as used.
    if (event.Kind() == 0x90 && event.data2 > 0) track.noteChannels |= uint16_t(1u << event.Channel());
    events.push_back(event);
  }
  // The end-of-track event's tick, or the last event's if the chunk ends without one.
  endTick = tick;
  return {};
}

// A change at the same tick as the last point overwrites that point's tempo, so the last one read
// wins. Each new point's time adds the ticks since the last point at the last tempo: with division
// 480 and 500000 µs per quarter from 0 ms, a change 960 ticks later lands at 960*500000/(1000*480)
// = 1000 ms.
void BuildTempoMap(MidiSong& song, std::vector<TempoChange> changes) {
  std::stable_sort(changes.begin(), changes.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  song.tempo.assign(1, TempoPoint{});
  for (const TempoChange& change : changes) {
    TempoPoint& last = song.tempo.back();
    if (change.tick == last.tick) {
      last.microsecondsPerQuarter = change.microsecondsPerQuarter;
      continue;
    }
    TempoPoint point;
    point.tick = change.tick;
    point.ms = last.ms + double(change.tick - last.tick) * double(last.microsecondsPerQuarter) /
                             (1000.0 * song.division);
    point.microsecondsPerQuarter = change.microsecondsPerQuarter;
    song.tempo.push_back(point);
  }
}

// The last tempo point at or before the tick; std::prev needs the first point to lie at or before
// every tick asked for.
const TempoPoint& SegmentAtTick(const MidiSong& song, double tick) {
  auto it = std::upper_bound(song.tempo.begin(), song.tempo.end(), tick,
                             [](double t, const TempoPoint& p) { return t < double(p.tick); });
  return *std::prev(it);
}

const TempoPoint& SegmentAtMs(const MidiSong& song, double ms) {
  auto it = std::upper_bound(song.tempo.begin(), song.tempo.end(), ms,
                             [](double m, const TempoPoint& p) { return m < p.ms; });
  // A time before the first point falls back to it and is converted by extrapolation.
  return it == song.tempo.begin() ? song.tempo.front() : *std::prev(it);
}

}  // namespace

double MidiSong::MsAtTick(double tick) const {
  const TempoPoint& p = SegmentAtTick(*this, tick);
  // From a point at tick 960 and 1000 ms with 250000 µs per quarter and division 480, tick 1440
  // gives 1000 + 480*250000/480000 = 1250 ms.
  return p.ms + (tick - double(p.tick)) * double(p.microsecondsPerQuarter) / (1000.0 * division);
}

double MidiSong::TickAtMs(double ms) const {
  const TempoPoint& p = SegmentAtMs(*this, ms);
  return double(p.tick) + (ms - p.ms) * 1000.0 * division / double(p.microsecondsPerQuarter);
}

double MidiSong::MsPerTickAt(double ms) const {
  // At 500000 µs per quarter and division 480, one tick lasts about 1.04 ms.
  return double(SegmentAtMs(*this, ms).microsecondsPerQuarter) / (1000.0 * division);
}

SongReadResult ReadMidiSong(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return Refuse("empty file");
  static constexpr uint8_t kHeader[4] = {'M', 'T', 'h', 'd'};
  if (bytes.size() < 4 || !std::equal(kHeader, kHeader + 4, bytes.begin()))
    return Refuse("not a MIDI file");
  // Fourteen bytes hold the chunk header and the six-byte header body, so the subtraction that
  // follows cannot wrap.
  if (bytes.size() < 14) return Refuse("truncated MIDI file");
  const uint32_t headerLength = BigEndian(bytes, 4, 4);
  if (headerLength < 6) return Refuse("corrupt MIDI header");
  if (bytes.size() - 8 < headerLength) return Refuse("truncated MIDI file");
  const int format = int(BigEndian(bytes, 8, 2));
  const int trackCount = int(BigEndian(bytes, 10, 2));
  const int division = int(BigEndian(bytes, 12, 2));
  if (format > 2) return Refuse("corrupt MIDI header");
  // A set high bit means SMPTE frame timing, which is refused; only ticks per quarter note are
  // played.
  if (division & 0x8000) return Refuse("unsupported MIDI timing");
  if (division == 0) return Refuse("corrupt MIDI header");
  if (trackCount == 0) return Refuse("MIDI file has no tracks");

  SongReadResult result;
  MidiSong& song = result.song;
  song.division = division;
  std::vector<TempoChange> tempo;
  // A header longer than six bytes has its extra bytes skipped.
  size_t at = 8 + headerLength;
  int tracksRead = 0;
  while (tracksRead < trackCount) {
    if (bytes.size() - at < 8) return Refuse("truncated MIDI file");
    const uint32_t length = BigEndian(bytes, at + 4, 4);
    const size_t body = at + 8;
    if (bytes.size() - body < length) return Refuse("truncated MIDI file");
    // Chunks of other types are skipped and do not count toward trackCount.
    if (std::equal(bytes.begin() + at, bytes.begin() + at + 4, "MTrk")) {
      int64_t endTick = 0;
      SongTrack track;
      // Numbered by order among MTrk chunks from zero unless a "Track N" name renumbers it.
      track.number = tracksRead;
      const std::string problem =
          ReadTrack(ByteReader(bytes, body, body + length), song.events, tempo, endTick, track);
      if (!problem.empty()) return Refuse(problem);
      song.tracks.push_back(track);
      song.lengthTicks = std::max(song.lengthTicks, endTick);
      ++tracksRead;
    }
    at = body + length;
  }

  // Tracks were read one after another: order by time, keeping track order at equal ticks.
  std::stable_sort(song.events.begin(), song.events.end(),
                   [](const SongEvent& a, const SongEvent& b) { return a.tick < b.tick; });
  BuildTempoMap(song, std::move(tempo));
  // Times are set after sorting and after the tempo map, which gathers tempo changes from every
  // track.
  for (SongEvent& event : song.events) event.ms = song.MsAtTick(double(event.tick));
  song.lengthMs = song.MsAtTick(double(song.lengthTicks));
  result.ok = true;
  return result;
}

SongReadResult ReadMidiSongFile(const std::string& path) {
  std::error_code error;
  // The error_code overloads report failure as false instead of throwing, so an unreadable path
  // reads as not found.
  if (!std::filesystem::exists(path, error)) return Refuse("file not found");
  if (std::filesystem::is_directory(path, error)) return Refuse("not a MIDI file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Refuse("cannot open the file");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Refuse("cannot read the file");
  return ReadMidiSong(bytes);
}

void SilenceChannels(MidiSong& song, uint16_t channels) {
  if (channels == 0) return;
  // Only events IsNote accepts on a channel whose bit is set are removed; bit n stands for
  // Channel() n, so mask 0x0200 removes notes on channel 9.
  std::erase_if(song.events, [channels](const SongEvent& event) {
    return event.IsNote() && ((channels >> event.Channel()) & 1);
  });
  for (SongTrack& track : song.tracks) track.noteChannels &= uint16_t(~channels);
}

std::array<uint16_t, 16> ChannelsByTrackNumber(const MidiSong& song) {
  std::array<uint16_t, 16> channels{};
  for (const SongTrack& track : song.tracks) {
    // Index n holds the used channels of tracks numbered n+1, ORed together when tracks share a
    // number; tracks numbered 0 or above 16 are left out.
    if (track.number >= 1 && track.number <= 16) channels[size_t(track.number - 1)] |= track.noteChannels;
  }
  return channels;
}

}  // namespace tessello
