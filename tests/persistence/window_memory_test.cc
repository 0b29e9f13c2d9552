// The window's memory in the settings file, beside the other sections.
#include "persistence/window_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_folder.h"

namespace tessello {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

TEST(WindowMemory, IsKeptInItsOwnSectionOfTheSettingsFile) {
  TempFolder folder;
  const std::string path = folder.Path("config/tessello/settings.ini");
  // A missing settings file loads as empty. The save below then has to make the config folders
  // itself.
  EXPECT_EQ(LoadWindowMemory(path).recentCompositions.size(), 0u);
  const WindowMemory memory{{"/songs/b c.cmp", "/songs/a=1.cmp"}, "/home/me/songs", {}};
  ASSERT_TRUE(SaveWindowMemory(memory, path));
  WindowMemory loaded = LoadWindowMemory(path);
  EXPECT_EQ(loaded.recentCompositions, memory.recentCompositions);
  EXPECT_EQ(loaded.lastFolder, memory.lastFolder);

  // A section written by someone else is put in front. The save must keep it and rewrite only the
  // window section.
  WriteFileBytes(path, "[playback]\nsoundfont=/f.sf2\n" + ReadFileBytes(path));
  loaded.recentCompositions.pop_back();
  loaded.recentCompositions.push_back("/a\nb.cmp");  // cannot be one line: left out
  ASSERT_TRUE(SaveWindowMemory(loaded, path));
  // The exact bytes show that only one recent path is left and that default export choices write
  // no keys at all.
  EXPECT_EQ(ReadFileBytes(path), "[playback]\nsoundfont=/f.sf2\n[window]\nrecent=/songs/b c.cmp\nfolder=/home/me/songs\n");
}

TEST(WindowMemory, AudioExportChoicesComeBackAndBadValuesKeepTheDefaults) {
  TempFolder folder;
  const std::string path = folder.Path("settings.ini");
  WindowMemory memory;
  memory.audioExport = {"flac24", 96000, false, -23.5, true, "/home/me/stems"};
  ASSERT_TRUE(SaveWindowMemory(memory, path));
  EXPECT_EQ(LoadWindowMemory(path).audioExport, memory.audioExport);

  // The rate, loudness and normalise values are not accepted, so each keeps its default. Only the
  // format and the stems flag are taken.
  WriteFileBytes(path, "[window]\nexport-format=opus\nexport-rate=22050\nexport-loudness=-80\n"
                       "export-normalise=yes\nexport-stems=1\n");
  AudioExportMemory expected;
  expected.format = "opus";
  expected.stems = true;
  EXPECT_EQ(LoadWindowMemory(path).audioExport, expected);
}

TEST(WindowMemory, RecentCompositionsAreTheNewestEightEachOnce) {
  std::vector<std::string> recent;
  // Nine paths into a list of eight: the newest comes first and /s/1 drops out.
  for (int i = 1; i <= 9; ++i) RememberRecent(recent, "/s/" + std::to_string(i) + ".cmp");
  EXPECT_EQ(recent, (std::vector<std::string>{"/s/9.cmp", "/s/8.cmp", "/s/7.cmp", "/s/6.cmp", "/s/5.cmp",
                                              "/s/4.cmp", "/s/3.cmp", "/s/2.cmp"}));
  // A path already in the list moves to the front, with no second copy and no change in size.
  RememberRecent(recent, "/s/5.cmp");
  EXPECT_EQ(recent.front(), "/s/5.cmp");
  EXPECT_EQ(std::count(recent.begin(), recent.end(), "/s/5.cmp"), 1);
  EXPECT_EQ(recent.size(), 8u);
  // Forgetting removes one path and leaves the others in their order.
  ForgetRecent(recent, "/s/9.cmp");
  EXPECT_EQ(recent, (std::vector<std::string>{"/s/5.cmp", "/s/8.cmp", "/s/7.cmp", "/s/6.cmp", "/s/4.cmp",
                                              "/s/3.cmp", "/s/2.cmp"}));
}

}  // namespace
}  // namespace tessello
