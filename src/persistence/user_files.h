// The user-defined scale (".sca": one line) and note-string (".nts": one
// quoted, multi-line text) files. Each holds the text of one field unchanged.
#pragma once

#include <string>

#include "persistence/file_error.h"
#include "persistence/text_file.h"

namespace tessello {

// The files' exact content.
std::string UserScaleFileText(const std::string& userScale);
std::string NoteStringsFileText(const std::string& noteStrings);

// The readers behind the loads, over a file or bytes.
int ReadUserScale(TextFileReader& in, std::string& userScale, FileErrorReporter& reporter);
int ReadNoteStrings(TextFileReader& in, std::string& noteStrings, FileErrorReporter& reporter);

int SaveUserScaleFile(const std::string& path, const std::string& userScale, FileErrorReporter& reporter);
// Takes the first line, without its line end. `userScale` changes only on
// success; an empty file is error 62.
int LoadUserScaleFile(const std::string& path, std::string& userScale, FileErrorReporter& reporter);

int SaveNoteStringsFile(const std::string& path, const std::string& noteStrings, FileErrorReporter& reporter);
// Takes the file's first value: a quoted text with its line breaks (made CR
// LF), or else the text up to the first comma or line end, trimmed.
// `noteStrings` changes only on success; an empty file is error 62.
int LoadNoteStringsFile(const std::string& path, std::string& noteStrings, FileErrorReporter& reporter);

}  // namespace tessello
