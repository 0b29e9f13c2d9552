#include "playback/audio_export.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "playback/song_synth.h"
#include "playback/sound_font.h"

namespace tessello {
namespace {

constexpr int kBlockFrames = 8192;
constexpr double kMaxTailSeconds = 1.5;
// Reverb keeps sounding a little after the last voice has ended.
constexpr double kReverbTailSeconds = 0.5;

RenderResult Failure(std::string message) {
  RenderResult result;
  result.message = std::move(message);
  return result;
}

int SynthesizerCount(const RenderOptions& options) {
  if (options.synthesizers > 0) return options.synthesizers;
  return std::clamp(int(std::thread::hardware_concurrency()), 1, 2);
}

std::string ResolveSoundFont(const RenderOptions& options, std::string& message) {
  const SoundFontChoice font = FindSoundFont(
      options.soundFont.empty() ? LoadPlaybackSettings().soundFont : options.soundFont);
  message = font.message;
  return font.path;
}

struct Part {
  std::unique_ptr<SongSynth> synth;
  std::vector<float> left, right;
  std::string reason;
};

}  // namespace

std::vector<uint16_t> SplitChannels(const MidiSong& song, int groups) {
  // A channel's cost is its notes' sounding time plus a share per note for
  // its release; the heaviest channels are placed first, each on the lightest group.
  std::array<double, 16> cost{};
  std::array<double, 16 * 128> started{};
  started.fill(-1.0);
  for (const SongEvent& event : song.events) {
    const bool on = event.Kind() == 0x90 && event.data2 > 0;
    if (!event.IsNote()) continue;
    double& begin = started[event.Channel() * 128 + event.data1];
    if (on) {
      cost[event.Channel()] += 300.0;
      begin = event.ms;
    } else if (begin >= 0.0) {
      cost[event.Channel()] += event.ms - begin;
      begin = -1.0;
    }
  }
  std::array<int, 16> order{};
  for (int c = 0; c < 16; ++c) order[c] = c;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cost[a] > cost[b]; });
  std::vector<uint16_t> masks(std::max(groups, 1), 0);
  std::vector<double> load(masks.size(), 0.0);
  for (int channel : order) {
    const size_t lightest = std::min_element(load.begin(), load.end()) - load.begin();
    masks[lightest] |= uint16_t(1u << channel);
    load[lightest] += cost[channel];
  }
  // A group whose channels play nothing is not worth a synthesizer.
  std::vector<uint16_t> used;
  uint16_t silent = 0;
  for (size_t g = 0; g < masks.size(); ++g) {
    if (load[g] > 0.0) {
      used.push_back(masks[g]);
    } else {
      silent |= masks[g];
    }
  }
  if (used.empty()) used.push_back(0);
  used.front() |= silent;
  return used;
}

RenderResult RenderSong(const MidiSong& song, const RenderOptions& options, const AudioSink& sink) {
  std::string message;
  const std::string soundFont = ResolveSoundFont(options, message);
  if (soundFont.empty()) return Failure(message);

  const std::vector<uint16_t> masks = SplitChannels(song, SynthesizerCount(options));
  std::vector<Part> parts(masks.size());
  {
    // Each synthesizer loads its own copy of the SoundFont, all at once.
    std::vector<std::future<void>> loading;
    for (size_t i = 0; i < parts.size(); ++i) {
      loading.push_back(std::async(std::launch::async, [&, i] {
        parts[i].synth = SongSynth::Create(soundFont, options.sampleRate, parts[i].reason);
        if (!parts[i].synth) return;
        parts[i].synth->Load(&song, masks[i]);
        parts[i].synth->Start();
        parts[i].left.resize(kBlockFrames);
        parts[i].right.resize(kBlockFrames);
      }));
    }
    for (auto& done : loading) done.get();
  }
  for (const Part& part : parts) {
    if (!part.synth) return Failure(part.reason);
  }

  const int64_t songFrames = parts.front().synth->LengthFrames();
  const int64_t maxFrames = songFrames + int64_t(kMaxTailSeconds * options.sampleRate);
  const int64_t reverbFrames = int64_t(kReverbTailSeconds * options.sampleRate);
  std::vector<float> mixed(2 * kBlockFrames);
  int64_t written = 0;
  int64_t quietSince = -1;  // frame from which no voice sounds after the end
  while (written < maxFrames) {
    int frames = int(std::min<int64_t>(kBlockFrames, maxFrames - written));
    if (quietSince >= 0) frames = int(std::min<int64_t>(frames, quietSince + reverbFrames - written));
    if (frames <= 0) break;

    auto render = [&](Part& part) { part.synth->Render(part.left.data(), part.right.data(), frames); };
    std::vector<std::future<void>> others;
    for (size_t i = 1; i < parts.size(); ++i)
      others.push_back(std::async(std::launch::async, render, std::ref(parts[i])));
    render(parts.front());
    for (auto& done : others) done.get();

    for (int f = 0; f < frames; ++f) {
      float l = 0.0f, r = 0.0f;
      for (const Part& part : parts) {
        l += part.left[f];
        r += part.right[f];
      }
      mixed[2 * f] = l;
      mixed[2 * f + 1] = r;
    }
    if (!sink(mixed.data(), frames)) return Failure("cancelled");
    written += frames;

    if (written >= songFrames && quietSince < 0 &&
        std::all_of(parts.begin(), parts.end(), [](const Part& p) { return p.synth->ActiveVoices() == 0; }))
      quietSince = written;
    if (options.progress && !options.progress(std::min(1.0, double(written) / double(std::max<int64_t>(songFrames, 1)))))
      return Failure("cancelled");
  }
  RenderResult result;
  result.ok = true;
  result.seconds = double(written) / options.sampleRate;
  return result;
}

RenderResult ExportAudio(const std::string& midiPath, const std::string& outPath,
                         const RenderOptions& options) {
  namespace fs = std::filesystem;
  std::string extension = fs::path(outPath).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  int format;
  if (extension == ".wav") {
    format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  } else if (extension == ".flac") {
    format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  } else {
    return Failure("unknown audio file type (use .wav or .flac): " + outPath);
  }

  const SongReadResult read = ReadMidiSongFile(midiPath);
  if (!read.ok) return Failure("cannot render " + midiPath + ": " + read.reason);

  SF_INFO info{};
  info.samplerate = int(options.sampleRate);
  info.channels = 2;
  info.format = format;
  if (!sf_format_check(&info)) return Failure("this system cannot write " + extension + " files");
  // Written under a temporary name and renamed at the end, so that a failed
  // or cancelled export leaves nothing half-written.
  const std::string partial = outPath + ".part";
  SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
  if (!file) return Failure("cannot write " + outPath + ": " + sf_strerror(nullptr));
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

  std::string writeError;
  RenderResult result = RenderSong(read.song, options, [&](const float* samples, int frames) {
    if (sf_writef_float(file, samples, frames) == frames) return true;
    writeError = sf_strerror(file);
    return false;
  });
  const bool closed = sf_close(file) == 0;
  std::error_code error;
  if (!writeError.empty()) result = Failure("cannot write " + outPath + ": " + writeError);
  if (result.ok && !closed) result = Failure("cannot write " + outPath);
  if (result.ok) {
    fs::rename(partial, outPath, error);
    if (error) result = Failure("cannot write " + outPath + ": " + error.message());
  }
  if (!result.ok) fs::remove(partial, error);
  return result;
}

}  // namespace tessello
