/*
 * Writes and reads numbers as two-character fields, so field i sits at characters 2i and 2i+1.
 */
#include "model/field_string.h"

namespace tessello {

void AppendField(std::string& fields, int value) {
  std::string digits = std::to_string(value);
  // 7 becomes " 7". A value of three or more characters is appended whole and shifts every later
  // field.
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), ' ');
  fields += digits;
}

int FieldCount(std::string_view fields) { return static_cast<int>(fields.size() / 2); }

int FieldValue(std::string_view fields, int index) {
  if (index < 0 || index >= FieldCount(fields)) return 0;
  const char a = fields[2 * index];
  const char b = fields[2 * index + 1];
  // A minus takes exactly one digit, so "-3" reads -3. A minus before anything else reads 0.
  if (a == '-') return (b >= '0' && b <= '9') ? -(b - '0') : 0;
  return TwoCharacterNumber(fields, 2 * index);
}

int TwoCharacterNumber(std::string_view text, int position) {
  int value = 0;
  bool started = false;
  for (int i = position; i < position + 2 && i >= 0 && i < static_cast<int>(text.size()); ++i) {
    const char c = text[i];
    if (c == ' ' && !started) continue;
    // "12" reads 12, " 5" reads 5, and "5x" reads 5.
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    started = true;
  }
  return value;
}

}  // namespace tessello
