/*
 * Tests the random choices behind a composition's style: the 25 style parameters drawn from a
 * seed, their later variation within groups of four, and the duration and pitch-order tables
 * picked for a form. Results are checked against a shadow SeededGenerator reseeded the same way,
 * and against StateAfter, so the number and order of draws are part of what is tested. The last
 * test chains set-up, automatic settings, parameter choice, rhythm tables and variation as the
 * driver does, and shows that the results depend only on the coarse and medium seeds.
 */
#include "engine/style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "engine/setup.h"
#include "voices/auto_settings.h"
#include "support/generator_state.h"

namespace tessello {
namespace {

// Inclusive bounds that a drawn parameter must fall in; mayBeOff allows -1 in place of a value.
struct Span {
  int low, high;
  bool mayBeOff;
};

// Parameters 1-25 as drawn, before any variation.
constexpr Span DrawnSpans[26] = {
    {},          {0, 15, false}, {0, 3, false},   {0, 3, true},    {0, 15, false}, {0, 15, true},
    {0, 3, false}, {0, 15, false}, {16, 27, false}, {20, 27, false}, {0, 15, false}, {0, 15, false},
    {20, 27, true}, {0, 15, false}, {0, 3, true},    {0, 3, false},   {0, 15, true},  {0, 15, false},
    {0, 3, false}, {0, 15, false}, {0, 3, false},   {0, 15, false},  {0, 15, true},  {-1, -1, true},
    {0, 15, true}, {0, 1, false},
};

TEST(ChooseStyleParameters, StaysInRangesAndSwitchesOff) {
  std::map<int, std::set<bool>> offSeen;
  for (int seed = 0; seed < 3000; ++seed) {
    ComposeContext context;
    ChooseStyleParameters(context, static_cast<float>(seed));
    // Each seed must leave the generator exactly 32 draws past its reseed.
    ASSERT_EQ(context.generator.state(), StateAfter(static_cast<float>(seed), 32)) << seed;
    for (int p = 1; p <= 25; ++p) {
      const int value = context.StyleParameter(p);
      const Span& span = DrawnSpans[p];
      const bool off = value == -1;
      // offSeen collects, for each switchable parameter, whether it came out off, on, or both
      // across the seeds.
      if (span.mayBeOff) offSeen[p].insert(off);
      if (off && span.mayBeOff) continue;
      EXPECT_GE(value, span.low) << "parameter " << p << " seed " << seed;
      EXPECT_LE(value, span.high) << "parameter " << p << " seed " << seed;
    }
  }
  // Each of these seven parameters was seen both off and on; parameter 23, with the span {-1,-1},
  // was never seen on.
  for (int p : {3, 5, 12, 14, 16, 22, 24}) EXPECT_EQ(offSeen[p].size(), 2u) << "parameter " << p;
  EXPECT_EQ(offSeen[23], std::set<bool>{true});
}

TEST(ChooseStyleParameters, TakesItsDrawsInParameterOrder) {
  const float seed = 4711.0f;
  SeededGenerator shadow;
  shadow.Reseed(seed);
  float r[32];
  // r[i] is the i-th draw after reseeding with the same seed.
  for (float& x : r) x = shadow.Draw();

  ComposeContext context;
  ChooseStyleParameters(context, seed);
  // Parameters 1, 8 and 9 each use the draw at their own number minus one. The float arithmetic is
  // written out so that each floor lands on the same integer.
  EXPECT_EQ(context.StyleParameter(1), static_cast<int>(std::floor(r[0] * r[0] * 16.0f)));
  EXPECT_EQ(context.StyleParameter(8),
            static_cast<int>(std::floor(static_cast<float>(std::sqrt(double(r[7]))) * 12.0f + 16.0f)));
  EXPECT_EQ(context.StyleParameter(9), static_cast<int>(std::floor(r[8] * 8.0f + 20.0f)));
  // The off switches follow the value draws: parameter 3's switch uses draw 24 and parameter 24's
  // uses draw 30, and parameter 25 takes the last draw, 31.
  EXPECT_EQ(context.StyleParameter(3) == -1, r[24] < 0.5f);
  EXPECT_EQ(context.StyleParameter(24) == -1, r[30] * 17.0f < 1.0f);
  EXPECT_EQ(context.StyleParameter(25), static_cast<int>(std::floor(2.0f * r[31])));
}

TEST(VaryWithinGroup, MovesOneStepInsideItsGroupOfFour) {
  const struct {
    int x;
    std::set<int> results;
  } cases[] = {{3, {2, 3, 0}}, {16, {19, 16, 17}}, {27, {26, 27, 24}}, {-1, {2, 3, 0}}, {0, {3, 0, 1}}};
  for (const auto& c : cases) {
    SeededGenerator g;
    g.Reseed(99.0f);
    std::map<int, int> counts;
    for (int i = 0; i < 400; ++i) ++counts[VaryWithinGroup(c.x, g)];
    EXPECT_EQ(g.state(), StateAfter(99.0f, 800));  // two draws per call
    std::set<int> seen;
    for (const auto& [value, n] : counts) seen.insert(value);
    EXPECT_EQ(seen, c.results) << "x " << c.x;
    const int unchanged = c.x == -1 ? 3 : c.x;  // -1 sits at position 3 of group 0
    // Over 400 calls, keeping x must be more frequent than either neighbour.
    for (const auto& [value, n] : counts) {
      if (value != unchanged) {
        EXPECT_LT(n, counts[unchanged]) << "x " << c.x;
      }
    }
  }
}

TEST(VaryStyleParameters, KeepsGroupsAndMostSwitchedOffParameters) {
  for (int seed = 1; seed < 400; ++seed) {
    ComposeContext context;
    ChooseStyleParameters(context, static_cast<float>(seed));
    const auto drawn = context.styleParameters;
    // The variation uses a different seed from the one the parameters were drawn with.
    VaryStyleParameters(context, static_cast<float>(seed * 7 + 3));
    for (int p = 1; p <= 24; ++p) {
      const int before = drawn[p];
      const int after = context.StyleParameter(p);
      // Off parameters stay off, except 3 and 5, which vary as if at position 3 of group 0 and so
      // become 2, 3 or 0.
      if (before == -1 && p != 3 && p != 5) {
        EXPECT_EQ(after, -1) << "parameter " << p;
      } else if (before == -1) {
        EXPECT_TRUE(after == 0 || after == 2 || after == 3) << "parameter " << p << " became " << after;
      } else {
        // Every other value stays inside its group of four, and parameter 25 is not varied at all.
        EXPECT_EQ(after / 4, before / 4) << "parameter " << p;
      }
    }
    EXPECT_EQ(context.StyleParameter(25), drawn[25]);
  }
}

TEST(VaryStyleParameters, SkipsTheDrawsOfParametersLeftOff) {
  ComposeContext context;
  // With everything off, only the parameters that are varied regardless take draws, two each.
  context.styleParameters.fill(-1);
  VaryStyleParameters(context, 5.0f);
  // Sixteen parameters are varied even when off; eight stay off without drawing.
  EXPECT_EQ(context.generator.state(), StateAfter(5.0f, 32));
  for (int p : {7, 12, 14, 16, 21, 22, 23, 24}) EXPECT_EQ(context.StyleParameter(p), -1) << p;
  for (int p : {1, 3, 5, 8, 20}) EXPECT_NE(context.StyleParameter(p), -1) << p;
}

// The fixed duration table that form 0 uses.
constexpr std::string_view Simple = " 6 6 9 91212181824243636484872729696";
// The twelve pitch classes in order, in two-character fields.
constexpr std::string_view Chromatic = " 0 1 2 3 4 5 6 7 8 91011";

TEST(ChooseRhythmTables, SimpleFormFixesTheTablesButKeepsTheDraws) {
  for (int seed = 1; seed < 300; ++seed) {
    ComposeContext simple, extended;
    simple.generator.Reseed(static_cast<float>(seed));
    extended.generator.Reseed(static_cast<float>(seed));
    simple.formIndex = 0;
    extended.formIndex = 2;
    ChooseRhythmTables(simple);
    ChooseRhythmTables(extended);
    EXPECT_EQ(simple.beatsPerBar, 1);
    EXPECT_EQ(simple.durationTable, Simple);
    EXPECT_EQ(simple.pitchOrderTable, Chromatic);
    EXPECT_EQ(simple.normalVelocity, 80);
    EXPECT_EQ(simple.accentVelocity, 110);
    // Form 0 and form 2 from the same seed must leave the generator in the same state, so form 0
    // still takes the draws whose results it ignores.
    EXPECT_EQ(simple.generator.state(), extended.generator.state()) << seed;
  }
}

TEST(ChooseRhythmTables, OtherFormsDrawEveryChoice) {
  const std::set<std::string> durationTables = {
      " 6 6 6 6 6 6 7 8 910111212121214161820222430364248",
      " 6 912151821242730333639424548",
      " 3 3 3 3 3 3 6 6 6 6 6 6 7 8 9101112121212141618202224303642487296",
      " 3 6 9121518212427303336394245487296",
  };
  std::set<std::string> seenTables, seenOrders;
  std::set<int> seenBeats;
  for (int seed = 1; seed < 300; ++seed) {
    ComposeContext context;
    // Forms 1 and -1 alternate over the seeds.
    context.formIndex = seed % 2 == 0 ? 1 : -1;
    context.generator.Reseed(static_cast<float>(seed));
    ChooseRhythmTables(context);

    SeededGenerator shadow;
    shadow.Reseed(static_cast<float>(seed));
    // Mirrors the first two draws; the third then decides whether one more draw follows.
    shadow.Draw();
    shadow.Draw();
    const int draws = shadow.Draw() < 0.5f ? 5 : 4;  // one more only for the short-figure table
    EXPECT_EQ(context.generator.state(), StateAfter(static_cast<float>(seed), draws)) << seed;

    EXPECT_TRUE(durationTables.count(context.durationTable)) << context.durationTable;
    seenTables.insert(context.durationTable);
    seenOrders.insert(context.pitchOrderTable);
    seenBeats.insert(context.beatsPerBar);
  }
  // All four duration tables, both pitch orders and both bar lengths occur within the 299 seeds.
  EXPECT_EQ(seenTables, durationTables);
  EXPECT_EQ(seenOrders, (std::set<std::string>{" 0 7 2 9 411 6 1 8 310 5", std::string(Chromatic)}));
  EXPECT_EQ(seenBeats, (std::set<int>{1, 4}));
}

// The settings and tables a coarse and a medium seed lead to, as the driver chains them.
ComposeContext RunChain(Composition& composition, float coarse, float medium, SeededGenerator used) {
  ComposeContext context;
  // used is taken by value and installed as the context's generator, so a test can start the chain
  // from any generator state.
  context.generator = used;
  SetUpComposition(composition, context);
  AutoTempoAndStructure(composition.settings, context.generator, coarse);
  AutoFormAndPalettes(composition.settings, context.generator, coarse);
  ChooseStyleParameters(context, coarse);
  context.formIndex = composition.settings.form;
  ChooseRhythmTables(context);
  VaryStyleParameters(context, medium);
  // The second set-up brings the settings that the automatic steps changed into the context.
  SetUpComposition(composition, context);
  return context;
}

TEST(StyleChain, SameSeedsGiveSameSettingsAndTables) {
  for (float coarse : {1.0f, 2.0f, 777.0f, 32766.0f}) {
    Composition a = NewComposition();
    Composition b = NewComposition();
    SeededGenerator fresh, worn;
    worn.Reseed(12345.0f);
    // worn is 17 draws past another seed. Identical results show that each step reseeds from the
    // coarse or medium seed rather than continuing the generator it was given.
    for (int i = 0; i < 17; ++i) worn.Draw();
    const ComposeContext ca = RunChain(a, coarse, 3.0f, fresh);
    const ComposeContext cb = RunChain(b, coarse, 3.0f, worn);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ca.styleParameters, cb.styleParameters);
    EXPECT_EQ(ca.durationTable, cb.durationTable);
    EXPECT_EQ(ca.structureCodes, cb.structureCodes);
    EXPECT_EQ(ca.scalePalette, cb.scalePalette);
    EXPECT_EQ(ca.tempo, cb.tempo);
    EXPECT_EQ(ca.formIndex, a.settings.form);

    // Another medium seed leaves everything the coarse seed chose.
    Composition c = NewComposition();
    // Only the medium seed differs, and the composition and duration table match those from medium
    // seed 3.
    const ComposeContext cc = RunChain(c, coarse, 4.0f, fresh);
    EXPECT_EQ(c, a);
    EXPECT_EQ(cc.durationTable, ca.durationTable);
  }
}

}  // namespace
}  // namespace tessello
