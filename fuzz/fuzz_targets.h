// One function per fuzz target: decode the input, run the code under test,
// check what must hold of the result. libFuzzer calls them through
// LLVMFuzzerTestOneInput; the regression tests call them on saved inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessello::fuzz {

int FuzzNoteStrings(const std::uint8_t* data, std::size_t size);
int FuzzStructureSetup(const std::uint8_t* data, std::size_t size);
int FuzzCompositionFile(const std::uint8_t* data, std::size_t size);
int FuzzOrchestrationFile(const std::uint8_t* data, std::size_t size);
int FuzzUserFiles(const std::uint8_t* data, std::size_t size);
int FuzzCompose(const std::uint8_t* data, std::size_t size);

}  // namespace tessello::fuzz

// Only the libFuzzer build defines the entry point; each target file names its function.
#ifdef TESSELLO_LIBFUZZER
#define TESSELLO_FUZZ_ENTRY(function)                                                  \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    return tessello::fuzz::function(data, size);                                       \
  }
#else
#define TESSELLO_FUZZ_ENTRY(function)
#endif
