// The MIDI file player: one open file at a time, played through FluidSynth on
// the first sound device that opens, or silently on time when none does.
// Light while idle: instruments are read from the SoundFont when first
// played, the sound device is opened by Play and closed once the player has
// been stopped a while, and the player's thread sleeps until the next command.
// Every method may be called from any thread; notifications arrive on the
// player's own thread, so a window must queue them to its thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "playback/midi_output.h"
#include "playback/midi_song.h"
#include "playback/song_sender.h"
#include "playback/sound_font.h"

typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace tessello {

class SongSynth;

enum class PlayerMode { NotOpen, Stopped, Playing };

// Called on the player's notification thread, never while a player lock is held.
class PlayerListener {
 public:
  virtual ~PlayerListener() = default;
  // Periodically while a file is open.
  virtual void PlayerStatusUpdate() = 0;
  // Playing has ended; code 1: it reached the end of the file.
  virtual void PlayerEnded(int notifyCode) = 0;
  // Something the user should read once, such as "no sound device: playing silently".
  virtual void PlayerNotice(const std::string& text) = 0;
};

// pipewire, pulseaudio, alsa, jack; TESSELLO_AUDIO_DRIVER=name picks one,
// TESSELLO_AUDIO_DRIVER=none none at all.
std::vector<std::string> DefaultAudioDrivers();
// JACK first, then the others as a fallback when no JACK server runs.
std::vector<std::string> JackFirst(const std::vector<std::string>& drivers);

struct PlayerOptions {
  std::string soundFont;  // empty: the saved choice, else the first one found
  std::vector<std::string> audioDrivers = DefaultAudioDrivers();  // empty: silent
  int statusPeriodMs = 250;
  double sampleRate = 44100.0;  // JACK's own rate on JACK
  // Stopped or closed this long, the player closes its sound output and
  // sends no more status updates until the next command.
  int idleAfterMs = 3000;
};

class MidiFilePlayer {
 public:
  explicit MidiFilePlayer(PlayerOptions options = {});
  ~MidiFilePlayer();
  MidiFilePlayer(const MidiFilePlayer&) = delete;
  MidiFilePlayer& operator=(const MidiFilePlayer&) = delete;

  void SetListener(PlayerListener* listener);

  // Plays to a MIDI port from now on, or with nullptr to the internal
  // synthesizer. Whatever was sounding is silenced; the open file stays open,
  // stopped where it was.
  void UseMidiOutput(std::unique_ptr<MidiOutput> output);
  // The audio drivers the internal synthesizer tries, in order, from now on
  // (JackFirst for JACK audio; on JACK its ports are connected to the
  // system's playback ports). When the first cannot open, the driver that
  // does is named in a notice.
  void UseAudioDrivers(std::vector<std::string> drivers);

  // Closes any open file, then opens this one. A refused file (missing, empty,
  // truncated, not MIDI, or no SoundFont to play it with) leaves the player
  // closed and gives a short reason. A SoundFont that cannot be loaded is
  // told by a notice at the first Play, which makes the synthesizer.
  bool Open(const std::string& path, std::string* reason = nullptr);
  void Close();
  // Plays from the start position when one was set since the last Play, else
  // from where it stopped (from the beginning after the end).
  void Play();
  // Holds the position and silences every sounding note at once.
  void Stop();
  // Stops and goes back to the beginning.
  void Rewind();
  void SetFrom(int64_t ms);
  // Channels to keep quiet (SongSynth::SetSilencedChannels), kept across Open.
  void SetSilencedChannels(uint16_t mask);
  uint16_t SilencedChannels() const;

  PlayerMode Mode() const;
  int64_t PositionMs() const;
  int64_t LengthMs() const;
  std::string FileName() const;
  // The audio driver last opened, "silent", or the MIDI port played to.
  std::string AudioOutput() const;
  // Whether a sound device (or the silent clock) is open now.
  bool AudioOutputOpen() const;
  int ActiveVoiceCount() const;

 private:
  SoundFontChoice ChosenSoundFont() const;
  // Makes the synthesizer, with the open song loaded.
  bool StartEngine(std::string& reason);
  // Both under commandMutex_ only: the driver's thread takes renderMutex_.
  void OpenAudioOutput();
  void CloseAudioOutput();
  bool OpenJack(std::string& why);
  // A synthesizer at another sample rate in place of the current one, with
  // the same song, position and channels.
  bool RebuildSynth(double sampleRate, std::string& why);
  void NoteActivity();
  bool Idle();
  void RenderBlock(float* left, float* right, int frames);
  void SilentOutputLoop();
  void NotificationLoop();
  void PostNotice(std::string text);
  // Ended or lost playing to a port; run on the notification thread.
  bool CheckPort(std::string& notice);
  static int DriverCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]);

  const PlayerOptions options_;
  std::vector<std::string> audioDrivers_;  // under commandMutex_
  std::string soundFontPath_;
  bool fallbackNoticeGiven_ = false;
  bool silentNoticeGiven_ = false;

  std::mutex commandMutex_;         // one command at a time
  mutable std::mutex renderMutex_;  // the synth, the song and the start position
  std::unique_ptr<SongSynth> synth_;
  std::unique_ptr<MidiSong> song_;
  std::string fileName_;
  std::optional<int64_t> from_;
  uint16_t silenced_ = 0;
  std::atomic<bool> open_{false};
  std::atomic<int64_t> lengthMs_{0};

  std::unique_ptr<MidiOutput> port_;
  std::unique_ptr<SongSender> sender_;  // while a file is open and port_ is set
  bool portEndReported_ = false;  // the end or the loss of the port, told once

  fluid_audio_driver_t* driver_ = nullptr;
  std::string audioOutput_ = "silent";
  std::thread silentThread_;
  std::atomic<bool> silentQuit_{false};
  std::atomic<bool> outputOpen_{false};

  std::mutex notifyMutex_;
  std::condition_variable notifyWake_;
  bool quit_ = false;
  std::atomic<bool> ended_{false};
  std::chrono::steady_clock::time_point lastActive_;
  std::vector<std::string> notices_;
  std::thread notifyThread_;

  std::mutex listenerMutex_;
  PlayerListener* listener_ = nullptr;
};

}  // namespace tessello
