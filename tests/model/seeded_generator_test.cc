#include "model/seeded_generator.h"

#include <gtest/gtest.h>

namespace tessello {
namespace {

TEST(SeededGenerator, SameSeedSameSequenceInUnitInterval) {
  SeededGenerator a, b;
  a.Reseed(17.0f);
  b.Reseed(-17.0f);  // the square root of the magnitude
  for (int i = 0; i < 1000; ++i) {
    const float x = a.Draw();
    EXPECT_EQ(x, b.Draw());
    EXPECT_GE(x, 0.0f);
    EXPECT_LT(x, 1.0f);
  }
}

TEST(SeededGenerator, DifferentSeedsDiffer) {
  SeededGenerator a, b;
  a.Reseed(1.0f);
  b.Reseed(2.0f);
  EXPECT_NE(a.Draw(), b.Draw());
}

}  // namespace
}  // namespace tessello
