// The line-oriented text files: one value per line, CR LF line ends (LF alone
// is accepted when reading), numbers in print form, booleans True/False and
// quoted multi-line texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "persistence/file_error.h"

namespace tessello {

// Repeats `step` while it fails and the user answers Retry; a failure is
// reported with `path` and `line`. 0 or the error number.
int Retrying(FileErrorReporter& reporter, const std::string& path, int line, const std::function<int()>& step);

// ---- writing ---------------------------------------------------------------

class TextFileBuilder {
 public:
  void Line(std::string_view text);
  // " 120 ", "-1 "
  void Number(double value);
  void Flag(bool on) { Number(on ? 1 : 0); }
  void Boolean(bool value) { Line(value ? "True" : "False"); }
  // The text between double quotes, its own line breaks included.
  void Quoted(std::string_view text);

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Writes `bytes` as the whole content of `path`, through a temporary file
// renamed over it, so a failed or cancelled save leaves the old file intact.
// Each failed step is reported; Retry repeats it. Returns 0 or the error number.
int SaveTextFile(const std::string& path, std::string_view bytes, FileErrorReporter& reporter);

// Copies `from` over `to`, reporting failures like SaveTextFile.
int CopyFileReported(const std::string& from, const std::string& to, FileErrorReporter& reporter);

// ---- reading ---------------------------------------------------------------

// Far above any real file: a composition is about 10 KB, the widest about 30 KB.
inline constexpr std::size_t MaxTextFileBytes = 8u << 20;
inline constexpr std::size_t MaxLineBytes = 64u << 10;
// A quoted text spans lines: the note strings of a composition.
inline constexpr std::size_t MaxQuotedBytes = 256u << 10;

// Reads values from a text file, or from bytes standing for one. The file is
// read whole when opened; a failed read leaves the position at the start of
// the value, and Retry reads the file again from disk and that value anew.
class TextFileReader {
 public:
  explicit TextFileReader(std::string path) : path_(std::move(path)) {}
  // Reads `bytes` as the content of a file named `name` (used in messages).
  TextFileReader(std::string name, std::string bytes)
      : path_(std::move(name)), bytes_(std::move(bytes)), inMemory_(true) {}

  // Reads the file, reporting a failure; Retry tries again. 0 or the error number.
  int Open(FileErrorReporter& reporter);

  // Each reads one value and hands it to `store`, which returns 0 or an error
  // number (13 for a non-number, 380 for an index a list does not hold) and
  // changes nothing on failure. Failures are reported with the path and the
  // line; Retry reads the value again. Returns 0 or the error number.
  using Store = std::function<int(const std::string&)>;
  // The whole line, exactly as it stands.
  int ReadLine(FileErrorReporter& reporter, const Store& store);
  // A quoted text (up to the next double quote, line breaks made CR LF), or
  // else the text up to a comma or the line end without surrounding blanks.
  // The rest of the line is skipped.
  int ReadItem(FileErrorReporter& reporter, const Store& store);

  const std::string& path() const { return path_; }
  int line() const { return line_; }

 private:
  static constexpr int End = -1;

  int ReadStep(FileErrorReporter& reporter, const Store& store, int (TextFileReader::*read)(std::string&));
  int Reload();
  int Next() { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : End; }
  void PutBack() { --pos_; }
  int RawLine(std::string& value);
  int RawItem(std::string& value);
  void SkipRestOfLine();

  std::string path_;
  std::string bytes_;
  bool inMemory_ = false;
  bool open_ = false;
  std::size_t pos_ = 0;
  int line_ = 1;  // the line the next value starts on
};

// ---- values ----------------------------------------------------------------

// Parsers for TextFileReader::Store. Each returns 0 or an error number.
// A whole number: the item must be a number, which is rounded half to even.
int ParseWholeNumber(const std::string& item, int& value);
// "True"/"False" (any case), or a number: non-zero is true.
int ParseBoolean(const std::string& item, bool& value);
// A whole number that must lie in [-1, count - 1] (-1: nothing selected).
int ParseListIndex(const std::string& item, int count, int& value);
// A whole number, kept as its plain decimal text ("120").
int ParseNumberText(const std::string& item, std::string& value);

}  // namespace tessello
