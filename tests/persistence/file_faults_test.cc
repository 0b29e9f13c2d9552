// Saves into a full disk and a folder that refuses writes, loads of a file
// that vanished after it was chosen and of cut-off files. Each failure goes
// through the Retry/Cancel report, and nothing already on disk is lost.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/setup.h"
#include "midi/midi_writer.h"
#include "persistence/composition_file.h"
#include "persistence/orchestration_file.h"
#include "persistence/os_files.h"
#include "persistence/user_files.h"
#include "support/file_size_limit.h"
#include "support/scripted_reporter.h"
#include "support/temp_folder.h"
#include "commands/composition_commands.h"
#include "commands/piece_file.h"
#include "engine/track_events.h"

namespace tessello {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::ReadFileBytes;
using testing::ScriptedReporter;
using testing::TempFolder;
using testing::WriteFileBytes;
// ScriptedReporter is handed a list of these answers, used one per reported error and in order, so
// {Retry, Cancel} gives exactly two reports.
constexpr auto Retry = FileErrorAnswer::Retry;
constexpr auto Cancel = FileErrorAnswer::Cancel;

// Keeps the last caption set, so a test can check that a failed save leaves it empty and a
// finished composition save names the file.
class CaptionHost : public HeadlessFrontEnd {
 public:
  void SetCaption(const std::string& text) override { caption = text; }
  std::string caption;
};

// Every setting changed here differs from NewComposition(), including note strings with a CR LF
// inside. A load that keeps anything can then be told apart from one that changed nothing.
Composition Piece() {
  Composition c = NewComposition();
  c.settings.structureString = "ABBA 0990";
  c.settings.userScale = "C D E G A";
  c.settings.noteStringsText = "C4Q D E\r\nG#H. R b";
  c.settings.useNoteStrings = true;
  c.orchestration.tracks[3].instrument = 77;
  c.orchestration.drumSelected[12] = true;
  return c;
}

// True when a new file in `folder` can be written to the end.
bool CanWriteIn(const std::string& folder) {
  // The probe is removed whatever happens, so it never shows up in FileNames. Open fails on a
  // read-only or unwritable folder, and the write fails on a full or size-limited one.
  const std::string probe = folder + "/probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const std::string bytes(8192, 'x');
  // A short write counts as a failure. With only a few bytes of room the write may return fewer
  // than 8192 without setting an error.
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  ::unlink(probe.c_str());
  return written;
}

// ---- folders that refuse writes --------------------------------------------

// A folder whose writes fail until Lift(). The real thing where the test may
// mount (a full or read-only tmpfs), otherwise the same failure injected.
class FailingFolder {
 public:
  virtual ~FailingFolder() = default;
  // Fail is called only after the folder's starting files are written, and Lift undoes it. A test
  // may call Lift before the folder is destroyed.
  virtual void Fail() = 0;
  virtual void Lift() = 0;
  const std::string& path() const { return path_; }

 protected:
  // Set by each subclass constructor to the folder the fault applies to.
  std::string path_;
};

// A tmpfs of its own, unmounted with the folder.
class SmallTmpfs : public FailingFolder {
 public:
  explicit SmallTmpfs(std::string at) { path_ = std::move(at); }
  // MNT_DETACH unmounts even while a file in the tmpfs is still open, so a failed test cannot
  // leave the mount busy.
  ~SmallTmpfs() override { ::umount2(path_.c_str(), MNT_DETACH); }
};

// Filled to the last byte.
class FullTmpfs : public SmallTmpfs {
 public:
  using SmallTmpfs::SmallTmpfs;
  // First whole 4096-byte blocks until one fails, then single bytes to use the last partial block.
  // After that not even one byte fits. The file is named filler so FileNames can skip it.
  void Fail() override {
    const int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }
  // Removing the filler gives back all the space it held.
  void Lift() override { ::unlink((path_ + "/filler").c_str()); }
};

class ReadOnlyTmpfs : public SmallTmpfs {
 public:
  using SmallTmpfs::SmallTmpfs;
  // The size option is passed again on each remount, in both Fail and Lift.
  void Fail() override { ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=256k"); }
  void Lift() override { ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT, "size=256k"); }
};

// Writes past four bytes fail as on a full disk.
class FileSizeLimitedFolder : public FailingFolder {
 public:
  explicit FileSizeLimitedFolder(std::string at) { path_ = std::move(at); }
  // The limit lasts as long as the FileSizeLimit object, so Lift ends it by destroying the object.
  void Fail() override { limit_ = std::make_unique<FileSizeLimit>(4); }
  void Lift() override { limit_.reset(); }

 private:
  std::unique_ptr<FileSizeLimit> limit_;
};

// A folder without write permission. Root passes permission bits, so for
// root the capabilities that let it do so are set aside meanwhile.
class UnwritableFolder : public FailingFolder {
 public:
  explicit UnwritableFolder(std::string at) { path_ = std::move(at); }
  // Lifting here restores root's capabilities and the 0755 mode even if a test stops early, so the
  // temp folder can be removed.
  ~UnwritableFolder() override { Lift(); }
  // The mode is changed while the capabilities are still held, and Lift gives them back before
  // changing it again. The two steps run in mirror order.
  void Fail() override {
    ::chmod(path_.c_str(), 0555);
    SetDacOverride(false);
  }
  void Lift() override {
    SetDacOverride(true);
    ::chmod(path_.c_str(), 0755);
  }

 private:
  // Acts only for root. It reads the current sets with capget version 3 and changes only the first
  // data word, since the three capability numbers are all below 32. If capget fails nothing is
  // changed, and capset's result is not checked.
  static void SetDacOverride(bool on) {
    if (::geteuid() != 0) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    const unsigned mask = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER;
    // On, the effective set gains only those mask bits that are also permitted. Off, the three
    // bits are cleared whatever they were.
    data[0].effective = on ? (data[0].effective | (mask & data[0].permitted)) : (data[0].effective & ~mask);
    ::syscall(SYS_capset, &header, data);
  }
};

enum class Fault { DiskFull, NoPermission };

// Mounting succeeds only where the process may mount. Then the fault is real: a 256k tmpfs filled
// up or remounted read-only. Otherwise the same failure is produced by a file size limit or by
// permission bits, so every test runs either way.
std::unique_ptr<FailingFolder> MakeFailingFolder(Fault fault, const std::string& at) {
  fs::create_directories(at);
  if (::mount("tessello-test", at.c_str(), "tmpfs", 0, "size=256k") == 0) {
    if (fault == Fault::DiskFull) return std::make_unique<FullTmpfs>(at);
    return std::make_unique<ReadOnlyTmpfs>(at);
  }
  if (fault == Fault::DiskFull) return std::make_unique<FileSizeLimitedFolder>(at);
  return std::make_unique<UnwritableFolder>(at);
}

// Sorted so it compares equal to a sorted expected list. The filler is skipped so that FullTmpfs's
// own file is not taken for a leftover.
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != "filler") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- the save operations --------------------------------------------------------

constexpr char PreviousBytes[] = "the previous file\r\n";
// The piece.mid beside a saved composition. A finished composition save replaces it with the bytes
// of temp.mid (NewMidi), as the Retry test checks.
constexpr char PreviousCompanion[] = "MThd previous companion";
constexpr char NewMidi[] = "MThd new piece";

struct SaveOperation {
  const char* name;
  const char* file;
  // Returns the error number, or 0 on success. Only the composition save uses the paths and the
  // host.
  std::function<int(const std::string& path, const AppPaths& paths, HeadlessFrontEnd& host, FileErrorReporter&)> save;
  std::string bytes;  // what a completed save writes
};

// Each lambda captures the piece by value, because the local piece ends with this function. The
// expected bytes are built the way each format writes them: a quoted value for note strings, a
// single line for the scale, each ended by CR LF.
std::vector<SaveOperation> SaveOperations() {
  const Composition piece = Piece();
  TextFileBuilder block;
  WriteOrchestration(piece.orchestration, block);
  return {
      {"composition", "piece.cmp",
       [piece](const std::string& path, const AppPaths& paths, HeadlessFrontEnd& host, FileErrorReporter& reporter) {
         // The host fills three places in the command's context, beside the reporter. tempMidiPath
         // is where the MIDI that ends up as piece.mid comes from.
         return SaveCompositionCommand(piece, path, paths.tempMidiPath, {host, host, host, reporter});
       },
       CompositionFileText(piece)},
      {"orchestration", "piece.orc",
       [piece](const std::string& path, const AppPaths&, HeadlessFrontEnd&, FileErrorReporter& reporter) {
         return SaveOrchestrationFile(piece.orchestration, path, reporter);
       },
       block.text()},
      {"user scale", "piece.sca",
       [piece](const std::string& path, const AppPaths&, HeadlessFrontEnd&, FileErrorReporter& reporter) {
         return SaveUserScaleFile(path, piece.settings.userScale, reporter);
       },
       piece.settings.userScale + "\r\n"},
      {"note strings", "piece.nts",
       [piece](const std::string& path, const AppPaths&, HeadlessFrontEnd&, FileErrorReporter& reporter) {
         return SaveNoteStringsFile(path, piece.settings.noteStringsText, reporter);
       },
       "\"" + piece.settings.noteStringsText + "\"\r\n"},
  };
}

struct FaultCase {
  Fault fault;
  int number;
};
// The number each reported error must carry for each fault.
constexpr FaultCase FaultCases[] = {{Fault::DiskFull, 61}, {Fault::NoPermission, 70}};

class SaveFault : public ::testing::Test {
 protected:
  void SetUp() override {
    paths_ = AppPaths::InFolder(temp_.Path("program"));
    fs::create_directories(paths_.programFolder);
    // A composition save needs an existing temp.mid, and its bytes are what piece.mid must hold
    // afterwards.
    WriteFileBytes(paths_.tempMidiPath, NewMidi);
  }

  // A folder holding the previous file and its companion, failing from now on.
  std::unique_ptr<FailingFolder> Prepare(Fault fault, const SaveOperation& op, int round) {
    // A new folder each round, so a mount, a filler or a mode change from an earlier round cannot
    // carry over. The round number keeps the paths apart.
    auto folder = MakeFailingFolder(fault, temp_.Path("target-" + std::to_string(round)));
    WriteFileBytes(folder->path() + "/" + op.file, PreviousBytes);
    WriteFileBytes(folder->path() + "/piece.mid", PreviousCompanion);
    // Fail comes last because the previous files must be written while writes still work.
    folder->Fail();
    return folder;
  }

  TempFolder temp_;
  AppPaths paths_;
};

TEST_F(SaveFault, CancelReturnsTheNumberAndKeepsThePreviousFilesByteForByte) {
  int round = 0;
  for (const FaultCase& c : FaultCases) {
    for (const SaveOperation& op : SaveOperations()) {
      SCOPED_TRACE(std::string(op.name) + ", error " + std::to_string(c.number));
      auto folder = Prepare(c.fault, op, round++);
      // Without this guard, a fault that did not take hold would show up as a save that succeeds,
      // not as a failure of the fault itself.
      ASSERT_FALSE(CanWriteIn(folder->path())) << "the fault does not stop writes";
      const std::string path = folder->path() + "/" + op.file;
      CaptionHost host;
      ScriptedReporter reporter({Retry, Cancel});
      EXPECT_EQ(op.save(path, paths_, host, reporter), c.number);
      // The folder is made writable again only after the save has returned, so the checks below
      // see exactly what the failed save left.
      folder->Lift();

      ASSERT_EQ(reporter.errors.size(), 2u) << "Retry repeats the failed step";
      for (const FileError& error : reporter.errors) {
        EXPECT_EQ(error.number, c.number);
        EXPECT_EQ(FileErrorMessage(error), ErrorDescription(c.number)) << "a file error shows its description alone";
      }
      EXPECT_EQ(ReadFileBytes(path), PreviousBytes);
      EXPECT_EQ(ReadFileBytes(folder->path() + "/piece.mid"), PreviousCompanion);
      // Sorted because FileNames returns its names sorted.
      std::vector<std::string> expected{op.file, "piece.mid"};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(FileNames(folder->path()), expected)
          << "no temporary file is left behind";
      EXPECT_EQ(host.caption, "");
    }
  }
}

TEST_F(SaveFault, RetryOnceTheFaultIsGoneCompletesTheSave) {
  int round = 0;
  for (const FaultCase& c : FaultCases) {
    for (const SaveOperation& op : SaveOperations()) {
      SCOPED_TRACE(std::string(op.name) + ", error " + std::to_string(c.number));
      auto folder = Prepare(c.fault, op, round++);
      const std::string path = folder->path() + "/" + op.file;
      CaptionHost host;
      ScriptedReporter reporter({Retry}, [&] { folder->Lift(); });  // space freed, folder made writable
      // Only one error is reported, because the reporter's callback lifts the fault before Retry
      // is answered. The retried step then succeeds.
      EXPECT_EQ(op.save(path, paths_, host, reporter), 0);
      ASSERT_EQ(reporter.errors.size(), 1u);
      EXPECT_EQ(reporter.errors[0].number, c.number);
      EXPECT_EQ(ReadFileBytes(path), op.bytes);
      // Only the composition save also copies temp.mid beside the file and sets the caption.
      if (std::string(op.file) == "piece.cmp") {
        EXPECT_EQ(ReadFileBytes(folder->path() + "/piece.mid"), NewMidi);
        EXPECT_EQ(host.caption, "tessello (v1.20) -- piece.cmp");
      }
    }
  }
}

// The MIDI writer reports no error: an unfinished write marks the settings
// changed, and the previous temp.mid stays for the player.
TEST_F(SaveFault, UnfinishedMidiWriteKeepsThePreviousFileAndMarksSettingsChanged) {
  int round = 0;
  for (const FaultCase& c : FaultCases) {
    SCOPED_TRACE("error " + std::to_string(c.number));
    // The round number gives each fault its own folder, as in Prepare.
    auto folder = MakeFailingFolder(c.fault, temp_.Path("midi-" + std::to_string(round++)));
    const std::string path = folder->path() + "/temp.mid";
    WriteFileBytes(path, PreviousCompanion);
    // temp.mid is written before Fail, so there is a previous file for the failed write to keep.
    folder->Fail();
    Composition piece = Piece();
    ComposeContext context;
    SetUpComposition(piece, context);
    ResetMidiTracks(context);
    Interruption host;
    // WriteMidiFile reports no error through a reporter. Its result only says the write was
    // unfinished.
    EXPECT_TRUE(WriteMidiFile(path, context, host).unfinished()) << "reported as unfinished";
    folder->Lift();
    EXPECT_TRUE(host.SettingsChanged());
    EXPECT_EQ(ReadFileBytes(path), PreviousCompanion);
    // A single entry shows that no partly written or temporary file is left beside temp.mid.
    EXPECT_EQ(FileNames(folder->path()), std::vector<std::string>{"temp.mid"});
  }
}

// ---- loads --------------------------------------------------------------------

// Each load reads into a value shown as text, so that "unchanged" is one comparison.
struct LoadOperation {
  const char* name;
  const char* file;
  std::string bytes;     // a good file
  std::string expected;  // the value it loads
  // Returns the error number. The value is written only by a load that changes something, so
  // "unchanged" stays equal to what the caller put in.
  std::function<int(const std::string& path, FileErrorReporter&, std::string& value)> load;
};

std::string BlockText(const OrchestrationSettings& orchestration) {
  TextFileBuilder block;
  WriteOrchestration(orchestration, block);
  return block.text();
}

std::vector<LoadOperation> LoadOperations() {
  const Composition piece = Piece();
  Composition saved = piece;
  // The expected value is the piece with the last row off, since a load always turns that row off.
  saved.orchestration.tracks[TrackCount - 1].on = false;  // the hidden row always loads off
  return {
      {"composition", "piece.cmp", CompositionFileText(piece), CompositionFileText(saved),
       [](const std::string& path, FileErrorReporter& reporter, std::string& value) {
         Composition c = NewComposition();
         const int result = LoadComposition(c, path, reporter);
         // A failed load that filled part of the composition still shows up in value. One that
         // left it equal to a new composition leaves value as it was.
         if (result == 0 || c != NewComposition()) value = CompositionFileText(c);
         return result;
       }},
      {"orchestration", "piece.orc", BlockText(piece.orchestration), BlockText(saved.orchestration),
       [](const std::string& path, FileErrorReporter& reporter, std::string& value) {
         OrchestrationSettings o = InitOrchestration();
         const int result = LoadOrchestrationFile(o, path, reporter);
         if (result == 0 || o != InitOrchestration()) value = BlockText(o);
         return result;
       }},
      {"user scale", "piece.sca", piece.settings.userScale + "\r\n", piece.settings.userScale,
       [](const std::string& path, FileErrorReporter& reporter, std::string& value) {
         return LoadUserScaleFile(path, value, reporter);
       }},
      {"note strings", "piece.nts", "\"" + piece.settings.noteStringsText + "\"\r\n", piece.settings.noteStringsText,
       [](const std::string& path, FileErrorReporter& reporter, std::string& value) {
         return LoadNoteStringsFile(path, value, reporter);
       }},
  };
}

TEST(LoadFault, FileThatVanishedAfterTheDialogIsRetriedOnceBackOrCancelled) {
  TempFolder temp;
  for (const LoadOperation& op : LoadOperations()) {
    SCOPED_TRACE(op.name);
    const std::string path = temp.Path(op.file);
    WriteFileBytes(path, op.bytes);  // there when the dialog listed it
    fs::remove(path);                // gone before the open
    {
      ScriptedReporter reporter({Retry, Cancel});
      std::string value = "as before";
      // With Retry then Cancel, the open is tried twice and both attempts fail with 53.
      EXPECT_EQ(op.load(path, reporter, value), 53);
      ASSERT_EQ(reporter.errors.size(), 2u) << "Retry tries the open again";
      EXPECT_EQ(reporter.errors[1].number, 53);
      EXPECT_EQ(FileErrorMessage(reporter.errors[1]), "File not found");
      EXPECT_EQ(value, "as before");
    }
    {
      // The file is back before Retry is answered, so the second open succeeds after one report.
      ScriptedReporter reporter({Retry}, [&] { WriteFileBytes(path, op.bytes); });  // restored meanwhile
      std::string value = "as before";
      EXPECT_EQ(op.load(path, reporter, value), 0);
      EXPECT_EQ(reporter.errors.size(), 1u);
      EXPECT_EQ(value, op.expected);
    }
  }
}

// Every cut shorter than the file, at any byte, ends in a reading error and
// never in a value read past the end. The scale file is left out: any first
// line, however short, is a whole scale.
TEST(LoadFault, FileCutAtAnyByteEndsInAReadingError) {
  TempFolder temp;
  for (const LoadOperation& op : LoadOperations()) {
    if (std::string(op.file) == "piece.sca") continue;
    SCOPED_TRACE(op.name);
    const std::string path = temp.Path(op.file);
    // Cutting the last value's line end leaves a whole file.
    const std::size_t lastValue = op.bytes.rfind('\n', op.bytes.size() - 2) + 1;
    // For note strings every cut before the closing quote leaves the quote open. For the other
    // files the cuts stop before the last line.
    const std::size_t cuts = std::string(op.file) == "piece.nts" ? op.bytes.rfind('"') : lastValue;
    for (std::size_t n = 0; n < cuts; ++n) {
      WriteFileBytes(path, op.bytes.substr(0, n));
      ScriptedReporter reporter;
      std::string value;
      const int result = op.load(path, reporter, value);
      // A cut at 0 or just after a newline leaves only whole lines, so the next read meets the end
      // of the file and must give 62. A cut inside a line may give 62 or 13.
      const bool atLineStart = n == 0 || op.bytes[n - 1] == '\n';
      // Inside "True" or "False" the cut leaves a word that is no boolean.
      EXPECT_TRUE(result == 62 || (result == 13 && !atLineStart)) << "cut at " << n << ": " << result;
      ASSERT_EQ(reporter.errors.size(), 1u) << "cut at " << n;
      EXPECT_EQ(reporter.errors[0].number, result);
    }
  }
}

}  // namespace
}  // namespace tessello
