/*
 * Plays a MIDI file, either through a SongSynth that renders to a sound driver or, when a MIDI
 * output is set, through a SongSender that feeds that port. When a method holds both commandMutex_
 * and renderMutex_, it takes commandMutex_ first. renderMutex_ also guards the synthesizer against
 * the audio callback. A notification thread wakes on its period, or on a notice, an end or
 * activity. It reports to the listener, checks a port for its end, and closes the sound output
 * once nothing has happened for idleAfterMs. If no driver opens, a silent thread renders by the
 * clock so that position and end still advance.
 */
#include "playback/midi_file_player.h"

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "playback/jack_server.h"
#include "playback/song_synth.h"
#include "playback/sound_font.h"

namespace tessello {

using Clock = std::chrono::steady_clock;

// When set and non-empty, TESSELLO_AUDIO_DRIVER names the only driver to try. "none" gives an
// empty list, and OpenAudioOutput then goes silent without a notice.
std::vector<std::string> DefaultAudioDrivers() {
  if (const char* chosen = std::getenv("TESSELLO_AUDIO_DRIVER"); chosen && *chosen) {
    if (std::string(chosen) == "none") return {};
    return {chosen};
  }
  return {"pipewire", "pulseaudio", "alsa", "jack"};
}

// Puts "jack" first, even if the list lacked it, and keeps the rest in their order: {pipewire,
// jack, alsa} becomes {jack, pipewire, alsa}.
std::vector<std::string> JackFirst(const std::vector<std::string>& drivers) {
  std::vector<std::string> ordered{"jack"};
  for (const std::string& name : drivers)
    if (name != "jack") ordered.push_back(name);
  return ordered;
}

MidiFilePlayer::MidiFilePlayer(PlayerOptions options)
    : options_(std::move(options)), audioDrivers_(options_.audioDrivers), lastActive_(Clock::now()) {
  notifyThread_ = std::thread([this] { NotificationLoop(); });
}

// The notification thread is stopped first, so it no longer calls CheckPort or Idle on members
// being destroyed. The sender goes before the port it writes to.
MidiFilePlayer::~MidiFilePlayer() {
  {
    std::lock_guard<std::mutex> lock(notifyMutex_);
    quit_ = true;
  }
  notifyWake_.notify_all();
  notifyThread_.join();
  sender_.reset();
  port_.reset();
  // The output goes first: nothing may render once the synthesizer is gone.
  CloseAudioOutput();
  synth_.reset();
}

void MidiFilePlayer::SetListener(PlayerListener* listener) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listener_ = listener;
}

// Switches between a port and the synthesizer while keeping the place: the old position goes into
// from_ for the next Play, and playing does not resume by itself. A non-null output closes the
// sound driver before renderMutex_ is taken, since the driver's callback takes that lock.
void MidiFilePlayer::UseMidiOutput(std::unique_ptr<MidiOutput> output) {
  std::lock_guard<std::mutex> command(commandMutex_);
  if (output) CloseAudioOutput();
  NoteActivity();
  std::lock_guard<std::mutex> lock(renderMutex_);
  int64_t held = 0;
  if (sender_) {
    held = int64_t(std::llround(sender_->PositionMs()));
    sender_.reset();  // stops and silences the old port
  } else if (open_ && synth_) {
    held = int64_t(std::llround(synth_->PositionMs()));
    synth_->Pause();
  }
  port_ = std::move(output);
  if (open_ && port_) sender_ = std::make_unique<SongSender>(*song_, *port_);
  if (open_ && !port_ && synth_) synth_->Load(song_.get());
  // Only a position past 0 is kept; at 0, any earlier from_ stays.
  if (open_ && held > 0) from_ = held;
}

// Reopens only if sound was open and the synthesizer is the output. The fallback notice may be
// given again for the new list.
void MidiFilePlayer::UseAudioDrivers(std::vector<std::string> drivers) {
  std::lock_guard<std::mutex> command(commandMutex_);
  const bool sounding = outputOpen_;
  CloseAudioOutput();
  audioDrivers_ = std::move(drivers);
  fallbackNoticeGiven_ = false;
  // Playing goes on through the new driver.
  if (sounding && open_ && !port_) OpenAudioOutput();
  NoteActivity();
}

// Reports a port's end once per play; Open and Play clear portEndReported_. A lost port stops the
// sender and fills notice but returns false, so the listener hears a notice rather than an end.
bool MidiFilePlayer::CheckPort(std::string& notice) {
  std::lock_guard<std::mutex> command(commandMutex_);
  std::lock_guard<std::mutex> lock(renderMutex_);
  if (!sender_ || sender_->Playing() || portEndReported_) return false;
  if (sender_->Lost()) {
    portEndReported_ = true;
    sender_->Stop();
    notice = "the MIDI output went away: playing stopped";
    return false;
  }
  if (sender_->Ended()) {
    portEndReported_ = true;
    return true;
  }
  return false;
}

SoundFontChoice MidiFilePlayer::ChosenSoundFont() const {
  return FindSoundFont(options_.soundFont.empty() ? LoadPlaybackSettings().soundFont : options_.soundFont);
}

// The SoundFont is the option if set, else the saved setting. The synthesizer is built before
// renderMutex_ is taken, and only the swap is locked.
bool MidiFilePlayer::StartEngine(std::string& reason) {
  const SoundFontChoice font = ChosenSoundFont();
  if (font.path.empty()) {
    reason = font.message;
    return false;
  }
  // Instruments are read when a channel first selects them: an idle player
  // holds the SoundFont's headers, not its samples.
  std::unique_ptr<SongSynth> synth =
      SongSynth::Create(font.path, options_.sampleRate, reason, /*samplesOnDemand=*/true);
  if (!synth) return false;
  std::lock_guard<std::mutex> lock(renderMutex_);
  soundFontPath_ = font.path;
  synth_ = std::move(synth);
  synth_->SetSilencedChannels(silenced_);
  if (open_ && !port_) synth_->Load(song_.get());
  return true;
}

// Needs synth_ and soundFontPath_ from StartEngine. Carries over the silenced channels and, when
// the song is loaded on the synthesizer, the position and whether it was playing.
bool MidiFilePlayer::RebuildSynth(double sampleRate, std::string& why) {
  std::unique_ptr<SongSynth> fresh = SongSynth::Create(soundFontPath_, sampleRate, why, /*samplesOnDemand=*/true);
  if (!fresh) return false;
  std::lock_guard<std::mutex> lock(renderMutex_);
  fresh->SetSilencedChannels(silenced_);
  if (open_ && !port_) {
    fresh->Load(song_.get());
    fresh->Seek(synth_->PositionMs());
    if (synth_->Playing()) fresh->Start();
  }
  synth_ = std::move(fresh);
  return true;
}

// FluidSynth's JACK driver takes the server's rate; the synthesizer must
// render at it, or the piece plays at the wrong speed and pitch.
bool MidiFilePlayer::OpenJack(std::string& why) {
  // For example, a server at 48000 Hz and a synthesizer at 44100 Hz: the synthesizer is rebuilt at
  // 48000 before the driver opens.
  const std::optional<double> rate = JackServerRate(why);
  if (!rate) return false;
  if (*rate != synth_->SampleRate() && !RebuildSynth(*rate, why)) return false;
  fluid_settings_t* settings = synth_->Settings();
  fluid_settings_setstr(settings, "audio.jack.id", "tessello");
  fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
  fluid_settings_setstr(settings, "audio.jack.multi", "no");
  return true;
}

// Tries each driver in order; "jack" must first pass OpenJack. A driver counts only if FluidSynth
// accepts its name and creates it. The first failure's reason is kept: a fallback posts it once
// per driver list, and when every driver fails the silent thread takes over.
void MidiFilePlayer::OpenAudioOutput() {
  if (outputOpen_) return;
  // A JACK client would otherwise try to launch a server of its own.
  setenv("JACK_NO_START_SERVER", "1", 0);
  std::string firstFailure;
  for (const std::string& name : audioDrivers_) {
    std::string why = "cannot open " + name;
    const bool ready = name != "jack" || OpenJack(why);
    if (ready && fluid_settings_setstr(synth_->Settings(), "audio.driver", name.c_str()) == FLUID_OK)
      driver_ = new_fluid_audio_driver2(synth_->Settings(), DriverCallback, this);
    if (!driver_) {
      // Only a JACK failure gets a prefix, so the silent notice below can tell it apart by how it
      // starts.
      if (firstFailure.empty()) firstFailure = (name == "jack" ? "JACK audio: " : "") + why;
      continue;
    }
    outputOpen_ = true;
    {
      std::lock_guard<std::mutex> lock(renderMutex_);
      audioOutput_ = name;
    }
    if (name != audioDrivers_.front() && !fallbackNoticeGiven_) {
      fallbackNoticeGiven_ = true;
      PostNotice(firstFailure + ": playing through " + name);
    }
    return;
  }
  {
    std::lock_guard<std::mutex> lock(renderMutex_);
    audioOutput_ = "silent";
  }
  silentQuit_ = false;
  silentThread_ = std::thread([this] { SilentOutputLoop(); });
  outputOpen_ = true;
  if (!audioDrivers_.empty() && !silentNoticeGiven_) {
    silentNoticeGiven_ = true;
    PostNotice(firstFailure.starts_with("JACK") ? firstFailure + ": playing silently"
                                                : "no sound device: playing silently");
  }
}

// After the driver is deleted and the silent thread joined, neither calls RenderBlock any more.
// When nothing is open, each step does nothing.
void MidiFilePlayer::CloseAudioOutput() {
  if (driver_) delete_fluid_audio_driver(driver_);
  driver_ = nullptr;
  silentQuit_ = true;
  if (silentThread_.joinable()) silentThread_.join();
  outputOpen_ = false;
}

bool MidiFilePlayer::AudioOutputOpen() const { return outputOpen_; }

// FluidSynth's callback: the first two outputs take left and right, and fewer than two fails the
// block.
int MidiFilePlayer::DriverCallback(void* data, int len, int, float*[], int nout, float* out[]) {
  if (nout < 2) return FLUID_FAILED;
  static_cast<MidiFilePlayer*>(data)->RenderBlock(out[0], out[1], len);
  return FLUID_OK;
}

// The end is flagged after renderMutex_ is released, and the listener hears of it on the
// notification thread, not the audio thread.
void MidiFilePlayer::RenderBlock(float* left, float* right, int frames) {
  bool ended;
  {
    std::lock_guard<std::mutex> lock(renderMutex_);
    ended = synth_->Render(left, right, frames);
  }
  if (ended) {
    {
      std::lock_guard<std::mutex> lock(notifyMutex_);
      ended_ = true;
    }
    notifyWake_.notify_one();
  }
}

// Keeps time like a sound device would: renders whatever is due by the clock.
void MidiFilePlayer::SilentOutputLoop() {
  // Renders, in blocks of at most 1024 frames, whatever the clock says is due since start, then
  // sleeps 5 ms. At 44100 Hz, after 0.1 s, 4410 frames are due: four blocks of 1024 and one of
  // 314.
  constexpr int kBlock = 1024;
  std::vector<float> left(kBlock), right(kBlock);
  double rate;
  {
    std::lock_guard<std::mutex> lock(renderMutex_);
    rate = synth_->SampleRate();
  }
  const Clock::time_point start = Clock::now();
  int64_t rendered = 0;
  while (!silentQuit_) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const int64_t due = int64_t(elapsed * rate);
    while (rendered < due && !silentQuit_) {
      const int frames = int(std::min<int64_t>(kBlock, due - rendered));
      RenderBlock(left.data(), right.data(), frames);
      rendered += frames;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void MidiFilePlayer::PostNotice(std::string text) {
  {
    std::lock_guard<std::mutex> lock(notifyMutex_);
    notices_.push_back(std::move(text));
    lastActive_ = Clock::now();
  }
  notifyWake_.notify_one();
}

// A command or a sound: status updates go on for a while.
void MidiFilePlayer::NoteActivity() {
  {
    std::lock_guard<std::mutex> lock(notifyMutex_);
    lastActive_ = Clock::now();
  }
  notifyWake_.notify_one();
}

// Nothing plays: once that has lasted, the sound output is closed. Run on
// the notification thread; true when the player may sleep.
bool MidiFilePlayer::Idle() {
  // Playing counts as activity, so the idle time only starts once playing stops.
  std::lock_guard<std::mutex> command(commandMutex_);
  if (Mode() == PlayerMode::Playing) {
    NoteActivity();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(notifyMutex_);
    // For example, with idleAfterMs at 30000, the output closes on the first tick 30 s after the
    // last command, notice or playing.
    if (Clock::now() - lastActive_ < std::chrono::milliseconds(options_.idleAfterMs)) return false;
  }
  CloseAudioOutput();
  return true;
}

// notifyMutex_ is held only while waiting and while taking the pending notices and end flag. It is
// released for CheckPort, Idle and the listener, which take other locks. Once Idle says the player
// may sleep, the loop waits with no timeout and then restarts the period.
void MidiFilePlayer::NotificationLoop() {
  const auto period = std::chrono::milliseconds(options_.statusPeriodMs);
  Clock::time_point next = Clock::now() + period;
  std::unique_lock<std::mutex> lock(notifyMutex_);
  bool sleeping = false;
  while (!quit_) {
    if (sleeping) {
      // Until a command, a notice or the end: nothing to report meanwhile.
      const Clock::time_point slept = lastActive_;
      notifyWake_.wait(lock, [&] { return quit_ || ended_ || !notices_.empty() || lastActive_ != slept; });
      sleeping = false;
      next = Clock::now() + period;
    } else {
      notifyWake_.wait_until(lock, next, [&] { return quit_ || ended_ || !notices_.empty(); });
    }
    if (quit_) break;
    std::vector<std::string> notices = std::move(notices_);
    notices_.clear();
    bool ended = ended_.exchange(false);
    const Clock::time_point now = Clock::now();
    const bool due = now >= next;
    // A tick late by more than a period sets next to now, so one tick follows at once and then the
    // period resumes; missed periods are not replayed.
    if (due) next = std::max(next + period, now);
    lock.unlock();
    if (due) {
      std::string notice;
      if (CheckPort(notice)) ended = true;
      if (!notice.empty()) notices.push_back(std::move(notice));
      // Asked only on a tick, so the output closes at most one period after the idle time has
      // passed.
      sleeping = Idle();
    }
    {
      std::lock_guard<std::mutex> guard(listenerMutex_);
      if (listener_) {
        for (const std::string& notice : notices) listener_->PlayerNotice(notice);
        if (ended) listener_->PlayerEnded(1);
        if (due && open_) listener_->PlayerStatusUpdate();
      }
    }
    lock.lock();
  }
}

// Whatever was open is closed first, so a failed Open leaves no file open. The reason goes to
// reason when it is non-null.
bool MidiFilePlayer::Open(const std::string& path, std::string* reason) {
  std::lock_guard<std::mutex> command(commandMutex_);
  auto refuse = [&](std::string text) {
    if (reason) *reason = std::move(text);
    return false;
  };
  {
    std::lock_guard<std::mutex> lock(renderMutex_);
    if (open_) {
      open_ = false;
      sender_.reset();
      if (synth_) synth_->Unload();
      song_.reset();
      fileName_.clear();
    }
  }
  NoteActivity();
  // Read without renderMutex_, so the audio callback keeps running meanwhile.
  SongReadResult read = ReadMidiSongFile(path);
  if (!read.ok) return refuse(read.reason);
  // A port needs no SoundFont. The synthesizer itself is made by the first Play.
  if (!port_ && !synth_) {
    const SoundFontChoice font = ChosenSoundFont();
    if (font.path.empty()) return refuse(font.message);
  }

  std::lock_guard<std::mutex> lock(renderMutex_);
  song_ = std::make_unique<MidiSong>(std::move(read.song));
  if (port_) {
    sender_ = std::make_unique<SongSender>(*song_, *port_);
    portEndReported_ = false;
  } else if (synth_) {
    synth_->Load(song_.get());
  }
  fileName_ = path;
  // A start point set for the old file does not carry over.
  from_.reset();
  lengthMs_ = int64_t(std::llround(song_->lengthMs));
  open_ = true;
  return true;
}

void MidiFilePlayer::Close() {
  std::lock_guard<std::mutex> command(commandMutex_);
  NoteActivity();
  std::lock_guard<std::mutex> lock(renderMutex_);
  if (!open_) return;
  open_ = false;
  sender_.reset();
  if (synth_) synth_->Unload();
  song_.reset();
  fileName_.clear();
  from_.reset();
  lengthMs_ = 0;
}

// A missing SoundFont is posted as a notice, not returned. The start point is a pending from_,
// else 0 when the piece is at its end, else where it was paused.
void MidiFilePlayer::Play() {
  std::lock_guard<std::mutex> command(commandMutex_);
  if (!open_) return;
  NoteActivity();
  if (!port_ && !synth_) {
    std::string why;
    if (!StartEngine(why)) {
      PostNotice(why);
      return;
    }
  }
  if (!port_) OpenAudioOutput();
  std::lock_guard<std::mutex> lock(renderMutex_);
  if (sender_) {
    double at = sender_->Ended() ? 0.0 : sender_->PositionMs();
    if (from_) at = double(*from_);
    from_.reset();
    portEndReported_ = false;
    sender_->Play(at);
    return;
  }
  if (from_) {
    synth_->Seek(double(*from_));
    from_.reset();
  } else if (synth_->AtEnd()) {
    synth_->Seek(0.0);
  }
  synth_->Start();
  synth_->SendDue();
}

// Does not rewind; the next Play goes on from the same place.
void MidiFilePlayer::Stop() {
  std::lock_guard<std::mutex> command(commandMutex_);
  NoteActivity();
  std::lock_guard<std::mutex> lock(renderMutex_);
  if (sender_) sender_->Stop();
  else if (open_ && synth_) synth_->Pause();
}

// With a port, the rewind is kept in from_ for the next Play. With the synthesizer it seeks at
// once and clears from_.
void MidiFilePlayer::Rewind() {
  std::lock_guard<std::mutex> command(commandMutex_);
  NoteActivity();
  std::lock_guard<std::mutex> lock(renderMutex_);
  if (!open_) return;
  if (sender_) {
    sender_->Stop();
    from_ = 0;
    return;
  }
  from_.reset();
  if (!synth_) return;
  synth_->Pause();
  synth_->Seek(0.0);
}

// Takes no commandMutex_. The value is used by the next Play, or shown by PositionMs while a port
// is stopped.
void MidiFilePlayer::SetFrom(int64_t ms) {
  NoteActivity();
  std::lock_guard<std::mutex> lock(renderMutex_);
  from_ = ms;
}

// Kept even with no synthesizer, so that StartEngine and RebuildSynth can apply it to the one they
// make.
void MidiFilePlayer::SetSilencedChannels(uint16_t mask) {
  std::lock_guard<std::mutex> lock(renderMutex_);
  silenced_ = mask;
  if (synth_) synth_->SetSilencedChannels(mask);
}

uint16_t MidiFilePlayer::SilencedChannels() const {
  std::lock_guard<std::mutex> lock(renderMutex_);
  return silenced_;
}

PlayerMode MidiFilePlayer::Mode() const {
  if (!open_) return PlayerMode::NotOpen;
  std::lock_guard<std::mutex> lock(renderMutex_);
  if (sender_) return sender_->Playing() ? PlayerMode::Playing : PlayerMode::Stopped;
  return synth_ && synth_->Playing() ? PlayerMode::Playing : PlayerMode::Stopped;
}

int64_t MidiFilePlayer::PositionMs() const {
  if (!open_) return 0;
  std::lock_guard<std::mutex> lock(renderMutex_);
  // A stopped port with a pending start point shows that start point, so after a Rewind the
  // position reads 0 at once.
  if (sender_) return int64_t(std::llround(from_ && !sender_->Playing() ? double(*from_) : sender_->PositionMs()));
  return synth_ ? int64_t(std::llround(synth_->PositionMs())) : 0;
}

int64_t MidiFilePlayer::LengthMs() const { return lengthMs_; }

std::string MidiFilePlayer::FileName() const {
  std::lock_guard<std::mutex> lock(renderMutex_);
  return fileName_;
}

// A port's description wins over the driver name, which may be "silent".
std::string MidiFilePlayer::AudioOutput() const {
  std::lock_guard<std::mutex> lock(renderMutex_);
  return port_ ? port_->Describe() : audioOutput_;
}

int MidiFilePlayer::ActiveVoiceCount() const {
  std::lock_guard<std::mutex> lock(renderMutex_);
  return synth_ ? synth_->ActiveVoices() : 0;
}

}  // namespace tessello
