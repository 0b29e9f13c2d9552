/*
 * Turns field texts into numbers and numbers back into text. One scanner, NumberLength, measures
 * the numeric prefix after leading blanks. NumericValue parses that prefix, StartsWithNumber needs
 * it non-empty, and IsNumberText needs it to fill the whole trimmed text. WholeNumber chains
 * NumericValue, RoundHalfEven and SaturateToInt.
 */
#include "model/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tessello {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Length of the longest numeric prefix of text starting at pos, or 0.
std::size_t NumberLength(std::string_view text, std::size_t pos) {
  // A sign alone, or a point without digits, is no number, and an exponent counts only with a
  // digit after it: "1e" measures 1, "-.5" measures 3 and "12abc" measures 2.
  std::size_t i = pos;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i - pos;
}

std::size_t SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i;
}

}  // namespace

double NumericValue(std::string_view text) {
  const std::size_t start = SkipBlanks(text);
  const std::size_t length = NumberLength(text, start);
  if (length == 0) return 0.0;
  std::string number(text.substr(start, length));
  // std::from_chars rejects a leading plus, so it is dropped first.
  if (number.front() == '+') number.erase(0, 1);
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: keep the sign, saturate or vanish.
    const bool negative = number.front() == '-';
    // A measured exponent always has a digit after its optional sign, so the index after e is in
    // range. "1e-400" gives 0, "1e400" gives the largest double and "-1e400" gives its negative.
    const bool tiny = number.find_first_of("eE") != std::string::npos &&
                      number[number.find_first_of("eE") + 1] == '-';
    if (tiny) return 0.0;
    return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  }
  (void)ptr;
  return value;
}

bool StartsWithNumber(std::string_view text) { return NumberLength(text, SkipBlanks(text)) > 0; }

bool IsNumberText(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  const std::size_t start = SkipBlanks(text);
  const std::size_t length = NumberLength(text, start);
  return length > 0 && start + length == text.size();
}

// Under the default rounding mode, ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double RoundHalfEven(double value) { return std::nearbyint(value); }

int SaturateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  // A value in range that is not whole is truncated toward zero.
  return static_cast<int>(value);
}

int WholeNumber(std::string_view text) { return SaturateToInt(RoundHalfEven(NumericValue(text))); }

std::string PlainDecimal(double value) {
  // Whole values below 1e15 print without a fraction ("120"); others print with up to 15
  // significant digits ("2.5", "1e+20").
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

std::string PrintForm(double value) {
  std::string digits = PlainDecimal(value);
  if (digits.front() == '-') return digits + " ";
  return " " + digits + " ";
}

// Only the space character is trimmed; tabs stay, unlike in the blank skipping above.
std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace tessello
