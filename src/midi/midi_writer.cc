#include "midi/midi_writer.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "midi/note_count.h"
#include "model/numbers.h"

namespace tessello {

namespace {

std::uint8_t Clamp7(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 127)); }
std::uint8_t ChannelNibble(int channel) { return static_cast<std::uint8_t>(std::clamp(channel, 0, 15)); }

void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}

void AppendText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void AppendLength32(Bytes& out, std::size_t length) {
  Append(out, {int(length >> 24 & 0xFF), int(length >> 16 & 0xFF), int(length >> 8 & 0xFF), int(length & 0xFF)});
}

// A variable-length tick count into a byte array, returning the number of bytes (at most 10).
int PutDelta(std::uint8_t* out, int units) {
  if (units < 0) return 0;
  const std::uint64_t ticks = static_cast<std::uint64_t>(units) * TicksPerUnit;
  // Nearly every delta is a note's length or a short rest: one or two bytes.
  if (ticks < 0x80) {
    out[0] = static_cast<std::uint8_t>(ticks);
    return 1;
  }
  if (ticks < 0x4000) {
    out[0] = static_cast<std::uint8_t>(0x80 | (ticks >> 7));
    out[1] = static_cast<std::uint8_t>(ticks & 0x7F);
    return 2;
  }
  int groups = 1;
  while (groups < 10 && (ticks >> (7 * groups)) != 0) ++groups;
  int n = 0;
  for (int g = groups - 1; g > 0; --g) out[n++] = static_cast<std::uint8_t>(0x80 | ((ticks >> (7 * g)) & 0x7F));
  out[n++] = static_cast<std::uint8_t>(ticks & 0x7F);
  return n;
}

}  // namespace

// Runs for every note of the piece: the bytes go straight into room made
// beforehand and the buffer is cut to what was written. The room is sized
// by the notes (counted without a branch), ten bytes each, which nearly
// every note fits; a note checks that its most is left before it writes.
void AppendVoice(Bytes& out, const Voice& voice, int channel) {
  // A rest's delta (at most five bytes), note on, the length (at most two: a
  // note lasts below 256 units), note off.
  constexpr std::size_t MostPerNote = 5 + 3 + 2 + 3;
  const auto on = static_cast<std::uint8_t>(0x90 + ChannelNibble(channel));
  const auto off = static_cast<std::uint8_t>(0x80 + ChannelNibble(channel));
  // Plain pointers: the byte writes below could otherwise alias the vectors' own.
  const std::uint8_t* pitches = voice.pitches.data();
  const std::uint8_t* velocities = voice.velocities.data();
  const std::uint8_t* durations = voice.durations.data();
  const std::size_t events = voice.pitches.size();
  const std::size_t notes = CountWrittenNotes(voice, false);

  std::size_t used = out.size();
  out.resize(used + 10 * notes + 2 * MostPerNote);
  std::uint8_t* at = out.data() + used;
  std::uint8_t* end = out.data() + out.size();
  const auto makeRoom = [&](std::size_t more) {
    used = static_cast<std::size_t>(at - out.data());
    out.resize(out.size() + std::max(more, out.size() / 2));
    at = out.data() + used;
    end = out.data() + out.size();
  };
  int rest = 0;
  for (std::size_t i = 0; i < events; ++i) {
    const std::uint8_t pitch = pitches[i];
    const int duration = durations[i];
    if (pitch >= RestPitch || duration < 1) {
      rest += duration;
      continue;
    }
    if (static_cast<std::size_t>(end - at) < MostPerNote) makeRoom(MostPerNote);
    at += PutDelta(at, rest);
    *at++ = on;
    *at++ = pitch;
    *at++ = velocities[i];
    at += PutDelta(at, duration);
    *at++ = off;
    *at++ = pitch;
    *at++ = 0;
    rest = 0;
  }
  // A silent note pair keeps the trailing rest part of the track's length.
  if (rest > 0) {
    if (static_cast<std::size_t>(end - at) < MostPerNote) makeRoom(MostPerNote);
    at += PutDelta(at, rest - 1);
    for (std::uint8_t b : {on, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{1}, off, std::uint8_t{0}, std::uint8_t{0}})
      *at++ = b;
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

namespace {

int WrittenTrackCount(const MidiEventBuffers& buffers) {
  int n = 0;
  for (int t = 1; t <= TrackCount; ++t)
    if (!buffers.tracks[t].empty()) ++n;
  return n;
}

}  // namespace

void AppendTrackSetup(Bytes& out, int channel, int program, int pan, int volume) {
  const int c = ChannelNibble(channel);
  // No entry selected (-1) plays the first program.
  Append(out, {0x00, 0xC0 + c, program < 0 ? 0 : Clamp7(program)});
  Append(out, {0x00, 0xB0 + c, 93, 20});              // chorus
  Append(out, {0x00, 0xB0 + c, 10, Clamp7(pan)});     // pan
  Append(out, {0x00, 0xB0 + c, 91, 100});             // reverb
  Append(out, {0x00, 0xB0 + c, 7, Clamp7(volume)});   // volume
}

int MicrosecondsPerQuarter(int tempo) {
  return tempo < MinimumTempo ? 0 : 234360 / tempo * 256 + 0x20;
}

Bytes MidiFileStart(int tempo, const MidiEventBuffers& buffers) {
  if (tempo < MinimumTempo) return {};
  const int q = 234360 / tempo;
  Bytes out;
  AppendText(out, "MThd");
  AppendLength32(out, 6);
  Append(out, {0x00, 0x01, 0x00, 1 + WrittenTrackCount(buffers), 0x00, TicksPerQuarter});
  AppendText(out, "MTrk");
  AppendLength32(out, 29);
  Append(out, {0x00, 0xFF, 0x03, 0x00});
  Append(out, {0x00, 0xFF, 0x51, 0x03, q / 256, q % 256, 0x20});
  Append(out, {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08});
  Append(out, {0x00, 0xFF, 0x59, 0x02, 0x00, 0x00});
  Append(out, {0x00, 0xFF, 0x2F, 0x00});
  return out;
}

Bytes TrackChunkHead(int bufferIndex, std::size_t eventBytes) {
  const std::string name = "Track " + std::to_string(bufferIndex);
  const std::size_t bodyLength = 4 + name.size() + eventBytes + 4;
  Bytes out;
  AppendText(out, "MTrk");
  AppendLength32(out, bodyLength);
  Append(out, {0x00, 0xFF, 0x03, static_cast<int>(name.size())});
  AppendText(out, name);
  return out;
}

Bytes TrackChunkTail() { return {0x00, 0xFF, 0x2F, 0x00}; }

void AppendTrackChunk(Bytes& out, int bufferIndex, const Bytes& events) {
  const Bytes head = TrackChunkHead(bufferIndex, events.size());
  const Bytes tail = TrackChunkTail();
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), events.begin(), events.end());
  out.insert(out.end(), tail.begin(), tail.end());
}

Bytes MidiFileBytes(int tempo, const MidiEventBuffers& buffers) {
  Bytes out;
  MidiFileBytesInto(tempo, buffers, out);
  return out;
}

void MidiFileBytesInto(int tempo, const MidiEventBuffers& buffers, Bytes& out) {
  const Bytes start = MidiFileStart(tempo, buffers);
  out.assign(start.begin(), start.end());
  if (out.empty()) return;
  std::size_t size = out.size();
  for (const Bytes& events : buffers.tracks) size += events.size() + 32;  // with chunk head and name
  out.reserve(size);
  for (int t = 1; t <= TrackCount; ++t) {
    const Bytes& events = buffers.tracks[t];
    if (events.empty()) continue;
    AppendTrackChunk(out, t, events);
  }
}

}  // namespace tessello
