#include "notestrings/note_strings.h"

#include <gtest/gtest.h>

#include <string>

namespace tessello {
namespace {

struct LineCase {
  std::string line;
  Bytes pitches;
  Bytes durations;
};

TEST(ParseNoteString, ReadsTheNotation) {
  const LineCase cases[] = {
      {"C D E", {0, 2, 4}, {24, 24, 12}},      // E is also an eighth
      {"c e", {0, 4}, {24, 12}},               // either case
      {"CD", {0}, {24}},                       // D ends the C and is used up
      {"Cb D", {0, 2}, {24, 24}},              // C cannot fall below 0: b ends it
      {"CQ", {0}, {24}},
      {"CQ.", {0}, {36}},
      {"CW..", {0}, {216}},
      {"CS..", {0}, {13}},                     // 6, 9, 13: fractions dropped
      {"C.", {0}, {24}},                       // a dot needs a duration
      {"C5 C4", {12, 0}, {24, 24}},
      {"C45 C", {108, 0}, {24, 24}},           // octave digits add up
      {"C0E", {0}, {12}},                      // a 0 still belongs to the note
      {"E4 C", {4, 0}, {12, 24}},              // E takes no octave after its duration
      {"C# D C", {1, 2, 0}, {24, 24, 24}},
      {"b C", {10, 0}, {24, 24}},              // a lone b opens B and flattens it
      {"B C", {11, 0}, {24, 24}},
      {"b", {0}, {24}},
      {"R", {128}, {24}},
      {"R1", {140}, {24}},                     // still a rest
      {"Rb", {0}, {24}},                       // 127: a note, alone so shifted to 0
      {"R C5", {128, 0}, {24, 24}},            // rests stay, notes drop to the lowest
      {"R R1", {128, 140}, {24, 24}},
      {"x C zz", {0}, {24}},
      {"C999b C", {254, 0}, {24, 24}},         // held at 255, then flattened
      {"CW...", {0}, {255}},
      {"", {}, {}},
      {"xyz .", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Voice v = ParseNoteString(c.line, 77);
    EXPECT_EQ(v.pitches, c.pitches);
    EXPECT_EQ(v.durations, c.durations);
    EXPECT_EQ(v.velocities, Bytes(c.pitches.size(), 77));
  }
}

TEST(ParseNoteStrings, OneStringPerLineInOrder) {
  const std::string text = "C D\r\n  E  \r\n   \r\nxyz\r\nG\r\n";
  const auto strings = ParseNoteStrings(text, true);
  ASSERT_EQ(strings.size(), 3u);
  EXPECT_EQ(strings[0].pitches, (Bytes{0, 2}));
  EXPECT_EQ(strings[1].durations, (Bytes{12}));
  EXPECT_EQ(strings[2].pitches, (Bytes{0}));
  EXPECT_EQ(strings[0].velocities, (Bytes{80, 80}));

  EXPECT_TRUE(ParseNoteStrings(text, false).empty());
  EXPECT_TRUE(ParseNoteStrings("", true).empty());
  EXPECT_EQ(ParseNoteStrings("C D\nE F", true).size(), 2u);  // bare LF line ends
}

TEST(ParseNoteStrings, IgnoresLinesPastThe257th) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "C D\r\n";
  EXPECT_EQ(ParseNoteStrings(text, true).size(), 257u);
}

TEST(NoteStringKeyAccepted, FiltersTypedCharacters) {
  for (char32_t c : {U'C', U'c', U'b', U'R', U'#', U'0', U'9', U'w', U'h', U'.', U' ', U'\r', U'\b', U'\x1b'}) {
    EXPECT_TRUE(NoteStringKeyAccepted(c)) << static_cast<int>(c);
  }
  for (char32_t c : {U'J', U'x', U'-', U',', U'\x7f', U'\u00e9', U'\u0143'}) {
    EXPECT_FALSE(NoteStringKeyAccepted(c)) << static_cast<int>(c);
  }
}

}  // namespace
}  // namespace tessello
