// The whole Compose from any composition file the reader takes in, even in
// part: a load that fails keeps what it read, and the user may compose then.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/compose.h"
#include "fuzz_check.h"
#include "fuzz_files.h"
#include "fuzz_targets.h"
#include "persistence/composition_file.h"
#include "smf_check.h"

namespace tessello::fuzz {

int FuzzCompose(const std::uint8_t* data, std::size_t size) {
  const std::string path = WriteScratchFile("piece.cmp", data, size);
  const AppPaths paths = AppPaths::InFolder(ScratchFolder());
  HeadlessHost host;
  CancellingReporter reporter;
  Composition composition = NewComposition();
  LoadComposition(composition, path, paths, host, reporter);

  const std::string midi = ScratchPath("piece.mid");
  std::remove(midi.c_str());
  auto context = std::make_unique<ComposeContext>();
  if (!Compose(composition, *context, host, paths, reporter, {midi, ""})) return 0;

  std::FILE* file = std::fopen(midi.c_str(), "rb");
  FUZZ_REQUIRE(file != nullptr);
  std::vector<std::uint8_t> bytes;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(file);
  const std::string fault = SmfFault(bytes);
  if (!fault.empty()) std::fprintf(stderr, "written MIDI file: %s\n", fault.c_str());
  FUZZ_REQUIRE(fault.empty());
  return 0;
}

}  // namespace tessello::fuzz

TESSELLO_FUZZ_ENTRY(FuzzCompose)
