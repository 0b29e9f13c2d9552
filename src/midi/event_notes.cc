/*
 * Walks a track's event bytes once, pairing each note-on with a later note-off of the same channel
 * and pitch to give each note's start and length. A Reader decodes delta times and skips meta and
 * system-exclusive events, and running status is followed for channel events. Open notes wait in
 * per-key first-in first-out queues, built from two arrays and one link vector, and any note still
 * open at the end is closed at the last tick reached.
 */
#include "midi/event_notes.h"

#include <array>
#include <cstddef>
#include <limits>

namespace tessello {

namespace {

// Ticks are summed in 64 bits, and reading stops before the sum passes this value, so every stored
// tick fits the 32-bit fields.
constexpr std::uint64_t LastTick = std::numeric_limits<std::uint32_t>::max();

class Reader {
 public:
  explicit Reader(const Bytes& bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  bool AtEnd() const { return at_ >= end_; }
  bool Has(std::size_t count) const { return static_cast<std::size_t>(end_ - at_) >= count; }
  std::uint8_t Peek() const { return *at_; }
  std::uint8_t Next() { return *at_++; }
  void Skip(std::size_t count) { at_ += count; }

  // A variable-length quantity of at most four bytes; false when cut off.
  bool Quantity(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4 && !AtEnd(); ++i) {
      const std::uint8_t b = Next();
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    // Either the bytes ran out or a fourth byte still had its top bit set, so the quantity is more
    // than 28 bits.
    return false;
  }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

// Program change and channel pressure carry one data byte, and the other channel messages carry
// two. It is only reached for statuses below 0xF0.
int DataBytes(std::uint8_t status) {
  const int kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

}  // namespace

EventNotes ReadEventNotes(const Bytes& events) {
  EventNotes out;
  // Open notes per channel and pitch, oldest first (rarely more than one):
  // a queue per key, linked through the notes' indices, so nothing is allocated per note.
  constexpr std::int32_t None = -1;
  // A key is channel * 128 + pitch, so channel 2, pitch 60 is 316. nextOpen grows with notes, one
  // entry per note, and links each open note to the next open note of its key.
  std::array<std::int32_t, 16 * 128> first, last;
  first.fill(None);
  last.fill(None);
  std::vector<std::int32_t> nextOpen;
  Reader in(events);
  std::uint64_t tick = 0;
  std::uint8_t running = 0;
  // This must run before the note is pushed, because the new note's index is the size of notes at
  // this moment.
  auto open = [&](int key) {
    const auto index = static_cast<std::int32_t>(out.notes.size());
    nextOpen.push_back(None);
    if (last[key] != None) {
      nextOpen[std::size_t(last[key])] = index;
    } else {
      first[key] = index;
    }
    last[key] = index;
  };
  auto close = [&](int key) {
    const std::int32_t index = first[key];
    // A note-off with no open note of its key is ignored.
    if (index == None) return;
    EventNote& note = out.notes[std::size_t(index)];
    note.lengthTicks = static_cast<std::uint32_t>(tick - note.startTick);
    if (note.lengthTicks > out.longest) out.longest = note.lengthTicks;
    first[key] = nextOpen[std::size_t(index)];
    if (first[key] == None) last[key] = None;
  };
  while (!in.AtEnd()) {
    std::uint32_t delta = 0;
    // A delta that would pass LastTick stops reading, as does a delta with no event after it.
    if (!in.Quantity(delta) || tick + delta > LastTick || in.AtEnd()) break;
    tick += delta;
    std::uint8_t status = in.Peek();
    if (status & 0x80) {
      in.Skip(1);
    } else if (running) {
      status = running;
    } else {
      break;
    }
    if (status == 0xFF || status == 0xF0 || status == 0xF7) {
      // Meta events carry a type byte before their length, while system-exclusive events go
      // straight to the length.
      if (status == 0xFF) {
        if (in.AtEnd()) break;
        in.Skip(1);
      }
      std::uint32_t length = 0;
      if (!in.Quantity(length) || !in.Has(length)) break;
      in.Skip(length);
      running = 0;
      continue;
    }
    if (status >= 0xF0 || !in.Has(DataBytes(status))) break;
    running = status;
    const int channel = status & 0x0F;
    const int kind = status & 0xF0;
    const std::uint8_t data1 = in.Next();
    const std::uint8_t data2 = DataBytes(status) == 2 ? in.Next() : 0;
    // A data byte with its top bit set ends reading before this event is recorded. One-byte events
    // leave data2 at 0.
    if ((data1 | data2) & 0x80) break;
    out.endTick = static_cast<std::uint32_t>(tick);
    if (out.channel < 0) out.channel = channel;
    if (kind == 0xC0 && out.program < 0) out.program = data1;
    if (kind == 0x80 || (kind == 0x90 && data2 == 0)) {
      close(channel * 128 + data1);
    } else if (kind == 0x90) {
      open(channel * 128 + data1);
      // Ticks never decrease, so pushing in read order keeps the notes sorted by start tick.
      out.notes.push_back({static_cast<std::uint32_t>(tick), 0, data1, data2, static_cast<std::uint8_t>(channel)});
    }
  }
  // The tick includes every delta read, even one before a meta event or a malformed byte, so the
  // end can lie past the last channel event.
  if (tick > out.endTick) out.endTick = static_cast<std::uint32_t>(tick);
  for (int key = 0; key < 16 * 128; ++key) {
    while (first[key] != None) close(key);
  }
  return out;
}

}  // namespace tessello
