// Plays a MidiSong to a MidiOutput: a feeder thread hands each event over a
// little ahead of its time, stamped with the moment it must leave, so the
// output's clock and not the feeder's wake-ups sets the timing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "playback/midi_output.h"
#include "playback/midi_song.h"

namespace tessello {

// Channel messages that bring each channel to its state at a moment: the
// latest bank, program, controllers, channel pressure and pitch bend before it.
std::vector<SongEvent> ChaseEvents(const MidiSong& song, double beforeMs);

class SongSender {
 public:
  // Room for the first events to reach the output before they are due.
  static constexpr double kStartDelayMs = 50.0;

  SongSender(const MidiSong& song, MidiOutput& output);
  ~SongSender();
  SongSender(const SongSender&) = delete;
  SongSender& operator=(const SongSender&) = delete;

  // Silences every channel, chases the state at `fromMs` and plays from there.
  void Play(double fromMs);
  // Drops what is queued, silences every channel and holds the position.
  void Stop();

  bool Playing() const { return playing_; }
  bool Ended() const { return ended_; }
  // The output went away while playing.
  bool Lost() const { return lost_; }
  double PositionMs() const;

 private:
  void Feed(double fromMs);

  const MidiSong& song_;
  MidiOutput& output_;
  std::thread feeder_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool quit_ = false;
  std::atomic<bool> playing_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> lost_{false};
  std::atomic<double> startOutMs_{0.0};
  std::atomic<double> fromMs_{0.0};
  std::atomic<double> heldMs_{0.0};
};

}  // namespace tessello
