/*
 * Steps a typed seed text to the next coarse seed, wrapped into 0-32767.
 */
#include "commands/seed_rule.h"

#include <cmath>

#include "model/numbers.h"

namespace tessello {

std::string NextCoarseSeed(std::string_view seedText) {
  double seed = NumericValue(seedText);
  if (!std::isfinite(static_cast<float>(seed))) seed = 0.0;
  double next = std::fmod(RoundHalfEven(seed) + 1.0, 32768.0);
  // fmod keeps the sign: -5 gives -4, then 32764.
  if (next < 0) next += 32768.0;
  return std::to_string(static_cast<int>(next));
}

}  // namespace tessello
