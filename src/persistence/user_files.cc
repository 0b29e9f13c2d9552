#include "persistence/user_files.h"

#include "persistence/text_file.h"

namespace tessello {

namespace {

using Read = int (TextFileReader::*)(FileErrorReporter&, const TextFileReader::Store&);

int LoadFirstValue(const std::string& path, Read read, std::string& field, FileErrorReporter& reporter) {
  TextFileReader in(path);
  if (const int error = in.Open(reporter)) return error;
  std::string value;
  const int error = (in.*read)(reporter, [&](const std::string& s) {
    value = s;
    return 0;
  });
  if (error == 0) field = std::move(value);
  return error;
}

}  // namespace

int SaveUserScaleFile(const std::string& path, const std::string& userScale, FileErrorReporter& reporter) {
  TextFileBuilder out;
  out.Line(userScale);
  return SaveTextFile(path, out.text(), reporter);
}

int LoadUserScaleFile(const std::string& path, std::string& userScale, FileErrorReporter& reporter) {
  return LoadFirstValue(path, &TextFileReader::ReadLine, userScale, reporter);
}

int SaveNoteStringsFile(const std::string& path, const std::string& noteStrings, FileErrorReporter& reporter) {
  TextFileBuilder out;
  out.Quoted(noteStrings);
  return SaveTextFile(path, out.text(), reporter);
}

int LoadNoteStringsFile(const std::string& path, std::string& noteStrings, FileErrorReporter& reporter) {
  return LoadFirstValue(path, &TextFileReader::ReadItem, noteStrings, reporter);
}

}  // namespace tessello
