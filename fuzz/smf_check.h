// The structure every written MIDI file must have, checked in-process so the
// compose target can judge each piece: announced chunks that fill the file,
// events that parse to each chunk's length, one end-of-track closing each
// track, data bytes below 128, and no note-on left without its note-off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessello::fuzz {

// Empty when the file is sound, else what is wrong with it.
inline std::string SmfFault(const std::vector<std::uint8_t>& file) {
  auto u32 = [&](std::size_t i) {
    return std::uint32_t(file[i]) << 24 | std::uint32_t(file[i + 1]) << 16 | std::uint32_t(file[i + 2]) << 8 | file[i + 3];
  };
  if (file.size() < 14 || std::string(file.begin(), file.begin() + 4) != "MThd" || u32(4) != 6) return "header";
  const int format = file[8] << 8 | file[9];
  const int tracks = file[10] << 8 | file[11];
  const int division = file[12] << 8 | file[13];
  if (format != 1 || division != 96) return "format or division";
  std::size_t i = 14;
  for (int t = 0; t < tracks; ++t) {
    if (i + 8 > file.size() || std::string(file.begin() + i, file.begin() + i + 4) != "MTrk") return "missing MTrk";
    const std::size_t end = i + 8 + u32(i + 4);
    if (end > file.size()) return "chunk length past the file";
    std::size_t p = i + 8;
    auto vlq = [&](std::size_t& at, std::uint32_t& value) {
      value = 0;
      for (int n = 0; n < 4; ++n) {
        if (at >= end) return false;
        const std::uint8_t b = file[at++];
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80)) return true;
      }
      return false;
    };
    std::map<std::pair<int, int>, int> open;
    int status = 0;
    bool ended = false;
    while (p < end) {
      if (ended) return "bytes after end-of-track";
      std::uint32_t delta = 0;
      if (!vlq(p, delta) || p >= end) return "delta time";
      if (file[p] & 0x80) status = file[p++];
      if (status == 0xFF) {
        if (p >= end) return "meta event";
        const int kind = file[p++];
        std::uint32_t length = 0;
        if (!vlq(p, length) || p + length > end) return "meta length";
        if (kind == 0x2F) ended = length == 0;
        p += length;
        status = 0;
        continue;
      }
      if (status < 0x80 || status >= 0xF0) return "status byte";
      const std::size_t size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      if (p + size > end) return "channel message cut short";
      for (std::size_t k = 0; k < size; ++k)
        if (file[p + k] > 127) return "data byte above 127";
      const int kind = status & 0xF0;
      const std::pair<int, int> key{status & 0x0F, file[p]};
      if (kind == 0x90 && file[p + 1] > 0) {
        ++open[key];
      } else if ((kind == 0x80 || kind == 0x90) && open[key] > 0) {
        --open[key];
      }
      p += size;
    }
    if (!ended) return "no end-of-track";
    for (const auto& [key, count] : open)
      if (count > 0) return "note-on without note-off";
    i = end;
  }
  return i == file.size() ? "" : "bytes after the last track";
}

}  // namespace tessello::fuzz
