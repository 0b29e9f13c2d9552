/*
 * Sets up the per-user data folder and finds the executable and its help file. Both writers of
 * default.cmp first produce default.cmp.part and hand it to Publish, which moves it into place
 * only when no default.cmp exists. PrepareDataFolder first tries to take over the old folder's
 * files. It writes the defaults only when no default.cmp exists.
 */
#include "persistence/app_paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tessello {

namespace fs = std::filesystem;

namespace {

// Moves a finished part file to its name unless that exists by now, so an
// interrupted write is never taken for the composition.
bool Publish(const fs::path& part, const fs::path& target) {
  std::error_code ec;
  if (!fs::exists(target, ec)) {
    fs::rename(part, target, ec);
    if (!ec) return true;
  }
  fs::remove(part, ec);
  return false;
}

}  // namespace

std::string UserDataFolder() {
  std::error_code ec;
  fs::path data;
  // Relative values are invalid by the XDG rules and are ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    data = fs::path(xdg) / "tessello";
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    data = fs::path(home) / ".local" / "share" / "tessello";
  } else {
    // With neither variable usable, the system temporary folder is used. Errors from it and from
    // create_directories are ignored, so the returned path may not exist.
    data = fs::temp_directory_path(ec) / "tessello";
  }
  fs::create_directories(data, ec);
  return data.string();
}

std::string ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

bool TakeOverOldWorkingFiles(const std::string& oldFolder, const std::string& dataFolder) {
  std::error_code ec;
  // Taking over from the data folder itself does nothing. fs::equivalent returns false with an
  // error when either path is missing, so the copy then goes ahead if the checks below pass.
  if (oldFolder.empty() || fs::equivalent(oldFolder, dataFolder, ec)) return false;
  const fs::path from(oldFolder);
  const fs::path to(dataFolder);
  if (fs::exists(to / "default.cmp", ec) || !fs::is_regular_file(from / "default.cmp", ec)) return false;
  // The companion first: default.cmp arriving last marks the take-over done.
  if (fs::is_regular_file(from / "default.mid", ec))
    fs::copy_file(from / "default.mid", to / "default.mid", fs::copy_options::skip_existing, ec);
  const fs::path part = to / "default.cmp.part";
  // Overwriting replaces a part file left by an interrupted earlier run.
  if (!fs::copy_file(from / "default.cmp", part, fs::copy_options::overwrite_existing, ec)) return false;
  return Publish(part, to / "default.cmp");
}

DataFolderStart PrepareDataFolder(const std::string& oldFolder, const std::string& dataFolder,
                                  const std::string& newCompositionText) {
  if (TakeOverOldWorkingFiles(oldFolder, dataFolder)) return DataFolderStart::TookOver;
  const fs::path target = fs::path(dataFolder) / "default.cmp";
  std::error_code ec;
  if (fs::exists(target, ec)) return DataFolderStart::AsItWas;
  const fs::path part = fs::path(dataFolder) / "default.cmp.part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << newCompositionText;
    out.close();
    // Closing flushes, so this check also catches a failed final write; the part file is then
    // removed.
    if (!out) {
      fs::remove(part, ec);
      return DataFolderStart::AsItWas;
    }
  }
  return Publish(part, target) ? DataFolderStart::WroteDefaults : DataFolderStart::AsItWas;
}

std::string HelpFilePath(const std::string& executableFolder) {
  const fs::path beside = fs::path(executableFolder) / "tessello-help.html";
  // lexically_normal folds the "..": an executable folder /opt/t/bin gives
  // /opt/t/share/tessello/tessello-help.html.
  const fs::path installed =
      (fs::path(executableFolder) / ".." / "share" / "tessello" / "tessello-help.html").lexically_normal();
  std::error_code ec;
  if (fs::is_regular_file(beside, ec)) return beside.string();
  return installed.string();
}

}  // namespace tessello
