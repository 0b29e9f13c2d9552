// The control signals: the structure string read at the position of the
// section in the piece, of the phrase in its section and of the note in its
// phrase. Style parameters pick which signal steers which musical aspect.
#pragma once

#include <array>
#include <string_view>

#include "model/limits.h"

namespace tessello {

inline constexpr int SignalCount = 29;

// The structure fields spread over 0..1.
class CodeValues {
 public:
  explicit CodeValues(std::string_view structureCodes);

  int fieldCount() const { return count_; }
  // Positions outside the structure read 0.
  float at(int position) const;

 private:
  std::array<float, MaxStructureFields> values_{};
  int count_ = 0;
};

struct Signals {
  std::array<float, SignalCount> value{};

  // The signal a style parameter names; an aspect that is switched off (-1)
  // or a number outside the signals reads 0.
  float Of(int styleParameter) const {
    return styleParameter >= 0 && styleParameter < SignalCount ? value[styleParameter] : 0.0f;
  }

  // A position group: the structure value at `position`, its complement,
  // the value at the mirrored position and its complement.
  void ReadPosition(int first, const CodeValues& codes, int position);

  // A follower group drifts from the group it follows by the remaining steps.
  void Follow(int follower, int leader, int step, int steps);
};

// Where the structure string is read for item `index` of `count` items
// (sections, phrases or notes) in a structure of `fields` fields.
int StructurePosition(int index, int count, int fields);

// How strongly the generators' chances are sharpened or flattened in a section.
float ChanceExponent(const Signals& signals, int styleParameter3);

}  // namespace tessello
