/*
 * Tests the MIDI song reader. ReadMidiSong is run on built bytes to check the tempo map, the song
 * length and the event order. The length is also cross-checked against python's mido reader. Each
 * kind of bad file must be refused with its exact reason. Songs are built with SmfBuilder at 96
 * ticks a quarter and written into a TempFolder.
 */
#include "playback/midi_song.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "playback/playback_fixtures.h"

namespace tessello {
namespace {

using testing::CommandOutput;
using testing::SmfBuilder;
using testing::TempFolder;
using testing::WriteBytes;

// Tempo 120 for 4 quarters (2 s), then 60 (1 s per quarter); the longest track
// runs 8 quarters with running status, so the length is 2 s + 4 s.
std::vector<uint8_t> TempoChangeSong() {
  // Tempo is 500000 µs a quarter at tick 0 and 1000000 from tick 384. The pairs {61, 0} and {61,
  // 80} rely on running status 0x90, ending and restarting pitch 61 each quarter. The Melody track
  // adds two notes on channel 1.
  SmfBuilder smf;
  smf.Track().Tempo(0, 500000).Tempo(384, 1000000).EndOfTrack();
  smf.Track().Event(0, {0xC0, 5}).Event(0, {0x90, 60, 80});
  for (int i = 0; i < 8; ++i) smf.Event(96, {61, 0}).Event(0, {61, 80});
  smf.EndOfTrack();
  smf.Melody(1, 0, 2);
  return smf.Bytes();
}

TEST(ReadMidiSong, LengthFollowsTempoMapAndLongestTrack) {
  const SongReadResult read = ReadMidiSong(TempoChangeSong());
  ASSERT_TRUE(read.ok) << read.reason;
  EXPECT_EQ(read.song.lengthTicks, 8 * 96);
  EXPECT_DOUBLE_EQ(read.song.lengthMs, 6000.0);
  // Tick 480 is 384 + 96: the first four quarters take 2000 ms and one more quarter of 1000 ms
  // gives 3000 ms; after the change, a tick lasts 1000/96 ms.
  EXPECT_DOUBLE_EQ(read.song.MsAtTick(480), 3000.0);
  EXPECT_DOUBLE_EQ(read.song.TickAtMs(3000.0), 480.0);
  EXPECT_DOUBLE_EQ(read.song.MsPerTickAt(5000.0), 1000.0 / 96);

  // Events come out in time order, track order kept at equal ticks, and
  // running status expands to full messages.
  const auto& events = read.song.events;
  ASSERT_FALSE(events.empty());
  for (size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].tick, events[i].tick);
  EXPECT_EQ(events[0].status, 0xC0);
  // events[1] is track two's note on at tick 0, so the third event is the Melody track's program
  // change at that tick; since events[0] is 0xC0, tempo meta events are not in the list.
  EXPECT_EQ(events[2].status, 0xC1);  // second track's program, same tick
  const auto noteOns = std::count_if(events.begin(), events.end(),
                                     [](const SongEvent& e) { return e.status == 0x90; });
  // One note on at tick 0, plus both messages of each of the 8 running-status pairs, since
  // velocity 0 keeps status 0x90; the Melody's notes are 0x91 and are not counted.
  EXPECT_EQ(noteOns, 1 + 16);
}

TEST(ReadMidiSong, LengthAgreesWithAnIndependentReader) {
  TempFolder folder;
  const std::string path = folder.File("tempo.mid");
  WriteBytes(path, TempoChangeSong());
  const std::string printed =
      CommandOutput("/usr/bin/python3 -c \"import mido,sys; print(mido.MidiFile(sys.argv[1]).length)\" " + path);
  ASSERT_FALSE(printed.empty()) << "python3-mido is needed";
  EXPECT_NEAR(ReadMidiSongFile(path).song.lengthMs, std::atof(printed.c_str()) * 1000.0, 0.001);
}

TEST(ReadMidiSong, RefusesBadFilesWithShortReason) {
  TempFolder folder;
  const std::vector<uint8_t> good = testing::SimpleSong(4);
  // Several cases are cut from SimpleSong(4), whose header declares three tracks. 10 bytes stop
  // inside the header, 14 bytes end right after it with no track chunk, and dropping the last 7
  // bytes cuts into the last track.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "empty file"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}, "not a MIDI file"},
      {"riff", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0}, "not a MIDI file"},
      {"short header", {good.begin(), good.begin() + 10}, "truncated MIDI file"},
      {"cut in a track", {good.begin(), good.end() - 7}, "truncated MIDI file"},
      {"missing track", {good.begin(), good.begin() + 14}, "truncated MIDI file"},
      {"no tracks", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 0, 96}, "MIDI file has no tracks"},
      {"data before status",
       SmfBuilder().Track().Event(0, {0x40, 0x40}).EndOfTrack().Bytes(), "corrupt MIDI data"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.File(std::string(c.name) + ".mid");
    WriteBytes(path, c.bytes);
    const SongReadResult read = ReadMidiSongFile(path);
    EXPECT_FALSE(read.ok) << c.name;
    EXPECT_EQ(read.reason, c.reason) << c.name;
  }
  EXPECT_EQ(ReadMidiSongFile(folder.File("absent.mid")).reason, "file not found");
  // A folder's path is reported as not a MIDI file rather than as absent.
  EXPECT_EQ(ReadMidiSongFile(folder.Path()).reason, "not a MIDI file");
}

}  // namespace
}  // namespace tessello
