#include "midi/midi_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_size_limit.h"
#include "support/temp_folder.h"
#include "support/voice_builders.h"

namespace tessello {
namespace {

using testing::FileSizeLimit;
using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;

// Every track disabled except the given rows, on channel index = row.
ComposeContext ContextWithRows(std::initializer_list<int> rows) {
  ComposeContext context;
  for (auto& kind : context.trackKind) kind = "disabled";
  for (int row : rows) {
    context.trackKind[row] = "general";
    context.trackChannel[row] = row;
    context.trackInstrument[row] = 5;
    context.trackPan[row] = 64;
    context.trackVolume[row] = 90;
  }
  return context;
}

Voice MakeVoice(std::initializer_list<std::array<int, 3>> events) {  // pitch, duration, velocity
  Voice voice;
  for (const auto& e : events) voice.Append(e[0], e[1], e[2]);
  return voice;
}

struct Chunk {
  std::string type;
  Bytes body;
};

std::vector<Chunk> SplitChunks(const Bytes& file) {
  std::vector<Chunk> chunks;
  std::size_t i = 0;
  while (i + 8 <= file.size()) {
    Chunk chunk{std::string(file.begin() + i, file.begin() + i + 4), {}};
    const std::size_t length = std::size_t(file[i + 4]) << 24 | std::size_t(file[i + 5]) << 16 |
                               std::size_t(file[i + 6]) << 8 | file[i + 7];
    chunk.body.assign(file.begin() + i + 8, file.begin() + i + 8 + length);
    chunks.push_back(chunk);
    i += 8 + length;
  }
  EXPECT_EQ(i, file.size()) << "chunks do not fill the file";
  return chunks;
}

class StopAfter : public ComposeHost {
 public:
  explicit StopAfter(int yields) : left_(yields) {}
  void ProcessEvents() override {
    ++calls;
    if (--left_ == 0) MarkSettingsChanged();
  }
  int calls = 0;

 private:
  int left_;
};

TEST(EncodeDelta, WritesVariableLengthTicks) {
  struct Case {
    int units;
    Bytes bytes;
  } cases[] = {
      {0, ByteList({0x00})},
      {24, ByteList({0x60})},           // 96 ticks
      {31, ByteList({0x7C})},           // 124 ticks, the last one-byte value in units
      {32, ByteList({0x81, 0x00})},     // 128 ticks
      {48, ByteList({0x81, 0x40})},     // 192 ticks
      {4096, ByteList({0x81, 0x80, 0x00})},
      {-1, ByteList({})},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeDelta(c.units), c.bytes) << "units " << c.units;
}

TEST(AppendVoiceEvents, ConvertsNotesRestsAndTrailingSilence) {
  struct Case {
    const char* what;
    Voice voice;
    Bytes events;
  } cases[] = {
      {"one quarter C4", MakeVoice({{60, 24, 80}}), ByteList({0x00, 0x92, 0x3C, 0x50, 0x60, 0x82, 0x3C, 0x00})},
      {"rest before a note", MakeVoice({{128, 24, 0}, {60, 12, 70}}),
       ByteList({0x60, 0x92, 0x3C, 70, 0x30, 0x82, 0x3C, 0x00})},
      {"two-byte duration", MakeVoice({{62, 48, 80}}), ByteList({0x00, 0x92, 62, 80, 0x81, 0x40, 0x82, 62, 0x00})},
      {"trailing rest", MakeVoice({{60, 24, 80}, {128, 24, 0}}),
       ByteList({0x00, 0x92, 0x3C, 0x50, 0x60, 0x82, 0x3C, 0x00, 0x5C, 0x92, 0x00, 0x00, 0x01, 0x82, 0x00, 0x00})},
      {"zero duration is silent", MakeVoice({{64, 0, 90}, {60, 24, 80}}),
       ByteList({0x00, 0x92, 0x3C, 0x50, 0x60, 0x82, 0x3C, 0x00})},
      {"rests add up, pitch 200 is a rest", MakeVoice({{128, 12, 0}, {200, 12, 0}, {60, 6, 80}}),
       ByteList({0x60, 0x92, 0x3C, 0x50, 0x18, 0x82, 0x3C, 0x00})},
  };
  for (const auto& c : cases) {
    ComposeContext context = ContextWithRows({});
    context.trackChannel[0] = 2;
    context.trackVoices[0] = c.voice;
    HeadlessHost host;
    EXPECT_TRUE(AppendVoiceEvents(context, host));
    EXPECT_EQ(context.eventBuffers.tracks[1], c.events) << c.what;
  }
}

TEST(AppendVoiceEvents, StopsRightAfterTheTrackDuringWhichSettingsChanged) {
  ComposeContext context = ContextWithRows({});
  for (auto& voice : context.trackVoices) voice = MakeVoice({{60, 24, 80}});
  StopAfter host(2);  // Cancel pressed while the second track was converted
  EXPECT_FALSE(AppendVoiceEvents(context, host));
  EXPECT_EQ(host.calls, 2);
  EXPECT_FALSE(context.eventBuffers.tracks[1].empty());
  EXPECT_FALSE(context.eventBuffers.tracks[2].empty());
  EXPECT_TRUE(context.eventBuffers.tracks[3].empty());
}

TEST(ResetMidiTracks, WritesClampedSetUpEventsOfEnabledTracksOnly) {
  ComposeContext context = ContextWithRows({0, 3});
  context.trackKind[3] = "  Ostinato ";
  context.trackKind[5] = " DisAbled ";  // disabled whatever its case and spaces
  context.trackChannel[3] = 20;
  context.trackInstrument[3] = -1;
  context.trackPan[3] = 300;
  context.trackVolume[3] = -4;
  context.eventBuffers.tracks[0] = ByteList({1, 2, 3});
  context.eventBuffers.tracks[16] = ByteList({1, 2, 3});
  ResetMidiTracks(context);

  EXPECT_EQ(context.eventBuffers.tracks[1],
            ByteList({0x00, 0xC0, 5, 0x00, 0xB0, 0x5D, 0x14, 0x00, 0xB0, 0x0A, 64, 0x00, 0xB0, 0x5B, 0x64, 0x00, 0xB0,
               0x07, 90}));
  EXPECT_EQ(context.eventBuffers.tracks[4],
            ByteList({0x00, 0xCF, 0, 0x00, 0xBF, 0x5D, 0x14, 0x00, 0xBF, 0x0A, 127, 0x00, 0xBF, 0x5B, 0x64, 0x00, 0xBF,
               0x07, 0}));
  for (int t : {0, 2, 3, 5, 6, 16}) EXPECT_TRUE(context.eventBuffers.tracks[t].empty()) << "buffer " << t;
}

TEST(MidiFileBytes, WritesHeaderConductorAndOneNamedChunkPerEnabledTrack) {
  ComposeContext context = ContextWithRows({0, 4, 9});
  ResetMidiTracks(context);
  const std::vector<Chunk> chunks = SplitChunks(MidiFileBytes(context));

  ASSERT_EQ(chunks.size(), 5u);
  EXPECT_EQ(chunks[0].type, "MThd");
  EXPECT_EQ(chunks[0].body, ByteList({0x00, 0x01, 0x00, 0x04, 0x00, 0x60}));
  EXPECT_EQ(chunks[1].type, "MTrk");
  EXPECT_EQ(chunks[1].body, ByteList({0x00, 0xFF, 0x03, 0x00,                                // empty name
                               0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,              // tempo 120
                               0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,        // 4/4
                               0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,                    // C major
                               0x00, 0xFF, 0x2F, 0x00}));
  const char* names[] = {"Track 1", "Track 5", "Track 10"};
  const std::size_t bodySizes[] = {34, 34, 35};  // empty voices: name, set-up, end of track
  for (int i = 0; i < 3; ++i) {
    const Bytes& body = chunks[2 + i].body;
    EXPECT_EQ(chunks[2 + i].type, "MTrk");
    ASSERT_EQ(body.size(), bodySizes[i]) << names[i];
    EXPECT_EQ(std::string(body.begin() + 4, body.begin() + 4 + body[3]), names[i]);
    EXPECT_EQ(Bytes(body.end() - 4, body.end()), ByteList({0x00, 0xFF, 0x2F, 0x00}));
  }
}

TEST(MidiFileBytes, TempoBytesFollowTheQuarterNoteLength) {
  struct Case {
    int tempo;
    Bytes bytes;
  } cases[] = {{120, ByteList({0x07, 0xA1, 0x20})}, {60, ByteList({0x0F, 0x42, 0x20})}, {4, ByteList({0xE4, 0xDE, 0x20})}};
  for (const auto& c : cases) {
    ComposeContext context = ContextWithRows({});
    context.tempo = c.tempo;
    const Bytes file = MidiFileBytes(context);
    ASSERT_GE(file.size(), 33u);
    EXPECT_EQ(Bytes(file.begin() + 30, file.begin() + 33), c.bytes) << "tempo " << c.tempo;
  }
}

TEST(MidiFileBytes, LongTrackGetsItsFullFourByteLength) {
  ComposeContext context = ContextWithRows({0});
  ResetMidiTracks(context);
  Voice voice;
  for (int i = 0; i < 9000; ++i) voice.Append(60, 24, 80);  // 72,000 event bytes
  context.trackVoices[0] = voice;
  HeadlessHost host;
  AppendVoiceEvents(context, host);
  const std::vector<Chunk> chunks = SplitChunks(MidiFileBytes(context));
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[2].body.size(), 11u + 19u + 72000u + 4u);
}

TEST(WriteMidiFile, WritesTheFileBytesAndReportsCompletion) {
  TempFolder folder;
  ComposeContext context = ContextWithRows({0, 4});
  ResetMidiTracks(context);
  context.trackVoices[0] = MakeVoice({{60, 24, 80}});
  HeadlessHost host;
  AppendVoiceEvents(context, host);
  const std::string path = folder.Path("Temp.MID");  // case is kept

  EXPECT_FALSE(WriteMidiFile("  " + path + " ", context, host));
  EXPECT_FALSE(host.SettingsChanged());
  const std::string written = ReadFileBytes(path);
  const Bytes expected = MidiFileBytes(context);
  EXPECT_EQ(written, std::string(expected.begin(), expected.end()));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";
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
    rlim_t sizeLimit;  // 0: none
  } cases[] = {
      {"empty path", "   ", 120, 0},
      {"tempo below 4", path, 3, 0},
      {"tempo 0", path, 0, 0},
      {"missing folder", folder.Path("missing/temp.mid"), 120, 0},
      {"disk full", path, 120, 60},
  };
  for (const auto& c : cases) {
    WriteFileBytes(path, "previous");
    context.tempo = c.tempo;
    HeadlessHost host;
    bool unfinished = false;
    if (c.sizeLimit) {
      FileSizeLimit limit(c.sizeLimit);
      unfinished = WriteMidiFile(c.path, context, host);
    } else {
      unfinished = WriteMidiFile(c.path, context, host);
    }
    EXPECT_TRUE(unfinished) << c.what;
    EXPECT_TRUE(host.SettingsChanged()) << c.what;
    EXPECT_EQ(ReadFileBytes(path), "previous") << c.what;
  }
}

TEST(WriteMidiFile, InterruptionAfterATrackChunkLeavesThePreviousFile) {
  TempFolder folder;
  const std::string path = folder.Path("temp.mid");
  WriteFileBytes(path, "previous");
  ComposeContext context = ContextWithRows({0, 1, 2});
  ResetMidiTracks(context);
  StopAfter host(1);
  EXPECT_TRUE(WriteMidiFile(path, context, host));
  EXPECT_EQ(host.calls, 1);
  EXPECT_EQ(ReadFileBytes(path), "previous");
}

// Reads the written file with an independent parser.
TEST(WriteMidiFile, FileReadsBackWithAnIndependentMidiParser) {
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) GTEST_FAIL() << "python3-mido missing: scripts/setup installs it";
  TempFolder folder;
  const std::string path = folder.Path("piece.mid");
  ComposeContext context = ContextWithRows({0, 4});
  context.tempo = 90;
  ResetMidiTracks(context);
  context.trackVoices[0] = MakeVoice({{60, 24, 80}, {128, 12, 0}, {64, 48, 100}, {128, 24, 0}});
  context.trackVoices[4] = MakeVoice({{48, 96, 70}});
  HeadlessHost host;
  AppendVoiceEvents(context, host);
  ASSERT_FALSE(WriteMidiFile(path, context, host));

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
  ASSERT_EQ(::pclose(pipe), 0) << output;

  // 234360 div 90 = 2604 → 0A 2C 20 = 666,656 microseconds per quarter note.
  EXPECT_EQ(output,
            "1 96 3\n"
            "'' end_of_track [666656] []\n"
            "'Track 1' end_of_track [] [('note_on', 60, 80, 0), ('note_off', 60, 0, 96), "
            "('note_on', 64, 100, 48), ('note_off', 64, 0, 192), ('note_on', 0, 0, 92), ('note_off', 0, 0, 1)]\n"
            "'Track 5' end_of_track [] [('note_on', 48, 70, 0), ('note_off', 48, 0, 384)]\n");
}

}  // namespace
}  // namespace tessello
