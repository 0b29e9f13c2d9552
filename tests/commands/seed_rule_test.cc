#include "commands/seed_rule.h"

#include <gtest/gtest.h>

namespace tessello {
namespace {

TEST(NextCoarseSeed, KeepsTheLowFifteenBitsOfTheWholeNumberPlusOne) {
  const struct {
    const char* seed;
    const char* next;
  } cases[] = {{"32767", "0"},  {"0", "1"},     {" 41 ", "42"}, {"2.5", "3"} /* 2 by half-even */,
               {"3.5", "5"},    {"-1", "0"},    {"-5", "32764"}, {"65536", "1"},
               {"abc", "1"},    {"", "1"},      {"1e39", "1"} /* not finite in single precision */,
               {"1e30", "0"} /* huge, still a whole number */,
               {"1e10", "25601"}, {"2147483647", "0"} /* past int without overflow */,
               {"1e308", "1"}, {"-1e10", "7169"}};
  for (const auto& c : cases) EXPECT_EQ(NextCoarseSeed(c.seed), c.next) << c.seed;
}

}  // namespace
}  // namespace tessello
