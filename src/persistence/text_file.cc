#include "persistence/text_file.h"

#include <cerrno>

#include "model/numbers.h"
#include "persistence/os_files.h"

namespace tessello {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return ToUpper(a) == ToUpper(b); }

// Repeats `step` while it fails and the user answers Retry.
int Retrying(FileErrorReporter& reporter, const std::string& path, int line, const std::function<int()>& step) {
  for (;;) {
    const int error = step();
    if (error == 0) return 0;
    if (const int result = ReportFileError(reporter, MakeFileError(error, path, line))) return result;
  }
}

}  // namespace

// ---- writing ---------------------------------------------------------------

void TextFileBuilder::Line(std::string_view text) {
  text_.append(text);
  text_.append("\r\n");
}

void TextFileBuilder::Number(double value) { Line(PrintForm(value + 0.0)); }  // no "-0"

void TextFileBuilder::Quoted(std::string_view text) {
  text_.push_back('"');
  text_.append(text);
  text_.push_back('"');
  text_.append("\r\n");
}

int SaveTextFile(const std::string& path, std::string_view bytes, FileErrorReporter& reporter) {
  AtomicFileWriter file(path);
  if (const int error = Retrying(reporter, path, 0, [&] { return file.Open(); })) return error;
  if (const int error = Retrying(reporter, path, 0, [&] { return file.Rewrite(bytes); })) return error;
  return Retrying(reporter, path, 0, [&] { return file.Commit(); });
}

int CopyFileReported(const std::string& from, const std::string& to, FileErrorReporter& reporter) {
  int lastError = 0;
  const auto copy = [&] {
    lastError = CopyFileReplacing(from, to);
    return lastError;
  };
  // A missing source is reported with its own path, any other failure with the target's.
  for (;;) {
    if (copy() == 0) return 0;
    const std::string& concerned = FileExists(from) ? to : from;
    if (const int result = ReportFileError(reporter, MakeFileError(lastError, concerned))) return result;
  }
}

// ---- reading ---------------------------------------------------------------

int TextFileReader::Open(FileErrorReporter& reporter) {
  Close();
  line_ = 1;
  return Retrying(reporter, path_, 0, [&] {
    file_ = std::fopen(path_.c_str(), "rb");
    if (!file_) return FileErrorFromErrno(errno, FileAccess::Read, path_);
    // Opening a folder succeeds; reading it does not.
    if (std::fgetc(file_) == EOF && std::ferror(file_)) {
      const int error = errno == EISDIR ? FileErrorNumber::PathFileAccess : FileErrorFromErrno(errno, FileAccess::Read, path_);
      Close();
      return error;
    }
    std::rewind(file_);
    return 0;
  });
}

void TextFileReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

int TextFileReader::ReadLine(FileErrorReporter& reporter, const Store& store) {
  return ReadStep(reporter, store, &TextFileReader::RawLine);
}

int TextFileReader::ReadItem(FileErrorReporter& reporter, const Store& store) {
  return ReadStep(reporter, store, &TextFileReader::RawItem);
}

int TextFileReader::ReadStep(FileErrorReporter& reporter, const Store& store,
                             int (TextFileReader::*read)(std::string&)) {
  const long start = file_ ? std::ftell(file_) : 0;
  const int startLine = line_;
  for (bool retry = false;; retry = true) {
    std::string value;
    int error = retry ? ReopenAt(start) : 0;
    if (error == 0) error = file_ ? (this->*read)(value) : FileErrorNumber::PathFileAccess;
    if (error == 0) error = store(value);
    if (error == 0) return 0;
    line_ = startLine;
    if (const int result = ReportFileError(reporter, MakeFileError(error, path_, startLine))) return result;
  }
}

// A retry reads the value again from the file as it is now, not from what
// was buffered when it failed.
int TextFileReader::ReopenAt(long offset) {
  Close();
  file_ = std::fopen(path_.c_str(), "rb");
  if (!file_) return FileErrorFromErrno(errno, FileAccess::Read, path_);
  if (std::fseek(file_, offset, SEEK_SET) != 0) return FileErrorFromErrno(errno, FileAccess::Read, path_);
  return 0;
}

int TextFileReader::EndOfInputError() const {
  return std::ferror(file_) ? FileErrorNumber::DeviceIO : FileErrorNumber::InputPastEnd;
}

int TextFileReader::RawLine(std::string& value) {
  int c = std::fgetc(file_);
  if (c == EOF) return EndOfInputError();
  for (; c != EOF && c != '\n'; c = std::fgetc(file_)) value.push_back(static_cast<char>(c));
  if (c == '\n') ++line_;
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return std::ferror(file_) ? FileErrorNumber::DeviceIO : 0;
}

void TextFileReader::SkipRestOfLine() {
  for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
    if (c == '\n') {
      ++line_;
      return;
    }
  }
}

int TextFileReader::RawItem(std::string& value) {
  int c = std::fgetc(file_);
  if (c == EOF) return EndOfInputError();
  while (IsBlank(static_cast<char>(c))) c = std::fgetc(file_);

  if (c == '"') {
    for (c = std::fgetc(file_); c != '"'; c = std::fgetc(file_)) {
      if (c == EOF) return EndOfInputError();
      if (c == '\r' || c == '\n') {
        // Any break, CR LF, LF or CR alone, becomes CR LF.
        if (c == '\r') {
          const int next = std::fgetc(file_);
          if (next != '\n' && next != EOF) std::ungetc(next, file_);
        }
        value.append("\r\n");
        ++line_;
        continue;
      }
      value.push_back(static_cast<char>(c));
    }
    SkipRestOfLine();
    return std::ferror(file_) ? FileErrorNumber::DeviceIO : 0;
  }

  for (; c != EOF && c != '\n' && c != ','; c = std::fgetc(file_)) value.push_back(static_cast<char>(c));
  if (c == '\n') ++line_;
  if (c == ',') SkipRestOfLine();
  if (!value.empty() && value.back() == '\r') value.pop_back();
  value = std::string(TrimBlanks(value));
  return std::ferror(file_) ? FileErrorNumber::DeviceIO : 0;
}

// ---- values ----------------------------------------------------------------

int ParseWholeNumber(const std::string& item, int& value) {
  if (!IsNumberText(item)) return FileErrorNumber::TypeMismatch;
  value = WholeNumber(item);
  return 0;
}

int ParseBoolean(const std::string& item, bool& value) {
  const std::string_view text = TrimBlanks(item);
  if (EqualsIgnoringCase(text, "True")) {
    value = true;
  } else if (EqualsIgnoringCase(text, "False")) {
    value = false;
  } else if (IsNumberText(text)) {
    value = NumericValue(text) != 0.0;
  } else {
    return FileErrorNumber::TypeMismatch;
  }
  return 0;
}

int ParseListIndex(const std::string& item, int count, int& value) {
  int index = 0;
  if (const int error = ParseWholeNumber(item, index)) return error;
  if (index < -1 || index >= count) return FileErrorNumber::InvalidPropertyValue;
  value = index;
  return 0;
}

int ParseNumberText(const std::string& item, std::string& value) {
  if (!IsNumberText(item)) return FileErrorNumber::TypeMismatch;
  value = PlainDecimal(RoundHalfEven(NumericValue(item)) + 0.0);  // no "-0"
  return 0;
}

}  // namespace tessello
