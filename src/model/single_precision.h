// Arithmetic on single-precision values, done the one way every build
// repeats: roots and powers through double, floors to whole numbers.
#pragma once

#include <cmath>

#include "model/numbers.h"

namespace tessello {

inline int Floor(float x) { return static_cast<int>(std::floor(x)); }

// Floor of a value that may not be a number or may not fit an int.
inline int SaturatingFloor(float x) { return SaturateToInt(std::floor(static_cast<double>(x))); }

inline float Root(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }

inline float Power(float x, float y) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

}  // namespace tessello
