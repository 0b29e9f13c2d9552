/*
 * Tests writing a composed piece to its MIDI file, and copying a finished piece to a hand-over
 * folder. Each test builds a ComposeContext from rows, resets its MIDI tracks and sets voices,
 * then turns them into event buffers with AppendVoiceEvents before WriteMidiFile runs. A write
 * that does not finish marks the host's settings as changed and leaves any earlier file in place.
 * One test reads the result back with Python's mido library.
 */
#include "commands/piece_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/track_events.h"
#include "midi/midi_writer.h"
#include "persistence/file_error.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"
#include "support/midi_fixtures.h"
#include "support/voice_builders.h"

namespace tessello {
namespace {

using testing::ContextWithRows;
using testing::FileSizeLimit;
using testing::VoiceOfEvents;
using testing::ReadFileBytes;
using testing::StopAfter;
using testing::TempFolder;
using testing::WriteFileBytes;

// The expected bytes come from MidiFileBytes over the same tempo and buffers, so this test checks
// only the file handling and not the encoding.
TEST(WriteMidiFile, WritesTheFileBytesAndReportsCompletion) {
  TempFolder folder;
  ComposeContext context = ContextWithRows({0, 4});
  ResetMidiTracks(context);
  context.trackVoices[0] = VoiceOfEvents({{60, 24, 80}});
  Interruption host;
  AppendVoiceEvents(context, host);
  const Bytes expected = MidiFileBytes(context.tempo, context.eventBuffers);

  // Both durability modes must replace the earlier file completely and leave nothing else in the
  // folder.
  for (const Durability durability : {Durability::Synced, Durability::RenameOnly}) {
    const std::string path = folder.Path("Temp.MID");  // case is kept
    WriteFileBytes(path, "previous");
    EXPECT_FALSE(WriteMidiFile(path, context, host, durability).unfinished());
    // A finished write leaves the change flag clear.
    EXPECT_FALSE(host.SettingsChanged());
    EXPECT_EQ(ReadFileBytes(path), std::string(expected.begin(), expected.end()));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
  }
}

TEST(WriteMidiFile, UnfinishedWriteMarksSettingsChangedAndKeepsThePreviousFile) {
  TempFolder folder;
  const std::string path = folder.Path("temp.mid");
  ComposeContext context = ContextWithRows({0, 1, 2});
  ResetMidiTracks(context);

  struct Case {
    const char* what;
    std::string path;
    int tempo;
    // rlim_t is the type that setrlimit takes.
    rlim_t sizeLimit;  // 0: none
  } cases[] = {
      {"empty path", "", 120, 0},
      {"tempo below 4", path, 3, 0},
      {"tempo 0", path, 0, 0},
      {"missing folder", folder.Path("missing/temp.mid"), 120, 0},
      {"disk full", path, 120, 60},
  };
  for (const auto& c : cases) {
    WriteFileBytes(path, "previous");
    context.tempo = c.tempo;
    Interruption host;
    bool unfinished = false;
    if (c.sizeLimit) {
      // The limit is scoped to this branch, so the read below and the next case run without it.
      FileSizeLimit limit(c.sizeLimit);
      unfinished = WriteMidiFile(c.path, context, host).unfinished();
    } else {
      unfinished = WriteMidiFile(c.path, context, host).unfinished();
    }
    EXPECT_TRUE(unfinished) << c.what;
    EXPECT_TRUE(host.SettingsChanged()) << c.what;
    // Each failure, from a bad path, a tempo of 3 or 0, or a full disk, leaves the earlier bytes
    // untouched.
    EXPECT_EQ(ReadFileBytes(path), "previous") << c.what;
  }
}

TEST(WriteMidiFile, InterruptionAfterATrackChunkLeavesThePreviousFile) {
  TempFolder folder;
  const std::string path = folder.Path("temp.mid");
  WriteFileBytes(path, "previous");
  ComposeContext context = ContextWithRows({0, 1, 2});
  ResetMidiTracks(context);
  // The host reports an interruption on its first poll. The single call shows that the write stops
  // after the first track chunk.
  StopAfter host(1);
  EXPECT_TRUE(WriteMidiFile(path, context, host).unfinished());
  EXPECT_EQ(host.calls, 1);
  EXPECT_EQ(ReadFileBytes(path), "previous");
}

// Reads the written file with an independent parser.
TEST(WriteMidiFile, FileReadsBackWithAnIndependentMidiParser) {
  // A missing module is a failure, not a skip.
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) GTEST_FAIL() << "python3-mido missing: scripts/setup installs it";
  TempFolder folder;
  const std::string path = folder.Path("piece.mid");
  ComposeContext context = ContextWithRows({0, 4});
  context.tempo = 90;
  ResetMidiTracks(context);
  // Each length unit becomes four ticks at 96 ticks per quarter: 24 gives the 96-tick note, the
  // rest of 12 gives the 48-tick gap, and 96 gives 384.
  context.trackVoices[0] = VoiceOfEvents({{60, 24, 80}, {128, 12, 0}, {64, 48, 100}, {128, 24, 0}});
  context.trackVoices[4] = VoiceOfEvents({{48, 96, 70}});
  Interruption host;
  AppendVoiceEvents(context, host);
  ASSERT_FALSE(WriteMidiFile(path, context, host).unfinished());

  const std::string script =
      "import mido,sys\n"
      "m=mido.MidiFile(sys.argv[1])\n"
      "print(m.type,m.ticks_per_beat,len(m.tracks))\n"
      "for t in m.tracks:\n"
      "  notes=[(x.type,x.note,x.velocity,x.time) for x in t if x.type in('note_on','note_off')]\n"
      "  tempo=[x.tempo for x in t if x.type=='set_tempo']\n"
      "  print(repr(t.name),t[-1].type,tempo,notes)\n";
  const std::string scriptPath = folder.Path("read.py");
  WriteFileBytes(scriptPath, script);
  FILE* pipe = ::popen(("/usr/bin/python3 " + scriptPath + " " + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // A nonzero exit from the script fails the test and prints what it wrote.
  ASSERT_EQ(::pclose(pipe), 0) << output;

  // 234360 div 90 = 2604 → 0A 2C 20 = 666,656 microseconds per quarter note.
  EXPECT_EQ(output,
            "1 96 3\n"
            "'' end_of_track [666656] []\n"
            "'Track 1' end_of_track [] [('note_on', 60, 80, 0), ('note_off', 60, 0, 96), "
            "('note_on', 64, 100, 48), ('note_off', 64, 0, 192), ('note_on', 0, 0, 92), ('note_off', 0, 0, 1)]\n"
            "'Track 5' end_of_track [] [('note_on', 48, 70, 0), ('note_off', 48, 0, 384)]\n");
}

TEST(CopyPieceToHandOver, NamesTheCopyAfterTheCompositionAndNeverReplacesAnotherPiece) {
  TempFolder folder;
  const std::string piece = folder.Path("temp.mid");
  const std::string out = folder.Path("handed/over");
  std::string copy;
  // The piece does not exist yet, so nothing is copied.
  EXPECT_EQ(CopyPieceToHandOver(piece, out, "song", copy), FileErrorNumber::FileNotFound);

  WriteFileBytes(piece, "MThd first");
  ASSERT_EQ(CopyPieceToHandOver(piece, out, "song", copy), 0);
  // The nested output folder did not exist, yet the copy lands in it.
  EXPECT_EQ(copy, out + "/song.mid");
  EXPECT_EQ(ReadFileBytes(copy), "MThd first");
  ASSERT_EQ(CopyPieceToHandOver(piece, out, "song", copy), 0);  // the same piece again
  // Copying identical bytes again reuses song.mid rather than making a second name.
  EXPECT_EQ(copy, out + "/song.mid");

  WriteFileBytes(piece, "MThd second");
  ASSERT_EQ(CopyPieceToHandOver(piece, out, "song", copy), 0);
  // Different bytes under a taken name get the next free suffix, and the earlier copy keeps its
  // contents.
  EXPECT_EQ(copy, out + "/song-2.mid");
  EXPECT_EQ(ReadFileBytes(out + "/song.mid"), "MThd first");
  WriteFileBytes(piece, "MThd third");
  ASSERT_EQ(CopyPieceToHandOver(piece, out, "song", copy), 0);
  EXPECT_EQ(copy, out + "/song-3.mid");
  EXPECT_EQ(ReadFileBytes(copy), "MThd third");
}

}  // namespace
}  // namespace tessello
