#include "persistence/os_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <utility>

#include "persistence/file_error.h"

namespace tessello {


namespace {

std::string ParentFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::atomic<unsigned> tempCounter{0};

// Writing through a link replaces the file it points to; the link stays.
std::string FollowLinks(std::string path) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (int hops = 0; hops < 40 && fs::is_symlink(path, error); ++hops) {
    const fs::path target = fs::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target.string() : (fs::path(ParentFolder(path)) / target).string();
  }
  return path;
}

// The unfinished files of this process, for a signal handler to remove:
// plain arrays, as nothing else may be touched there.
// A mix and sixteen stems may be unfinished at once, beside a MIDI write.
constexpr int PartialSlots = 32;
constexpr std::size_t PartialPathMax = 4096;
char partialPaths[PartialSlots][PartialPathMax];
std::atomic<bool> partialUsed[PartialSlots];

// Puts `temp` in place of the regular file `target` and removes the old
// content, as a rename does. ext4 writes a file renamed over another out to
// disk before the rename returns (milliseconds for a few megabytes), which
// only a Synced write wants; an exchange of the two names is as atomic and
// not held up. False, with nothing changed, where the target is no regular
// file or the file system cannot exchange.
bool ExchangeWithRegularFile(const std::string& temp, const std::string& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) return false;
  ::unlink(temp.c_str());
  return true;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& target) {
  namespace fs = std::filesystem;
  const std::string written = FollowLinks(target);
  const std::string folder = ParentFolder(written);
  const std::string prefix = written.substr(written.rfind('/') == std::string::npos ? 0 : written.rfind('/') + 1) + ".tmp-";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    // name.tmp-PID-N, as AtomicFileWriter makes them.
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789-") != std::string::npos) continue;
    const long pid = std::strtol(rest.c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH) ::unlink(entry.path().c_str());
  }
}

int RegisterPartialFile(const std::string& path) {
  if (path.size() >= PartialPathMax) return -1;
  for (int slot = 0; slot < PartialSlots; ++slot) {
    bool expected = false;
    if (!partialUsed[slot].load() && partialUsed[slot].compare_exchange_strong(expected, true)) {
      std::memcpy(partialPaths[slot], path.c_str(), path.size() + 1);
      return slot;
    }
  }
  return -1;
}

void ForgetPartialFile(int slot) {
  if (slot >= 0 && slot < PartialSlots) partialUsed[slot].store(false);
}

void RemovePartialFiles() {
  for (int slot = 0; slot < PartialSlots; ++slot)
    if (partialUsed[slot].load()) ::unlink(partialPaths[slot]);
}

int FileErrorFromErrno(int error, FileAccess access, const std::string& path) {
  switch (error) {
    case ENOENT:
      // Writing only ever fails this way when the folder is missing.
      if (access == FileAccess::Write || !IsFolder(ParentFolder(path))) return FileErrorNumber::PathNotFound;
      return FileErrorNumber::FileNotFound;
    case ENOTDIR:
      return FileErrorNumber::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return FileErrorNumber::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileErrorNumber::DiskFull;
    case EIO:
      return FileErrorNumber::DeviceIO;
    case EMFILE:
    case ENFILE:
      return 67;  // too many files
    default:
      return FileErrorNumber::PathFileAccess;
  }
}

AtomicFileWriter::AtomicFileWriter(std::string target, Durability durability)
    : target_(FollowLinks(std::move(target))), durability_(durability) {}

int AtomicFileWriter::Failed(int error) {
  systemError_ = error;
  return FileErrorFromErrno(error, FileAccess::Write, target_);
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

int AtomicFileWriter::Open() {
  Discard();
  for (;;) {
    temp_ = target_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(tempCounter++);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    const int error = errno;
    temp_.clear();
    if (error == EEXIST) continue;
    return Failed(error);
  }
  partialSlot_ = RegisterPartialFile(temp_);
  // A replaced file keeps its permissions.
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
  return 0;
}

int AtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) return FileErrorNumber::PathFileAccess;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failed(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int AtomicFileWriter::WriteParts(std::span<const std::string_view> parts) {
  if (fd_ < 0) return FileErrorNumber::PathFileAccess;
  constexpr std::size_t MaxParts = 64;
  if (parts.size() > MaxParts) {
    for (const std::string_view part : parts)
      if (const int error = Write(part)) return error;
    return 0;
  }
  iovec vectors[MaxParts];
  std::size_t count = 0;
  for (const std::string_view part : parts) {
    if (part.empty()) continue;
    vectors[count++] = {const_cast<char*>(part.data()), part.size()};
  }
  iovec* next = vectors;
  while (count > 0) {
    const ssize_t written = ::writev(fd_, next, static_cast<int>(count));
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failed(errno);
    }
    // A short write: skip what went out and go on from the rest.
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  return 0;
}

int AtomicFileWriter::Rewrite(std::string_view bytes) {
  if (fd_ < 0) return FileErrorNumber::PathFileAccess;
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0)
    return Failed(errno);
  return Write(bytes);
}

int AtomicFileWriter::Commit() {
  if (fd_ < 0) return FileErrorNumber::PathFileAccess;
  if (durability_ == Durability::Synced) {
    if (::fdatasync(fd_) != 0 && errno != EINVAL) return Failed(errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Failed(errno);
  } else if (!ExchangeWithRegularFile(temp_, target_)) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Failed(errno);
  }
  ::close(fd_);
  fd_ = -1;
  temp_.clear();
  ForgetPartialFile(std::exchange(partialSlot_, -1));
  return 0;
}

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  ForgetPartialFile(std::exchange(partialSlot_, -1));
}

int ReadWholeFile(const std::string& path, std::string& bytes, std::size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileErrorFromErrno(errno, FileAccess::Read, path);
  if (IsFolder(path)) {
    ::close(fd);
    return FileErrorNumber::PathFileAccess;
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return FileErrorFromErrno(error, FileAccess::Read, path);
    }
    content.append(buffer, static_cast<std::size_t>(n));
    // A device that never ends (/dev/zero) or a file far past any real one.
    if (content.size() > maxBytes) {
      ::close(fd);
      return FileErrorNumber::TooLarge;
    }
  }
  ::close(fd);
  bytes = std::move(content);
  return 0;
}

int CopyFileReplacing(const std::string& from, const std::string& to) {
  std::string bytes;
  if (const int error = ReadWholeFile(from, bytes)) return error;
  AtomicFileWriter writer(to);
  if (const int error = writer.Open()) return error;
  if (const int error = writer.Write(bytes)) return error;
  return writer.Commit();
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RenameFileReplacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace tessello
