/*
 * Checks that IsNumberText accepts a single signed, decimal or exponent number with optional
 * surrounding blanks. It must reject empty, partial, mixed or multiple values.
 */
#include "model/numbers.h"

#include <gtest/gtest.h>

namespace tessello {
namespace {

TEST(IsNumberText, AcceptsOneNumberBetweenBlanksAndNothingElse) {
  struct Case { const char* text; bool number; };
  const Case cases[] = {
      {" 120 ", true}, {"-1 ", true}, {"+7", true}, {"2.5", true}, {".5", true}, {"1e3", true},
      {"", false},     {" ", false},  {"1e", false}, {"12a", false}, {"a12", false}, {"1 2", false},
      {"-", false},    {"True", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNumberText(c.text), c.number) << '"' << c.text << '"';
}

}  // namespace
}  // namespace tessello
