// Every fuzz target's seed corpus and every input that once crashed it, run
// through the target's own checks. Under the sanitizer build a return of an
// old fault shows as a sanitizer report; a broken property aborts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "support/temp_folder.h"

namespace tessello {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  int (*run)(const std::uint8_t*, std::size_t);
};

constexpr Target Targets[] = {
    {"note_strings", fuzz::FuzzNoteStrings},
    {"structure_setup", fuzz::FuzzStructureSetup},
    {"composition_file", fuzz::FuzzCompositionFile},
    {"orchestration_file", fuzz::FuzzOrchestrationFile},
    {"user_files", fuzz::FuzzUserFiles},
    {"compose", fuzz::FuzzCompose},
};

// Runs every file of the folder; the number of files run.
int ReplayFolder(const Target& target, const fs::path& folder) {
  if (!fs::is_directory(folder)) return 0;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const std::string bytes = testing::ReadFileBytes(file.string());
    std::fprintf(stderr, "replaying %s\n", file.c_str());  // names the input if it aborts
    target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  return static_cast<int>(files.size());
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, SeedsAndFormerCrashInputsRunClean) {
  const fs::path root(TESSELLO_SOURCE_DIR);
  EXPECT_GT(ReplayFolder(GetParam(), root / "fuzz/corpus" / GetParam().name), 0) << "no seed corpus";
  ReplayFolder(GetParam(), root / "tests/fixtures/fuzz" / GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(Targets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessello
