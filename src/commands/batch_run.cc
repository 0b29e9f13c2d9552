/*
 * Runs a batch. RunBatch makes the output folder, then opens and locks the shard's manifest and
 * checks each listed entry against what this job would make (Expected). Entries still whole on
 * disk are kept, and the manifest is rewritten without the rest. It then collects the shard's
 * unfinished pieces and makes their thousand-piece folders; an audio batch with more pieces than
 * workers first composes each piece once, so the longest can be rendered first. Workers started by
 * RunOnWorkers take indices from a shared atomic counter, compose each piece and write its MIDI
 * file through WritePiece. They render and hash audio when it is wanted, then append a manifest
 * line under a mutex. The first failure sets a shared stop flag that StopFlag feeds into every
 * Compose, and it is returned as WriteFailed.
 */
#include "commands/batch_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/compose.h"
#include "engine/compose_context.h"
#include "midi/midi_writer.h"
#include "midi/note_count.h"
#include "model/sha256.h"
#include "persistence/os_files.h"

namespace tessello {

namespace {

// Stops a worker's Compose once another worker has failed.
class StopFlag : public Interruption {
 public:
  // Holds a reference, so the atomic must outlive the flag; in RunBatch the atomic is a local and
  // the threads are joined before it goes out of scope.
  explicit StopFlag(const std::atomic<bool>& stop) : stop_(stop) {}

 protected:
  void ProcessPendingInput() override {
    // Relaxed order is enough: the shown code only ever moves `stop` from false to true.
    if (stop_.load(std::memory_order_relaxed)) MarkSettingsChanged();
  }

 private:
  const std::atomic<bool>& stop_;
};

// Loops because write may store fewer bytes than asked. EINTR retries, and a zero or negative
// return fails. An empty view returns true at once.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The piece through "NAME.part", renamed when whole: a name without ".part"
// is always a finished piece. No fsync per piece: the manifest line comes
// after the rename, and resume checks every listed file's hash.
int WritePiece(const std::string& path, std::string_view bytes) {
  const std::string partial = path + ".part";
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  // The slot stays registered from the open until the rename or unlink is done, and it is released
  // on success and on failure alike.
  const int slot = RegisterPartialFile(partial);
  // A failed write that left errno at 0 is reported as EIO, so a failure never returns 0.
  int error = WriteAll(fd, bytes) ? 0 : (errno != 0 ? errno : EIO);
  // A close error counts only when writing succeeded, so the first error is the one returned.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(partial.c_str(), path.c_str()) != 0) error = errno;
  // On any failure the ".part" file is unlinked, so this call leaves no half-written piece behind.
  if (error != 0) ::unlink(partial.c_str());
  ForgetPartialFile(slot);
  return error;
}

std::string Describe(const BatchJob& job, std::size_t piece) {
  // Pieces run source by source: with S seed triples, piece i uses source i / S and triple i mod
  // S. With 3 triples, piece 7 is source 2 with triple 1.
  const BatchSource& source = job.sources[piece / job.seeds.size()];
  const SeedTriple& seeds = job.seeds[piece % job.seeds.size()];
  return source.name + " with seeds " + std::to_string(seeds[0]) + "," + std::to_string(seeds[1]) + "," +
         std::to_string(seeds[2]);
}

ManifestEntry Expected(const BatchJob& job, std::size_t piece) {
  // Only the fields the job decides are set here; bytes, hashes, notes, seconds and loudness stay
  // at their defaults for the caller to fill.
  ManifestEntry entry;
  const BatchSource& source = job.sources[piece / job.seeds.size()];
  entry.piece = piece;
  entry.total = job.total();
  entry.source = source.name;
  entry.sourceSha256 = source.sha256;
  entry.seeds = job.seeds[piece % job.seeds.size()];
  entry.path = PieceRelativePath(piece, source.stem, entry.seeds);
  // The last four characters (".mid") are swapped for the audio extension: "007/x.mid" with
  // ".flac" gives "007/x.flac".
  if (job.audio.Wanted()) entry.audioPath = entry.path.substr(0, entry.path.size() - 4) + job.audio.extension;
  return entry;
}

// Copied into the worker's composition so that its room is reused.
void SetUpPiece(const BatchJob& job, std::size_t piece, Composition& composition) {
  composition = job.sources[piece / job.seeds.size()].composition;
  const SeedTriple& seeds = job.seeds[piece % job.seeds.size()];
  // The seeds are stored as decimal strings, overwriting the seeds copied with the source's
  // composition.
  for (int a = 0; a < 3; ++a) composition.settings.seeds[a] = std::to_string(seeds[a]);
}

// Read in pieces: an audio file can be far larger than memory should hold.
bool HashFile(const std::string& path, std::uint64_t& size, std::string& hex) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  Sha256 hash;
  size = 0;
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    // On a read error the loop ends with ok false; hex is left untouched and size holds only the
    // bytes read so far.
    if (n < 0) ok = false;
    if (n <= 0) break;
    hash.Add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    size += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  if (ok) hex = hash.Hex();
  return ok;
}

// Rounds to two decimals for the manifest, so -14.236 gives -14.24; the -inf of silence and NaN
// pass through unchanged.
double Hundredths(double level) { return std::isfinite(level) ? std::round(level * 100.0) / 100.0 : level; }

// Owns the manifest's descriptor, and the lock lives as long as it does. Open comes before Read,
// Replace and Append, and O_APPEND makes every Append land at the end of the file.
class ManifestFile {
 public:
  ~ManifestFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Opens and locks it: two runs appending to one manifest would mix their lines.
  std::string Open(const std::string& path) {
    path_ = path;
    // Closing the old descriptor also drops its lock; Replace relies on this when it reopens the
    // renamed file.
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) return "cannot open " + path + ": " + std::strerror(errno);
    // LOCK_NB makes a second run fail at once instead of waiting for the first to end.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
      return path + " is in use by another batch run (one run per manifest)";
    return {};
  }
  std::string Read(std::string& text) {
    text.clear();
    char buffer[1 << 16];
    ::lseek(fd_, 0, SEEK_SET);
    while (true) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return "cannot read " + path_ + ": " + std::strerror(errno);
      if (n == 0) return {};
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // The kept lines replace the file whole, through a temporary file, so a
  // stop during the repair loses none of them.
  std::string Replace(const std::string& kept) {
    const std::string temp = path_ + ".repair";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return "cannot repair " + path_ + ": " + std::strerror(errno);
    const bool ok = WriteAll(fd, kept) && ::fsync(fd) == 0;
    // errno is saved at once, before close can change it; the saved value is reported when the
    // write or the fsync failed.
    const int error = errno;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path_.c_str()) != 0) {
      ::unlink(temp.c_str());
      // When the write succeeded, the reported error is the rename's errno.
      return "cannot repair " + path_ + ": " + std::strerror(ok ? errno : error);
    }
    return Open(path_);
  }
  bool Append(std::string_view line) { return WriteAll(fd_, line); }

 private:
  std::string path_;
  int fd_ = -1;
};

// Runs `work` on workers - 1 new threads plus the calling thread, then joins them all. With
// workers of 1 or less, it runs once on the caller.
void RunOnWorkers(int workers, const std::function<void()>& work) {
  std::vector<std::thread> threads;
  for (int w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
}

// A listed piece counts when its file holds exactly the listed bytes.
bool StillOnDisk(const std::string& folder, const ManifestEntry& entry) {
  std::string bytes;
  // The read limit is one byte over the listed size; the file's size and hash must then both match
  // the listed ones exactly.
  if (ReadWholeFile(folder + "/" + entry.path, bytes, entry.bytes + 1) != 0) return false;
  if (bytes.size() != entry.bytes || Sha256Hex(bytes) != entry.sha256) return false;
  if (!entry.HasAudio()) return true;
  std::uint64_t size = 0;
  std::string hex;
  // Audio is hashed in chunks, and both its size and its hash must match the entry.
  return HashFile(folder + "/" + entry.audioPath, size, hex) && size == entry.audioBytes && hex == entry.audioSha256;
}

}  // namespace

// Checks every pair in source order and returns the first clash found.
std::string SourceNameClash(const std::vector<BatchSource>& sources) {
  for (std::size_t i = 0; i < sources.size(); ++i)
    for (std::size_t j = i + 1; j < sources.size(); ++j)
      if (sources[i].stem == sources[j].stem)
        return sources[i].name + " and " + sources[j].name + " would both name their pieces '" + sources[i].stem +
               "-...'";
  return {};
}

BatchResult RunBatch(const BatchJob& job, const BatchEvents& events) {
  BatchResult result;
  // The counts already stored in result (kept, shardPieces) are returned along with the outcome
  // and message.
  const auto refuse = [&](BatchResult::Outcome outcome, std::string message) {
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
  };
  const auto warn = [&](const std::string& text) {
    if (events.warning) events.warning(text);
  };
  std::error_code error;
  // With an error_code, a folder that already exists is not an error.
  std::filesystem::create_directories(job.folder, error);
  if (error) return refuse(BatchResult::Outcome::WriteFailed, "cannot make " + job.folder + ": " + error.message());

  const std::string manifestPath = job.folder + "/" + ManifestName(job.shard);
  ManifestFile manifest;
  if (std::string problem = manifest.Open(manifestPath); !problem.empty())
    return refuse(BatchResult::Outcome::WriteFailed, problem);
  std::string text;
  if (std::string problem = manifest.Read(text); !problem.empty())
    return refuse(BatchResult::Outcome::WriteFailed, problem);
  const ManifestRead read = ReadManifest(text);
  if (!read.error.empty())
    return refuse(BatchResult::Outcome::Refused, manifestPath + ": " + read.error +
                                                     "; nothing was composed (move the file aside to start over)");

  // What the manifest lists must be this work list's, or the run was another one.
  std::vector<bool> done(job.total(), false);
  std::string keptLines;
  // A cut-off last line forces a rewrite, which removes the partial line from the file.
  bool dropped = read.cutOff;
  std::size_t changed = 0, withoutAudio = 0;
  std::string firstChanged;
  for (const ManifestEntry& entry : read.entries) {
    if (entry.piece >= job.total() || !InShard(entry.piece, job.shard)) {
      return refuse(BatchResult::Outcome::Refused,
                    manifestPath + " lists piece " + std::to_string(entry.piece) + " of " +
                        std::to_string(entry.total) + ", which this run does not make: it was written by a run "
                        "with other arguments (use another -o folder)");
    }
    // The fields a finished piece fills in are copied from the listed entry, so the comparison
    // covers only what the job decides: the piece, the total, the source and its hash, the seeds
    // and the paths.
    ManifestEntry expected = Expected(job, entry.piece);
    expected.bytes = entry.bytes;
    expected.sha256 = entry.sha256;
    expected.notes = entry.notes;
    expected.seconds = entry.seconds;
    // Audio made by an earlier run is kept; audio asked for now and missing is made.
    const bool audioMissing = job.audio.Wanted() && !entry.HasAudio();
    // The listed audio path is taken as it stands when audio is wanted and the entry has none, or
    // when the entry has audio and none is wanted now; otherwise it must match the job's
    // extension. A MIDI-only entry read by a ".flac" run therefore still compares equal.
    if (audioMissing || (entry.HasAudio() && !job.audio.Wanted())) expected.audioPath = entry.audioPath;
    expected.audioBytes = entry.audioBytes;
    expected.audioSha256 = entry.audioSha256;
    expected.loudness = entry.loudness;
    expected.truePeak = entry.truePeak;
    if (!(expected == entry)) {
      return refuse(BatchResult::Outcome::Refused,
                    manifestPath + " lists " + entry.path + " for piece " + std::to_string(entry.piece) +
                        ", where this run makes " + expected.path + " from " + Describe(job, entry.piece) +
                        ": it was written by a run with other arguments (use another -o folder)");
    }
    // A second line for a piece already kept, or a file missing or changed on disk, drops the
    // line. Only the second case is counted in changed, and firstChanged names the first such file
    // for the warning.
    if (done[entry.piece] || !StillOnDisk(job.folder, entry)) {
      if (!done[entry.piece] && changed++ == 0) firstChanged = entry.path;
      dropped = true;
      continue;
    }
    // Such a piece is composed again from scratch together with its audio; the MIDI file on disk
    // is not reused.
    if (audioMissing) {
      ++withoutAudio;
      dropped = true;
      continue;
    }
    done[entry.piece] = true;
    keptLines += ManifestLine(entry);
    ++result.kept;
  }
  if (changed > 0)
    warn(std::to_string(changed) + " listed piece" + (changed == 1 ? " is" : "s are") +
         " missing or changed on disk (" + firstChanged + (changed > 1 ? ", ..." : "") + "): composed again");
  if (withoutAudio > 0)
    warn(std::to_string(withoutAudio) + " listed piece" + (withoutAudio == 1 ? " has" : "s have") +
         " no audio yet: made again with it");
  if (read.cutOff)
    warn(manifestPath + ": its last line was cut off (a run stopped while writing it): that piece is composed again");
  // The file is rewritten only when a line was dropped; otherwise it stays exactly as read.
  if (dropped) {
    if (std::string problem = manifest.Replace(keptLines); !problem.empty())
      return refuse(BatchResult::Outcome::WriteFailed, problem);
  }

  std::vector<std::size_t> toDo;
  for (std::size_t piece = 0; piece < job.total(); ++piece) {
    if (!InShard(piece, job.shard)) continue;
    ++result.shardPieces;
    if (!done[piece]) toDo.push_back(piece);
  }
  // The folders first: the workers then only create files.
  std::size_t lastFolder = SIZE_MAX;
  for (std::size_t piece : toDo) {
    if (piece / 1000 == lastFolder) continue;
    lastFolder = piece / 1000;
    const std::string path = job.folder + "/" + Expected(job, piece).path;
    const std::string parent = path.substr(0, path.find_last_of('/'));
    std::filesystem::create_directories(parent, error);
    if (error) return refuse(BatchResult::Outcome::WriteFailed, "cannot make " + parent + ": " + error.message());
  }

  const int workers = std::max(1, std::min<int>(job.workers, static_cast<int>(std::max<std::size_t>(toDo.size(), 1))));
  std::atomic<bool> stop{false};
  // Rendering takes as long as the music, and pieces of one batch range from
  // seconds to hours: taken in order, one long piece drawn last keeps a single
  // core busy while the others wait. Composing is a thousandth of rendering,
  // so an audio batch composes each piece once to learn its length and
  // renders the longest first.
  if (job.audio.Wanted() && workers > 1 && toDo.size() > static_cast<std::size_t>(workers)) {
    // Indexed by piece number. Pieces that were not composed, or whose Compose was stopped, stay
    // at 0 and sort last.
    std::vector<double> seconds(job.total(), 0.0);
    std::atomic<std::size_t> next{0};
    RunOnWorkers(workers, [&] {
      StopFlag interruption(stop);
      ComposeContext context;
      Composition composition;
      // The atomic next++ hands each index to exactly one thread.
      for (std::size_t n = next++; n < toDo.size(); n = next++) {
        const std::size_t piece = toDo[n];
        SetUpPiece(job, piece, composition);
        if (ComposeEvents(composition, context, interruption)) seconds[piece] = PieceSeconds(context);
      }
    });
    // Longest first; stable_sort keeps pieces of equal length in piece order.
    std::stable_sort(toDo.begin(), toDo.end(),
                     [&](std::size_t a, std::size_t b) { return seconds[a] > seconds[b]; });
  }

  std::atomic<std::size_t> next{0};
  std::mutex manifestLock;
  // Guarded by manifestLock, like failure.
  std::size_t written = 0;
  std::string failure;
  // The first message wins; setting stop ends the other workers' loops and, through StopFlag,
  // their Compose calls.
  const auto fail = [&](std::string message) {
    std::lock_guard lock(manifestLock);
    if (failure.empty()) failure = std::move(message);
    stop = true;
  };
  const auto work = [&]() {
    StopFlag interruption(stop);
    // Kept from piece to piece, so that each piece composes into room the last one made.
    ComposeContext context;
    Composition composition;
    Bytes bytes;
    for (std::size_t n = next++; n < toDo.size() && !stop.load(); n = next++) {
      const std::size_t piece = toDo[n];
      ManifestEntry entry = Expected(job, piece);
      SetUpPiece(job, piece, composition);
      // Clears any mark left over from the previous piece; if stop is set, ProcessPendingInput
      // raises the mark again.
      interruption.ClearSettingsChanged();
      // A Compose that ends early means another worker stopped the run; this worker records no
      // failure of its own.
      if (!ComposeEvents(composition, context, interruption)) return;
      MidiFileBytesInto(context.tempo, context.eventBuffers, bytes);
      if (bytes.empty()) {
        fail(Describe(job, piece) + ": the tempo " + std::to_string(context.tempo) +
             " is below 4, the slowest a MIDI file can hold");
        return;
      }
      const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      const std::string path = job.folder + "/" + entry.path;
      // WritePiece returns 0 or an errno value, so a nonzero code is used directly with strerror.
      if (const int code = WritePiece(path, view)) {
        fail("cannot write " + path + ": " + std::strerror(code));
        return;
      }
      entry.bytes = bytes.size();
      entry.sha256 = Sha256Hex(view);
      entry.notes = CountNotes(context.trackVoices);
      entry.seconds = PieceSeconds(context);
      if (job.audio.Wanted()) {
        const std::string audioPath = job.folder + "/" + entry.audioPath;
        PieceAudio made;
        std::string problem;
        if (!job.audio.render(path, audioPath, entry, made, problem)) {
          fail(Describe(job, piece) + ": " + problem);
          return;
        }
        // The audio file's size and hash are read back from disk, so the manifest describes the
        // bytes actually written.
        if (!HashFile(audioPath, entry.audioBytes, entry.audioSha256)) {
          fail("cannot read back " + audioPath + ": " + std::strerror(errno));
          return;
        }
        entry.loudness = Hundredths(made.loudness);
        entry.truePeak = Hundredths(made.truePeak);
      }
      const std::string line = ManifestLine(entry);
      // The lock covers the stop check, the append and the count, so each line is written whole
      // and written rises by one per line. Checking stop again means no line is appended after
      // another worker has failed.
      std::lock_guard lock(manifestLock);
      if (stop.load()) return;
      if (!manifest.Append(line)) {
        // failure and stop are set directly because the lock is already held; calling fail here
        // would lock the non-recursive mutex a second time.
        failure = "cannot write " + manifestPath + ": " + std::strerror(errno);
        stop = true;
        return;
      }
      ++written;
      // Runs under the lock, which is what keeps pieceWritten on one thread at a time.
      if (events.pieceWritten) events.pieceWritten(entry, written, toDo.size());
    }
  };
  RunOnWorkers(workers, work);
  // composed counts the appended lines, even when a failure follows.
  result.composed = written;
  if (!failure.empty()) return refuse(BatchResult::Outcome::WriteFailed, failure);
  return result;
}

}  // namespace tessello
