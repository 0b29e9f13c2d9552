// Files on disk: OS errors mapped to the program's error numbers, and writes
// that replace a file only once the new content is safely on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessello {

enum class FileAccess { Read, Write };

// The error number for an errno value met while reading or writing `path`.
int FileErrorFromErrno(int error, FileAccess access, const std::string& path);

// Writes a temporary file beside the target and renames it over the target on
// Commit, so a failed or abandoned write leaves the previous file as it was.
// Each step returns 0 or an error number and may be repeated after a failure.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string target);
  ~AtomicFileWriter();  // an uncommitted temporary file is removed
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  int Open();
  // Appends to the temporary file.
  int Write(std::string_view bytes);
  // Empties the temporary file and writes `bytes` as its whole content.
  int Rewrite(std::string_view bytes);
  // Flushes to disk and renames the temporary file over the target.
  int Commit();
  void Discard();

  // The file written: the target, or the file a link as target points to.
  const std::string& target() const { return target_; }
  // The system's errno of the last failed step, for a message that says why.
  int systemError() const { return systemError_; }

 private:
  int Failed(int error);

  std::string target_;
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

}  // namespace tessello
