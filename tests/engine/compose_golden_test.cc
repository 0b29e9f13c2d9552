// The bytes of composed pieces do not drift: a spread of settings, each piece's
// MIDI file fingerprinted. Any change to what Compose writes for the same
// settings shows up here; a deliberate change rewrites the fixture with
// TESSELLO_WRITE_GOLDEN=1.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/compose.h"
#include "midi/midi_writer.h"
#include "model/catalogues.h"
#include "model/sha256.h"
#include "persistence/composition_file.h"

namespace tessello {
namespace {

// The fixture holds one "name digest" pair per line, separated by whitespace.
const std::string FixturePath = std::string(TESSELLO_SOURCE_DIR) + "/tests/fixtures/compose_golden.txt";

struct Case {
  std::string name;
  Composition composition;
};

// Four note-string lines joined with CRLF, mixing durations, rests, dotted values, sharps and
// flats.
constexpr const char* SampleNoteStrings =
    "C4Q D4Q G4H\r\nC4E C4E C4Q C4H\r\nA3Q. B3E C4W R Q E5S F#5S\r\nG A Bb C5 R E D";

Composition Seeded(int coarse, int medium, int fine) {
  Composition c = NewComposition();
  c.settings.seeds = {std::to_string(coarse), std::to_string(medium), std::to_string(fine)};
  return c;
}

// Settings drawn from a fixed sequence, wider than the hand-made cases below.
class Drawn {
 public:
  // Unlike the at-scale generator, this one keeps seeds in range, uses one fixed note-string text,
  // and keeps lengths shorter. Any change to its draws changes the drawn-N digests, and the
  // fixture must then be rewritten.
  explicit Drawn(std::uint32_t seed) : bits_(seed) {}

  Composition Next() {
    Composition c = NewComposition(Chance(2));
    CompositionSettings& s = c.settings;
    for (auto& seed : s.seeds) seed = std::to_string(Int(SeedRange.low, SeedRange.high));
    s.autoStructureString = Chance(3);
    s.structureString = Characters(Int(1, 30), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcz -.");
    s.autoTempo = Chance(3);
    s.tempo = std::to_string(Int(TempoRange.low, TempoRange.high));
    if (Chance(4)) s.userScale = Characters(Int(1, 12), "CDEFGAB# X");
    s.autoScales = Chance(2);
    Select(s.scaleSelected);
    s.autoChords = Chance(2);
    Select(s.chordSelected);
    s.autoModifiers = Chance(2);
    Select(s.modifierSelected);
    s.useNoteStrings = Chance(2);
    if (s.useNoteStrings) s.noteStringsText = SampleNoteStrings;
    s.noteStringTransform = std::to_string(Int(0, 7));
    s.autoForm = Chance(2);
    s.form = Int(-1, FormCount - 1);
    s.maxCompDurationEnabled = !Chance(4);
    s.maxCompDuration = std::to_string(Int(1, 60));
    OrchestrationSettings& o = c.orchestration;
    for (int t = 0; t < TrackCount; ++t) {
      TrackSettings& track = o.tracks[t];
      track.on = !Chance(4);
      track.instrument = Chance(8) ? Int(FirstDrumKit, InstrumentCount - 1) : Int(-1, FirstDrumKit - 1);
      const int low = Int(0, 127);
      track.pitchMin = std::to_string(low);
      track.pitchMax = std::to_string(Int(low, 127));
      track.volume = std::to_string(Int(0, 127));
      track.pan = std::to_string(Int(0, 127));
      track.channel = std::to_string(Int(1, ChannelRange(t).high));
      track.expression = Int(-1, ExpressionCount - 1);
      track.option = Chance(3) ? Int(FirstOstinatoOption, OptionCount - 1) : Int(-1, FirstOstinatoOption - 1);
    }
    Select(o.drumSelected);
    o.maxActiveNonOstinato = std::to_string(Int(MaxActiveRange.low, MaxActiveRange.high));
    o.maxActiveOstinato = std::to_string(Int(MaxActiveRange.low, MaxActiveRange.high));
    return c;
  }

 private:
  int Int(int low, int high) { return low + static_cast<int>(bits_() % static_cast<std::uint32_t>(high - low + 1)); }
  bool Chance(int oneIn) { return Int(1, oneIn) == 1; }
  std::string Characters(int n, std::string_view alphabet) {
    std::string text;
    for (int i = 0; i < n; ++i) text += alphabet[Int(0, static_cast<int>(alphabet.size()) - 1)];
    return text;
  }
  template <std::size_t N>
  void Select(std::array<bool, N>& selected) {
    const int oneIn = Int(1, 4);
    for (auto& s : selected) s = Chance(oneIn);
  }
  std::mt19937 bits_;
};

// Case names must be unique and each must have a line in the fixture. A new case fails until the
// fixture is rewritten.
std::vector<Case> GoldenCases() {
  std::vector<Case> cases;
  cases.push_back({"defaults", NewComposition()});
  cases.push_back({"all-tracks-on", NewComposition(true)});
  for (int seed : {2, 77, 4093, 32767}) cases.push_back({"seeds-" + std::to_string(seed), Seeded(seed, seed / 2 + 1, 3)});
  // Starts at -1 so that "no form" is covered along with every form index.
  for (int form = -1; form < FormCount; ++form) {
    Composition c = Seeded(11, 12, 13);
    c.settings.autoForm = false;
    c.settings.form = form;
    cases.push_back({"form-" + std::to_string(form), c});
  }
  for (int transform = 0; transform <= 7; ++transform) {
    Composition c = Seeded(5, 6, 7 + transform);
    c.settings.useNoteStrings = true;
    c.settings.noteStringsText = SampleNoteStrings;
    c.settings.noteStringTransform = std::to_string(transform);
    cases.push_back({"note-strings-transform-" + std::to_string(transform), c});
  }
  for (int option = FirstOstinatoOption; option < OptionCount; ++option) {
    Composition c = Seeded(option, 3, 9);
    for (int t : {0, 2, 5}) c.orchestration.tracks[t].option = option;
    // Row 7 gets a different ostinato option: the option plus 3, wrapped within the ostinato
    // options' range.
    c.orchestration.tracks[7].option = FirstOstinatoOption + (option + 3) % (OptionCount - FirstOstinatoOption);
    cases.push_back({"ostinato-" + std::to_string(option), c});
  }
  for (int kit = 0; kit < InstrumentCount - FirstDrumKit; ++kit) {
    Composition c = Seeded(21, 22, 23 + kit);
    for (int t : {1, 4, 9}) c.orchestration.tracks[t].instrument = FirstDrumKit + kit;
    // Even kits select every drum and odd kits select none.
    c.orchestration.drumSelected.fill(kit % 2 == 0);
    cases.push_back({"drum-kit-" + std::to_string(kit), c});
  }
  for (int limit : {1, 3, 8}) {
    Composition c = Seeded(31, 32, 33);
    c.orchestration.maxActiveNonOstinato = std::to_string(limit);
    // The ostinato limit is 16 - 2 × limit with a floor of 1: limit 1 gives 14, limit 3 gives 10,
    // and limit 8 gives 0, raised to 1.
    c.orchestration.maxActiveOstinato = std::to_string(16 - limit * 2 < 1 ? 1 : 16 - limit * 2);
    for (int t : {3, 6}) c.orchestration.tracks[t].option = FirstOstinatoOption + limit;
    cases.push_back({"max-active-" + std::to_string(limit), c});
  }
  for (int seconds : {1, 40, 90}) {
    Composition c = Seeded(41, 42, 43);
    c.settings.maxCompDurationEnabled = true;
    c.settings.maxCompDuration = std::to_string(seconds);
    cases.push_back({"length-limit-" + std::to_string(seconds), c});
  }
  {
    Composition c = NewComposition();
    CancellingReporter reporter;
    const std::string path = std::string(TESSELLO_SOURCE_DIR) + "/bench/worst_case.cmp";
    // The case is only as expected if the load returns 0.
    EXPECT_EQ(LoadComposition(c, path, reporter), 0) << path;
    cases.push_back({"worst-case", c});
  }
  Drawn drawn(424242);
  // 24 cases from a fixed seed, so their names and settings are the same every run.
  for (int i = 0; i < 24; ++i) cases.push_back({"drawn-" + std::to_string(i), drawn.Next()});
  return cases;
}

// A missing fixture gives an empty map, which the count check then reports. A name that appears
// twice keeps its later digest.
std::map<std::string, std::string> ReadFixture() {
  std::map<std::string, std::string> digests;
  std::ifstream in(FixturePath);
  std::string name, digest;
  while (in >> name >> digest) digests[name] = digest;
  return digests;
}

TEST(ComposeGolden, Sha256MatchesKnownDigests) {
  // Checks the hash on three fixed inputs, the last long enough to span two 64-byte blocks, before
  // the digests below rely on it.
  EXPECT_EQ(Sha256Hex(std::string_view{}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string abc = "abc";
  EXPECT_EQ(Sha256Hex(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";  // spans two blocks
  EXPECT_EQ(Sha256Hex(two), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Each case composes in a fresh context and hashes the bytes a MIDI file would hold, without
// writing one. The count check catches fixture lines whose cases no longer exist.
TEST(ComposeGolden, WrittenBytesMatchRecordedDigests) {
  const std::vector<Case> cases = GoldenCases();
  std::ostringstream fresh;
  std::map<std::string, std::string> digests;
  for (const Case& c : cases) {
    Composition composition = c.composition;
    ComposeContext context;
    Interruption host;
    ASSERT_TRUE(ComposeEvents(composition, context, host)) << c.name;
    const std::string digest = Sha256Hex(MidiFileBytes(context.tempo, context.eventBuffers));
    ASSERT_TRUE(digests.emplace(c.name, digest).second) << "duplicate case " << c.name;
    fresh << c.name << ' ' << digest << '\n';
  }
  // Any value, even "0", counts as set. The rewrite replaces the whole fixture and skips the
  // comparison.
  if (std::getenv("TESSELLO_WRITE_GOLDEN")) {
    std::ofstream(FixturePath) << fresh.str();
    GTEST_SKIP() << "rewrote " << FixturePath;
  }
  const std::map<std::string, std::string> recorded = ReadFixture();
  EXPECT_EQ(recorded.size(), digests.size()) << "fixture and cases differ in number";
  for (const auto& [name, digest] : digests) {
    const auto found = recorded.find(name);
    if (found == recorded.end()) {
      ADD_FAILURE() << name << " has no recorded digest";
    } else {
      EXPECT_EQ(found->second, digest) << name << ": written bytes changed";
    }
  }
}

// A batch composes piece after piece in one context, which keeps its room
// and its tables between them: nothing of one piece may reach the next.
// Backwards too, so each case follows a different one.
TEST(ComposeGolden, OneContextForEveryCaseWritesTheRecordedBytes) {
  // One context composes every case, first forwards and then backwards, so each case follows a
  // different predecessor each time. A case with no recorded digest stops the test.
  const std::vector<Case> cases = GoldenCases();
  const std::map<std::string, std::string> recorded = ReadFixture();
  ComposeContext context;
  Interruption host;
  for (const bool backwards : {false, true}) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      // On the backwards pass the index runs from the last case down to the first.
      const Case& c = cases[backwards ? cases.size() - 1 - i : i];
      Composition composition = c.composition;
      ASSERT_TRUE(ComposeEvents(composition, context, host)) << c.name;
      const auto found = recorded.find(c.name);
      ASSERT_NE(found, recorded.end()) << c.name;
      EXPECT_EQ(Sha256Hex(MidiFileBytes(context.tempo, context.eventBuffers)), found->second)
          << c.name << (backwards ? " (backwards)" : "") << ": bytes differ after another piece";
    }
  }
}

}  // namespace
}  // namespace tessello
