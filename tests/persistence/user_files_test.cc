/*
 * Checks the note strings and user scale files. Note strings are saved as one quoted value ended
 * by CR LF and loaded back as the first value of whatever file is given, with each line break made
 * CR LF. The scale is saved as one line and only the first line is loaded. A load that fails
 * leaves the caller's text untouched and reports the path it was given.
 */
#include "persistence/user_files.h"

#include <gtest/gtest.h>

#include "support/scripted_reporter.h"
#include "support/temp_folder.h"

namespace tessello {
namespace {

using testing::ReadFileBytes;
using testing::ScriptedReporter;
using testing::TempFolder;
using testing::WriteFileBytes;

TEST(NoteStringsFile, SavedTextLoadsBackExactlyWithItsLineBreaks) {
  TempFolder folder;
  const std::string path = folder.Path("mine.nts");
  // A blank line and leading and trailing spaces must survive the round trip inside the quotes.
  const std::string text = "C D E\r\n\r\n  q4 G  \r\nA";
  ScriptedReporter reporter;
  ASSERT_EQ(SaveNoteStringsFile(path, text, reporter), 0);
  EXPECT_EQ(ReadFileBytes(path), "\"" + text + "\"\r\n");
  std::string loaded = "old";
  ASSERT_EQ(LoadNoteStringsFile(path, loaded, reporter), 0);
  EXPECT_EQ(loaded, text);
}

TEST(NoteStringsFile, ReadsTheFirstValueOfAnyFile) {
  // Inside quotes a bare LF or CR becomes CR LF. An unquoted value ends at a comma or a line end.
  // Text with no line end is read whole, and a lone CR LF gives an empty value.
  struct Case {
    const char* content;
    const char* value;
  } cases[] = {
      {"\"A\nB\rC\r\nD\"\n", "A\r\nB\r\nC\r\nD"},  // breaks made CR LF
      {"  \"E F\" , \"G\"\r\n", "E F"},
      {"  C D , E\r\nF\r\n", "C D"},
      {"C D", "C D"},
      {"\r\n", ""},
  };
  TempFolder folder;
  const std::string path = folder.Path("any.nts");
  for (const auto& c : cases) {
    WriteFileBytes(path, c.content);
    std::string loaded = "old";
    ScriptedReporter reporter;
    EXPECT_EQ(LoadNoteStringsFile(path, loaded, reporter), 0) << c.content;
    EXPECT_EQ(loaded, c.value) << c.content;
  }
}

TEST(UserScaleFile, SavesOneLineAndLoadsOnlyTheFirst) {
  TempFolder folder;
  const std::string path = folder.Path("scale.sca");
  ScriptedReporter reporter;
  ASSERT_EQ(SaveUserScaleFile(path, " C D# G ", reporter), 0);
  EXPECT_EQ(ReadFileBytes(path), " C D# G \r\n");
  // Only the first line is kept, with its comma and its outer spaces.
  WriteFileBytes(path, " A B, C \r\nD E\r\n");
  std::string loaded;
  ASSERT_EQ(LoadUserScaleFile(path, loaded, reporter), 0);
  EXPECT_EQ(loaded, " A B, C ");
}

TEST(UserFiles, EmptyOrMissingFileFailsAndTheFieldKeepsItsText) {
  TempFolder folder;
  WriteFileBytes(folder.Path("empty.sca"), "");
  WriteFileBytes(folder.Path("open.nts"), "\"C D\r\nE");  // the closing quote never comes
  // An empty file gives 62 to both loaders, as does a quote never closed. A missing file gives 53
  // and a folder 75.
  struct Case {
    std::string path;
    bool scale;
    int error;
  } cases[] = {
      {folder.Path("empty.sca"), true, 62},
      {folder.Path("empty.sca"), false, 62},
      {folder.Path("open.nts"), false, 62},
      {folder.Path("none.nts"), false, 53},
      {folder.path().string(), true, 75},  // a folder
  };
  for (const auto& c : cases) {
    std::string field = "kept";
    ScriptedReporter reporter;
    const int result = c.scale ? LoadUserScaleFile(c.path, field, reporter) : LoadNoteStringsFile(c.path, field, reporter);
    EXPECT_EQ(result, c.error) << c.path;
    EXPECT_EQ(field, "kept") << c.path;
    ASSERT_EQ(reporter.errors.size(), 1u) << c.path;
    EXPECT_EQ(reporter.errors[0].path, c.path);
  }
}

}  // namespace
}  // namespace tessello
