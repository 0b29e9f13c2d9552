#include "playback/audio_export.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "model/catalogues.h"
#include "playback/loudness.h"
#include "playback/song_synth.h"
#include "playback/sound_font.h"
#include "tessello_version.h"

namespace tessello {
namespace fs = std::filesystem;
namespace {

constexpr int kBlockFrames = 8192;
constexpr double kMaxTailSeconds = 1.5;
// Reverb keeps sounding a little after the last voice has ended.
constexpr double kReverbTailSeconds = 0.5;
// Below this (-126 dBFS) a synthesizer with no voice left counts as silent:
// under the 16-bit dither even after 20 dB of gain. What its reverb still
// holds stays in it and sounds on when it is next rendered.
constexpr float kSilentLevel = 5e-7f;
// The stem of the reverb and chorus the tracks share.
constexpr const char* kEffectsStem = "Reverb-and-Chorus";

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

// An unnamed file for samples kept until they are wanted, gone with the
// process however it ends. In the output's folder: a long piece in float
// takes more room than a small temporary folder may have.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& folder) {
#ifdef O_TMPFILE
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd_ < 0) {
      std::string name = (fs::path(folder) / ".tessello-render-XXXXXX").string();
      fd_ = ::mkstemp(name.data());
      if (fd_ >= 0) ::unlink(name.c_str());
    }
    if (fd_ < 0) error_ = std::strerror(errno);
  }
  ~ScratchFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool Ready() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

  bool Write(const float* data, size_t count, int64_t at) {
    const char* p = reinterpret_cast<const char*>(data);
    size_t bytes = count * sizeof(float);
    at *= int64_t(sizeof(float));
    while (bytes > 0) {
      const ssize_t n = ::pwrite(fd_, p, bytes, at);
      if (n <= 0) {
        error_ = n < 0 ? std::strerror(errno) : "disk full";
        return false;
      }
      p += n;
      at += n;
      bytes -= size_t(n);
    }
    return true;
  }

  // Safe from several threads.
  bool Read(float* data, size_t count, int64_t at) const {
    char* p = reinterpret_cast<char*>(data);
    size_t bytes = count * sizeof(float);
    at *= int64_t(sizeof(float));
    while (bytes > 0) {
      const ssize_t n = ::pread(fd_, p, bytes, at);
      if (n <= 0) return false;
      p += n;
      at += n;
      bytes -= size_t(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
  std::string error_;
};

// Whether every sample is 0 (or -0): the bits of the whole run ORed together,
// which compilers turn into vector instructions, unlike an early exit.
bool AllZero(const float* samples, int count) {
  uint32_t bits = 0;
  for (int i = 0; i < count; ++i) bits |= std::bit_cast<uint32_t>(samples[i]);
  return (bits & 0x7FFFFFFFu) == 0;
}

// The share of the song one synthesizer plays.
struct PartPlan {
  NoteWindow window;
  bool channelOutputs = false;  // for stems
};

// What a part rendered of one stretch of the song. With channel outputs,
// also each MIDI channel's dry sound and then the reverb and chorus of them
// all, as stereo outputs one after another.
struct Block {
  static constexpr int kOutputs = 17;
  static constexpr int kEffectsOutput = 16;

  std::vector<float> left = std::vector<float>(kBlockFrames);
  std::vector<float> right = std::vector<float>(kBlockFrames);
  bool idle = false;     // no voice sounded at its end
  bool skipped = false;  // not rendered: silence, its samples left unwritten
  std::vector<float> outputs;  // kOutputs pairs of kBlockFrames, left then right
  uint32_t sounding = 0;       // a bit for each output that is not silent here
  uint32_t dirty = 0;          // a bit for each that does not hold zeros

  float* Left(int output) { return outputs.data() + size_t(output) * 2 * kBlockFrames; }
  float* Right(int output) { return Left(output) + kBlockFrames; }
  const float* Left(int output) const { return outputs.data() + size_t(output) * 2 * kBlockFrames; }
  const float* Right(int output) const { return Left(output) + kBlockFrames; }
};

// A synthesizer for a share of the song, rendering ahead of the mixer on a
// thread of its own. Blocks are handed over through a short queue, so the
// threads only wait for each other when one runs far ahead.
class Part {
 public:
  static constexpr size_t kQueueDepth = 16;

  bool Start(const std::string& soundFont, const MidiSong& song, const PartPlan& plan, double sampleRate) {
    synth_ = SongSynth::Create(soundFont, sampleRate, reason, /*samplesOnDemand=*/true, plan.channelOutputs);
    if (!synth_) return false;
    channelOutputs_ = plan.channelOutputs;
    synth_->Load(&song, 0xFFFF, plan.window);
    // A later part starts where its share does, every channel set up as the
    // song has it there. Its reverb and chorus modulate their delays in
    // another phase than one synthesizer's would be in by then: a difference
    // in the samples, not in what is heard, and rendering the whole song
    // before it only to keep that phase would cost a tenth of the export.
    if (plan.window.fromFrame > 0) synth_->SeekToFrame(plan.window.fromFrame);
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

  // The next block, rendered on the calling thread: the same blocks
  // RenderAhead would hand over.
  std::unique_ptr<Block> RenderHere(int64_t totalFrames) {
    std::unique_ptr<Block> block;
    if (!spare_.empty()) {
      block = std::move(spare_.back());
      spare_.pop_back();
    } else {
      block = std::make_unique<Block>();
    }
    const int frames = int(std::min<int64_t>(kBlockFrames, totalFrames - renderedHere_));
    RenderBlock(*block, frames);
    renderedHere_ += frames;
    return block;
  }

  void GiveBack(std::unique_ptr<Block> block) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      spare_.push_back(std::move(block));
    }
    wake_.notify_all();
  }

  // A stretch where this synthesizer is silent and no event of its falls is
  // not rendered: a part for one instrument is silent most of the time, and
  // its reverb and chorus would cost as much as sounding. Once silent with
  // no note left to start, nothing it is sent can sound again.
  void RenderBlock(Block& block, int frames) {
    const int64_t position = synth_->PositionFrames();
    const bool nothingDue = !synth_->Playing() || synth_->NextEventFrame() >= position + frames;
    if (silent_ && (nothingDue || !synth_->NotesLeft())) {
      synth_->Skip(frames);
      block.idle = block.skipped = true;
      block.sounding = 0;
      return;
    }
    block.skipped = false;
    if (channelOutputs_) {
      RenderOutputs(block, frames);
    } else {
      synth_->Render(block.left.data(), block.right.data(), frames);
    }
    block.idle = synth_->ActiveVoices() == 0;
    float peak = 0.0f;
    for (int f = 0; f < frames; ++f) peak = std::max({peak, std::fabs(block.left[f]), std::fabs(block.right[f])});
    silent_ = block.idle && peak < kSilentLevel;
  }

  // Each output rendered on its own, then their sum as the block's mix.
  void RenderOutputs(Block& block, int frames) {
    if (block.outputs.empty()) block.outputs.assign(size_t(Block::kOutputs) * 2 * kBlockFrames, 0.0f);
    float* dry[32];
    for (int output = 0; output < Block::kOutputs; ++output) {
      if ((block.dirty >> output) & 1) {
        std::fill_n(block.Left(output), kBlockFrames, 0.0f);
        std::fill_n(block.Right(output), kBlockFrames, 0.0f);
      }
      if (output == Block::kEffectsOutput) break;
      dry[2 * output] = block.Left(output);
      dry[2 * output + 1] = block.Right(output);
    }
    float* const effects[2] = {block.Left(Block::kEffectsOutput), block.Right(Block::kEffectsOutput)};
    synth_->RenderChannels(dry, effects, frames);
    std::fill_n(block.left.begin(), frames, 0.0f);
    std::fill_n(block.right.begin(), frames, 0.0f);
    block.sounding = 0;
    for (int output = 0; output < Block::kOutputs; ++output) {
      const float* left = block.Left(output);
      const float* right = block.Right(output);
      if (AllZero(left, frames) && AllZero(right, frames)) continue;
      block.sounding |= 1u << output;
      for (int f = 0; f < frames; ++f) {
        block.left[f] += left[f];
        block.right[f] += right[f];
      }
    }
    block.dirty = block.sounding;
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
  bool silent_ = false;
  bool channelOutputs_ = false;
  int64_t renderedHere_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::deque<std::unique_ptr<Block>> ready_;
  std::vector<std::unique_ptr<Block>> spare_;
};

// A part that starts later in the song renders as far ahead as it can into
// a file of its own: the mixer reaches its first block only once the parts
// before it have been played up to there, and a queue would hold it back.
// The mixer asks for its blocks by their place in the song.
class RecordedPart {
 public:
  RecordedPart(Part& part, int64_t firstBlock, const std::string& folder)
      : part_(part), firstBlock_(firstBlock), file_(folder) {
    silence_.idle = silence_.skipped = true;
  }
  ~RecordedPart() { Stop(); }

  bool Ready() const { return file_.Ready(); }
  const std::string& Error() const { return file_.Error(); }

  void RecordAhead(int64_t frames) {
    thread_ = std::thread([this, frames] { Record(frames); });
  }

  // Renders the whole part on the calling thread; false when it failed or stopped.
  // A block is kept as its mix and then each sounding output, left then right.
  bool Record(int64_t frames) {
    std::vector<float> kept;
    int64_t end = 0;
    for (int64_t done = 0; done < frames;) {
      if (stop_) return false;
      std::unique_ptr<Block> block = part_.RenderHere(frames);
      const int count = int(std::min<int64_t>(kBlockFrames, frames - done));
      Recording recording{block->idle, block->skipped, count, end, block->skipped ? 0u : block->sounding};
      bool wrote = true;
      if (!block->skipped) {
        kept.assign(block->left.begin(), block->left.begin() + count);
        kept.insert(kept.end(), block->right.begin(), block->right.begin() + count);
        for (int output = 0; output < Block::kOutputs; ++output) {
          if (!((recording.outputs >> output) & 1)) continue;
          kept.insert(kept.end(), block->Left(output), block->Left(output) + count);
          kept.insert(kept.end(), block->Right(output), block->Right(output) + count);
        }
        wrote = file_.Write(kept.data(), kept.size(), end);
        end += int64_t(kept.size());
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (wrote) recordings_.push_back(recording);
        failed_ = !wrote;
      }
      wake_.notify_all();
      part_.GiveBack(std::move(block));
      if (!wrote) return false;
      done += count;
    }
    return true;
  }

  // Its share of the song's block `index`, waiting for it to be recorded;
  // null when the recording failed or was stopped first.
  const Block* At(int64_t index) {
    if (index < firstBlock_) return &silence_;
    Recording recording;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return int64_t(recordings_.size()) > index - firstBlock_ || failed_ || stop_; });
      if (int64_t(recordings_.size()) <= index - firstBlock_) return nullptr;
      recording = recordings_[size_t(index - firstBlock_)];
    }
    read_.idle = recording.idle;
    read_.skipped = recording.skipped;
    read_.sounding = recording.outputs;
    if (recording.skipped) return &read_;
    const int count = recording.frames;
    kept_.resize(2 * size_t(count) * size_t(1 + __builtin_popcount(recording.outputs)));
    if (!file_.Read(kept_.data(), kept_.size(), recording.offset)) return nullptr;
    const float* from = kept_.data();
    const auto take = [&](float* into) {
      std::copy_n(from, count, into);
      from += count;
    };
    take(read_.left.data());
    take(read_.right.data());
    if (recording.outputs != 0 && read_.outputs.empty()) read_.outputs.resize(size_t(Block::kOutputs) * 2 * kBlockFrames);
    for (int output = 0; output < Block::kOutputs; ++output) {
      if (!((recording.outputs >> output) & 1)) continue;
      take(read_.Left(output));
      take(read_.Right(output));
    }
    return &read_;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Recording {
    bool idle = true;
    bool skipped = true;
    int frames = 0;
    int64_t offset = 0;     // in the file, in samples
    uint32_t outputs = 0;   // those kept after the mix
  };

  Part& part_;
  const int64_t firstBlock_;
  ScratchFile file_;
  Block silence_;
  Block read_;
  std::vector<float> kept_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Recording> recordings_;
  bool failed_ = false;
  std::atomic<bool> stop_{false};
};

// Each step hands over one block of every part, all `frames` long.
using PartsSink = std::function<bool(const std::vector<const Block*>& blocks, int frames)>;

// Renders the parts side by side until the song and its tail are over.
// Parts that start later are recorded into files in scratchFolder.
// With onCallerThread the parts take turns on this thread: for a caller that
// already runs an export per core.
RenderResult RenderParts(const MidiSong& song, const std::vector<PartPlan>& plans, const std::string& soundFont,
                         double sampleRate, bool onCallerThread, const std::string& scratchFolder,
                         const std::function<bool(double)>& progress, const PartsSink& sink) {
  std::vector<std::unique_ptr<Part>> parts(plans.size());
  {
    // Each synthesizer loads its own copy of the SoundFont, all at once.
    std::string message;
    std::vector<std::future<bool>> loading;
    const auto policy = onCallerThread ? std::launch::deferred : std::launch::async;
    for (size_t i = 0; i < parts.size(); ++i) {
      parts[i] = std::make_unique<Part>();
      loading.push_back(std::async(policy, &Part::Start, parts[i].get(), std::cref(soundFont), std::cref(song),
                                   std::cref(plans[i]), sampleRate));
    }
    for (size_t i = 0; i < parts.size(); ++i) {
      if (!loading[i].get()) message = parts[i]->reason;
    }
    if (!message.empty()) return Failure(message);
  }

  const int64_t songFrames = parts.front()->LengthFrames();
  const int64_t maxFrames = songFrames + int64_t(kMaxTailSeconds * sampleRate);
  const int64_t reverbFrames = int64_t(kReverbTailSeconds * sampleRate);
  std::vector<std::unique_ptr<RecordedPart>> recorded(plans.size());
  for (size_t i = 0; i < plans.size(); ++i) {
    const int64_t from = plans[i].window.fromFrame;
    if (from == 0) continue;
    recorded[i] = std::make_unique<RecordedPart>(*parts[i], from / kBlockFrames, scratchFolder);
    if (!recorded[i]->Ready()) return Failure("cannot write in " + scratchFolder + ": " + recorded[i]->Error());
  }
  // Every part renders ahead on its own thread; this one mixes and measures.
  for (size_t i = 0; i < plans.size(); ++i) {
    const int64_t frames = maxFrames - plans[i].window.fromFrame;
    if (!recorded[i]) {
      if (!onCallerThread) parts[i]->RenderAhead(frames);
    } else if (!onCallerThread) {
      recorded[i]->RecordAhead(frames);
    } else if (!recorded[i]->Record(frames)) {
      return Failure("cannot write in " + scratchFolder + ": " + recorded[i]->Error());
    }
  }

  std::vector<std::unique_ptr<Block>> taken(parts.size());
  std::vector<const Block*> blocks(parts.size());
  int64_t written = 0;
  int64_t quietSince = -1;  // from here on no voice sounds after the end
  while (written < maxFrames) {
    int frames = int(std::min<int64_t>(kBlockFrames, maxFrames - written));
    if (quietSince >= 0) frames = int(std::min<int64_t>(frames, quietSince + reverbFrames - written));
    if (frames <= 0) break;

    bool idle = true;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (recorded[i]) {
        blocks[i] = recorded[i]->At(written / kBlockFrames);
        if (!blocks[i]) return Failure("cannot write in " + scratchFolder + ": " + recorded[i]->Error());
      } else {
        taken[i] = onCallerThread ? parts[i]->RenderHere(maxFrames) : parts[i]->Take();
        blocks[i] = taken[i].get();
      }
      idle = idle && blocks[i]->idle;
    }
    const bool go = sink(blocks, frames);
    for (size_t i = 0; i < parts.size(); ++i) {
      if (taken[i]) parts[i]->GiveBack(std::move(taken[i]));
    }
    if (!go) return Failure("cancelled");
    written += frames;

    if (written >= songFrames && quietSince < 0 && idle) quietSince = written;
    const double done = std::min(1.0, double(written) / double(std::max<int64_t>(songFrames, 1)));
    if (progress && !progress(done)) return Failure("cancelled");
  }
  RenderResult result;
  result.ok = true;
  result.seconds = double(written) / sampleRate;
  return result;
}

// Skipped blocks hold no samples: they add nothing.
void MixInto(const std::vector<const Block*>& blocks, int frames, float* interleaved) {
  bool first = true;
  for (const Block* block : blocks) {
    if (block->skipped) continue;
    if (first) {
      for (int f = 0; f < frames; ++f) {
        interleaved[2 * f] = block->left[f];
        interleaved[2 * f + 1] = block->right[f];
      }
      first = false;
      continue;
    }
    for (int f = 0; f < frames; ++f) {
      interleaved[2 * f] += block->left[f];
      interleaved[2 * f + 1] += block->right[f];
    }
  }
  if (first) std::fill_n(interleaved, 2 * frames, 0.0f);
}

}  // namespace

std::vector<int64_t> SplitByTime(const MidiSong& song, int parts, double sampleRate) {
  if (parts <= 1) return {0};
  // A block costs its reverb and chorus, and a note about 0.4 of that a
  // second from its start to its end and release (FluidR3 on one core); the
  // part that starts a note pays for all of it.
  constexpr double kNoteShare = 0.4;
  constexpr double kReleaseSeconds = 0.5;
  const double blockSeconds = kBlockFrames / sampleRate;
  const size_t blocks = size_t(song.lengthMs / 1000.0 / blockSeconds) + 1;
  std::vector<double> cost(blocks, blockSeconds);
  std::vector<int> starts(blocks, 0);
  std::array<double, 16 * 128> sounding;
  sounding.fill(-1.0);
  const auto blockOf = [&](double ms) { return std::min(blocks - 1, size_t(ms / 1000.0 / blockSeconds)); };
  for (const SongEvent& event : song.events) {
    if (!event.IsNote()) continue;
    double& since = sounding[size_t(event.Channel()) * 128 + event.data1];
    if (since >= 0.0) cost[blockOf(since)] += kNoteShare * ((event.ms - since) / 1000.0 + kReleaseSeconds);
    since = -1.0;
    if (event.Kind() == 0x90 && event.data2 > 0) {
      since = event.ms;
      ++starts[blockOf(event.ms)];
    }
  }
  for (size_t key = 0; key < sounding.size(); ++key) {
    if (sounding[key] >= 0.0) cost[blockOf(sounding[key])] += kNoteShare * ((song.lengthMs - sounding[key]) / 1000.0 + kReleaseSeconds);
  }
  std::vector<double> before(blocks + 1, 0.0);  // the cost of the blocks before each
  for (size_t b = 0; b < blocks; ++b) before[b + 1] = before[b] + cost[b];
  // The least budget a part that `parts` parts can keep to, found by
  // halving; a part starts where the one before it would exceed it.
  const auto startsWithin = [&](double budget) {
    std::vector<int64_t> from{0};
    size_t begin = 0;
    for (size_t b = 1; b < blocks; ++b) {
      const double partCost = before[b + 1] - before[begin];
      if (partCost > budget) {
        begin = b;
        from.push_back(int64_t(b) * kBlockFrames);
      }
    }
    return from;
  };
  double low = 0.0, high = before[blocks] * 2.0;
  for (int i = 0; i < 40; ++i) {
    const double middle = (low + high) / 2;
    (int(startsWithin(middle).size()) > parts ? low : high) = middle;
  }
  // A part with no note to start is not worth a synthesizer: its share
  // goes to the part before it.
  const auto noNotes = [&](int64_t from, int64_t to) {
    return std::all_of(starts.begin() + from / kBlockFrames, starts.begin() + to / kBlockFrames,
                       [](int n) { return n == 0; });
  };
  std::vector<int64_t> from{0};
  for (int64_t start : startsWithin(high)) {
    if (start > 0 && !noNotes(from.back(), start) && !noNotes(start, int64_t(blocks) * kBlockFrames))
      from.push_back(start);
  }
  return from;
}

namespace {

// "Lead 8 Bass&Lead" becomes "Lead-8-Bass-Lead": letters and digits only, safe in any file system.
std::string FileNamePart(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += c;
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

std::string InstrumentName(int channel, int program) {
  if (channel == 9) return "Drums";
  // The catalogue's entries begin with their number: "0 Piano".
  const std::string_view entry = InstrumentCatalogue[size_t(std::clamp(program, 0, 127))];
  return FileNamePart(entry.substr(entry.find(' ') + 1));
}

std::string TwoDigits(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", number);
  return text;
}

}  // namespace

std::vector<Stem> PlanStems(const MidiSong& song) {
  std::array<int, 16> program;
  program.fill(-1);
  for (const SongEvent& event : song.events) {
    if (event.Kind() == 0xC0 && program[event.Channel()] < 0) program[event.Channel()] = event.data1;
  }
  std::vector<Stem> stems;
  for (int channel = 0; channel < 16; ++channel) {
    std::vector<int> numbers;
    for (const SongTrack& track : song.tracks) {
      if ((track.noteChannels >> channel) & 1) numbers.push_back(track.number);
    }
    if (numbers.empty()) continue;
    std::sort(numbers.begin(), numbers.end());
    Stem stem;
    stem.channels = uint16_t(1u << channel);
    for (size_t i = 0; i < numbers.size(); ++i) stem.name += (i ? "+" : "") + TwoDigits(numbers[i]);
    stem.name += "-" + InstrumentName(channel, std::max(program[channel], 0));
    // Track numbers from names and from places can meet in a foreign file.
    for (const Stem& other : stems) {
      if (other.name == stem.name) stem.name += "-channel-" + std::to_string(channel + 1);
    }
    stems.push_back(stem);
  }
  // Files listed by their tracks' numbers, the order a reader expects.
  std::sort(stems.begin(), stems.end(), [](const Stem& a, const Stem& b) { return a.name < b.name; });
  return stems;
}

namespace {

std::vector<PartPlan> PlanByTime(const MidiSong& song, int synthesizers, double sampleRate) {
  const std::vector<int64_t> from = SplitByTime(song, std::max(synthesizers, 1), sampleRate);
  std::vector<PartPlan> plans(from.size());
  for (size_t i = 0; i < from.size(); ++i) {
    plans[i].window.fromFrame = from[i];
    if (i + 1 < from.size()) plans[i].window.toFrame = from[i + 1];
  }
  return plans;
}

}  // namespace

RenderResult RenderSong(const MidiSong& song, const RenderOptions& options, const AudioSink& sink) {
  std::string message;
  const std::string soundFont = ResolveSoundFont(options, message);
  if (soundFont.empty()) return Failure(message);
  const double rate = options.sampleRate > 0 ? options.sampleRate : 44100.0;
  MidiSong heard;
  if (options.silencedChannels != 0) {
    heard = song;
    SilenceChannels(heard, options.silencedChannels);
  }
  const MidiSong& rendered = options.silencedChannels != 0 ? heard : song;
  std::vector<float> mixed(2 * kBlockFrames);
  return RenderParts(rendered, PlanByTime(rendered, options.synthesizers, rate), soundFont, rate,
                     options.onCallerThread, fs::temp_directory_path().string(),
                     options.progress, [&](const std::vector<const Block*>& blocks, int frames) {
                       MixInto(blocks, frames, mixed.data());
                       return sink(mixed.data(), frames);
                     });
}

namespace {

int SndfileFormat(AudioEncoding encoding) {
  switch (encoding) {
    case AudioEncoding::Wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case AudioEncoding::Wav24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case AudioEncoding::WavFloat: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case AudioEncoding::Flac16: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioEncoding::Flac24: return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    case AudioEncoding::Vorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case AudioEncoding::Opus: return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case AudioEncoding::Mp3:
#ifdef TESSELLO_SNDFILE_HAS_MPEG
      return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
#else
      return 0;
#endif
  }
  return 0;
}

std::string EncodingProblem(AudioEncoding encoding, int sampleRate) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 2;
  info.format = SndfileFormat(encoding);
  if (info.format != 0 && sf_format_check(&info)) return {};
  const std::string name = encoding == AudioEncoding::Mp3      ? "MP3"
                           : encoding == AudioEncoding::Opus   ? "Opus"
                           : encoding == AudioEncoding::Vorbis ? "Ogg Vorbis"
                                                               : std::string(ExtensionOf(encoding).substr(1));
  char version[64] = "";
  sf_command(nullptr, SFC_GET_LIB_VERSION, version, sizeof version);
  return std::string("this system's libsndfile (") + version + ") cannot write " + name + " files at " +
         std::to_string(sampleRate) + " Hz";
}

// Triangular dither of one step peak to peak either way: the difference of
// two uniform values. Eight small generators side by side, so that the noise
// is drawn eight values at a time rather than along one chain of steps;
// fixed seeds, so that the same piece gives the same file.
class Dither {
 public:
  explicit Dither(uint64_t seed) {
    uint64_t mixed = seed * 0x9E3779B97F4A7C15ull + 1;
    for (int lane = 0; lane < kLanes; ++lane) {
      mixed += 0x9E3779B97F4A7C15ull;
      uint64_t value = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
      value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
      // A generator of this kind must never hold zero.
      state_[lane / 4][lane % 4] = uint32_t(value >> 32) | 1u;
    }
  }

  // Noise for `count` samples; `out` has room for `count` rounded up to eight.
  void Fill(float* out, size_t count) {
    Lanes low = state_[0], high = state_[1];
    for (size_t i = 0; i < count; i += kLanes) {
      Step(low, out + i);
      Step(high, out + i + 4);
    }
    state_[0] = low;
    state_[1] = high;
  }

  static size_t Room(size_t count) { return (count + kLanes - 1) / kLanes * kLanes; }

 private:
  static constexpr int kLanes = 8;
  using Lanes = uint32_t __attribute__((vector_size(16)));
  using Ints = int32_t __attribute__((vector_size(16)));
  using Floats = float __attribute__((vector_size(16)));

  // One step of each of four generators, each giving two 16-bit uniform values.
  static void Step(Lanes& state, float* out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const Floats first = __builtin_convertvector((Ints)(state >> 16), Floats);
    const Floats second = __builtin_convertvector((Ints)(state & 0xFFFFu), Floats);
    const Floats noise = (first - second) * (1.0f / 65536.0f);
    std::memcpy(out, &noise, sizeof noise);
  }

  Lanes state_[2];
};

struct Tags {
  std::string title, software, comment;
};

// A file written through libsndfile that leaves a hole where a whole run
// of zeros is appended, so a stem's silences take neither disk blocks nor
// page cache; they read back as the zeros they are.
class SparseFile {
 public:
  ~SparseFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) error_ = std::strerror(errno);
    return fd_ >= 0;
  }

  // A trailing hole needs the length set; then the file is closed.
  bool Close() {
    if (fd_ < 0) return true;
    bool ok = ::ftruncate(fd_, length_) == 0;
    if (!ok) error_ = std::strerror(errno);
    if (::close(fd_) != 0 && ok) {
      error_ = std::strerror(errno);
      ok = false;
    }
    fd_ = -1;
    return ok;
  }

  const std::string& Error() const { return error_; }

  static SF_VIRTUAL_IO* Callbacks() {
    static SF_VIRTUAL_IO io{
        [](void* self) { return static_cast<SparseFile*>(self)->length_; },
        [](sf_count_t offset, int whence, void* self) { return static_cast<SparseFile*>(self)->Seek(offset, whence); },
        [](void*, sf_count_t, void*) -> sf_count_t { return -1; },  // written only
        [](const void* data, sf_count_t count, void* self) {
          return static_cast<SparseFile*>(self)->Write(static_cast<const char*>(data), count);
        },
        [](void* self) { return static_cast<SparseFile*>(self)->position_; }};
    return &io;
  }

 private:
  sf_count_t Seek(sf_count_t offset, int whence) {
    const sf_count_t from = whence == SEEK_CUR ? position_ : whence == SEEK_END ? length_ : 0;
    if (from + offset < 0) return -1;
    position_ = from + offset;
    return position_;
  }

  sf_count_t Write(const char* data, sf_count_t count) {
    // Only beyond all that was written: zeros over earlier bytes must be written.
    const bool hole = position_ >= length_ && count >= kSmallestHole && data[0] == 0 &&
                      std::memcmp(data, data + 1, size_t(count - 1)) == 0;
    sf_count_t done = 0;
    while (!hole && done < count) {
      const ssize_t n = ::pwrite(fd_, data + done, size_t(count - done), position_ + done);
      if (n <= 0) {
        error_ = n < 0 ? std::strerror(errno) : "no room left on the device";
        break;
      }
      done += n;
    }
    if (hole) done = count;
    position_ += done;
    length_ = std::max(length_, position_);
    return done;
  }

  static constexpr sf_count_t kSmallestHole = 4096;
  int fd_ = -1;
  sf_count_t position_ = 0, length_ = 0;
  std::string error_;
};

// Nearest whole number, ties to even, without a library call: adding
// 1.5 * 2^23 (2^52 for doubles) leaves no fraction bits. |value| < 2^22 (2^51).
inline float Rounded(float value) { return (value + 12582912.0f) - 12582912.0f; }
inline double Rounded(double value) { return (value + 6755399441055744.0) - 6755399441055744.0; }

// One output file: the gain applied, then converted to its samples with
// saturation (and dither for 16 bits) before libsndfile encodes it.
class Encoder {
 public:
  Encoder(AudioEncoding encoding, uint64_t seed) : encoding_(encoding), dither_(seed) {}
  ~Encoder() {
    if (file_) sf_close(file_);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  bool Open(const std::string& path, int sampleRate, const Tags& tags) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SndfileFormat(encoding_);
    if (IsWave(encoding_)) {
      if (!sparse_.Open(path)) {
        error_ = sparse_.Error();
        return false;
      }
      file_ = sf_open_virtual(SparseFile::Callbacks(), SFM_WRITE, &info, &sparse_);
    } else {
      file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    }
    if (!file_) {
      error_ = sf_strerror(nullptr);
      return false;
    }
    // Its PEAK chunk would hold the time of writing: the same piece must give the same file.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Formats without a place for a tag refuse it; the audio is what matters.
    sf_set_string(file_, SF_STR_TITLE, tags.title.c_str());
    sf_set_string(file_, SF_STR_SOFTWARE, tags.software.c_str());
    sf_set_string(file_, SF_STR_COMMENT, tags.comment.c_str());
    return true;
  }

  // One step's samples as the file takes them: converted on one thread and
  // written on another, so that converting the next overlaps writing this.
  struct Converted {
    int frames = 0;
    bool silence = false;
    std::vector<short> shorts;
    std::vector<int> ints;
    std::vector<float> floats;
  };

  // Converts with the gain; steps must be converted in order (the dither runs on).
  void Convert(const float* interleaved, int frames, float gain, Converted& out) {
    const int count = 2 * frames;
    out.frames = frames;
    out.silence = false;
    switch (encoding_) {
      case AudioEncoding::Wav16:
      case AudioEncoding::Flac16:
        // A block that rounds to nothing is written as silence, not as dither
        // (a render is never exact zeros: FluidSynth's reverb keeps a tiny offset).
        if (std::all_of(interleaved, interleaved + count,
                        [&](float value) { return std::fabs(value * gain * 32768.0f) < 0.5f; })) {
          out.silence = true;
          return;
        }
        noise_.resize(Dither::Room(size_t(count)));
        dither_.Fill(noise_.data(), size_t(count));
        out.shorts.resize(size_t(count));
        ToShorts(interleaved, noise_.data(), gain * 32768.0f, count, out.shorts.data());
        break;
      case AudioEncoding::Wav24:
      case AudioEncoding::Flac24:
        // libsndfile takes 32-bit samples and keeps their upper 24 bits.
        out.ints.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
          const double value = std::clamp(double(interleaved[i] * gain) * 8388608.0, -8388608.0, 8388607.0);
          out.ints[size_t(i)] = int(Rounded(value)) * 256;
        }
        break;
      case AudioEncoding::WavFloat:
      case AudioEncoding::Vorbis:
      case AudioEncoding::Opus:
      case AudioEncoding::Mp3: {
        // Floats keep what passes full scale; the encoders are given no more than it.
        const float limit = encoding_ == AudioEncoding::WavFloat ? INFINITY : 1.0f;
        out.floats.resize(size_t(count));
        for (int i = 0; i < count; ++i) out.floats[size_t(i)] = std::clamp(interleaved[i] * gain, -limit, limit);
        break;
      }
    }
  }

  // Scaled, dithered, saturated and rounded, four at a time in vector steps.
  static void ToShorts(const float* in, const float* noise, float scale, int count, short* out) {
    using Floats = float __attribute__((vector_size(16)));
    using Ints = int32_t __attribute__((vector_size(16)));
    using Shorts = int16_t __attribute__((vector_size(8)));
    constexpr Floats kLowest = {-32768, -32768, -32768, -32768};
    constexpr Floats kHighest = {32767, 32767, 32767, 32767};
    constexpr Floats kShift = {12582912, 12582912, 12582912, 12582912};  // as in Rounded
    int i = 0;
    for (; i + 4 <= count; i += 4) {
      Floats value, dither;
      std::memcpy(&value, in + i, sizeof value);
      std::memcpy(&dither, noise + i, sizeof dither);
      value = value * scale + dither;
      value = value < kLowest ? kLowest : value;
      value = value > kHighest ? kHighest : value;
      value = (value + kShift) - kShift;
      const Shorts shorts = __builtin_convertvector(__builtin_convertvector(value, Ints), Shorts);
      std::memcpy(out + i, &shorts, sizeof shorts);
    }
    for (; i < count; ++i) out[i] = short(Rounded(std::clamp(in[i] * scale + noise[i], -32768.0f, 32767.0f)));
  }

  static void ConvertSilence(int frames, Converted& out) {
    out.frames = frames;
    out.silence = true;
  }

  bool Write(const Converted& in) {
    if (in.silence) return WriteSilence(in.frames);
    sf_count_t done = 0;
    switch (encoding_) {
      case AudioEncoding::Wav16:
      case AudioEncoding::Flac16: done = sf_writef_short(file_, in.shorts.data(), in.frames); break;
      case AudioEncoding::Wav24:
      case AudioEncoding::Flac24: done = sf_writef_int(file_, in.ints.data(), in.frames); break;
      case AudioEncoding::WavFloat:
      case AudioEncoding::Vorbis:
      case AudioEncoding::Opus:
      case AudioEncoding::Mp3: done = sf_writef_float(file_, in.floats.data(), in.frames); break;
    }
    return Wrote(done, in.frames);
  }

  bool Write(const float* interleaved, int frames, float gain) {
    Convert(interleaved, frames, gain, converted_);
    return Write(converted_);
  }

  // Digital silence stays silent: no dither where nothing sounded. Written
  // as the file's own samples, which libsndfile copies as they are.
  bool WriteSilence(int frames) {
    const size_t count = 2 * size_t(frames);
    sf_count_t done = 0;
    switch (encoding_) {
      case AudioEncoding::Wav16:
      case AudioEncoding::Flac16:
        if (silentShorts_.size() < count) silentShorts_.resize(count);
        done = sf_writef_short(file_, silentShorts_.data(), frames);
        break;
      case AudioEncoding::Wav24:
      case AudioEncoding::Flac24:
        if (silentInts_.size() < count) silentInts_.resize(count);
        done = sf_writef_int(file_, silentInts_.data(), frames);
        break;
      case AudioEncoding::WavFloat:
      case AudioEncoding::Vorbis:
      case AudioEncoding::Opus:
      case AudioEncoding::Mp3:
        if (silentFloats_.size() < count) silentFloats_.resize(count);
        done = sf_writef_float(file_, silentFloats_.data(), frames);
        break;
    }
    return Wrote(done, frames);
  }

  bool Close() {
    const int status = sf_close(file_);
    file_ = nullptr;
    if (status != 0) {
      error_ = sparse_.Error().empty() ? sf_error_number(status) : sparse_.Error();
      return false;
    }
    if (!sparse_.Close()) {
      error_ = sparse_.Error();
      return false;
    }
    return true;
  }

  const std::string& Error() const { return error_; }

 private:
  static bool IsWave(AudioEncoding encoding) {
    return encoding == AudioEncoding::Wav16 || encoding == AudioEncoding::Wav24 || encoding == AudioEncoding::WavFloat;
  }

  bool Wrote(sf_count_t done, int frames) {
    if (done == frames) return true;
    // The system's reason (a full disk, say) rather than libsndfile's short-write notice.
    error_ = sparse_.Error().empty() ? sf_strerror(file_) : sparse_.Error();
    return false;
  }

  AudioEncoding encoding_;
  Dither dither_;
  SparseFile sparse_;
  SNDFILE* file_ = nullptr;
  std::string error_;
  std::vector<float> noise_;
  Converted converted_;
  std::vector<short> silentShorts_;
  std::vector<int> silentInts_;
  std::vector<float> silentFloats_;
};

// Samples of one stereo stretch; null when silent.
struct StereoView {
  const float* left = nullptr;
  const float* right = nullptr;
};

// Each stem's samples of a step: its output in the one part that sounds
// there, or the sum of the parts that do (where one part's notes ring on
// into the next part's share).
class StemSums {
 public:
  explicit StemSums(std::vector<int> outputs)
      : outputs_(std::move(outputs)), views_(outputs_.size()), sums_(outputs_.size()) {}

  const std::vector<StereoView>& Of(const std::vector<const Block*>& blocks, int frames) {
    for (size_t s = 0; s < outputs_.size(); ++s) {
      const int output = outputs_[s];
      views_[s] = {};
      for (const Block* block : blocks) {
        if (!((block->sounding >> output) & 1)) continue;
        if (!views_[s].left) {
          views_[s] = {block->Left(output), block->Right(output)};
          continue;
        }
        std::vector<float>& sum = sums_[s];
        if (views_[s].left != sum.data()) {
          sum.resize(2 * kBlockFrames);
          std::copy_n(views_[s].left, frames, sum.data());
          std::copy_n(views_[s].right, frames, sum.data() + kBlockFrames);
          views_[s] = {sum.data(), sum.data() + kBlockFrames};
        }
        for (int f = 0; f < frames; ++f) {
          sum[size_t(f)] += block->Left(output)[f];
          sum[kBlockFrames + size_t(f)] += block->Right(output)[f];
        }
      }
    }
    return views_;
  }

 private:
  std::vector<int> outputs_;
  std::vector<StereoView> views_;
  std::vector<std::vector<float>> sums_;
};

// The render in float, kept until the gain is known. Each step of the
// render holds the mix and then each stem that sounded, interleaved stereo;
// a stem's silent steps are not stored, and most of a stem is silence.
class RenderedAudio {
 public:
  explicit RenderedAudio(const std::string& folder) : file_(folder) {}

  bool Ready() const { return file_.Ready(); }
  const std::string& Error() const { return file_.Error(); }

  // Appends one step: the mix, then the stems (silent ones left out).
  bool Append(const float* mix, const std::vector<StereoView>& stems, int frames) {
    Step step{end_, frames, 0};
    const size_t run = 2 * size_t(frames);
    size_t used = run;
    for (size_t s = 0; s < stems.size(); ++s) used += stems[s].left ? run : 0;
    buffer_.resize(used);
    std::copy_n(mix, run, buffer_.data());
    float* into = buffer_.data() + run;
    for (size_t s = 0; s < stems.size(); ++s) {
      if (!stems[s].left) continue;
      step.stored |= 1u << s;
      const float* left = stems[s].left;
      const float* right = stems[s].right;
      for (int f = 0; f < frames; ++f) {
        into[2 * f] = left[f];
        into[2 * f + 1] = right[f];
      }
      into += run;
    }
    steps_.push_back(step);
    frames_ += frames;
    end_ += int64_t(buffer_.size());
    return file_.Write(buffer_.data(), buffer_.size(), step.offset);
  }

  size_t Steps() const { return steps_.size(); }
  int StepFrames(size_t step) const { return steps_[step].frames; }

  // Track `track` of step `step` (0 the mix, then the stems); false in
  // `sounded` when the stem was silent there. Safe from several threads.
  bool ReadTrack(size_t step, int track, float* out, bool& sounded) const {
    const Step& at = steps_[step];
    const uint32_t before = track == 0 ? 0 : at.stored & ((1u << (track - 1)) - 1);
    sounded = track == 0 || ((at.stored >> (track - 1)) & 1);
    if (!sounded) return true;
    const size_t run = 2 * size_t(at.frames);
    return file_.Read(out, run, at.offset + int64_t(run * size_t(track == 0 ? 0 : 1 + __builtin_popcount(before))));
  }

  // Frames of the mix, across steps.
  bool ReadMix(int64_t from, int count, float* out) const {
    while (count > 0) {
      const size_t step = size_t(from / kBlockFrames);  // every step but the last is full
      if (step >= steps_.size()) return false;
      const int within = int(from - int64_t(step) * kBlockFrames);
      const int take = std::min(count, steps_[step].frames - within);
      if (!file_.Read(out, size_t(take) * 2, steps_[step].offset + int64_t(within) * 2)) return false;
      out += 2 * take;
      from += take;
      count -= take;
    }
    return true;
  }

  int64_t Frames() const { return frames_; }

 private:
  struct Step {
    int64_t offset;  // in samples
    int frames;
    uint32_t stored;  // one bit per stem kept
  };

  ScratchFile file_;
  int64_t end_ = 0;
  int64_t frames_ = 0;
  std::vector<Step> steps_;
  std::vector<float> buffer_;
};

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

std::string Decibels(double value, const char* unit) {
  if (!std::isfinite(value)) return std::string("-inf ") + unit;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  return text;
}

std::string LoudnessComment(const RenderOptions& options, const RenderResult& result) {
  std::string text = options.comment;
  if (!text.empty()) text += "; ";
  text += "loudness " + Decibels(result.loudness, "LUFS") + ", true peak " + Decibels(result.truePeak, "dBTP");
  if (result.normalised) {
    char gain[32];
    std::snprintf(gain, sizeof gain, "%+.1f dB", result.gain);
    text += std::string(", gain ") + gain + (result.peakBound ? " (set by the peak ceiling)" : "");
  } else {
    text += ", not normalised";
  }
  return text;
}

// The files of one export, made under temporary names and renamed together at the end.
class OutputFiles {
 public:
  ~OutputFiles() { Discard(); }

  void Add(const std::string& path) { paths_.push_back(path); }
  const std::vector<std::string>& Paths() const { return paths_; }
  static std::string Partial(const std::string& path) { return path + ".part"; }

  bool Commit(std::string& error) {
    for (const std::string& path : paths_) {
      std::error_code code;
      fs::rename(Partial(path), path, code);
      if (code) {
        error = "cannot write " + path + ": " + code.message();
        return false;
      }
      ++committed_;
    }
    return true;
  }

  void RemoveFolderIfMade(const std::string& folder) { madeFolder_ = folder; }

 private:
  void Discard() {
    std::error_code code;
    for (size_t i = committed_; i < paths_.size(); ++i) fs::remove(Partial(paths_[i]), code);
    if (committed_ == 0 && !madeFolder_.empty()) fs::remove(madeFolder_, code);  // only when empty
  }

  std::vector<std::string> paths_;
  size_t committed_ = 0;
  std::string madeFolder_;
};


struct WriteOutcome {
  bool cancelled = false;
  int track = -1;  // the first that failed
  bool readFailed = false;
};

// One file alone: the steps are read and converted on a second thread a few
// steps ahead of this one, which writes them and reports progress.
WriteOutcome WriteOneTrack(const RenderedAudio& rendered, Encoder& encoder, float gain,
                           const std::function<bool(double)>& progress) {
  constexpr size_t kSlots = 4;
  std::array<Encoder::Converted, kSlots> slots;
  std::mutex mutex;
  std::condition_variable wake;
  size_t converted = 0, written = 0;
  bool stop = false, readFailed = false;
  std::thread converter([&] {
    std::vector<float> samples(2 * kBlockFrames);
    for (size_t step = 0; step < rendered.Steps(); ++step) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stop || step - written < kSlots; });
        if (stop) return;
      }
      bool sounded = true;
      const bool read = rendered.ReadTrack(step, 0, samples.data(), sounded);
      if (read) {
        const int frames = rendered.StepFrames(step);
        if (sounded) {
          encoder.Convert(samples.data(), frames, gain, slots[step % kSlots]);
        } else {
          Encoder::ConvertSilence(frames, slots[step % kSlots]);
        }
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (read) converted = step + 1;
        readFailed = !read;
      }
      wake.notify_all();
      if (!read) return;
    }
  });
  WriteOutcome outcome;
  for (size_t step = 0; step < rendered.Steps(); ++step) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [&] { return converted > step || readFailed; });
      if (converted <= step) {
        outcome = WriteOutcome{false, 0, true};
        break;
      }
    }
    if (!encoder.Write(slots[step % kSlots])) {
      outcome = WriteOutcome{false, 0, false};
      break;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      written = step + 1;
    }
    wake.notify_all();
    if (step + 1 < rendered.Steps() && !progress(double(step + 1) / double(rendered.Steps()))) {
      outcome.cancelled = true;
      break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  wake.notify_all();
  converter.join();
  if (!outcome.cancelled && outcome.track < 0 && !progress(1.0)) outcome.cancelled = true;
  return outcome;
}

// Encodes every track's file with the gain, the files shared out among the
// cores; this thread writes its share and reports progress (a window may
// only be told of it on its own thread).
WriteOutcome WriteTracks(const RenderedAudio& rendered, std::vector<std::unique_ptr<Encoder>>& encoders,
                         float gain, const std::function<bool(double)>& progress) {
  const size_t workers =
      std::clamp<size_t>(std::thread::hardware_concurrency(), 1, encoders.size());
  std::vector<std::atomic<size_t>> stepsDone(workers);
  std::atomic<bool> stop{false};
  std::mutex failureMutex;
  WriteOutcome outcome;
  auto fail = [&](int track, bool readFailed) {
    std::lock_guard<std::mutex> lock(failureMutex);
    if (outcome.track < 0) outcome = WriteOutcome{false, track, readFailed};
    stop = true;
  };
  auto work = [&](size_t worker) {
    std::vector<float> samples(2 * kBlockFrames);
    for (size_t step = 0; step < rendered.Steps() && !stop; ++step) {
      const int frames = rendered.StepFrames(step);
      for (size_t track = worker; track < encoders.size(); track += workers) {
        bool sounded = true;
        if (!rendered.ReadTrack(step, int(track), samples.data(), sounded)) return fail(int(track), true);
        Encoder& encoder = *encoders[track];
        if (!(sounded ? encoder.Write(samples.data(), frames, gain) : encoder.WriteSilence(frames)))
          return fail(int(track), false);
      }
      stepsDone[worker] = step + 1;
      if (worker != 0) continue;
      size_t slowest = step + 1;
      for (const auto& done : stepsDone) slowest = std::min<size_t>(slowest, done);
      if (slowest < rendered.Steps() && !progress(double(slowest) / double(rendered.Steps()))) {
        std::lock_guard<std::mutex> lock(failureMutex);
        outcome.cancelled = true;
        stop = true;
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t worker = 1; worker < workers; ++worker) threads.emplace_back(work, worker);
  work(0);
  for (std::thread& thread : threads) thread.join();
  if (!outcome.cancelled && outcome.track < 0 && !progress(1.0)) outcome.cancelled = true;
  return outcome;
}

}  // namespace

std::string WritableFormatProblem(const std::string& outPath, const std::string& format, int sampleRate) {
  if (std::string problem = AudioFormatProblem(outPath, format, sampleRate); !problem.empty()) return problem;
  const AudioEncoding encoding = *ResolveAudioTarget(outPath, format).encoding;
  return EncodingProblem(encoding, sampleRate > 0 ? sampleRate : DefaultSampleRate(encoding));
}

RenderResult ExportAudio(const std::string& midiPath, const std::string& outPath, const RenderOptions& options) {
  const AudioTarget target = ResolveAudioTarget(outPath, options.format);
  if (!target.encoding) return Failure(target.problem);
  const AudioEncoding encoding = *target.encoding;
  const int rate = options.sampleRate > 0 ? options.sampleRate : DefaultSampleRate(encoding);
  if (std::string problem = WritableFormatProblem(outPath, options.format, rate); !problem.empty())
    return Failure(problem);

  SongReadResult read = ReadMidiSongFile(midiPath);
  if (!read.ok) return Failure("cannot render " + midiPath + ": " + read.reason);
  SilenceChannels(read.song, options.silencedChannels);
  std::string message;
  const std::string soundFont = ResolveSoundFont(options, message);
  if (soundFont.empty()) return Failure(message);

  OutputFiles outputs;
  outputs.Add(outPath);
  std::vector<Stem> stems;
  std::vector<PartPlan> plans = PlanByTime(read.song, options.synthesizers, rate);
  std::vector<int> stemOutputs;  // the part output each stem is made of
  if (!options.stemsFolder.empty()) {
    std::error_code code;
    if (!fs::is_directory(options.stemsFolder, code)) {
      if (!fs::create_directory(options.stemsFolder, code) || code)
        return Failure("cannot make the stems folder " + options.stemsFolder + ": " + code.message());
      outputs.RemoveFolderIfMade(options.stemsFolder);
    }
    stems = PlanStems(read.song);
    // The tracks share one reverb and one chorus, as in the mix: their sound
    // is a stem of its own, like a mixing desk's effects return.
    if (!stems.empty()) stems.push_back(Stem{0, kEffectsStem});
    for (const Stem& stem : stems) {
      const std::string path = (fs::path(options.stemsFolder) / (stem.name + std::string(ExtensionOf(encoding)))).string();
      for (const std::string& other : {midiPath, outPath}) {
        if (fs::equivalent(path, other, code)) return Failure(path + " would be both a stem and " + other);
      }
      outputs.Add(path);
      stemOutputs.push_back(stem.channels == 0 ? Block::kEffectsOutput : __builtin_ctz(stem.channels));
    }
    for (PartPlan& plan : plans) plan.channelOutputs = !stems.empty();
  }
  RenderedAudio rendered(FolderOf(outPath));
  if (!rendered.Ready()) return Failure("cannot write " + outPath + ": " + rendered.Error());
  LoudnessMeter meter(rate);
  if (!meter.Ready()) return Failure("cannot measure loudness at " + std::to_string(rate) + " Hz");
  PeakWindows windows;

  // Rendering is most of the work; encoding a lossy format is a good part of it.
  const double renderShare = IsLossy(encoding) ? 0.6 : 0.9;
  const auto renderProgress = [&](double done) { return !options.progress || options.progress(done * renderShare); };
  std::vector<float> record(2 * kBlockFrames);
  StemSums stemSums(stemOutputs);
  std::string writeError;
  RenderResult result = RenderParts(
      read.song, plans, soundFont, rate, options.onCallerThread, FolderOf(outPath), renderProgress, [&](const std::vector<const Block*>& blocks, int frames) {
        float* mix = record.data();
        MixInto(blocks, frames, mix);
        meter.Add(mix, frames);
        windows.Add(mix, frames);
        if (rendered.Append(mix, stemSums.Of(blocks, frames), frames)) return true;
        writeError = rendered.Error();
        return false;
      });
  if (!writeError.empty()) return Failure("cannot write " + outPath + ": " + writeError);
  if (!result.ok) return result;

  const double truePeak = FindTruePeak(TruePeakFilter(rate), windows, [&](int64_t from, int count, float* out) {
    return rendered.ReadMix(from, count, out);
  });
  if (truePeak < 0.0) return Failure("cannot read back the render of " + outPath);
  const double measuredLoudness = meter.Integrated();
  const double measuredPeak = truePeak > 0.0 ? 20.0 * std::log10(truePeak) : -INFINITY;
  Normalisation normalisation;
  if (options.normalise)
    normalisation = NormalisationFor(measuredLoudness, measuredPeak, options.loudness, options.truePeakCeiling);
  result.gain = normalisation.gain;
  result.normalised = normalisation.normalised;
  result.peakBound = normalisation.peakBound;
  result.loudness = measuredLoudness + result.gain;
  result.truePeak = measuredPeak + result.gain;
  const float gain = float(std::pow(10.0, result.gain / 20.0));

  std::vector<std::unique_ptr<Encoder>> encoders;
  const std::string comment = LoudnessComment(options, result);
  for (size_t i = 0; i < outputs.Paths().size(); ++i) {
    const std::string& path = outputs.Paths()[i];
    if (options.partialFile) options.partialFile(OutputFiles::Partial(path));
    encoders.push_back(std::make_unique<Encoder>(encoding, i));
    const Tags tags{fs::path(path).stem().string(), "tessello " TESSELLO_VERSION, comment};
    if (!encoders.back()->Open(OutputFiles::Partial(path), rate, tags))
      return Failure("cannot write " + path + ": " + encoders.back()->Error());
  }
  const auto writeProgress = [&](double fraction) {
    return !options.progress || options.progress(renderShare + (1.0 - renderShare) * fraction);
  };
  // A batch already runs an export per core: its files are written on its thread alone.
  const WriteOutcome wrote = encoders.size() == 1 && !options.onCallerThread
                                 ? WriteOneTrack(rendered, *encoders.front(), gain, writeProgress)
                                 : WriteTracks(rendered, encoders, gain, writeProgress);
  if (wrote.cancelled) return Failure("cancelled");
  if (wrote.track >= 0) {
    const std::string& path = outputs.Paths()[size_t(wrote.track)];
    return Failure(wrote.readFailed ? "cannot read back the render of " + outPath
                                    : "cannot write " + path + ": " + encoders[size_t(wrote.track)]->Error());
  }
  for (size_t i = 0; i < encoders.size(); ++i) {
    if (!encoders[i]->Close()) return Failure("cannot write " + outputs.Paths()[i] + ": " + encoders[i]->Error());
  }
  if (!outputs.Commit(message)) return Failure(message);
  result.stems.assign(outputs.Paths().begin() + 1, outputs.Paths().end());
  return result;
}

}  // namespace tessello
