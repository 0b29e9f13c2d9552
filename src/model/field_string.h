// Field strings: texts of 2-character right-aligned decimal fields (" 1", "12", "-1").
#pragma once

#include <string>
#include <string_view>

namespace tessello {

// Appends value as one 2-character field.
void AppendField(std::string& fields, int value);

// Number of whole fields in the text.
int FieldCount(std::string_view fields);

// The value of field `index` (counted from 0); a position outside the text reads 0.
int FieldValue(std::string_view fields, int index);

// The number read from two characters: spaces skipped, then digits; anything else ends it.
int TwoCharacterNumber(std::string_view text, int position);

}  // namespace tessello
