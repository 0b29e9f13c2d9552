/*
 * Saves and loads two one-field files on top of the shared text-file code. A save builds the
 * file's exact bytes with TextFileBuilder and hands them to SaveTextFile. A load opens a
 * TextFileReader and takes only its first value, through ReadLine for the scale and through
 * ReadItem for the note strings.
 */
#include "persistence/user_files.h"

#include "persistence/text_file.h"

namespace tessello {

namespace {

using Read = int (TextFileReader::*)(FileErrorReporter&, const TextFileReader::Store&);

// The value lands in a local first and moves into field only when the read returned 0, so a failed
// or cancelled load leaves field unchanged; this store itself never fails.
int ReadFirstValue(TextFileReader& in, Read read, std::string& field, FileErrorReporter& reporter) {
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

std::string UserScaleFileText(const std::string& userScale) {
  TextFileBuilder out;
  out.Line(userScale);
  return out.text();
}

std::string NoteStringsFileText(const std::string& noteStrings) {
  TextFileBuilder out;
  // Quoted keeps the text's own line breaks, which ReadItem returns as CR LF.
  out.Quoted(noteStrings);
  return out.text();
}

int ReadUserScale(TextFileReader& in, std::string& userScale, FileErrorReporter& reporter) {
  return ReadFirstValue(in, &TextFileReader::ReadLine, userScale, reporter);
}

int ReadNoteStrings(TextFileReader& in, std::string& noteStrings, FileErrorReporter& reporter) {
  return ReadFirstValue(in, &TextFileReader::ReadItem, noteStrings, reporter);
}

int SaveUserScaleFile(const std::string& path, const std::string& userScale, FileErrorReporter& reporter) {
  return SaveTextFile(path, UserScaleFileText(userScale), reporter);
}

int LoadUserScaleFile(const std::string& path, std::string& userScale, FileErrorReporter& reporter) {
  TextFileReader in(path);
  return ReadUserScale(in, userScale, reporter);
}

int SaveNoteStringsFile(const std::string& path, const std::string& noteStrings, FileErrorReporter& reporter) {
  return SaveTextFile(path, NoteStringsFileText(noteStrings), reporter);
}

int LoadNoteStringsFile(const std::string& path, std::string& noteStrings, FileErrorReporter& reporter) {
  TextFileReader in(path);
  return ReadNoteStrings(in, noteStrings, reporter);
}

}  // namespace tessello
