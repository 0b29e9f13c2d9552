/*
 * Writes, reads and merges batch manifests. ManifestLine builds each JSON object by hand in one
 * fixed field order. ParseManifestLine, through LineReader, accepts only that exact order and
 * spacing, so it is not a general JSON reader. ReadManifest splits text at newlines and keeps only
 * whole lines; it tolerates a damaged or unterminated last line. MergeManifests gathers the
 * entries of several shards by piece number and reports disagreeing totals, repeats and gaps.
 */
#include "commands/batch_manifest.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace tessello {

namespace {

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

// A reader for exactly the shape ManifestLine writes, field by field.
class LineReader {
 public:
  // Keeps a view, so the text must outlive the reader. Literal leaves the position unchanged on a
  // mismatch, which lets the parser test for the optional audio part. After any other false return
  // the whole parse is abandoned.
  explicit LineReader(std::string_view text) : text_(text) {}

  bool Literal(std::string_view literal) {
    if (text_.substr(at_, literal.size()) != literal) return false;
    at_ += literal.size();
    return true;
  }
  bool String(std::string& out) {
    out.clear();
    if (!Literal("\"")) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      if (e == '"' || e == '\\') {
        out += e;
      } else if (e == 'u' && at_ + 4 <= text_.size()) {
        unsigned value = 0;
        const auto [next, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
        if (error != std::errc() || next != text_.data() + at_ + 4 || value >= 0x20) return false;
        out += static_cast<char>(value);
        at_ += 4;
      } else {
        return false;
      }
    }
    return false;
  }
  template <typename Number>
  bool Value(Number& out) {
    // from_chars stops at the first character that is not part of the number, so reading "12,"
    // leaves at_ on the comma. A '-' fails for the unsigned fields.
    const auto [next, error] = std::from_chars(text_.data() + at_, text_.data() + text_.size(), out);
    if (error != std::errc()) return false;
    at_ = static_cast<std::size_t>(next - text_.data());
    return true;
  }
  // A number, or null for -inf (a silent piece's loudness).
  bool Level(double& out) {
    if (Literal("null")) {
      out = -INFINITY;
      return true;
    }
    return Value(out);
  }
  bool AtEnd() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The writer's counterpart of LineReader::Level: any non-finite value becomes null, and otherwise
// two decimals, so -16.004 gives "-16.00".
std::string Level(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Lowercase only: a digest written in capitals is refused.
bool IsHex64(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::string ManifestLine(const ManifestEntry& e) {
  // The field order here must stay exactly the order ParseManifestLine expects.
  std::string line = "{\"piece\":" + std::to_string(e.piece) + ",\"of\":" + std::to_string(e.total) + ",\"source\":";
  AppendString(line, e.source);
  line += ",\"source_sha256\":\"" + e.sourceSha256 + "\",\"seeds\":[" + std::to_string(e.seeds[0]) + "," +
          std::to_string(e.seeds[1]) + "," + std::to_string(e.seeds[2]) + "],\"path\":";
  AppendString(line, e.path);
  char seconds[48];
  // Millisecond precision: 83.25 gives "83.250".
  std::snprintf(seconds, sizeof seconds, "%.3f", e.seconds);
  line += ",\"bytes\":" + std::to_string(e.bytes) + ",\"sha256\":\"" + e.sha256 +
          "\",\"notes\":" + std::to_string(e.notes) + ",\"seconds\":" + seconds;
  // The five audio fields are written together, only when audioPath is non-empty.
  if (e.HasAudio()) {
    line += ",\"audio\":";
    AppendString(line, e.audioPath);
    line += ",\"audio_bytes\":" + std::to_string(e.audioBytes) + ",\"audio_sha256\":\"" + e.audioSha256 +
            "\",\"loudness\":" + Level(e.loudness) + ",\"true_peak\":" + Level(e.truePeak);
  }
  line += "}\n";
  return line;
}

// Fills e as it goes, so on a false return e may hold values from part of the line.
bool ParseManifestLine(std::string_view line, ManifestEntry& e) {
  LineReader in(line);
  const bool ok = in.Literal("{\"piece\":") && in.Value(e.piece) && in.Literal(",\"of\":") && in.Value(e.total) &&
                  in.Literal(",\"source\":") && in.String(e.source) && in.Literal(",\"source_sha256\":") &&
                  in.String(e.sourceSha256) && in.Literal(",\"seeds\":[") && in.Value(e.seeds[0]) &&
                  in.Literal(",") && in.Value(e.seeds[1]) && in.Literal(",") && in.Value(e.seeds[2]) &&
                  in.Literal("],\"path\":") && in.String(e.path) && in.Literal(",\"bytes\":") && in.Value(e.bytes) &&
                  in.Literal(",\"sha256\":") && in.String(e.sha256) && in.Literal(",\"notes\":") &&
                  in.Value(e.notes) && in.Literal(",\"seconds\":") && in.Value(e.seconds);
  if (!ok) return false;
  // Cleared so that an entry reused from an earlier line reports no audio (HasAudio false) when
  // this line has none.
  e.audioPath.clear();
  if (in.Literal(",\"audio\":")) {
    const bool audio = in.String(e.audioPath) && in.Literal(",\"audio_bytes\":") && in.Value(e.audioBytes) &&
                       in.Literal(",\"audio_sha256\":") && in.String(e.audioSha256) &&
                       in.Literal(",\"loudness\":") && in.Level(e.loudness) && in.Literal(",\"true_peak\":") &&
                       in.Level(e.truePeak);
    if (!audio || e.audioPath.empty() || !IsHex64(e.audioSha256)) return false;
  }
  // Besides the exact shape, the line must end at the closing brace, have piece below total, three
  // 64-character lowercase hex digests and a non-empty path. "piece":3,"of":3 fails.
  return in.Literal("}") && in.AtEnd() && e.piece < e.total && IsHex64(e.sha256) && IsHex64(e.sourceSha256) &&
         !e.path.empty();
}

ManifestRead ReadManifest(std::string_view text) {
  ManifestRead read;
  std::size_t from = 0, lineNumber = 0;
  while (from < text.size()) {
    ++lineNumber;
    const std::size_t end = text.find('\n', from);
    // Bytes without a final newline are an unfinished line: they are left out and flagged.
    // keptBytes stays at the end of the last whole line.
    if (end == std::string_view::npos) {
      read.cutOff = true;
      break;
    }
    ManifestEntry entry;
    if (!ParseManifestLine(text.substr(from, end - from), entry)) {
      // The last line may have been cut by a crash of the machine: its bytes
      // reach the disk out of order. Anything earlier is damage.
      if (end + 1 == text.size()) {
        read.cutOff = true;
        break;
      }
      // A damaged line before the last stops reading. The entries read before it stay in the
      // result, beside the error.
      read.error = "line " + std::to_string(lineNumber) + " is not a manifest line";
      return read;
    }
    read.entries.push_back(std::move(entry));
    from = end + 1;
    read.keptBytes = from;
  }
  return read;
}

std::string ManifestName(const Shard& shard) {
  // Shard 2 of 4 gives "manifest-2-of-4.jsonl".
  if (shard.whole()) return "manifest.jsonl";
  return "manifest-" + std::to_string(shard.number) + "-of-" + std::to_string(shard.count) + ".jsonl";
}

MergeReport MergeManifests(const std::vector<std::vector<ManifestEntry>>& manifests) {
  MergeReport report;
  // The map keeps entries sorted by piece number, which is the order they get in report.entries.
  std::map<std::size_t, ManifestEntry> byPiece;
  std::size_t total = 0;
  bool totalKnown = false;
  for (const auto& manifest : manifests) {
    for (const ManifestEntry& entry : manifest) {
      // The first entry seen sets the size of the work list. Entries with another total are
      // reported and dropped.
      if (!totalKnown) {
        total = entry.total;
        totalKnown = true;
      } else if (entry.total != total) {
        report.problems.push_back("piece " + std::to_string(entry.piece) + " belongs to a work list of " +
                                  std::to_string(entry.total) + " pieces, the others to one of " +
                                  std::to_string(total));
        continue;
      }
      const auto [at, inserted] = byPiece.emplace(entry.piece, entry);
      // The first entry for a piece is kept. Later ones are only reported, marked "with different
      // contents" when any field differs from the kept one.
      if (!inserted) {
        report.problems.push_back("piece " + std::to_string(entry.piece) + " (" + entry.path + ") is listed twice" +
                                  (at->second == entry ? "" : ", with different contents"));
      }
    }
  }
  // No manifest held any entry, so there is no total to check against.
  if (!totalKnown) {
    report.problems.push_back("no pieces listed");
    return report;
  }
  std::size_t missing = 0;
  std::string firstMissing;
  for (std::size_t piece = 0; piece < total; ++piece) {
    if (byPiece.count(piece)) continue;
    // Only the first five missing numbers are named. With total 10 and only pieces 0 to 2 present:
    // "7 of 10 pieces missing (piece 3, 4, 5, 6, 7, ...)".
    if (missing++ < 5) firstMissing += (firstMissing.empty() ? "" : ", ") + std::to_string(piece);
  }
  if (missing > 0)
    report.problems.push_back(std::to_string(missing) + " of " + std::to_string(total) +
                              " pieces missing (piece " + firstMissing + (missing > 5 ? ", ..." : "") + ")");
  // The totals cover kept entries only. Each is moved out of byPiece, which is not used
  // afterwards.
  for (auto& [piece, entry] : byPiece) {
    report.bytes += entry.bytes;
    report.notes += entry.notes;
    report.seconds += entry.seconds;
    report.entries.push_back(std::move(entry));
  }
  return report;
}

}  // namespace tessello
