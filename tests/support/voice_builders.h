// Small voices and byte lists written inline in tests.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "voices/voice.h"

namespace tessello {

// Events of the given pitches and durations, all at one velocity.
inline Voice MakeVoice(std::initializer_list<int> pitches, std::initializer_list<int> durations,
                       int velocity = 80) {
  Voice v;
  auto d = durations.begin();
  for (int p : pitches) v.Append(p, *d++, velocity);
  return v;
}

inline Bytes ByteList(std::initializer_list<int> values) {
  Bytes out;
  for (int x : values) out.push_back(static_cast<std::uint8_t>(x));
  return out;
}

}  // namespace tessello
