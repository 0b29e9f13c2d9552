/*
 * Tests the seeded automatic choices of composition settings: the structure string's kind and
 * length, the head-motif recurrence helpers, the tempo draw, the letter walk, and the form and
 * palette choices. Several tests rebuild the expected generator state with StateAfter(seed, n).
 * They therefore fix how many draws each function takes from a SeededGenerator, not just the
 * values it picks. A change in draw count or order breaks them even when the chosen settings still
 * look valid.
 */
#include "voices/auto_settings.h"
#include "support/generator_state.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

namespace tessello {
namespace {

// Empty text counts as matching. Each char is read as unsigned char because passing a negative
// char to the ctype functions is undefined.
bool AllOf(const std::string& text, int (*test)(int)) {
  for (unsigned char c : text) {
    if (!test(c)) return false;
  }
  return true;
}

TEST(AutoTempoAndStructure, EvenSeedsGiveDigitsOddSeedsLetters) {
  std::set<std::size_t> digitLengths, letterLengths;
  for (int i = 0; i < 600; ++i) {
    // Halves round to the even neighbour: 3.5 counts as even, 4.5 too.
    const float seed = static_cast<float>(i) + (i % 3 == 0 ? 0.5f : 0.0f);
    CompositionSettings settings;
    SeededGenerator g;
    AutoTempoAndStructure(settings, g, seed);
    const std::string& text = settings.structureString;
    const bool even = std::fmod(std::nearbyint(double(seed)), 2.0) == 0.0;
    if (even) {
      EXPECT_TRUE(AllOf(text, isdigit)) << seed << " " << text;
      digitLengths.insert(text.size());
    } else {
      EXPECT_TRUE(AllOf(text, isupper)) << seed << " " << text;
      letterLengths.insert(text.size());
    }
  }
  // Over 600 seeds, both kinds must cover lengths 8 through 12 and nothing else.
  EXPECT_EQ(digitLengths, (std::set<std::size_t>{8, 9, 10, 11, 12}));
  EXPECT_EQ(letterLengths, (std::set<std::size_t>{8, 9, 10, 11, 12}));
}

TEST(AutoTempoAndStructure, HeadMotifRecurs) {
  // With 12 letters, indices 5-6 and 10-11 become AB. With 17, indices 7-9 and 14-16 become ABC.
  // RecurHeadAtEnd replaces only the last two letters.
  EXPECT_EQ(RecurHeadInMiddleAndEnd("ABCDEFGHIJKL"), "ABCDEABHIJAB");
  EXPECT_EQ(RecurHeadAtEnd("ABCDEFGH"), "ABCDEFAB");
  EXPECT_EQ(RecurHeadAtEnd("ABCDEFG"), "ABCDEAB");
  EXPECT_EQ(RecurHeadInMiddleAndEnd("ABCDEFGHIJKLMNOPQ"), "ABCDEFGABCKLMNABC");
}

// Tempo is drawn even when autoTempo is off, so the manual run leaves its generator in the same
// state as the automatic one. With autoStructureString off, the structure string stays as
// constructed. Every tempo text has a leading space, and all seven must turn up over the 299
// seeds.
TEST(AutoTempoAndStructure, TempoDrawIsTakenEvenWhenNotAutomatic) {
  const std::set<std::string> tempos = {" 90", " 100", " 110", " 120", " 130", " 140", " 160"};
  std::set<std::string> seen;
  for (int seed = 1; seed < 300; ++seed) {
    const float s = static_cast<float>(seed);
    CompositionSettings automatic, manual;
    automatic.autoStructureString = manual.autoStructureString = false;
    manual.autoTempo = false;
    manual.tempo = "137";
    SeededGenerator ga, gm;
    AutoTempoAndStructure(automatic, ga, s);
    AutoTempoAndStructure(manual, gm, s);
    EXPECT_EQ(manual.tempo, "137");
    EXPECT_EQ(ga.state(), StateAfter(s, 1));  // without the structure, the tempo draw comes first
    EXPECT_EQ(gm.state(), ga.state());
    EXPECT_EQ(automatic.structureString, "00102403690");
    EXPECT_TRUE(tempos.count(automatic.tempo)) << automatic.tempo;
    seen.insert(automatic.tempo);
  }
  EXPECT_EQ(seen, tempos);
}

TEST(MakeLetterStructure, WalksInsideTheAlphabet) {
  for (int seed = 1; seed < 300; ++seed) {
    for (int n : {1, 2, 12, 40}) {
      SeededGenerator g;
      // Each step between neighbouring letters is 1 to 8 places. n = 1 gives a single letter with
      // no steps to check.
      const std::string text = MakeLetterStructure(g, static_cast<float>(seed), n);
      ASSERT_EQ(text.size(), static_cast<std::size_t>(n));
      EXPECT_TRUE(AllOf(text, isupper)) << text;
      for (std::size_t i = 1; i < text.size(); ++i) {
        const int step = std::abs(text[i] - text[i - 1]);
        EXPECT_GE(step, 1) << text;
        EXPECT_LE(step, 8) << text;
      }
      // It re-seeds itself: the generator's history does not matter.
      g.Draw();
      EXPECT_EQ(MakeLetterStructure(g, static_cast<float>(seed), n), text);
    }
  }
}

TEST(AutoFormAndPalettes, ChoosesNonEmptyPalettesFromTheSeed) {
  std::set<int> forms;
  for (int seed = 1; seed < 400; ++seed) {
    const float s = static_cast<float>(seed);
    CompositionSettings settings;
    settings.scaleSelected = {};
    SeededGenerator g;
    AutoFormAndPalettes(settings, g, s);
    // The 49 scale draws counted here are the ones traced in the next test.
    EXPECT_EQ(g.state(), StateAfter(s, 1 + 49 + 8 + 17 + 1));
    forms.insert(settings.form);
    auto count = [](const auto& selected) { return std::count(selected.begin(), selected.end(), true); };
    EXPECT_GE(count(settings.scaleSelected), 1);
    EXPECT_GE(count(settings.chordSelected), 1);
    EXPECT_GE(count(settings.modifierSelected), 1);

    CompositionSettings again;
    // g has already been advanced, yet the result is the same, so the function re-seeds from s
    // instead of continuing the generator.
    AutoFormAndPalettes(again, g, s);
    EXPECT_EQ(again, settings);
  }
  EXPECT_EQ(forms, (std::set<int>{0, 1, 2}));
}

TEST(AutoFormAndPalettes, LeavesSettingsAloneWithoutTheirFlags) {
  for (int seed = 1; seed < 100; ++seed) {
    const float s = static_cast<float>(seed);
    CompositionSettings manual;
    manual.autoForm = manual.autoScales = manual.autoChords = manual.autoModifiers = false;
    manual.form = 2;
    const CompositionSettings before = manual;
    SeededGenerator g;
    AutoFormAndPalettes(manual, g, s);
    EXPECT_EQ(manual, before);
    // No form draw: the palette draws start right after the re-seed.
    EXPECT_EQ(g.state(), StateAfter(s, 49 + 8 + 17 + 1));

    // So the scales chosen without the form flag are those of the first 49 draws.
    CompositionSettings scalesOnly = before;
    scalesOnly.autoScales = true;
    SeededGenerator g2, shadow;
    AutoFormAndPalettes(scalesOnly, g2, s);
    shadow.Reseed(s);
    bool any = false;
    std::array<bool, ScaleCount> expected{};
    // A scale is selected when its draw is below 3/49. If none is, index 1 is selected, so the
    // palette is never empty.
    for (bool& e : expected) any |= (e = shadow.Draw() < 3.0f / 49.0f);
    if (!any) expected[1] = true;
    EXPECT_EQ(scalesOnly.scaleSelected, expected);
  }
}

}  // namespace
}  // namespace tessello
