// Arithmetic on single-precision values, done the one way every build
// repeats: roots and powers through double, floors to whole numbers.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "model/numbers.h"

namespace tessello {

inline int Floor(float x) { return static_cast<int>(std::floor(x)); }

// Floor of a value that may not be a number or may not fit an int.
inline int SaturatingFloor(float x) { return SaturateToInt(std::floor(static_cast<double>(x))); }

inline float Root(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

inline float Power(float x, float y) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

// Power for arguments that recur: a piece asks for about 900 powers, four
// in five of them asked for shortly before (the same signal and exponent).
// Each answer is Power's own, kept by the bits of its arguments.
class RecentPowers {
 public:
  float operator()(float x, float y) {
    const auto xBits = std::bit_cast<std::uint32_t>(x);
    const auto yBits = std::bit_cast<std::uint32_t>(y);
    Entry& entry = entries_[(xBits * 0x9E3779B1u ^ yBits * 0x85EBCA6Bu) >> (32 - SlotBits)];
    if (entry.x != xBits || entry.y != yBits) entry = {xBits, yBits, Power(x, y)};
    return entry.value;
  }

 private:
  static constexpr int SlotBits = 6;
  struct Entry {
    // Every slot starts as 1 to the power 1, which is 1 on every build.
    std::uint32_t x = std::bit_cast<std::uint32_t>(1.0f);
    std::uint32_t y = std::bit_cast<std::uint32_t>(1.0f);
    float value = 1.0f;
  };
  std::array<Entry, 1 << SlotBits> entries_{};
};

}  // namespace tessello
