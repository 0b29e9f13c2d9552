#include "model/single_precision.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tessello {
namespace {

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Kept answers must be Power's own whatever came before: a repeat, a pair
// sharing its slot, the slots' starting 1 to the power 1, signed zeros,
// values that are not numbers.
TEST(RecentPowers, AnswersAsPowerDoesWhateverWasAskedBefore) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<std::pair<float, float>> asked = {
      {1.0f, 1.0f}, {0.5f, 1.0f}, {0.0f, 0.5f}, {-0.0f, -1.0f}, {0.0f, -1.0f}, {0.999f, 0.37f},
      {nan, 1.0f},  {1.0f, nan},  {nan, 0.0f},  {inf, 0.5f},    {-2.0f, 0.5f}, {0.3f, 2.0f}};
  // Enough pairs that many share a slot with an earlier one.
  for (int i = 0; i < 2000; ++i) asked.push_back({static_cast<float>(i % 97) / 96.0f, 0.25f + static_cast<float>(i % 13) / 8.0f});
  RecentPowers powers;
  for (int round = 0; round < 2; ++round) {
    for (const auto& [x, y] : asked) {
      EXPECT_TRUE(SameBits(powers(x, y), Power(x, y))) << x << " ^ " << y << " round " << round;
    }
  }
}

}  // namespace
}  // namespace tessello
