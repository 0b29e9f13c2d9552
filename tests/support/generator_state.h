// Where the generator stands after a known number of draws.
#pragma once

#include <cstdint>

#include "model/seeded_generator.h"

namespace tessello {

// The generator state after `count` draws that follow Reseed(seed).
inline std::uint64_t StateAfter(float seed, int count) {
  SeededGenerator g;
  g.Reseed(seed);
  for (int i = 0; i < count; ++i) g.Draw();
  return g.state();
}

}  // namespace tessello
