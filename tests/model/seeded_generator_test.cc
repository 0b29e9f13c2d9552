#include "model/seeded_generator.h"

#include <gtest/gtest.h>

#include <cstdint>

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

// Humanizing compares bits instead of converted draws; the two must agree
// at the boundary, where a rounding slip would change one choice in millions.
TEST(SeededGenerator, BitsBelowAThresholdAreTheDrawsBelowIt) {
  for (const float p : {0.33f, 0.5f, 0.07f, 0.1f, 1.0f / 3.0f, 0.0f, 1.0f}) {
    const std::uint32_t below = SeededGenerator::Below(p);
    for (std::uint32_t bits = below > 2 ? below - 2 : 0; bits <= below + 2 && bits < (1u << 24); ++bits) {
      EXPECT_EQ(static_cast<float>(bits) * 0x1p-24f < p, bits < below) << "p " << p << " bits " << bits;
    }
  }
}

// A peeked draw is the next one; skipping it or not leaves the sequence as
// drawing it or not would.
TEST(SeededGenerator, PeekAndSkipFollowTheSequence) {
  SeededGenerator drawn, peeked;
  drawn.Reseed(5.0f);
  peeked.Reseed(5.0f);
  for (int i = 0; i < 100; ++i) {
    const bool take = i % 3 == 0;
    const std::uint32_t next = peeked.PeekBits();
    peeked.Skip(take);
    if (take) {
      EXPECT_EQ(drawn.DrawBits(), next);
    }
    EXPECT_EQ(drawn.Draw(), peeked.Draw());
  }
}

}  // namespace
}  // namespace tessello
