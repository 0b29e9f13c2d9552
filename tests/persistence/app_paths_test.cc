/*
 * Tests where the program keeps its data. UserDataFolder follows XDG_DATA_HOME or HOME and creates
 * the folder. TakeOverOldWorkingFiles copies the working composition and its companion from an old
 * folder into the data folder. PrepareDataFolder chooses between a take-over, writing defaults,
 * and leaving things as they were. HelpFilePath prefers the help file beside the executable, then
 * the share folder. Temporary folders and environment overrides confine each test to its own
 * files.
 */
#include "persistence/app_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "support/temp_folder.h"

namespace tessello {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  // Any current value is copied into old_ before the change. A null value unsets the variable
  // instead of setting it.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // A variable that had no value before is unset again, not left set to an empty string.
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  // Only the pointer is stored, so the name must outlive the object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserDataFolder, FollowsXdgDataHomeElseHomeAndIsCreated) {
  TempFolder folder;
  const std::string home = folder.Path("home");
  const std::string xdg = folder.Path("xdg data");
  struct Case {
    std::optional<std::string> xdgDataHome;
    std::string expected;
  } cases[] = {
      {xdg, xdg + "/tessello"},
      {std::nullopt, home + "/.local/share/tessello"},
      {"", home + "/.local/share/tessello"},
      {"relative/data", home + "/.local/share/tessello"},  // ignored, as the XDG rules say
  };
  // HOME stays the same for every case, and only XDG_DATA_HOME changes.
  const ScopedEnv homeEnv("HOME", home.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdgDataHome.value_or("(unset)"));
    // Deleting home before each case makes each case prove that the folder gets created, not that
    // it survived from the case before.
    fs::remove_all(folder.path() / "home");
    // A null value makes ScopedEnv unset the variable, which gives the unset case.
    const ScopedEnv xdgEnv("XDG_DATA_HOME", c.xdgDataHome ? c.xdgDataHome->c_str() : nullptr);
    EXPECT_EQ(UserDataFolder(), c.expected);
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
}

// temp is declared first so that it is built before old and data are initialized from it. Moving
// it below them would call Path on an unbuilt folder.
struct TakeOverFolders {
  TempFolder temp;
  std::string old = temp.Path("bin");
  std::string data = temp.Path("data");
  TakeOverFolders() {
    fs::create_directories(old);
    fs::create_directories(data);
  }
  std::string Old(const char* name) const { return old + "/" + name; }
  std::string Data(const char* name) const { return data + "/" + name; }
};

TEST(TakeOverOldWorkingFiles, CopiesTheCompositionAndItsCompanionOnce) {
  TakeOverFolders f;
  WriteFileBytes(f.Old("default.cmp"), "old settings\r\n");
  WriteFileBytes(f.Old("default.mid"), "MThd old piece");
  WriteFileBytes(f.Old("temp.mid"), "MThd scratch");

  // Only default.cmp and default.mid come over: temp.mid stays behind, and no default.cmp.part is
  // left.
  EXPECT_TRUE(TakeOverOldWorkingFiles(f.old, f.data));
  EXPECT_EQ(ReadFileBytes(f.Data("default.cmp")), "old settings\r\n");
  EXPECT_EQ(ReadFileBytes(f.Data("default.mid")), "MThd old piece");
  EXPECT_FALSE(fs::exists(f.Data("temp.mid")));
  EXPECT_FALSE(fs::exists(f.Data("default.cmp.part")));
  EXPECT_TRUE(fs::exists(f.Old("default.cmp")));  // copied, not moved

  // Once taken over, later edits beside the executable are not taken again.
  WriteFileBytes(f.Data("default.cmp"), "new settings\r\n");
  WriteFileBytes(f.Old("default.mid"), "MThd changed");
  // The data folder now has default.cmp, so the call returns false and copies nothing, not even
  // the changed default.mid.
  EXPECT_FALSE(TakeOverOldWorkingFiles(f.old, f.data));
  EXPECT_EQ(ReadFileBytes(f.Data("default.cmp")), "new settings\r\n");
  EXPECT_EQ(ReadFileBytes(f.Data("default.mid")), "MThd old piece");
}

TEST(TakeOverOldWorkingFiles, NeverOverwritesWhatTheDataFolderHas) {
  TakeOverFolders f;
  WriteFileBytes(f.Old("default.cmp"), "old settings\r\n");
  WriteFileBytes(f.Old("default.mid"), "MThd old piece");
  WriteFileBytes(f.Data("default.mid"), "MThd user's piece");

  // A lone companion in the data folder stays; the composition still comes over.
  EXPECT_TRUE(TakeOverOldWorkingFiles(f.old, f.data));
  EXPECT_EQ(ReadFileBytes(f.Data("default.cmp")), "old settings\r\n");
  EXPECT_EQ(ReadFileBytes(f.Data("default.mid")), "MThd user's piece");
}

TEST(TakeOverOldWorkingFiles, DoesNothingWithoutAnOldComposition) {
  TakeOverFolders f;
  WriteFileBytes(f.Old("default.mid"), "MThd orphan");
  EXPECT_FALSE(TakeOverOldWorkingFiles(f.old, f.data));
  // An empty old path is refused as well, and nothing reaches the data folder.
  EXPECT_FALSE(TakeOverOldWorkingFiles("", f.data));
  EXPECT_TRUE(fs::is_empty(f.data));

  // The composition alone comes over without a companion.
  WriteFileBytes(f.Old("default.cmp"), "settings\r\n");
  fs::remove(f.Old("default.mid"));
  // A composition with no companion still returns true, and no default.mid appears.
  EXPECT_TRUE(TakeOverOldWorkingFiles(f.old, f.data));
  EXPECT_FALSE(fs::exists(f.Data("default.mid")));

  // The same folder (an old build run in place) is left alone.
  EXPECT_FALSE(TakeOverOldWorkingFiles(f.data, f.data));
}

TEST(PrepareDataFolder, TakesOverElseWritesTheDefaultsOnceAndThenLeavesTheFolderAlone) {
  TakeOverFolders f;
  // With nothing to take over, the given text becomes default.cmp.
  EXPECT_EQ(PrepareDataFolder(f.old, f.data, "defaults\r\n"), DataFolderStart::WroteDefaults);
  EXPECT_EQ(ReadFileBytes(f.Data("default.cmp")), "defaults\r\n");
  EXPECT_FALSE(fs::exists(f.Data("default.cmp.part")));

  WriteFileBytes(f.Data("default.cmp"), "the user's settings\r\n");
  WriteFileBytes(f.Old("default.cmp"), "old settings\r\n");
  // An existing default.cmp in the data folder wins over an old one, which is not copied.
  EXPECT_EQ(PrepareDataFolder(f.old, f.data, "defaults\r\n"), DataFolderStart::AsItWas);
  EXPECT_EQ(ReadFileBytes(f.Data("default.cmp")), "the user's settings\r\n");

  TakeOverFolders upgrade;
  WriteFileBytes(upgrade.Old("default.cmp"), "old settings\r\n");
  EXPECT_EQ(PrepareDataFolder(upgrade.old, upgrade.data, "defaults\r\n"), DataFolderStart::TookOver);
  EXPECT_EQ(ReadFileBytes(upgrade.Data("default.cmp")), "old settings\r\n");
}

TEST(HelpFilePath, PrefersTheBuildFolderThenTheInstalledShareFolder) {
  TempFolder prefix;
  const std::string bin = prefix.Path("bin");
  // The installed place is share/tessello under bin's parent.
  const std::string share = prefix.Path("share/tessello");
  fs::create_directories(bin);
  fs::create_directories(share);
  // Neither: the installed place, for the message that names it.
  EXPECT_EQ(HelpFilePath(bin), share + "/tessello-help.html");
  WriteFileBytes(share + "/tessello-help.html", "<html>");
  EXPECT_EQ(HelpFilePath(bin), share + "/tessello-help.html");
  WriteFileBytes(bin + "/tessello-help.html", "<html>");
  EXPECT_EQ(HelpFilePath(bin), bin + "/tessello-help.html");
}

}  // namespace
}  // namespace tessello
