/*
 * Plays a song to a MIDI output in two steps. First it chases each channel's state up to the start
 * point. Then a feeder thread queues events stamped with output-clock times. Play stops any
 * earlier run, resets the flags, silences the output, sends the chased set-up at the start moment
 * and launches Feed. Stop sets quit_ under the mutex, wakes and joins the feeder, then silences
 * again. PositionMs reads the output clock while playing and the held position otherwise; Feed
 * stores the final position as it leaves.
 */
#include "playback/song_sender.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace tessello {

// Every event strictly before beforeMs is folded into per-channel records that keep only the
// latest value. The records are then emitted channel by channel. A value of -1 means never set and
// emits nothing.
std::vector<SongEvent> ChaseEvents(const MidiSong& song, double beforeMs) {
  struct Channel {
    std::array<int, 128> controllers;
    int program = -1;
    int pressure = -1;
    int bendLsb = -1, bendMsb = -1;
  };
  std::array<Channel, 16> channels;
  for (Channel& c : channels) c.controllers.fill(-1);
  for (const SongEvent& e : song.events) {
    if (e.ms >= beforeMs) break;
    Channel& c = channels[e.Channel()];
    switch (e.Kind()) {
      case 0xB0:
        // Controller 121 (reset all controllers) forgets what was recorded so far. Numbers 120 and
        // above are channel mode messages and are not kept.
        if (e.data1 == 121) c.controllers.fill(-1);
        else if (e.data1 < 120) c.controllers[e.data1] = e.data2;
        break;
      case 0xC0: c.program = e.data1; break;
      case 0xD0: c.pressure = e.data1; break;
      case 0xE0: c.bendLsb = e.data1; c.bendMsb = e.data2; break;
    }
  }
  std::vector<SongEvent> out;
  auto add = [&](int ch, uint8_t status, int d1, int d2) {
    SongEvent e;
    e.status = uint8_t(status | ch);
    e.data1 = uint8_t(d1);
    e.data2 = uint8_t(d2);
    out.push_back(e);
  };
  for (int ch = 0; ch < 16; ++ch) {
    const Channel& c = channels[ch];
    // The bank is read when the program changes: it goes first.
    for (int bank : {0, 32})
      if (c.controllers[bank] >= 0) add(ch, 0xB0, bank, c.controllers[bank]);
    if (c.program >= 0) add(ch, 0xC0, c.program, 0);
    for (int cc = 0; cc < 120; ++cc) {
      // Data entry replayed out of its parameter-number order would set the wrong parameter.
      const bool parameterData = cc == 6 || cc == 38 || (cc >= 96 && cc <= 101);
      // Skipped here: the banks, which were already sent before the program, the parameter-number
      // and data-entry controllers, and any controller never set.
      if (cc == 0 || cc == 32 || parameterData || c.controllers[cc] < 0) continue;
      add(ch, 0xB0, cc, c.controllers[cc]);
    }
    if (c.pressure >= 0) add(ch, 0xD0, c.pressure, 0);
    if (c.bendMsb >= 0) add(ch, 0xE0, c.bendLsb, c.bendMsb);
  }
  return out;
}

SongSender::SongSender(const MidiSong& song, MidiOutput& output) : song_(song), output_(output) {}

SongSender::~SongSender() { Stop(); }

void SongSender::Play(double fromMs) {
  Stop();
  fromMs = std::clamp(fromMs, 0.0, song_.lengthMs);
  ended_ = false;
  lost_ = false;
  quit_ = false;
  const double start = output_.NowMs() + kStartDelayMs;
  startOutMs_ = start;
  fromMs_ = fromMs;
  heldMs_ = fromMs;
  output_.Silence();
  // All chased events are stamped with the start moment, so they arrive together with, and before,
  // the first song event due at start.
  for (const SongEvent& e : ChaseEvents(song_, fromMs)) output_.Send(start, e.status, e.data1, e.data2);
  playing_ = true;
  feeder_ = std::thread([this, fromMs] { Feed(fromMs); });
}

void SongSender::Stop() {
  if (!feeder_.joinable()) return;
  // Taken before the feeder is told to quit, while playing_ may still be true, so the position
  // comes from the live clock.
  heldMs_ = PositionMs();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  feeder_.join();
  playing_ = false;
  output_.Silence();
}

double SongSender::PositionMs() const {
  if (!playing_) return heldMs_;
  // Example: fromMs 1000, start 5050, now 5550 gives 1500. During the start delay, now 5020 would
  // give 970, which the clamp raises to 1000.
  const double at = fromMs_ + (output_.NowMs() - startOutMs_);
  return std::clamp(at, double(fromMs_), song_.lengthMs);
}

void SongSender::Feed(double fromMs) {
  const double start = startOutMs_;
  // First event at or after fromMs; the chase covered the ones strictly before it, so none is sent
  // twice or lost.
  auto next = std::lower_bound(song_.events.begin(), song_.events.end(), fromMs,
                               [](const SongEvent& e, double ms) { return e.ms < ms; });
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (!output_.Alive()) {
      lost_ = true;
      break;
    }
    const double now = output_.NowMs();
    const double horizon = now + output_.LookaheadMs();
    // An event's output time is start plus its distance from fromMs. Example: start 5050, fromMs
    // 1000, event at 1200 is sent once the horizon reaches 5250.
    while (next != song_.events.end() && start + (next->ms - fromMs) <= horizon) {
      // A full queue is retried on the next round rather than losing the event.
      if (!output_.Send(start + (next->ms - fromMs), next->status, next->data1, next->data2)) break;
      ++next;
    }
    // Ends only when the output clock has passed the song's end, not as soon as the last event is
    // queued.
    if (next == song_.events.end() && now >= start + (song_.lengthMs - fromMs)) {
      ended_ = true;
      break;
    }
    // Sleeps up to 10 ms or until Stop sets quit_; the wait releases the lock so Stop can take it.
    wake_.wait_for(lock, std::chrono::milliseconds(10), [&] { return quit_; });
  }
  heldMs_ = ended_ ? song_.lengthMs : PositionMs();
  playing_ = false;
}

}  // namespace tessello
