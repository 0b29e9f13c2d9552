/*
 * Parses a Standard MIDI File into PieceNotes. The header is checked, each chunk is bounded
 * against the file, the first track chunk is taken as the conductor for its tempo, and each later
 * one becomes a track whose row comes from its name. RecomposedPiece instead composes the settings
 * again and keeps the result only when its bytes match the file's.
 */
#include "commands/piece_from_file.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/compose.h"
#include "midi/midi_writer.h"
#include "model/catalogues.h"

namespace tessello {

namespace {

constexpr int kDrumChannel = 9;  // channel 10, drums on every General MIDI synthesizer

// Reads a big-endian value of count bytes starting at at; the caller makes sure they lie inside
// the string. For example, 00 60 gives 96.
std::uint32_t Big(const std::string& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
  return value;
}

// Reads a MIDI variable-length quantity, taking 7 bits per byte while the high bit is set: 81 00
// gives 128. Returns false when the bytes run out or all four bytes continue; either way, at has
// moved past what was read.
bool Quantity(const Bytes& body, std::size_t& at, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4 && at < body.size(); ++i) {
    const std::uint8_t b = body[at++];
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// The leading meta events of a track: its tempo and its name, where it has them.
void ReadLeadingMeta(const Bytes& body, int& microsecondsPerQuarter, std::string& name) {
  std::size_t at = 0;
  std::uint32_t delta = 0, length = 0;
  // Reading ends at the first event that is not a meta event, so only the meta events before any
  // note count.
  while (Quantity(body, at, delta) && at + 2 <= body.size() && body[at] == 0xFF) {
    const std::uint8_t type = body[at + 1];
    at += 2;
    if (!Quantity(body, at, length) || at + length > body.size()) return;
    if (type == 0x51 && length == 3)
      microsecondsPerQuarter = int((body[at] << 16) | (body[at + 1] << 8) | body[at + 2]);
    if (type == 0x03) name.assign(body.begin() + std::ptrdiff_t(at), body.begin() + std::ptrdiff_t(at + length));
    at += length;
  }
}

// "Track 5" names the fifth row; anything else takes the next row after the last.
int RowOfName(const std::string& name, int fallback) {
  const std::string prefix = "Track ";
  // Only one or two digits may follow the prefix: "Track 7" and "Track 07" give row 6, while
  // "Track 0" falls back.
  if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 2) return fallback;
  int number = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return fallback;
    number = number * 10 + (name[i] - '0');
  }
  return number >= 1 && number <= TrackCount ? number - 1 : fallback;
}

PieceTrack TrackOfChunk(const Bytes& body, int row, std::int64_t& endTick) {
  EventNotes read = ReadEventNotes(body);
  endTick = read.endTick;
  PieceTrack track;
  track.row = row;
  track.channel = std::clamp(read.channel, 0, 15);
  track.drums = track.channel == kDrumChannel;
  track.instrument = track.drums ? FirstDrumKit : std::clamp(read.program, 0, FirstDrumKit - 1);
  track.name = InstrumentName(track.instrument);
  TakeNotes(track, std::move(read));
  return track;
}

}  // namespace

std::optional<PieceNotes> ReadPieceNotes(const std::string& fileBytes) {
  // The file needs at least the header's 14 bytes: tag, length, format, track count, and the
  // division at offset 12.
  if (fileBytes.size() < 14 || fileBytes.compare(0, 4, "MThd") != 0) return std::nullopt;
  const std::uint32_t headerLength = Big(fileBytes, 4, 4);
  if (headerLength < 6 || Big(fileBytes, 12, 2) != TicksPerQuarter) return std::nullopt;
  PieceNotes piece;
  bool conductor = true;
  std::size_t at = 8 + std::size_t(headerLength);
  while (at < fileBytes.size()) {
    if (at + 8 > fileBytes.size()) return std::nullopt;
    const std::uint32_t length = Big(fileBytes, at + 4, 4);
    // at + 8 is known to fit, so the subtraction cannot wrap.
    if (length > fileBytes.size() - at - 8) return std::nullopt;
    const bool isTrack = fileBytes.compare(at, 4, "MTrk") == 0;
    const Bytes body(fileBytes.begin() + std::ptrdiff_t(at + 8), fileBytes.begin() + std::ptrdiff_t(at + 8 + length));
    at += 8 + std::size_t(length);
    if (!isTrack) continue;
    std::string name;
    ReadLeadingMeta(body, piece.microsecondsPerQuarter, name);
    if (std::exchange(conductor, false)) continue;
    // The fallback row follows the previous track's row, held at the last row.
    const int next = piece.tracks.empty() ? 0 : std::min(piece.tracks.back().row + 1, TrackCount - 1);
    std::int64_t endTick = 0;
    piece.tracks.push_back(TrackOfChunk(body, RowOfName(name, next), endTick));
    piece.lengthTicks = std::max(piece.lengthTicks, endTick);
  }
  // No track chunk was found at all. A file with only the conductor still gives a piece with no
  // tracks.
  if (conductor) return std::nullopt;
  std::stable_sort(piece.tracks.begin(), piece.tracks.end(),
                   [](const PieceTrack& a, const PieceTrack& b) { return a.row < b.row; });
  SummariseTracks(piece);
  return piece;
}

std::optional<PieceNotes> RecomposedPiece(Composition composition, const std::string& fileBytes,
                                          Interruption& interruption) {
  auto context = std::make_unique<ComposeContext>();
  if (!ComposeEvents(composition, *context, interruption)) return std::nullopt;
  const Bytes bytes = MidiFileBytes(context->tempo, context->eventBuffers);
  // The size check comes first, so std::equal never reads past the end of fileBytes.
  if (bytes.size() != fileBytes.size() || !std::equal(bytes.begin(), bytes.end(), fileBytes.begin(),
                                                     [](std::uint8_t a, char b) { return a == std::uint8_t(b); }))
    return std::nullopt;
  return CollectPieceNotes(*context);
}

}  // namespace tessello
