/*
 * Maps error numbers to descriptions, builds FileError values and turns a reporter's answer into
 * the 0-or-number result that every file operation returns.
 */
#include "persistence/file_error.h"

namespace tessello {

std::string ErrorDescription(int number) {
  switch (number) {
    case 7: return "Out of memory: a value or file too large to read";
    case 13: return "Type mismatch";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 59: return "Bad record length";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 63: return "Bad record number";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 74: return "Can't rename with different drive";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    case 380: return "Invalid property value";
    // Any number without an entry, 0 included, gets this generic text.
    default: return "Application-defined or object-defined error";
  }
}

FileError MakeFileError(int number, std::string path, int line) {
  return {number, ErrorDescription(number), std::move(path), line};
}

std::string FileErrorMessage(const FileError& error) {
  // 53 reads "File not found", while 13 reads "Error #13: Type mismatch". A number in 53-76 with
  // no entry, such as 56, shows the generic description with no number.
  if (error.number >= 53 && error.number <= 76) return error.description;
  return "Error #" + std::to_string(error.number) + ": " + error.description;
}

int ReportFileError(FileErrorReporter& reporter, const FileError& error) {
  // Retry gives 0 so the caller repeats the failed step, and Cancel passes the error number back
  // up.
  return reporter.Report(error) == FileErrorAnswer::Retry ? 0 : error.number;
}

}  // namespace tessello
