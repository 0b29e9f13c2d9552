#include "playback/audio_export.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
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

std::string ResolveSoundFont(const RenderOptions& options, std::string& message) {
  const SoundFontChoice font = FindSoundFont(
      options.soundFont.empty() ? LoadPlaybackSettings().soundFont : options.soundFont);
  message = font.message;
  return font.path;
}

struct Block {
  std::vector<float> left = std::vector<float>(kBlockFrames);
  std::vector<float> right = std::vector<float>(kBlockFrames);
  bool idle = false;  // no voice sounded at its end
};

// A synthesizer for some of the channels, rendering ahead of the mixer on a
// thread of its own. Blocks are handed over through a short queue, so the
// threads only wait for each other when one runs far ahead.
class Part {
 public:
  static constexpr size_t kQueueDepth = 16;

  bool Start(const std::string& soundFont, const MidiSong& song, uint16_t mask,
             const RenderOptions& options) {
    synth_ = SongSynth::Create(soundFont, options.sampleRate, reason, /*samplesOnDemand=*/true);
    if (!synth_) return false;
    synth_->Load(&song, mask);
    synth_->Start();
    return true;
  }

  void RenderAhead(int64_t totalFrames) {
    thread_ = std::thread([this, totalFrames] {
      for (int64_t done = 0; done < totalFrames;) {
        std::unique_ptr<Block> block;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          wake_.wait(lock, [&] { return stop_ || ready_.size() < kQueueDepth; });
          if (stop_) return;
          if (!spare_.empty()) {
            block = std::move(spare_.back());
            spare_.pop_back();
          }
        }
        if (!block) block = std::make_unique<Block>();
        const int frames = int(std::min<int64_t>(kBlockFrames, totalFrames - done));
        RenderBlock(*block, frames);
        done += frames;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          ready_.push_back(std::move(block));
        }
        wake_.notify_all();
      }
    });
  }

  // The next block rendered ahead; null only after Stop.
  std::unique_ptr<Block> Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return stop_ || !ready_.empty(); });
    if (ready_.empty()) return nullptr;
    std::unique_ptr<Block> block = std::move(ready_.front());
    ready_.pop_front();
    return block;
  }

  void GiveBack(std::unique_ptr<Block> block) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      spare_.push_back(std::move(block));
    }
    wake_.notify_all();
  }

  void RenderBlock(Block& block, int frames) {
    synth_->Render(block.left.data(), block.right.data(), frames);
    block.idle = synth_->ActiveVoices() == 0;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  ~Part() { Stop(); }

  int64_t LengthFrames() const { return synth_->LengthFrames(); }

  std::string reason;

 private:
  std::unique_ptr<SongSynth> synth_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::deque<std::unique_ptr<Block>> ready_;
  std::vector<std::unique_ptr<Block>> spare_;
};

}  // namespace

std::vector<uint16_t> SplitChannels(const MidiSong& song, int groups) {
  // A channel costs about as much as the notes it starts; a drum hit is short
  // and costs about a third of a melodic note. The heaviest channels are
  // placed first, each on the lightest group.
  std::array<double, 16> cost{};
  for (const SongEvent& event : song.events) {
    if (event.Kind() == 0x90 && event.data2 > 0) cost[event.Channel()] += event.Channel() == 9 ? 1.0 / 3 : 1.0;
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

  const std::vector<uint16_t> masks = SplitChannels(song, std::max(options.synthesizers, 1));
  std::vector<std::unique_ptr<Part>> parts(masks.size());
  {
    // Each synthesizer loads its own copy of the SoundFont, all at once.
    std::vector<std::future<bool>> loading;
    for (size_t i = 0; i < parts.size(); ++i) {
      parts[i] = std::make_unique<Part>();
      loading.push_back(std::async(std::launch::async, &Part::Start, parts[i].get(),
                                   std::cref(soundFont), std::cref(song), masks[i], std::cref(options)));
    }
    for (size_t i = 0; i < parts.size(); ++i) {
      if (!loading[i].get()) message = parts[i]->reason;
    }
    if (!message.empty()) return Failure(message);
  }

  const int64_t songFrames = parts.front()->LengthFrames();
  const int64_t maxFrames = songFrames + int64_t(kMaxTailSeconds * options.sampleRate);
  const int64_t reverbFrames = int64_t(kReverbTailSeconds * options.sampleRate);
  // The first part renders on this thread, the others ahead on theirs.
  for (size_t i = 1; i < parts.size(); ++i) parts[i]->RenderAhead(maxFrames);

  Block own;
  std::vector<float> mixed(2 * kBlockFrames);
  int64_t written = 0;
  int64_t quietSince = -1;  // from here on no voice sounds after the end
  while (written < maxFrames) {
    int frames = int(std::min<int64_t>(kBlockFrames, maxFrames - written));
    if (quietSince >= 0) frames = int(std::min<int64_t>(frames, quietSince + reverbFrames - written));
    if (frames <= 0) break;

    parts.front()->RenderBlock(own, frames);
    bool idle = own.idle;
    for (int f = 0; f < frames; ++f) {
      mixed[2 * f] = own.left[f];
      mixed[2 * f + 1] = own.right[f];
    }
    for (size_t i = 1; i < parts.size(); ++i) {
      std::unique_ptr<Block> block = parts[i]->Take();
      for (int f = 0; f < frames; ++f) {
        mixed[2 * f] += block->left[f];
        mixed[2 * f + 1] += block->right[f];
      }
      idle = idle && block->idle;
      parts[i]->GiveBack(std::move(block));
    }
    if (!sink(mixed.data(), frames)) return Failure("cancelled");
    written += frames;

    if (written >= songFrames && quietSince < 0 && idle) quietSince = written;
    const double done = std::min(1.0, double(written) / double(std::max<int64_t>(songFrames, 1)));
    if (options.progress && !options.progress(done)) return Failure("cancelled");
  }
  RenderResult result;
  result.ok = true;
  result.seconds = double(written) / options.sampleRate;
  return result;
}

namespace {

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension;
}

// The libsndfile format an extension asks for; 0 when there is none.
int FormatOf(const std::string& extension) {
  if (extension == ".wav") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (extension == ".flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  return 0;
}

}  // namespace

std::string AudioFormatProblem(const std::string& outPath) {
  if (FormatOf(LowerExtension(outPath)) == 0) return "unknown audio file type (use .wav or .flac): " + outPath;
  return {};
}

RenderResult ExportAudio(const std::string& midiPath, const std::string& outPath,
                         const RenderOptions& options) {
  namespace fs = std::filesystem;
  const std::string extension = LowerExtension(outPath);
  const int format = FormatOf(extension);
  if (format == 0) return Failure(AudioFormatProblem(outPath));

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
