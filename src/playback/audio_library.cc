#include <dlfcn.h>

#include <mutex>

#include "playback/audio_exporter.h"

namespace tessello {

AudioExporter* LoadAudioExporter(std::string& reason) {
  static std::once_flag once;
  static AudioExporter* exporter = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    // Never closed: the exporter lives as long as the program.
    void* library = dlopen(kAudioLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      failure = std::string("audio export is not available: ") + (why ? why : kAudioLibraryName);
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
