// The one generator behind every random choice of a composition.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tessello {

class SeededGenerator {
 public:
  // The same value always restarts the same sequence of draws.
  void Reseed(float x) {
    const double root = std::sqrt(std::fabs(static_cast<double>(x)));
    state_ = std::bit_cast<std::uint64_t>(root);
  }

  // A value at least 0 and below 1, with 24 bits of resolution.
  float Draw() { return static_cast<float>(Next() >> 40) * 0x1p-24f; }

  std::uint64_t state() const { return state_; }

 private:
  std::uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  std::uint64_t state_ = 0;
};

}  // namespace tessello
