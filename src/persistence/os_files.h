// Files on disk: OS errors mapped to the program's error numbers, and writes
// that replace a file only once the new content is safely on disk.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessello {

enum class FileAccess { Read, Write };

// The error number for an errno value met while reading or writing `path`.
int FileErrorFromErrno(int error, FileAccess access, const std::string& path);

// What Commit waits for. Either way the target holds the old or the whole new
// content, never a mix, to every reader; Synced also waits until the bytes are
// on the disk, so that the new content survives a power cut right after the
// rename. A user's own documents are Synced; an output made again by running
// the same command need not pay milliseconds for that.
enum class Durability { Synced, RenameOnly };

// Writes a temporary file beside the target and renames it over the target on
// Commit, so a failed or abandoned write leaves the previous file as it was.
// Each step returns 0 or an error number and may be repeated after a failure.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string target, Durability durability = Durability::Synced);
  ~AtomicFileWriter();  // an uncommitted temporary file is removed
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  int Open();
  // Appends to the temporary file.
  int Write(std::string_view bytes);
  // Appends the parts in order, in one system call where it can.
  int WriteParts(std::span<const std::string_view> parts);
  // Empties the temporary file and writes `bytes` as its whole content.
  int Rewrite(std::string_view bytes);
  // Flushes to disk when Synced and renames the temporary file over the target.
  int Commit();
  void Discard();

  // The file written: the target, or the file a link as target points to.
  const std::string& target() const { return target_; }
  // The system's errno of the last failed step, for a message that says why.
  int systemError() const { return systemError_; }

 private:
  int Failed(int error);

  std::string target_;
  Durability durability_;
  std::string temp_;
  int fd_ = -1;
  int partialSlot_ = -1;
  int systemError_ = 0;
};

// Removes what a write to `target` left behind when its program was killed
// outright: temporary files of its pattern whose process no longer runs.
void RemoveStaleTemporaries(const std::string& target);

// Unfinished files (temporary files of writes in progress) are registered,
// so that a signal handler can remove them: RemovePartialFiles only unlinks.
int RegisterPartialFile(const std::string& path);
void ForgetPartialFile(int slot);
void RemovePartialFiles();

// Reads a whole file; 0 or an error number (TooLarge past `maxBytes`).
int ReadWholeFile(const std::string& path, std::string& bytes, std::size_t maxBytes = SIZE_MAX);

// Copies `from` over `to` (through a temporary file beside `to`); 0 or an error number.
int CopyFileReplacing(const std::string& from, const std::string& to);

bool FileExists(const std::string& path);

// Renames `from` to `to`, replacing a file of that name; false when it failed.
bool RenameFileReplacing(const std::string& from, const std::string& to);

}  // namespace tessello
