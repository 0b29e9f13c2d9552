/*
 * Writes and reads the orchestration block, made of the track rows, the drum selections and the
 * two max-active limits, in one order shared by both directions. The block is used both as a
 * standalone file and as the tail of a composition file. Reading fills the settings line by line
 * through per-line setters and, however the read ends, forces the last track row off.
 */
#include "persistence/orchestration_file.h"

#include "model/numbers.h"

namespace tessello {

void WriteOrchestration(const OrchestrationSettings& orchestration, TextFileBuilder& out) {
  // Every row is written, hidden ones included, so the block's length never depends on which
  // tracks are on.
  for (const TrackSettings& track : orchestration.tracks) {
    out.Flag(track.on);
    out.Number(track.instrument);
    out.Number(NumericValue(track.pitchMin));
    out.Number(NumericValue(track.pitchMax));
    out.Number(NumericValue(track.volume));
    out.Number(NumericValue(track.pan));
    out.Number(NumericValue(track.channel));
    out.Number(track.expression);
    out.Number(track.option);
  }
  for (bool selected : orchestration.drumSelected) out.Boolean(selected);
  // The limits are written as typed, unlike the numeric track fields, and read back as raw text.
  out.Line(orchestration.maxActiveNonOstinato);
  out.Line(orchestration.maxActiveOstinato);
}

namespace {

int ReadTrack(TrackSettings& track, TextFileReader& in, FileErrorReporter& reporter) {
  // The On value is stored last, once the row's other values are in.
  int on = 0;
  // One setter per line, in file order. A row stops at its first line that fails and is not
  // retried, keeping the lines stored before it.
  const TextFileReader::Store number[] = {
      [&](const std::string& s) { return ParseWholeNumber(s, on); },
      [&](const std::string& s) { return ParseListIndex(s, InstrumentCount, track.instrument); },
      [&](const std::string& s) { return ParseNumberText(s, track.pitchMin); },
      [&](const std::string& s) { return ParseNumberText(s, track.pitchMax); },
      [&](const std::string& s) { return ParseNumberText(s, track.volume); },
      [&](const std::string& s) { return ParseNumberText(s, track.pan); },
      [&](const std::string& s) { return ParseNumberText(s, track.channel); },
      [&](const std::string& s) { return ParseListIndex(s, ExpressionCount, track.expression); },
      [&](const std::string& s) { return ParseListIndex(s, OptionCount, track.option); },
  };
  for (const auto& store : number)
    if (const int error = in.ReadItem(reporter, store)) return error;
  // If any later line of the row failed, this is never reached and track.on keeps its earlier
  // value.
  track.on = on != 0;
  return 0;
}

int ReadBlock(OrchestrationSettings& orchestration, TextFileReader& in, FileErrorReporter& reporter) {
  for (TrackSettings& track : orchestration.tracks)
    if (const int error = ReadTrack(track, in, reporter)) return error;
  for (int d = 0; d < DrumCount; ++d) {
    // The drum keeps its old value until its line parses.
    const auto store = [&](const std::string& s) {
      bool selected = false;
      const int error = ParseBoolean(s, selected);
      if (error == 0) orchestration.drumSelected[d] = selected;
      return error;
    };
    if (const int error = in.ReadItem(reporter, store)) return error;
  }
  // These setters never fail, so these reads can only fail in ReadItem itself.
  for (std::string* limit : {&orchestration.maxActiveNonOstinato, &orchestration.maxActiveOstinato}) {
    const auto store = [&](const std::string& s) {
      *limit = s;
      return 0;
    };
    if (const int error = in.ReadItem(reporter, store)) return error;
  }
  return 0;
}

}  // namespace

int ReadOrchestration(OrchestrationSettings& orchestration, TextFileReader& in, FileErrorReporter& reporter) {
  // The last row is cleared whether the read succeeded or failed, so even a partly read block
  // leaves it off.
  const int result = ReadBlock(orchestration, in, reporter);
  // The hidden row cannot be switched off by the user, so no load leaves it on.
  orchestration.tracks[TrackCount - 1].on = false;
  return result;
}

int SaveOrchestrationFile(const OrchestrationSettings& orchestration, const std::string& path,
                          FileErrorReporter& reporter) {
  TextFileBuilder out;
  WriteOrchestration(orchestration, out);
  return SaveTextFile(path, out.text(), reporter);
}

int LoadOrchestrationFile(OrchestrationSettings& orchestration, const std::string& path,
                          FileErrorReporter& reporter) {
  TextFileReader in(path);
  // A file that fails to open leaves the settings untouched, and the last row is not cleared in
  // that case.
  if (const int error = in.Open(reporter)) return error;
  return ReadOrchestration(orchestration, in, reporter);
}

}  // namespace tessello
