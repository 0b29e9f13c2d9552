// The one way every file operation reports a failure: a number, a short
// description, and the user's answer Retry or Cancel.
#pragma once

#include <string>
#include <string_view>

namespace tessello {

namespace FileErrorNumber {
inline constexpr int TooLarge = 7;  // a file or value past the reader's limits
inline constexpr int TypeMismatch = 13;
inline constexpr int FileNotFound = 53;
inline constexpr int DeviceIO = 57;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEnd = 62;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccess = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int InvalidPropertyValue = 380;
}  // namespace FileErrorNumber

struct FileError {
  int number = 0;
  std::string description;
  std::string path;  // the file concerned, for messages outside the window
  int line = 0;      // the line being read or written, 0 when none
};

// Short plain-English description of an error number.
std::string ErrorDescription(int number);
FileError MakeFileError(int number, std::string path = {}, int line = 0);

// 53-76: the description alone; other numbers "Error #N: description".
std::string FileErrorMessage(const FileError& error);

enum class FileErrorAnswer { Retry, Cancel };

class FileErrorReporter {
 public:
  virtual ~FileErrorReporter() = default;
  virtual FileErrorAnswer Report(const FileError& error) = 0;
};

// Answers Cancel and remembers the last error (headless callers).
class CancellingReporter : public FileErrorReporter {
 public:
  FileErrorAnswer Report(const FileError& error) override {
    last = error;
    return FileErrorAnswer::Cancel;
  }
  FileError last;
};

// 0 when the user chose Retry, otherwise the error number.
int ReportFileError(FileErrorReporter& reporter, const FileError& error);

}  // namespace tessello
