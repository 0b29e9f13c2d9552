/*
 * Wraps one FluidSynth synthesizer that schedules a song's events by sample frame while it
 * renders. Create builds the settings and synthesizer and loads the SoundFont. Load keeps the
 * events on the masked channels, converts their times to frames and marks note starts outside the
 * window. Seek replays the set-up events before a frame. RenderWith renders in chunks that end at
 * the next event's frame, sending each event as the position reaches it. cursor_ (the next event
 * to send) and position_ (the frame reached) are shared by Render, SendDue, NextEventFrame and
 * Skip.
 */
#include "playback/song_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tessello {
namespace {

// Per thread, so LastFluidSynthError on a thread sees only errors logged on that thread.
thread_local std::string lastError;

// FluidSynth 2's default: the level every render so far was made at.
constexpr double kSynthGain = 0.2;

void KeepLastError(int level, const char* message, void*) {
  // FLUID_ERR and FLUID_PANIC messages are kept; warnings, information and debug messages are
  // dropped.
  if (level <= FLUID_ERR && message) lastError = message;
}

}  // namespace

void QuietFluidSynthLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, KeepLastError, nullptr);
  });
}

std::string LastFluidSynthError() { return lastError; }

namespace {

// FluidSynth fills its process-wide tables in the first synthesizer it makes,
// and synthesizers made meanwhile on other threads read them half-filled
// (seen as parts rendering ten decibels apart). One is made and dropped
// first, alone.
void FillFluidSynthTablesOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    fluid_settings_t* settings = new_fluid_settings();
    if (!settings) return;
    // The synthesizer exists only to fill the tables and is deleted at once.
    if (fluid_synth_t* synth = new_fluid_synth(settings)) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
  });
}

}  // namespace

std::unique_ptr<SongSynth> SongSynth::Create(const std::string& soundFont, double sampleRate,
                                             std::string& reason, bool samplesOnDemand, bool channelOutputs) {
  QuietFluidSynthLog();
  FillFluidSynthTablesOnce();
  // Any early nullptr return destroys this object, whose destructor deletes whichever of settings
  // and synthesizer were made.
  std::unique_ptr<SongSynth> synth(new SongSynth);
  synth->sampleRate_ = sampleRate;
  synth->settings_ = new_fluid_settings();
  if (!synth->settings_) {
    reason = "cannot start the synthesizer";
    return nullptr;
  }
  // The settings must be complete before new_fluid_synth reads them.
  fluid_settings_setnum(synth->settings_, "synth.sample-rate", sampleRate);
  fluid_settings_setnum(synth->settings_, "synth.gain", kSynthGain);
  fluid_settings_setint(synth->settings_, "synth.dynamic-sample-loading", samplesOnDemand ? 1 : 0);
  // Locking the samples in memory keeps a live player from stalling on a page
  // fault; an offline render gains nothing from it and pays a system call per preset.
  if (samplesOnDemand) fluid_settings_setint(synth->settings_, "synth.lock-memory", 0);
  if (channelOutputs) {
    // Sixteen stereo outputs and sixteen groups give each MIDI channel its own pair among the 32
    // buffers that RenderChannels passes.
    fluid_settings_setint(synth->settings_, "synth.audio-channels", 16);
    fluid_settings_setint(synth->settings_, "synth.audio-groups", 16);
  }
  synth->synth_ = new_fluid_synth(synth->settings_);
  if (!synth->synth_) {
    reason = "cannot start the synthesizer";
    return nullptr;
  }
  // On demand, not even the default instruments are chosen (and read) until
  // the first event is sent: an idle player holds none of them.
  synth->presetsChosen_ = !samplesOnDemand;
  // The last argument tells FluidSynth whether to assign presets now; on demand it is 0, and Send
  // assigns them with the first event.
  if (fluid_synth_sfload(synth->synth_, soundFont.c_str(), synth->presetsChosen_ ? 1 : 0) == FLUID_FAILED) {
    reason = "cannot load SoundFont " + soundFont;
    return nullptr;
  }
  return synth;
}

SongSynth::~SongSynth() {
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

int64_t SongSynth::FrameAt(double ms) const {
  // Rounded to the nearest frame: 1500 ms at 44100 Hz is 66150.
  return int64_t(std::llround(ms * sampleRate_ / 1000.0));
}

void SongSynth::Load(const MidiSong* song, uint16_t channelMask, NoteWindow window) {
  song_ = song;
  events_.clear();
  outside_.clear();
  eventFrames_.clear();
  notesEnd_ = 0;
  for (uint32_t i = 0; i < song->events.size(); ++i) {
    const SongEvent& event = song->events[i];
    if (!((channelMask >> event.Channel()) & 1)) continue;
    const int64_t frame = FrameAt(event.ms);
    // A note-on with velocity 0 is a note-off, not a start.
    const bool start = event.Kind() == 0x90 && event.data2 > 0;
    const bool inside = frame >= window.fromFrame && frame < window.toFrame;
    events_.push_back(i);
    outside_.push_back(start && !inside);
    eventFrames_.push_back(frame);
    // Example: if the in-window starts sit at positions 3 and 7 of events_, notesEnd_ ends as 8.
    if (start && inside) notesEnd_ = events_.size();
  }
  lengthFrames_ = FrameAt(song->lengthMs);
  // Returns the cursor and position to 0 and replays nothing, since no event lies before frame 0.
  Seek(0.0);
}

void SongSynth::Unload() {
  playing_ = false;
  fluid_synth_all_sounds_off(synth_, -1);
  fluid_synth_system_reset(synth_);
  song_ = nullptr;
  events_.clear();
  outside_.clear();
  eventFrames_.clear();
  notesEnd_ = 0;
  cursor_ = 0;
  lengthFrames_ = 0;
  position_ = 0;
}

void SongSynth::Seek(double ms) { SeekToFrame(FrameAt(ms)); }

void SongSynth::SeekToFrame(int64_t frame) {
  // Not a system reset: that lets the cut notes ring on in their release.
  fluid_synth_all_sounds_off(synth_, -1);
  // Controllers are reset on all channels before the replay, so no setting from before the jump
  // survives.
  for (int channel = 0; channel < 16; ++channel) fluid_synth_cc(synth_, channel, 121, 0);
  if (!song_) return;
  const int64_t target = std::clamp(frame, int64_t{0}, lengthFrames_);
  size_t i = 0;
  // Only events strictly before the target are replayed, and notes among them are skipped. Events
  // on the target frame are left for the next render.
  for (; i < events_.size() && eventFrames_[i] < target; ++i) {
    const SongEvent& event = song_->events[events_[i]];
    if (!event.IsNote()) Send(event);
  }
  cursor_ = i;
  position_ = target;
}

void SongSynth::Pause() {
  playing_ = false;
  fluid_synth_all_sounds_off(synth_, -1);
}

void SongSynth::SetSilencedChannels(uint16_t mask) {
  // Only channels added to the mask are cut. Example: mask 0b0110 with silenced_ 0b0010 cuts
  // channel 2 alone.
  const uint16_t newly = mask & ~silenced_;
  silenced_ = mask;
  for (int channel = 0; channel < 16; ++channel) {
    if ((newly >> channel) & 1) fluid_synth_all_sounds_off(synth_, channel);
  }
}

int SongSynth::ActiveVoices() const { return fluid_synth_get_active_voice_count(synth_); }

void SongSynth::SendAt(size_t cursor) { Send(song_->events[events_[cursor]], !outside_[cursor]); }

void SongSynth::Send(const SongEvent& event, bool sounds) {
  // On an on-demand synthesizer, the first event assigns the default instruments before it is
  // applied.
  if (!presetsChosen_) {
    fluid_synth_program_reset(synth_);
    presetsChosen_ = true;
  }
  const int channel = event.Channel();
  switch (event.Kind()) {
    case 0x80: fluid_synth_noteoff(synth_, channel, event.data1); break;
    case 0x90:
      // A silenced channel's start or an out-of-window start sends a note-off for its key instead,
      // ending any note held on it.
      if (event.data2 == 0 || !sounds || ((silenced_ >> channel) & 1)) {
        fluid_synth_noteoff(synth_, channel, event.data1);
      } else {
        fluid_synth_noteon(synth_, channel, event.data1, event.data2);
      }
      break;
    case 0xA0: fluid_synth_key_pressure(synth_, channel, event.data1, event.data2); break;
    case 0xB0: fluid_synth_cc(synth_, channel, event.data1, event.data2); break;
    case 0xC0: fluid_synth_program_change(synth_, channel, event.data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth_, channel, event.data1); break;
    // 14-bit bend built from data1 as the low seven bits and data2 as the high; 0x00 and 0x40 give
    // 8192, the centre.
    case 0xE0: fluid_synth_pitch_bend(synth_, channel, event.data1 | (event.data2 << 7)); break;
    default: break;
  }
}

template <typename Write>
bool SongSynth::RenderWith(int frames, const Write& write) {
  bool ended = false;
  int done = 0;
  while (done < frames) {
    int chunk = frames - done;
    if (playing_ && song_) {
      int64_t position = position_;
      // Everything due at or before the position is sent before the chunk is rendered.
      while (cursor_ < eventFrames_.size() && eventFrames_[cursor_] <= position) {
        SendAt(cursor_);
        ++cursor_;
      }
      // Checked after sending, so events on the last frame still go out.
      if (position >= lengthFrames_) {
        // Let what still sounds ring out, but leave nothing held.
        playing_ = false;
        fluid_synth_all_notes_off(synth_, -1);
        ended = true;
      } else {
        const int64_t next =
            cursor_ < eventFrames_.size() ? std::min(eventFrames_[cursor_], lengthFrames_) : lengthFrames_;
        chunk = int(std::min<int64_t>(chunk, next - position));
        position_ = position + chunk;
      }
    }
    write(done, chunk);
    done += chunk;
  }
  return ended;
}

bool SongSynth::Render(float* left, float* right, int frames) {
  return RenderWith(frames, [&](int offset, int count) {
    // Two separate buffers, each written from offset with a step of 1.
    fluid_synth_write_float(synth_, count, left, offset, 1, right, offset, 1);
  });
}

bool SongSynth::RenderChannels(float* const dry[32], float* const effects[2], int frames) {
  return RenderWith(frames, [&](int offset, int count) {
    float* out[32];
    for (int i = 0; i < 32; ++i) out[i] = dry[i] + offset;
    // Reverb and chorus both go to the one pair: FluidSynth adds into its outputs.
    float* fx[4] = {effects[0] + offset, effects[1] + offset, effects[0] + offset, effects[1] + offset};
    // Four effect buffers (the reverb pair, then the chorus pair) alias the same two arrays, so
    // both effects sum into them.
    fluid_synth_process(synth_, count, 4, fx, 32, out);
  });
}

void SongSynth::SendDue() {
  if (!playing_ || !song_) return;
  while (cursor_ < eventFrames_.size() && eventFrames_[cursor_] <= position_) {
    SendAt(cursor_);
    ++cursor_;
  }
}

int64_t SongSynth::NextEventFrame() const {
  // Capped at the song's end, so an event past the end never reports a later frame.
  return cursor_ < eventFrames_.size() ? std::min(eventFrames_[cursor_], lengthFrames_) : lengthFrames_;
}

void SongSynth::Skip(int frames) {
  // Moves the position only; no event is sent, and nothing happens while paused or without a song.
  if (playing_ && song_) position_ = position_ + frames;
}

}  // namespace tessello
