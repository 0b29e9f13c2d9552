/*
 * Tests ComposePass on a context prepared as a Compose prepares it: Prepared runs set-up, style
 * choice, rhythm tables and style variation in that order. Each test then overrides style
 * parameters 22 and 24 before the pass runs. PitchClasses reduces every non-rest pitch of every
 * track voice to a class modulo 12, so the scale checks ignore octave. The triad fixture turns off
 * modifiers and drums, which leaves the scale as the only thing deciding pitch classes. A host
 * that interrupts at once checks that an interrupted pass leaves every event buffer empty.
 */
#include "engine/compose_pass.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "engine/setup.h"
#include "engine/style.h"

namespace tessello {
namespace {

// Working tables and style as a Compose prepares them, before the pass.
std::unique_ptr<ComposeContext> Prepared(Composition& composition, float coarse, float medium) {
  // These are the same steps in the same order as a Compose: the coarse seed picks style
  // parameters, and the medium seed varies them only after the rhythm tables exist.
  auto context = std::make_unique<ComposeContext>();
  SetUpComposition(composition, *context);
  ChooseStyleParameters(*context, coarse);
  ChooseRhythmTables(*context);
  VaryStyleParameters(*context, medium);
  return context;
}

std::set<int> PitchClasses(const ComposeContext& context) {
  std::set<int> classes;
  for (const Voice& voice : context.trackVoices) {
    for (std::uint8_t p : voice.pitches) {
      // Pitches at or above RestPitch are rests and add no class; for example 64 gives 64 % 12 =
      // 4, one of the triad's three classes.
      if (p < RestPitch) classes.insert(p % 12);
    }
  }
  return classes;
}

// A piece on unison chords without modifiers keeps to the pitch classes of its scale.
Composition TriadScalePiece() {
  Composition composition = NewComposition();
  composition.settings.userScale = "C E G";
  composition.settings.structureString = "31415926535";
  composition.settings.autoModifiers = false;
  composition.settings.modifierSelected.fill(false);
  // Every scale is selected so the palette test has other scales to choose from, while the
  // scale-off test must still keep to the user scale.
  composition.settings.scaleSelected.fill(true);
  composition.orchestration.tracks[14].instrument = 0;  // no drums
  return composition;
}

TEST(ComposePass, WithTheScaleChoiceOffEveryPhraseUsesTheUserScale) {
  // Each value serves as coarse, medium and fine seed at once, so four different runs must all
  // stay within classes 0, 4 and 7.
  for (float seed : {1.0f, 2.0f, 3.0f, 4.0f}) {
    Composition composition = TriadScalePiece();
    auto context = Prepared(composition, seed, seed);
    context->StyleParameter(22) = -1;
    context->StyleParameter(24) = -1;  // no key offset either
    Interruption host;
    ASSERT_TRUE(ComposePass(*context, host, seed));
    const std::set<int> classes = PitchClasses(*context);
    // An empty set would let the loop below pass with nothing checked.
    EXPECT_FALSE(classes.empty());
    for (int c : classes) EXPECT_TRUE(c == 0 || c == 4 || c == 7) << "pitch class " << c << ", seed " << seed;
  }
}

TEST(ComposePass, WithTheScaleChoiceOnPhrasesTakeScalesFromThePalette) {
  // The same fixture can fail: choosing scales from a full palette leaves the triad.
  Composition composition = TriadScalePiece();
  auto context = Prepared(composition, 1.0f, 1.0f);
  context->StyleParameter(22) = 8;
  context->StyleParameter(24) = -1;
  Interruption host;
  ASSERT_TRUE(ComposePass(*context, host, 1.0f));
  const std::set<int> classes = PitchClasses(*context);
  EXPECT_TRUE(classes.count(2) || classes.count(5) || classes.count(9) || classes.count(11) ||
              classes.count(1));
}

TEST(ComposePass, InterruptionConvertsNothing) {
  Composition composition = NewComposition();
  auto context = Prepared(composition, 1.0f, 1.0f);
  class StopAtOnce : public Interruption {
    // Every yield marks the settings changed, so the pass stops at its first yield and returns
    // false.
    void ProcessPendingInput() override { MarkSettingsChanged(); }
  } host;
  EXPECT_FALSE(ComposePass(*context, host, 1.0f));
  for (const auto& buffer : context->eventBuffers.tracks) EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace tessello
