/*
 * Fills the Auto-flagged settings of a composition from a coarse seed. Each entry point reseeds
 * the shared generator first, so every choice depends on the seed and on how many draws came
 * before it. AutoTempoAndStructure builds a structure string of digits or letters, lets characters
 * repeat and the head recur, then picks a tempo. AutoFormAndPalettes picks a form and the scale,
 * chord and modifier selections.
 */
#include "voices/auto_settings.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "model/numbers.h"
#include "model/single_precision.h"

namespace tessello {

namespace {

int Sign(int x) { return (x > 0) - (x < 0); }

// The seed rounded to the nearest whole number picks the kind of structure: even gives digits, odd
// gives letters.
bool IsEven(float seed) { return std::fmod(std::nearbyint(static_cast<double>(seed)), 2.0) == 0.0; }

std::string DigitStructure(SeededGenerator& g) {
  std::string text;
  for (;;) {
    const float x = g.Draw();
    const int length = static_cast<int>(text.size());
    // The text ends at 12 characters, or earlier from 8 on when the stopping draw is 0.09 or
    // below; each round takes that draw before testing the length.
    if (!(length < 12 && (length < 8 || x > 0.09f))) break;
    text += static_cast<char>('0' + Floor(10.0f * g.Draw()));
  }
  return text;
}

// Runs: each character may copy the one before it (itself perhaps a copy).
void RepeatCharacters(std::string& text, SeededGenerator& g) {
  const float p = Root(g.Draw()) * 0.25f;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (g.Draw() < p) text[i] = text[i - 1];
  }
}

void MakeHeadRecur(std::string& text, SeededGenerator& g) {
  if (g.Draw() < 0.5f && text.size() >= 12) {
    text = RecurHeadInMiddleAndEnd(std::move(text));
  } else if (g.Draw() < 0.5f && text.size() >= 7) {
    text = RecurHeadAtEnd(std::move(text));
  }
}

// One draw is taken per entry even when apply is false, so later draws do not depend on the Auto
// flag. When applied and nothing was chosen, the fallback entry is selected so the palette is
// never empty.
void ChooseFromPalette(std::span<bool> selected, bool apply, float probability, int fallback,
                       SeededGenerator& g) {
  bool any = false;
  for (bool& entry : selected) {
    const bool chosen = g.Draw() < probability;
    any = any || chosen;
    if (apply) entry = chosen;
  }
  if (apply && !any) selected[fallback] = true;
}

}  // namespace

std::string RecurHeadInMiddleAndEnd(std::string text) {
  const int length = static_cast<int>(text.size());
  // Example: "ABCDEFGHIJKL" gives h = 2 and becomes "ABCDEABHIJAB", the head copied to positions 5
  // and 10; texts shorter than 6 stay unchanged.
  const int h = (length - 1) / 5;
  if (h < 1) return text;
  std::copy_n(text.begin(), h, text.begin() + (length / 2 - 1));
  std::copy_n(text.begin(), h, text.end() - h);
  return text;
}

std::string RecurHeadAtEnd(std::string text) {
  // Example: "ABCDEFG" gives h = 2 and becomes "ABCDEAB"; texts shorter than 4 stay unchanged.
  const int h = (static_cast<int>(text.size()) - 1) / 3;
  if (h < 1) return text;
  std::copy_n(text.begin(), h, text.end() - h);
  return text;
}

void AutoTempoAndStructure(CompositionSettings& settings, SeededGenerator& generator, float seed) {
  generator.Reseed(seed);
  if (settings.autoStructureString) {
    std::string text;
    if (IsEven(seed)) {
      text = DigitStructure(generator);
    } else {
      // MakeLetterStructure reseeds with the same seed before taking its own draws.
      const int n = Floor(5.0f * generator.Draw() + 8.0f);
      text = MakeLetterStructure(generator, seed, n);
    }
    RepeatCharacters(text, generator);
    MakeHeadRecur(text, generator);
    settings.structureString = text;
  }

  // Drawn even when autoTempo is off, so the generator advances alike either way. k picks one of
  // the 16 three-character entries: k = 2 reads "100", and the tempo becomes " 100" with its
  // leading space kept.
  const int k = Floor(generator.Draw() * 16.0f + 1.0f);
  if (settings.autoTempo) {
    settings.tempo = " " + std::string(TrimSpaces(TempoTable.substr(3 * (k - 1), 3)));
  }
}

std::string MakeLetterStructure(SeededGenerator& g, float seed, int n) {
  g.Reseed(seed);
  auto stepSize = [&](float x) { return Floor(Root(x) * 3.0f + 1.0f); };  // 1-3, larger more likely

  int d = 2 * Floor(2.0f * g.Draw()) - 1;
  int c = Floor(26.0f * g.Draw());
  std::string text(1, static_cast<char>('A' + c));
  for (int i = 2; i <= n; ++i) {
    int t = stepSize(g.Draw());
    if (g.Draw() < 0.25f) {
      const float y = g.Draw();
      t = Floor(y * y * 7.0f + 2.0f);  // a leap of 2-8, small ones more likely
    }
    const float x = g.Draw();
    const float y = g.Draw();
    if (x < 0.2f && y < 0.67f) {
      d = -d;
      t = stepSize(g.Draw());
    }
    int m = t * d;
    // Example: at Y (24) a move of +3 would reach 27, so it becomes a step of 1 to 3 downward; the
    // direction then follows the move actually made.
    if (c + m < 0 || c + m > 25) m = -stepSize(g.Draw()) * Sign(m);  // bounce off the end
    c += m;
    text += static_cast<char>('A' + c);
    d = Sign(m);
  }
  // The first letter is added before the loop, so a count below 1 has to clear it.
  if (n < 1) text.clear();
  return text;
}

void AutoFormAndPalettes(CompositionSettings& settings, SeededGenerator& generator, float seed) {
  generator.Reseed(seed);
  // Drawn only when autoForm is set, so the palette draws after it shift with that flag.
  if (settings.autoForm) settings.form = Floor(static_cast<float>(FormCount) * generator.Draw());

  ChooseFromPalette(settings.scaleSelected, settings.autoScales,
                    3.0f / static_cast<float>(ScaleCount), 1, generator);
  ChooseFromPalette(settings.chordSelected, settings.autoChords,
                    2.5f / static_cast<float>(ChordCount), 0, generator);

  bool anyModifier = false;
  for (bool& entry : settings.modifierSelected) {
    const bool chosen = generator.Draw() < 0.33f;
    anyModifier = anyModifier || chosen;
    if (settings.autoModifiers) entry = chosen;
  }
  // Unlike the other palettes, the fallback entry here is drawn, and that draw is taken even when
  // unused.
  const int k = Floor(generator.Draw() * static_cast<float>(ModifierCount));
  if (settings.autoModifiers && !anyModifier) settings.modifierSelected[k] = true;
}

}  // namespace tessello
