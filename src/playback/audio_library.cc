#include <dlfcn.h>

#include <memory>
#include <mutex>

#include "playback/audio_exporter.h"

namespace tessello {
namespace {

// The folders the loader searches for the program itself (its run path with
// $ORIGIN expanded, then the system's), each tried by full name. A plain
// dlopen searches the run path of the object that calls it, and under a
// sanitizer, whose dlopen stands in between, that is no longer the program.
void* OpenOnTheProgramsPath(std::string& why) {
  void* program = dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size{};
  if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return nullptr;
  const auto buffer = std::make_unique<unsigned char[]>(size.dls_size);
  auto* info = reinterpret_cast<Dl_serinfo*>(buffer.get());
  *info = size;
  if (dlinfo(program, RTLD_DI_SERINFO, info) != 0) return nullptr;
  for (unsigned i = 0; i < info->dls_cnt; ++i) {
    const std::string path = std::string(info->dls_serpath[i].dls_name) + "/" + kAudioLibraryName;
    if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
    // A library that is there but does not load says more than "not found".
    if (const char* error = dlerror(); error && std::string(error).find("No such file") == std::string::npos) why = error;
  }
  return nullptr;
}

}  // namespace

AudioExporter* LoadAudioExporter(std::string& reason) {
  static std::once_flag once;
  static AudioExporter* exporter = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    // Never closed: the exporter lives as long as the program.
    void* library = dlopen(kAudioLibraryName, RTLD_NOW | RTLD_LOCAL);
    const char* error = library ? nullptr : dlerror();
    std::string why = error ? error : kAudioLibraryName;
    if (!library) library = OpenOnTheProgramsPath(why);
    if (!library) {
      failure = "audio export is not available: " + why;
      return;
    }
    using Entry = AudioExporter* (*)(int);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, kAudioExporterSymbol));
    exporter = entry ? entry(kAudioExporterVersion) : nullptr;
    if (!exporter) failure = std::string("audio export is not available: ") + kAudioLibraryName + " is of another version";
  });
  reason = failure;
  return exporter;
}

}  // namespace tessello
