/*
 * Builds the CR LF text that saves write, and reads values back from a text file held whole in
 * memory, reporting each failure through the reporter. SaveTextFile drives an AtomicFileWriter
 * through Open, Rewrite and Commit, each step under Retrying. A TextFileReader must open
 * successfully before it reads. ReadLine and ReadItem share ReadStep, which rewinds to the value's
 * start on every attempt, so a Retry reads the same value again from a fresh load. The Parse
 * functions serve as Store callbacks that turn one item into a field.
 */
#include "persistence/text_file.h"

#include <cerrno>

#include "model/numbers.h"
#include "persistence/os_files.h"

namespace tessello {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed; a CR or LF at either end stays.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return ToUpper(a) == ToUpper(b); }

}  // namespace

// A zero answer from ReportFileError runs the step again; any other answer ends the loop and is
// returned as it is.
int Retrying(FileErrorReporter& reporter, const std::string& path, int line, const std::function<int()>& step) {
  for (;;) {
    const int error = step();
    if (error == 0) return 0;
    if (const int result = ReportFileError(reporter, MakeFileError(error, path, line))) return result;
  }
}

// ---- writing ---------------------------------------------------------------

void TextFileBuilder::Line(std::string_view text) {
  text_.append(text);
  // Every line ends in CR LF; the readers drop one trailing CR, so LF-only files read back alike.
  text_.append("\r\n");
}

// Under default rounding -0.0 + 0.0 is +0.0, which is how the sign of a negative zero is lost
// before printing.
void TextFileBuilder::Number(double value) { Line(PrintForm(value + 0.0)); }  // no "-0"

// The text goes in with no escaping, and RawItem ends a quoted value at the first double quote, so
// only a text without one reads back whole.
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
  // lastError carries the copy's error out of the lambda, so the loop can report it after deciding
  // which path to name.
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
  pos_ = 0;
  line_ = 1;
  open_ = false;
  if (const int error = Retrying(reporter, path_, 0, [&] { return Reload(); })) return error;
  open_ = true;
  return 0;
}

int TextFileReader::Reload() {
  // Bytes given in memory are never read again; only their size is held to the same limit a file
  // read uses.
  if (inMemory_) return bytes_.size() > MaxTextFileBytes ? FileErrorNumber::TooLarge : 0;
  return ReadWholeFile(path_, bytes_, MaxTextFileBytes);
}

int TextFileReader::ReadLine(FileErrorReporter& reporter, const Store& store) {
  return ReadStep(reporter, store, &TextFileReader::RawLine);
}

int TextFileReader::ReadItem(FileErrorReporter& reporter, const Store& store) {
  return ReadStep(reporter, store, &TextFileReader::RawItem);
}

// start and startLine mark where the value begins, and every attempt, the first included, begins
// from them.
int TextFileReader::ReadStep(FileErrorReporter& reporter, const Store& store,
                             int (TextFileReader::*read)(std::string&)) {
  const std::size_t start = pos_;
  const int startLine = line_;
  for (bool retry = false;; retry = true) {
    std::string value;
    pos_ = start;
    // A retry reads the value from the file as it is now, not as it was read.
    int error = retry ? Reload() : 0;
    // A reader that never opened reports PathFileAccess rather than reading empty bytes.
    if (error == 0) error = open_ ? (this->*read)(value) : FileErrorNumber::PathFileAccess;
    if (error == 0) error = store(value);
    if (error == 0) return 0;
    // line_ is restored before the report; pos_ goes back to start only when the loop tries again.
    line_ = startLine;
    if (const int result = ReportFileError(reporter, MakeFileError(error, path_, startLine))) return result;
  }
}

// InputPastEnd comes only when no byte is left at all: for "abc\r\n" the first read gives "abc"
// and the second fails.
int TextFileReader::RawLine(std::string& value) {
  int c = Next();
  if (c == End) return FileErrorNumber::InputPastEnd;
  for (; c != End && c != '\n'; c = Next()) {
    // The CR counts toward the limit, so a line of exactly MaxLineBytes followed by CR LF fails
    // with TooLarge.
    if (value.size() == MaxLineBytes) return FileErrorNumber::TooLarge;
    value.push_back(static_cast<char>(c));
  }
  if (c == '\n') ++line_;
  // Only one trailing CR is removed; a CR elsewhere stays in the value.
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return 0;
}

// Stops just after the LF and counts it; at the end of the bytes it simply stops.
void TextFileReader::SkipRestOfLine() {
  for (int c = Next(); c != End; c = Next()) {
    if (c == '\n') {
      ++line_;
      return;
    }
  }
}

// End is checked before the blanks are skipped, so a last line of only blanks gives an empty item,
// not InputPastEnd.
int TextFileReader::RawItem(std::string& value) {
  int c = Next();
  if (c == End) return FileErrorNumber::InputPastEnd;
  while (IsBlank(static_cast<char>(c))) c = Next();

  if (c == '"') {
    for (c = Next(); c != '"'; c = Next()) {
      if (c == End) return FileErrorNumber::InputPastEnd;
      if (c == '\r' || c == '\n') {
        // Any break, CR LF, LF or CR alone, becomes CR LF.
        if (c == '\r') {
          const int next = Next();
          // After a CR the next byte is taken only if it is LF; any other byte is put back and
          // read as content, so CR LF counts as one break and one line.
          if (next != '\n' && next != End) PutBack();
        }
        value.append("\r\n");
        ++line_;
        continue;
      }
      if (value.size() >= MaxQuotedBytes) return FileErrorNumber::TooLarge;
      value.push_back(static_cast<char>(c));
    }
    // Anything after the closing quote on its line is dropped, commas and further items included.
    SkipRestOfLine();
    return 0;
  }

  // An unquoted item ends at a comma or an LF; after a comma the rest of the line is skipped, so
  // only the first item of a line is read.
  for (; c != End && c != '\n' && c != ','; c = Next()) {
    if (value.size() == MaxLineBytes) return FileErrorNumber::TooLarge;
    value.push_back(static_cast<char>(c));
  }
  if (c == '\n') ++line_;
  if (c == ',') SkipRestOfLine();
  // The CR goes before the trim, so "12 \r" becomes "12 " and then "12".
  if (!value.empty() && value.back() == '\r') value.pop_back();
  value = std::string(TrimBlanks(value));
  return 0;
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
    // Any numeric text counts, so "0" is false while "-1" and "0.5" are true.
    value = NumericValue(text) != 0.0;
  } else {
    return FileErrorNumber::TypeMismatch;
  }
  return 0;
}

int ParseListIndex(const std::string& item, int count, int& value) {
  int index = 0;
  if (const int error = ParseWholeNumber(item, index)) return error;
  // -1 is accepted below the range, and with count 0 only -1 passes.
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
