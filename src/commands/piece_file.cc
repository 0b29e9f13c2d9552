/*
 * Writes a composition's MIDI bytes to a file through AtomicFileWriter, one track chunk at a time,
 * and makes a named copy of a finished piece for another program. Every failure returns through
 * Failed, which marks the settings changed; the interrupted return does not go through it.
 */
#include "commands/piece_file.h"

#include <string_view>

#include "midi/midi_writer.h"
#include "persistence/file_commands.h"
#include "persistence/file_error.h"
#include "persistence/os_files.h"

namespace tessello {

namespace {

// A view over the bytes without copying them, valid only while the bytes live.
std::string_view AsText(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

MidiWrite Failed(Interruption& interruption, MidiWrite::Outcome outcome, int error, int systemError = 0) {
  interruption.MarkSettingsChanged();
  return {outcome, error, systemError};
}

}  // namespace

MidiWrite WriteMidiFile(const std::string& path, const ComposeContext& context, Interruption& interruption,
                        Durability durability) {
  using Outcome = MidiWrite::Outcome;
  // The path exactly as given: " a.mid" is another file than "a.mid".
  const std::string& target = path;
  const Bytes start = MidiFileStart(context.tempo, context.eventBuffers);
  // Checked before the path, so a tempo that is too low is reported even when there is no target.
  if (start.empty()) return Failed(interruption, Outcome::TempoTooLow, 0);
  if (target.empty()) return Failed(interruption, Outcome::Failed, FileErrorNumber::PathFileAccess);
  AtomicFileWriter file(target, durability);
  if (const int error = file.Open()) return Failed(interruption, Outcome::Failed, error, file.systemError());
  if (const int error = file.Write(AsText(start))) return Failed(interruption, Outcome::Failed, error, file.systemError());
  const Bytes tail = TrackChunkTail();
  // Track buffers are indexed from 1, and an empty one gets no chunk at all.
  for (int t = 1; t <= TrackCount; ++t) {
    const Bytes& events = context.eventBuffers.tracks[t];
    if (events.empty()) continue;
    // The events go from their own buffer: a piece's megabytes are not copied again.
    const Bytes head = TrackChunkHead(t, events.size());
    const std::string_view chunk[] = {AsText(head), AsText(events), AsText(tail)};
    if (const int error = file.WriteParts(chunk))
      return Failed(interruption, Outcome::Failed, error, file.systemError());
    // Interrupted: the unfinished file is dropped and the previous one stays.
    if (interruption.ShouldStop()) return {Outcome::Interrupted, 0};
  }
  // Only the commit replaces the target; every earlier return leaves the previous file in place.
  if (const int error = file.Commit()) return Failed(interruption, Outcome::Failed, error, file.systemError());
  return {};
}

int CopyPieceToHandOver(const std::string& piecePath, const std::string& folder, const std::string& name,
                        std::string& copyPath) {
  std::string piece;
  if (const int error = ReadWholeFile(piecePath, piece)) return error;
  EnsureFolder(folder + "/");
  // Past the last number tried, the plain name is written over.
  constexpr int LastNumber = 999;
  // Number 1 is the plain name and 2 to 999 carry a suffix. At 1000 the existence check is skipped
  // and the plain name is written over. A file that cannot be read is passed by, and one with the
  // same bytes is reused, with copyPath pointing at it.
  for (int number = 1;; ++number) {
    const bool last = number > LastNumber;
    copyPath = folder + "/" + name + (number == 1 || last ? "" : "-" + std::to_string(number)) + ".mid";
    if (!last && FileExists(copyPath)) {
      std::string held;
      if (ReadWholeFile(copyPath, held) == 0 && held == piece) return 0;
      continue;
    }
    AtomicFileWriter writer(copyPath);
    if (const int error = writer.Open()) return error;
    if (const int error = writer.Write(piece)) return error;
    return writer.Commit();
  }
}

}  // namespace tessello
