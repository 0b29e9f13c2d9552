/*
 * Turns a composition into the text of its file and back, and saves it together with a companion
 * copy of the last composed MIDI file. Writing and reading walk the fields in the same order, with
 * the orchestration block last, so a change on one side must be mirrored on the other. Reading
 * stores each value through a small setter built per field, so values read before a failure remain
 * in the composition. Saving prepares two atomic writers and commits them only after both hold
 * their full contents.
 */
#include "persistence/composition_file.h"

#include <functional>

#include "model/numbers.h"
#include "persistence/orchestration_file.h"
#include "persistence/os_files.h"
#include "persistence/text_file.h"

namespace tessello {

// Numeric settings held as text go through NumericValue rather than being written as typed. The
// composition check, by contrast, looks at the typed text.
std::string CompositionFileText(const Composition& composition) {
  const CompositionSettings& s = composition.settings;
  TextFileBuilder out;
  out.Flag(s.autoStructureString);
  out.Line(s.structureString);
  out.Flag(s.autoTempo);
  out.Number(NumericValue(s.tempo));
  out.Line(s.userScale);
  for (const std::string& seed : s.seeds) out.Line(seed);
  out.Flag(s.autoScales);
  for (bool selected : s.scaleSelected) out.Boolean(selected);
  out.Flag(s.autoChords);
  for (bool selected : s.chordSelected) out.Boolean(selected);
  out.Flag(s.autoModifiers);
  for (bool selected : s.modifierSelected) out.Boolean(selected);
  // The note strings are quoted and read back as a single item, yet each line break they hold
  // occupies its own file line, which the line numbering in composition_check counts.
  out.Quoted(s.noteStringsText);
  out.Flag(s.useNoteStrings);
  out.Number(s.form);
  out.Flag(s.autoForm);
  out.Flag(s.maxCompDurationEnabled);
  out.Number(NumericValue(s.maxCompDuration));
  out.Number(NumericValue(s.noteStringTransform));
  WriteOrchestration(composition.orchestration, out);
  return out.text();
}

std::string CompanionMidiPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // A dot counts as an extension only when it lies in the file name, after the last '/'.
  const bool hasExtension = dot != std::string::npos && dot >= nameStart;
  // A four-character tail from the dot keeps the dot: song.cmp becomes song.mid. song.json takes
  // the branch below and also becomes song.mid, while song and my.dir/song simply gain ".mid".
  if (hasExtension && path.size() - dot == 4) return path.substr(0, path.size() - 3) + "mid";
  return (hasExtension ? path.substr(0, dot) : path) + ".mid";
}

std::string ShowFileInCaption(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A path without any '/' is shown whole.
  return std::string(BaseCaption) + " -- " + (slash == std::string::npos ? path : path.substr(slash + 1));
}

// Both files are written beside their targets and renamed only once both are
// complete, so a failure leaves the earlier pair together. Only a piece that
// does not exist yet lets the settings go ahead alone.
int SaveComposition(const Composition& composition, const std::string& path, const std::string& pieceMidiPath,
                    FileErrorReporter& reporter) {
  std::string piece;
  // Any read failure, not only a missing file, takes the path that saves the settings alone. The
  // copy that follows then reports its own failure, after the settings file was written.
  const bool pieceFound = ReadWholeFile(pieceMidiPath, piece) == 0;
  if (!pieceFound) {
    if (const int error = SaveTextFile(path, CompositionFileText(composition), reporter)) return error;
    return CopyFileReported(pieceMidiPath, CompanionMidiPath(path), reporter);
  }
  // A step that ends in an error returns at once. The writers' destructors then discard their
  // temporary files, so the targets keep their old content.
  const auto step = [&](const std::string& concerned, const std::function<int()>& action) {
    return Retrying(reporter, concerned, 0, action);
  };
  const std::string companion = CompanionMidiPath(path);
  AtomicFileWriter settingsFile(path);
  AtomicFileWriter pieceFile(companion);
  const std::string text = CompositionFileText(composition);
  // Both temporaries are opened and filled before either commit. Rewrite, rather than Write,
  // empties the temporary first, so a repeated step does not append a second copy.
  if (const int error = step(path, [&] { return settingsFile.Open(); })) return error;
  if (const int error = step(path, [&] { return settingsFile.Rewrite(text); })) return error;
  if (const int error = step(companion, [&] { return pieceFile.Open(); })) return error;
  if (const int error = step(companion, [&] { return pieceFile.Rewrite(piece); })) return error;
  if (const int error = step(path, [&] { return settingsFile.Commit(); })) return error;
  return step(companion, [&] { return pieceFile.Commit(); });
}

namespace {

using Store = TextFileReader::Store;

// Any whole number other than 0 reads as true. The field changes only when parsing succeeds, so a
// failed line leaves its earlier value in place.
Store Flag(bool& field) {
  return [&field](const std::string& s) {
    int value = 0;
    const int error = ParseWholeNumber(s, value);
    if (error == 0) field = value != 0;
    return error;
  };
}

Store Boolean(bool& field) { return [&field](const std::string& s) { return ParseBoolean(s, field); }; }

Store NumberText(std::string& field) {
  return [&field](const std::string& s) { return ParseNumberText(s, field); };
}

// Any line is accepted as it stands, so text fields never fail to parse.
Store Text(std::string& field) {
  return [&field](const std::string& s) {
    field = s;
    return 0;
  };
}

// Lines 1 to 92, each value stored as soon as it is read.
int ReadCompositionSettings(CompositionSettings& s, TextFileReader& in, FileErrorReporter& reporter) {
  const auto item = [&](const Store& store) { return in.ReadItem(reporter, store); };
  int error = 0;
  if ((error = item(Flag(s.autoStructureString)))) return error;
  // Unlike every other setting, the structure string is taken with ReadLine instead of ReadItem.
  if ((error = in.ReadLine(reporter, Text(s.structureString)))) return error;
  if ((error = item(Flag(s.autoTempo)))) return error;
  if ((error = item(NumberText(s.tempo)))) return error;
  if ((error = item(Text(s.userScale)))) return error;
  for (std::string& seed : s.seeds)
    if ((error = item(Text(seed)))) return error;
  if ((error = item(Flag(s.autoScales)))) return error;
  for (bool& selected : s.scaleSelected)
    if ((error = item(Boolean(selected)))) return error;
  if ((error = item(Flag(s.autoChords)))) return error;
  for (bool& selected : s.chordSelected)
    if ((error = item(Boolean(selected)))) return error;
  if ((error = item(Flag(s.autoModifiers)))) return error;
  for (bool& selected : s.modifierSelected)
    if ((error = item(Boolean(selected)))) return error;
  if ((error = item(Text(s.noteStringsText)))) return error;
  if ((error = item(Flag(s.useNoteStrings)))) return error;
  // The form must be an index below FormCount, and anything else is reported by ParseListIndex.
  if ((error = item([&](const std::string& v) { return ParseListIndex(v, FormCount, s.form); }))) return error;
  if ((error = item(Flag(s.autoForm)))) return error;
  if ((error = item(Flag(s.maxCompDurationEnabled)))) return error;
  if ((error = item(NumberText(s.maxCompDuration)))) return error;
  return item(NumberText(s.noteStringTransform));
}

}  // namespace

int ReadComposition(Composition& composition, TextFileReader& in, FileErrorReporter& reporter,
                    bool* settingsRead) {
  // Cleared first, so a caller sees false whenever reading stops before the orchestration block.
  if (settingsRead) *settingsRead = false;
  if (const int error = in.Open(reporter)) return error;
  if (const int error = ReadCompositionSettings(composition.settings, in, reporter)) return error;
  // Set before the block is read, so it stays true even when the orchestration fails.
  if (settingsRead) *settingsRead = true;
  return ReadOrchestration(composition.orchestration, in, reporter);
}

int LoadComposition(Composition& composition, const std::string& path, FileErrorReporter& reporter,
                    bool* settingsRead) {
  // The reader is only bound to the path here; ReadComposition opens it.
  TextFileReader in(path);
  return ReadComposition(composition, in, reporter, settingsRead);
}

}  // namespace tessello
