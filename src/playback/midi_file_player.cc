#include "playback/midi_file_player.h"

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "playback/song_synth.h"
#include "playback/sound_font.h"

namespace tessello {

using Clock = std::chrono::steady_clock;

std::vector<std::string> DefaultAudioDrivers() {
  if (const char* chosen = std::getenv("TESSELLO_AUDIO_DRIVER"); chosen && *chosen) {
    if (std::string(chosen) == "none") return {};
    return {chosen};
  }
  return {"pipewire", "pulseaudio", "alsa", "jack"};
}

MidiFilePlayer::MidiFilePlayer(PlayerOptions options) : options_(std::move(options)) {
  notifyThread_ = std::thread([this] { NotificationLoop(); });
}

MidiFilePlayer::~MidiFilePlayer() {
  {
    std::lock_guard<std::mutex> lock(notifyMutex_);
    quit_ = true;
  }
  notifyWake_.notify_all();
  notifyThread_.join();
  // The output goes first: nothing may render once the synthesizer is gone.
  if (driver_) delete_fluid_audio_driver(driver_);
  silentQuit_ = true;
  if (silentThread_.joinable()) silentThread_.join();
  synth_.reset();
}

void MidiFilePlayer::SetListener(PlayerListener* listener) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listener_ = listener;
}

bool MidiFilePlayer::StartEngine(std::string& reason) {
  const SoundFontChoice font = FindSoundFont(
      options_.soundFont.empty() ? LoadPlaybackSettings().soundFont : options_.soundFont);
  if (font.path.empty()) {
    reason = font.message;
    return false;
  }
  std::unique_ptr<SongSynth> synth = SongSynth::Create(font.path, options_.sampleRate, reason);
  if (!synth) return false;
  {
    std::lock_guard<std::mutex> lock(renderMutex_);
    synth_ = std::move(synth);
    synth_->SetSilencedChannels(silenced_);
  }
  OpenAudioOutput();
  return true;
}

void MidiFilePlayer::OpenAudioOutput() {
  // A JACK client would otherwise try to launch a server of its own.
  setenv("JACK_NO_START_SERVER", "1", 0);
  for (const std::string& name : options_.audioDrivers) {
    if (fluid_settings_setstr(synth_->Settings(), "audio.driver", name.c_str()) != FLUID_OK) continue;
    driver_ = new_fluid_audio_driver2(synth_->Settings(), DriverCallback, this);
    if (driver_) {
      std::lock_guard<std::mutex> lock(renderMutex_);
      audioOutput_ = name;
      return;
    }
  }
  silentThread_ = std::thread([this] { SilentOutputLoop(); });
  if (!options_.audioDrivers.empty()) PostNotice("no sound device: playing silently");
}

int MidiFilePlayer::DriverCallback(void* data, int len, int, float*[], int nout, float* out[]) {
  if (nout < 2) return FLUID_FAILED;
  static_cast<MidiFilePlayer*>(data)->RenderBlock(out[0], out[1], len);
  return FLUID_OK;
}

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
  constexpr int kBlock = 1024;
  std::vector<float> left(kBlock), right(kBlock);
  const Clock::time_point start = Clock::now();
  int64_t rendered = 0;
  while (!silentQuit_) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const int64_t due = int64_t(elapsed * options_.sampleRate);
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
  }
  notifyWake_.notify_one();
}

void MidiFilePlayer::NotificationLoop() {
  const auto period = std::chrono::milliseconds(options_.statusPeriodMs);
  Clock::time_point next = Clock::now() + period;
  std::unique_lock<std::mutex> lock(notifyMutex_);
  while (!quit_) {
    notifyWake_.wait_until(lock, next, [&] { return quit_ || ended_ || !notices_.empty(); });
    if (quit_) break;
    std::vector<std::string> notices = std::move(notices_);
    notices_.clear();
    const bool ended = ended_.exchange(false);
    const Clock::time_point now = Clock::now();
    const bool due = now >= next;
    if (due) next = std::max(next + period, now);
    lock.unlock();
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

bool MidiFilePlayer::Open(const std::string& path, std::string* reason) {
  std::lock_guard<std::mutex> command(commandMutex_);
  std::string why;
  auto refuse = [&](std::string text) {
    if (reason) *reason = std::move(text);
    return false;
  };
  {
    std::lock_guard<std::mutex> lock(renderMutex_);
    if (open_) {
      open_ = false;
      synth_->Unload();
      song_.reset();
      fileName_.clear();
    }
  }
  SongReadResult read = ReadMidiSongFile(path);
  if (!read.ok) return refuse(read.reason);
  if (!synth_ && !StartEngine(why)) return refuse(why);

  std::lock_guard<std::mutex> lock(renderMutex_);
  song_ = std::make_unique<MidiSong>(std::move(read.song));
  synth_->Load(song_.get());
  fileName_ = path;
  from_.reset();
  lengthMs_ = int64_t(std::llround(song_->lengthMs));
  open_ = true;
  return true;
}

void MidiFilePlayer::Close() {
  std::lock_guard<std::mutex> command(commandMutex_);
  std::lock_guard<std::mutex> lock(renderMutex_);
  if (!open_) return;
  open_ = false;
  synth_->Unload();
  song_.reset();
  fileName_.clear();
  from_.reset();
  lengthMs_ = 0;
}

void MidiFilePlayer::Play() {
  std::lock_guard<std::mutex> command(commandMutex_);
  std::lock_guard<std::mutex> lock(renderMutex_);
  if (!open_) return;
  if (from_) {
    synth_->Seek(double(*from_));
    from_.reset();
  } else if (synth_->AtEnd()) {
    synth_->Seek(0.0);
  }
  synth_->Start();
}

void MidiFilePlayer::Stop() {
  std::lock_guard<std::mutex> command(commandMutex_);
  std::lock_guard<std::mutex> lock(renderMutex_);
  if (open_) synth_->Pause();
}

void MidiFilePlayer::Rewind() {
  std::lock_guard<std::mutex> command(commandMutex_);
  std::lock_guard<std::mutex> lock(renderMutex_);
  if (!open_) return;
  synth_->Pause();
  synth_->Seek(0.0);
  from_.reset();
}

void MidiFilePlayer::SetFrom(int64_t ms) {
  std::lock_guard<std::mutex> lock(renderMutex_);
  from_ = ms;
}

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
  return synth_->Playing() ? PlayerMode::Playing : PlayerMode::Stopped;
}

int64_t MidiFilePlayer::PositionMs() const {
  return open_ ? int64_t(std::llround(synth_->PositionMs())) : 0;
}

int64_t MidiFilePlayer::LengthMs() const { return lengthMs_; }

std::string MidiFilePlayer::FileName() const {
  std::lock_guard<std::mutex> lock(renderMutex_);
  return fileName_;
}

std::string MidiFilePlayer::AudioOutput() const {
  std::lock_guard<std::mutex> lock(renderMutex_);
  return audioOutput_;
}

int MidiFilePlayer::ActiveVoiceCount() const {
  std::lock_guard<std::mutex> lock(renderMutex_);
  return synth_ ? synth_->ActiveVoices() : 0;
}

}  // namespace tessello
