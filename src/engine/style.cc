/*
 * Draws a piece's style parameters and rhythm tables from context.generator. ChooseStyleParameters
 * reseeds it and takes 32 draws in a fixed order: one per table parameter, seven switch-off tests
 * and one ostinato base. ChooseRhythmTables does not reseed, so its tables follow from whatever
 * state the generator was left in. VaryStyleParameters reseeds and moves each parameter within its
 * group of four.
 */
#include "engine/style.h"
#include "model/single_precision.h"

#include <cmath>

namespace tessello {

namespace {

constexpr int Off = -1;

enum class Shape { Uniform, Squared, Root };

struct ParameterDraw {
  Shape shape;
  float scale;
  float offset;
};

// How each of parameters 1-24 is drawn, in drawing order.
constexpr ParameterDraw ParameterDraws[SignalParameterCount] = {
    {Shape::Squared, 16, 0}, {Shape::Uniform, 4, 0},  {Shape::Uniform, 4, 0},   {Shape::Uniform, 16, 0},
    {Shape::Uniform, 16, 0}, {Shape::Uniform, 4, 0},  {Shape::Uniform, 16, 0},  {Shape::Root, 12, 16},
    {Shape::Uniform, 8, 20}, {Shape::Uniform, 16, 0}, {Shape::Uniform, 16, 0},  {Shape::Uniform, 8, 20},
    {Shape::Uniform, 16, 0}, {Shape::Uniform, 4, 0},  {Shape::Uniform, 4, 0},   {Shape::Uniform, 16, 0},
    {Shape::Uniform, 16, 0}, {Shape::Uniform, 4, 0},  {Shape::Squared, 16, 0},  {Shape::Uniform, 4, 0},
    {Shape::Uniform, 16, 0}, {Shape::Uniform, 16, 0}, {Shape::Uniform, 16, 0},  {Shape::Uniform, 16, 0},
};

// r = 0.5 under Squared with scale 16 gives Floor(0.25 × 16) = 4. Under Uniform with scale 8 and
// offset 20 it gives Floor(24) = 24.
int DrawParameter(const ParameterDraw& how, float r) {
  switch (how.shape) {
    case Shape::Squared: return Floor(r * r * how.scale + how.offset);
    case Shape::Root: return Floor(Root(r) * how.scale + how.offset);
    case Shape::Uniform: break;
  }
  return Floor(r * how.scale + how.offset);
}

// Aspects that, once switched off, stay off when varied.
bool KeepsOff(int number) {
  // ChanceShape and ChordLineFilter are not listed, though ChooseStyleParameters may switch them
  // off. When varied, their -1 becomes (3 + d) % 4, a signal number, so the aspect is steered
  // again.
  switch (static_cast<Aspect>(number)) {
    case Aspect::PitchTransform: case Aspect::Accent: case Aspect::SectionRepeats: case Aspect::Register:
    case Aspect::DurationTransform: case Aspect::Scale: case Aspect::LineSplit: case Aspect::Key:
      return true;
    default:
      return false;
  }
}

constexpr std::string_view QuarterBasedDurations = " 6 6 6 6 6 6 7 8 910111212121214161820222430364248";
constexpr std::string_view EvenThirdDurations = " 6 912151821242730333639424548";
constexpr std::string_view ShortFigureDurations =
    " 3 3 3 3 3 3 6 6 6 6 6 6 7 8 9101112121212141618202224303642487296";
constexpr std::string_view LongThirdDurations = " 3 6 9121518212427303336394245487296";
constexpr std::string_view SimpleDurations = " 6 6 9 91212181824243636484872729696";
constexpr std::string_view FifthsOrder = " 0 7 2 9 411 6 1 8 310 5";
constexpr std::string_view ChromaticOrder = " 0 1 2 3 4 5 6 7 8 91011";

}  // namespace

void ChooseStyleParameters(ComposeContext& context, float seed) {
  SeededGenerator& g = context.generator;
  g.Reseed(seed);
  // Each parameter takes one draw in table order, so reordering the table changes every later
  // draw.
  for (int p = 1; p <= SignalParameterCount; ++p) context.StyleParameter(p) = DrawParameter(ParameterDraws[p - 1], g.Draw());

  auto switchOff = [&](Aspect aspect, bool off) {
    if (off) context.StyleParameter(aspect) = Off;
  };
  // Each test draws whether or not its aspect ends up off, which keeps the draw sequence fixed.
  // The LineSplit test is the only one that draws nothing.
  switchOff(Aspect::ChanceShape, g.Draw() < 0.5f);
  switchOff(Aspect::ChordLineFilter, g.Draw() < 0.5f);
  switchOff(Aspect::Accent, g.Draw() * 13.0f < 1.0f);
  switchOff(Aspect::SectionRepeats, g.Draw() * 5.0f < 1.0f);
  switchOff(Aspect::Register, g.Draw() * 17.0f < 1.0f);
  switchOff(Aspect::Scale, g.Draw() * 17.0f < 1.0f);
  // Line splitting stays out of every piece: the durations parameter is never below 16.
  switchOff(Aspect::LineSplit, context.StyleParameter(Aspect::Durations) >= 16);
  switchOff(Aspect::Key, g.Draw() * 17.0f < 1.0f);

  context.StyleParameter(Aspect::OstinatoBase) = Floor(2.0f * g.Draw());
}

int VaryWithinGroup(int x, SeededGenerator& generator) {
  const float r1 = generator.Draw();
  const float r2 = generator.Draw();
  // With draws below 1, each Floor gives 0 or 1, so d is -1, 0 or 1, and 0 is twice as likely.
  const int d = Floor(2.0f * r2) + Floor(2.0f * r1) - 1;
  // Wraps inside the block of four that x sits in: x = 7 with d = 1 gives (12 % 4) + 4 = 4.
  return ((x + d + 4) % 4) + (x / 4) * 4;
}

void VaryStyleParameters(ComposeContext& context, float seed) {
  context.generator.Reseed(seed);
  for (int p = 1; p <= SignalParameterCount; ++p) {
    int& parameter = context.StyleParameter(p);
    if (parameter == Off && KeepsOff(p)) continue;
    parameter = VaryWithinGroup(parameter, context.generator);
  }
}

void ChooseRhythmTables(ComposeContext& context) {
  SeededGenerator& g = context.generator;
  const bool simple = context.formIndex == 0;
  // Every test draws, so that what follows does not depend on the form.
  auto simpleOr = [&](float below) { return g.Draw() < below || simple; };

  // Velocities and bar length are reset on every call, before any draw.
  context.normalVelocity = 80;
  context.accentVelocity = 110;
  context.beatsPerBar = 4;
  if (simpleOr(0.33f)) context.beatsPerBar = 1;

  context.durationTable = QuarterBasedDurations;
  if (simpleOr(0.33f)) context.durationTable = EvenThirdDurations;
  // This draw is taken in every form, but the draw after it happens only when this one passes, so
  // which draw the pitch-order test gets depends on it.
  if (g.Draw() < 0.5f) {
    context.durationTable = ShortFigureDurations;
    if (simpleOr(0.33f)) context.durationTable = LongThirdDurations;
  }
  // The simple form overrides every duration choice above, yet those draws still ran.
  if (simple) context.durationTable = SimpleDurations;

  context.pitchOrderTable = FifthsOrder;
  if (simpleOr(0.33f)) context.pitchOrderTable = ChromaticOrder;
}

}  // namespace tessello
