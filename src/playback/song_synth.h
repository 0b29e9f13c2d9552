// One FluidSynth synthesizer that plays a MidiSong by itself: it sends the
// song's events on time while it renders, so the same code serves the live
// player (rendering for a sound device or a silent clock) and the export
// (rendering as fast as it can).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playback/midi_song.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace tessello {

// The frames in which a synthesizer starts notes.
struct NoteWindow {
  int64_t fromFrame = 0;
  int64_t toFrame = INT64_MAX;
};

class SongSynth {
 public:
  // Null with a short reason when the SoundFont cannot be loaded. With
  // samplesOnDemand, an instrument's samples are read when a channel first
  // selects it: much less to read and to hold. A live player calls SendDue
  // as it starts, so that the reading is not done by the sound device's thread.
  // The gain is set here, not left to FluidSynth, whose default has changed
  // between versions.
  // With channelOutputs, each MIDI channel sounds into an output of its
  // own and the reverb and chorus into another (see RenderChannels).
  static std::unique_ptr<SongSynth> Create(const std::string& soundFont, double sampleRate,
                                           std::string& reason, bool samplesOnDemand = false,
                                           bool channelOutputs = false);
  ~SongSynth();
  SongSynth(const SongSynth&) = delete;
  SongSynth& operator=(const SongSynth&) = delete;

  // The song must outlive its use here. Only channels whose bit is set in the
  // mask are played, and only the notes that start within the window, so
  // that several synthesizers can share one song by channels or by time. A
  // note outside the window releases its key, as it would end a note held
  // on that key in a synthesizer playing them all.
  void Load(const MidiSong* song, uint16_t channelMask = 0xFFFF, NoteWindow window = {});
  void Unload();

  // A listening aid: channels whose bit is set start no note, and what sounds
  // on them is cut at once. Their other events still pass, so a channel let
  // back in plays its next note with the set-up it would have had. Kept
  // across Load.
  void SetSilencedChannels(uint16_t mask);
  uint16_t SilencedChannels() const { return silenced_; }

  // Cuts every sounding note, then restores every channel's set-up
  // (program, controllers, bend) as it stands at the target, so playing
  // resumes from there as it would have sounded.
  void Seek(double ms);
  void SeekToFrame(int64_t frame);
  void Start() { playing_ = true; }
  // Sends the events due at the position now, as the next Render would.
  void SendDue();
  // Stops where it is; sounding notes are cut at once (the reverb of what
  // was played dies away by itself).
  void Pause();

  // Renders frames into two channels, sending due events while playing.
  // Returns true when the end of the song was reached during this call.
  bool Render(float* left, float* right, int frames);
  // The same, for a synthesizer made with channelOutputs: adds each MIDI
  // channel's dry sound to dry[2c] (left) and dry[2c + 1] (right), and the
  // reverb and chorus of them all to effects[0] and effects[1]. Together
  // they are what Render would give.
  bool RenderChannels(float* const dry[32], float* const effects[2], int frames);

  // Where the next event this synthesizer plays falls; the song's end when none is left.
  int64_t NextEventFrame() const;
  // Whether a note of its window is still to start.
  bool NotesLeft() const { return playing_ && cursor_ < notesEnd_; }
  // Moves on by frames without rendering them: for stretches where nothing
  // sounds and either no event falls (before NextEventFrame) or no note is
  // left to start (NotesLeft), so that what is skipped could not be heard.
  void Skip(int frames);

  bool Playing() const { return playing_; }
  bool AtEnd() const { return position_ >= lengthFrames_; }
  int64_t PositionFrames() const { return position_; }
  int64_t LengthFrames() const { return lengthFrames_; }
  double SampleRate() const { return sampleRate_; }
  double PositionMs() const { return double(position_) * 1000.0 / sampleRate_; }
  int ActiveVoices() const;

  fluid_settings_t* Settings() const { return settings_; }

 private:
  SongSynth() = default;
  void Send(const SongEvent& event, bool sounds = true);
  void SendAt(size_t cursor);
  // Renders in stretches that end where events fall: write(offset, frames).
  template <typename Write>
  bool RenderWith(int frames, const Write& write);
  int64_t FrameAt(double ms) const;

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  double sampleRate_ = 44100.0;
  const MidiSong* song_ = nullptr;
  // The events on the mask's channels, by index into the song, with their frames.
  std::vector<uint32_t> events_;
  // Set for the note starts outside the window: they only release their key.
  std::vector<bool> outside_;
  size_t notesEnd_ = 0;  // one past the last note start of the window
  uint16_t silenced_ = 0;
  std::vector<int64_t> eventFrames_;
  size_t cursor_ = 0;
  int64_t lengthFrames_ = 0;
  // Read by other threads for the position and mode; written under the owner's lock.
  std::atomic<int64_t> position_{0};
  std::atomic<bool> playing_{false};
  bool presetsChosen_ = true;  // every channel has its default instrument
};

// FluidSynth reports through a process-wide log; this keeps its messages off
// the terminal and remembers the last error of the calling thread.
void QuietFluidSynthLog();
std::string LastFluidSynthError();

}  // namespace tessello
