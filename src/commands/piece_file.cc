#include "commands/piece_file.h"

#include <string_view>

#include "midi/midi_writer.h"
#include "persistence/file_error.h"
#include "persistence/os_files.h"

namespace tessello {

namespace {

std::string_view AsText(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

MidiWrite Failed(Interruption& interruption, MidiWrite::Outcome outcome, int error, int systemError = 0) {
  interruption.MarkSettingsChanged();
  return {outcome, error, systemError};
}

}  // namespace

MidiWrite WriteMidiFile(const std::string& path, const ComposeContext& context, Interruption& interruption) {
  using Outcome = MidiWrite::Outcome;
  // The path exactly as given: " a.mid" is another file than "a.mid".
  const std::string& target = path;
  const Bytes start = MidiFileStart(context.tempo, context.eventBuffers);
  if (start.empty()) return Failed(interruption, Outcome::TempoTooLow, 0);
  if (target.empty()) return Failed(interruption, Outcome::Failed, FileErrorNumber::PathFileAccess);
  AtomicFileWriter file(target);
  if (const int error = file.Open()) return Failed(interruption, Outcome::Failed, error, file.systemError());
  if (const int error = file.Write(AsText(start))) return Failed(interruption, Outcome::Failed, error, file.systemError());
  const Bytes tail = TrackChunkTail();
  for (int t = 1; t <= TrackCount; ++t) {
    const Bytes& events = context.eventBuffers.tracks[t];
    if (events.empty()) continue;
    // The events go from their own buffer: a piece's megabytes are not copied again.
    const Bytes head = TrackChunkHead(t, events.size());
    for (const Bytes* part : {&head, &events, &tail}) {
      if (const int error = file.Write(AsText(*part)))
        return Failed(interruption, Outcome::Failed, error, file.systemError());
    }
    // Interrupted: the unfinished file is dropped and the previous one stays.
    if (interruption.ShouldStop()) return {Outcome::Interrupted, 0};
  }
  if (const int error = file.Commit()) return Failed(interruption, Outcome::Failed, error, file.systemError());
  return {};
}

}  // namespace tessello
