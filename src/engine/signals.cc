/*
 * Turns structure fields into signals: CodeValues scales the fields once, and ReadPosition and
 * Follow fill the four-value groups of Signals.
 */
#include "engine/signals.h"

#include <algorithm>
#include <cmath>

#include "model/field_string.h"

namespace tessello {

CodeValues::CodeValues(std::string_view structureCodes)
    : count_(std::min(FieldCount(structureCodes), MaxStructureFields)) {
  // Digits 0-8 keep the narrow scale; a 9 or any later letter widens the whole piece.
  float scale = 9.1f;
  for (int i = 0; i < count_; ++i) {
    if (FieldValue(structureCodes, i) >= 9) {
      scale = 25.1f;
      break;
    }
  }
  for (int i = 0; i < count_; ++i) values_[i] = static_cast<float>(FieldValue(structureCodes, i)) / scale;
}

float CodeValues::at(int position) const {
  return position >= 0 && position < count_ ? values_[position] : 0.0f;
}

void Signals::ReadPosition(int first, const CodeValues& codes, int position) {
  value[first] = codes.at(position);
  value[first + 1] = 0.999f - value[first];
  value[first + 2] = codes.at(codes.fieldCount() - position + 1);
  value[first + 3] = 0.999f - value[first + 2];
}

void Signals::Follow(int follower, int leader, int step, int steps) {
  for (int c = 0; c < 4; ++c) {
    float& f = value[follower + c];
    if (step == 0) {
      f = value[leader + c];
    } else {
      // Moves away from the leader by the gap over the steps left: f 0.5, leader 0.3, steps 4 and
      // step 1 give 0.5 + 0.2 / 3 ≈ 0.567.
      f = f + (f - value[leader + c]) / static_cast<float>(steps - step);
    }
  }
}

int StructurePosition(int index, int count, int fields) {
  return static_cast<int>(std::floor((static_cast<double>(index) + 1.0) / count * fields));
}

float ChanceExponent(const Signals& signals, int styleParameter3) {
  if (styleParameter3 < 0) return 1.0f;
  const float s = signals.Of(styleParameter3);
  const float x = s * s;
  // s = 0.5 gives 0.75 and s = 0.9 gives 1.62; where s² reaches 0.5 the result jumps from near 0.5
  // to 1.
  return x < 0.5f ? 1.0f - x : 2.0f * x;
}

}  // namespace tessello
