#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <string_view>

#include "playback/audio_exporter.h"

namespace tessello {
namespace {

// The folder of the running program, as the loader's $ORIGIN is.
std::string ProgramFolder() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  const std::string program(path, size_t(length));
  return program.substr(0, program.find_last_of('/'));
}

// Each folder of TESSELLO_AUDIO_FOLDERS (beside the program in the build
// folder, its private folder once installed), taken from the program's
// folder as $ORIGIN is, tried by full name; then the system's own search.
// Not a run path on the program: the loader would search it for the C++
// runtime and libc too, a hundred failed opens at every start.
void* OpenAudioLibrary(std::string& why) {
  const std::string origin = ProgramFolder();
  std::string_view folders = TESSELLO_AUDIO_FOLDERS;
  while (!folders.empty()) {
    const size_t colon = folders.find(':');
    const std::string folder(folders.substr(0, colon));
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    const std::string path = (folder.starts_with('/') ? folder : origin + "/" + folder) + "/" + kAudioLibraryName;
    if (::access(path.c_str(), F_OK) != 0) continue;
    if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
    // There but not loadable (a missing dependency, say): that is the reason to give.
    const char* error = dlerror();
    why = error ? error : path;
    return nullptr;
  }
  void* library = dlopen(kAudioLibraryName, RTLD_NOW | RTLD_LOCAL);
  const char* error = library ? nullptr : dlerror();
  if (error) why = error;
  return library;
}

}  // namespace

AudioExporter* LoadAudioExporter(std::string& reason) {
  static std::once_flag once;
  static AudioExporter* exporter = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    // Never closed: the exporter lives as long as the program.
    std::string why = kAudioLibraryName;
    void* library = OpenAudioLibrary(why);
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
