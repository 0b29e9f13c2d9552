// How texts become numbers, and numbers become the texts of the file formats.
#pragma once

#include <string>
#include <string_view>

namespace tessello {

// The numeric value of a text: leading blanks skipped, then an optional sign,
// digits, an optional fraction and exponent. No number gives 0.
double NumericValue(std::string_view text);

// True when the text, after leading blanks, starts with a number.
bool StartsWithNumber(std::string_view text);

// True when the text, blanks around it aside, is one number and nothing else.
bool IsNumberText(std::string_view text);

// Rounds to the nearest whole number, halves to the even neighbour.
double RoundHalfEven(double value);

// NumericValue rounded half to even, saturated into int.
int WholeNumber(std::string_view text);

// Saturating conversion of a whole double into int.
int SaturateToInt(double value);

// Decimal digits of a value without spaces ("120", "-1", "2.5").
std::string PlainDecimal(double value);

// The print form of the text files: a space (or the minus sign), the digits,
// one trailing space: " 120 ", "-1 ".
std::string PrintForm(double value);

// Text with surrounding spaces removed.
std::string_view TrimSpaces(std::string_view text);

std::string ToUpper(std::string_view text);

}  // namespace tessello
