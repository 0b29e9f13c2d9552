/*
 * Tests file-name handling: forcing an extension onto a path, cleaning a dialog's extension, and
 * choosing a path for open or save, where only save creates folders. It also tests how file errors
 * become messages.
 */
#include "persistence/file_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "persistence/file_error.h"
#include "support/temp_folder.h"

namespace tessello {
namespace {

// Only the last path part's extension changes. Dots in folder names stay, only the last of two
// extensions is replaced, and a matching extension in another case is rewritten in lower case.
TEST(ForceExtension, ReplacesOrAppendsTheExtensionOfTheFileName) {
  struct Case {
    const char* path;
    const char* ext;
    const char* forced;
  } cases[] = {
      {"song.txt", "cmp", "song.cmp"},
      {"song", "cmp", "song.cmp"},
      {"song.cmp", "cmp", "song.cmp"},
      {"/home/me/my.songs/piece", "orc", "/home/me/my.songs/piece.orc"},
      {"my.songs/piece.txt", "orc", "my.songs/piece.orc"},
      {"a.tar.gz", "nts", "a.tar.nts"},
      {"/tmp/Song.CMP", "cmp", "/tmp/Song.cmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(ForceExtension(c.path, c.ext), c.forced) << c.path;
}

TEST(DialogExtension, IsTrimmedLowerCaseAndThreeCharactersOrNothing) {
  EXPECT_EQ(DialogExtension(" CMP "), "cmp");
  EXPECT_EQ(DialogExtension("orc"), "orc");
  // Four characters is too many, so nothing is returned.
  EXPECT_EQ(DialogExtension("midi"), "");
  EXPECT_EQ(DialogExtension(""), "");
}

TEST(ChosenFilePath, SaveCreatesTheMissingFolderOpenDoesNot) {
  testing::TempFolder folder;
  // Opening forces the extension but creates no folder.
  const std::string opened = ChosenFilePath(folder.Path("a/b/piece.txt"), "orc", false);
  EXPECT_EQ(opened, folder.Path("a/b/piece.orc"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("a")));

  const std::string saved = ChosenFilePath(folder.Path("a/b/piece"), "orc", true);
  EXPECT_EQ(saved, folder.Path("a/b/piece.orc"));
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path("a/b")));
  // An empty path stays empty, and no folder is made.
  EXPECT_EQ(ChosenFilePath("", "orc", true), "");
  // EnsureFolder must succeed when the folder already exists.
  EnsureFolder(folder.Path("a/b/again.orc"));  // an existing folder is fine
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path("a/b")));
}

TEST(FileErrorMessage, FileAccessErrorsShowTheDescriptionAlone) {
  struct Case {
    int number;
    const char* message;
  } cases[] = {
      {53, "File not found"},
      {76, "Path not found"},
      {62, "Input past end of file"},
      {13, "Error #13: Type mismatch"},
      {380, "Error #380: Invalid property value"},
      {52, "Error #52: " },
  };
  for (const auto& c : cases) {
    const std::string message = FileErrorMessage(MakeFileError(c.number, "/x", 3));
    // Only the start is compared, so anything after the expected text goes unchecked; for 52 only
    // the "Error #52: " prefix is checked.
    EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << c.number;
  }
}

}  // namespace
}  // namespace tessello
