#include "persistence/app_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tessello {

namespace fs = std::filesystem;

std::string ProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path folder = exe.parent_path();
    if (::access(folder.c_str(), W_OK) == 0) return folder.string();
  }
  fs::path data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    data = fs::path(xdg) / "tessello";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    data = fs::path(home) / ".local" / "share" / "tessello";
  } else {
    data = fs::temp_directory_path(ec) / "tessello";
  }
  fs::create_directories(data, ec);
  return data.string();
}

}  // namespace tessello
