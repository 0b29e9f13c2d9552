// The whole Compose from any composition file the reader takes in, even in
// part: a load that fails keeps what it read, and the user may compose then.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/compose.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "midi/midi_writer.h"
#include "persistence/composition_file.h"
#include "smf_check.h"

namespace tessello::fuzz {

int FuzzCompose(const std::uint8_t* data, std::size_t size) {
  TextFileReader in("piece.cmp", std::string(reinterpret_cast<const char*>(data), size));
  CancellingReporter reporter;
  Composition composition = NewComposition();
  ReadComposition(composition, in, reporter);

  auto context = std::make_unique<ComposeContext>();
  Interruption never;
  FUZZ_REQUIRE(ComposeEvents(composition, *context, never));
  // A tempo below the smallest the file can hold writes no file at all.
  const Bytes bytes = MidiFileBytes(context->tempo, context->eventBuffers);
  if (bytes.empty()) return 0;
  const std::string fault = SmfFault(bytes);
  if (!fault.empty()) std::fprintf(stderr, "written MIDI file: %s\n", fault.c_str());
  FUZZ_REQUIRE(fault.empty());
  return 0;
}

}  // namespace tessello::fuzz

TESSELLO_FUZZ_ENTRY(FuzzCompose)
