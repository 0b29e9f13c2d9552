/*
 * Turns the seed and shard options of a batch into a work list. ParseSeedAxes expands each axis's
 * numbers and ranges and forms their product with coarse outermost. ParseSeedLines reads one
 * triple per line of a seeds file. ParseShard and InShard split the pieces round-robin, and
 * PieceRelativePath names each piece's file in folders of a thousand. Every parser returns one
 * message, empty on success.
 */
#include "commands/batch_plan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace tessello {

namespace {

// Seeds must fit in an int, the 0 to 2147483647 the error texts name.
constexpr long MaxSeed = std::numeric_limits<int>::max();

// Trims spaces only, not tabs, and the number must fill what is left: " 12 " passes; "12a", "-1"
// and "+3" fail.
bool ParseWhole(std::string_view text, long& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && next == text.data() + text.size() && value >= 0 && value <= MaxSeed;
}

// Empty parts are kept: "1,,2" gives three parts and "" gives one empty part, so a count of parts
// checks the count of separators.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

struct Span {
  long first, last;
  std::string_view text;
};

// "1-3+7" gives 1, 2, 3, 7. The split is at the first dash, so "-3" has an empty start and fails.
std::string ParseAxis(std::string_view text, const char* axisName, std::vector<long>& values) {
  std::vector<Span> spans;
  for (std::string_view item : Split(text, '+')) {
    const std::size_t dash = item.find('-');
    Span span{0, 0, item};
    if (dash == std::string_view::npos) {
      if (!ParseWhole(item, span.first))
        return std::string(axisName) + " seed '" + std::string(item) + "' is not a whole number from 0 to 2147483647";
      span.last = span.first;
    } else {
      if (!ParseWhole(item.substr(0, dash), span.first) || !ParseWhole(item.substr(dash + 1), span.last))
        return std::string(axisName) + " range '" + std::string(item) + "' needs two whole numbers from 0 to 2147483647";
      if (span.last < span.first)
        return std::string(axisName) + " range '" + std::string(item) + "' is empty (its end is below its start)";
    }
    spans.push_back(span);
  }
  // Overlaps are found on a sorted copy, so values keep their written order: "5+1-3" gives 5, 1,
  // 2, 3, while "1-3+3" is an overlap.
  std::vector<Span> sorted = spans;
  std::sort(sorted.begin(), sorted.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].first <= sorted[i - 1].last)
      return std::string(axisName) + " seeds '" + std::string(sorted[i - 1].text) + "' and '" +
             std::string(sorted[i].text) + "' overlap: a piece would be composed twice";
  }
  for (const Span& span : spans)
    for (long v = span.first; v <= span.last; ++v) {
      values.push_back(v);
      // Checked after each value, capping one axis at fifty million.
      if (values.size() > 50'000'000) return std::string(axisName) + " seeds: too many values";
    }
  return {};
}

}  // namespace

std::string ParseSeedAxes(std::string_view text, std::vector<SeedTriple>& triples, std::size_t maxTriples) {
  const std::vector<std::string_view> axes = Split(text, ',');
  if (axes.size() != 3) return "--seeds needs three parts C,M,F";
  std::array<std::vector<long>, 3> values;
  const char* names[] = {"coarse", "medium", "fine"};
  for (int a = 0; a < 3; ++a)
    if (std::string problem = ParseAxis(axes[a], names[a], values[a]); !problem.empty()) return problem;
  // Computed in double so that three large axes cannot overflow before the comparison with
  // maxTriples.
  const double count = double(values[0].size()) * double(values[1].size()) * double(values[2].size());
  if (count > double(maxTriples))
    return "--seeds gives " + std::to_string(static_cast<long long>(count)) + " pieces, more than " +
           std::to_string(maxTriples) + " at once";
  triples.clear();
  triples.reserve(static_cast<std::size_t>(count));
  // Fine varies fastest: "1-2,5,7-8" gives (1,5,7), (1,5,8), (2,5,7), (2,5,8).
  for (long c : values[0])
    for (long m : values[1])
      for (long f : values[2]) triples.push_back({c, m, f});
  return {};
}

std::string ParseSeedLines(std::string_view text, std::vector<SeedTriple>& triples) {
  triples.clear();
  std::vector<std::pair<SeedTriple, std::size_t>> seen;  // triple, line
  std::size_t lineNumber = 0;
  // A final newline gives an empty last part, skipped below as blank.
  for (std::string_view line : Split(text, '\n')) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line of spaces, or one whose first character is '#', is skipped. " # x" is not a comment
    // and fails as a triple.
    if (line.find_first_not_of(' ') == std::string_view::npos || line.front() == '#') continue;
    const std::vector<std::string_view> parts = Split(line, ',');
    SeedTriple triple{};
    bool ok = parts.size() == 3;
    for (int a = 0; ok && a < 3; ++a) ok = ParseWhole(parts[a], triple[a]);
    if (!ok)
      return "line " + std::to_string(lineNumber) + ": '" + std::string(line) +
             "' is not three whole numbers C,M,F from 0 to 2147483647";
    triples.push_back(triple);
    seen.push_back({triple, lineNumber});
  }
  // Duplicates are found on a stable-sorted copy, so the message names the later line and the
  // earlier one it repeats. The triples themselves keep file order.
  std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < seen.size(); ++i)
    if (seen[i].first == seen[i - 1].first)
      return "line " + std::to_string(seen[i].second) + " repeats line " + std::to_string(seen[i - 1].second);
  if (triples.empty()) return "no seeds in it";
  return {};
}

// "2/4" is accepted. K counts from 1, so "0/4" and "5/4" are refused.
std::string ParseShard(std::string_view text, Shard& shard) {
  const std::size_t slash = text.find('/');
  long number = 0, count = 0;
  if (slash == std::string_view::npos || !ParseWhole(text.substr(0, slash), number) ||
      !ParseWhole(text.substr(slash + 1), count))
    return "--shard needs K/N, two whole numbers";
  if (count < 1 || count > 1'000'000) return "--shard " + std::string(text) + ": N must be from 1 to 1000000";
  if (number < 1 || number > count)
    return "--shard " + std::string(text) + ": K must be from 1 to N (" + std::to_string(count) + ")";
  shard = {static_cast<int>(number), static_cast<int>(count)};
  return {};
}

// Round robin: with N = 3, shard 1 gets pieces 0, 3, 6 and shard 2 gets 1, 4, 7.
bool InShard(std::size_t piece, const Shard& shard) {
  return piece % static_cast<std::size_t>(shard.count) == static_cast<std::size_t>(shard.number - 1);
}

// Index 1234, stem "song" and seeds 7, 42, 123456 give "001/song-00007-00042-123456.mid". Padding
// widens but never cuts.
std::string PieceRelativePath(std::size_t index, std::string_view sourceStem, const SeedTriple& seeds) {
  char text[96];
  std::snprintf(text, sizeof text, "%03zu/", index / 1000);
  std::string path = text;
  path += sourceStem;
  std::snprintf(text, sizeof text, "-%05ld-%05ld-%05ld.mid", seeds[0], seeds[1], seeds[2]);
  return path + text;
}

// Only '/' separates folders. The last extension goes, so "a/b.tar.cmp" gives "b.tar", but a
// leading dot stays: ".hidden" is kept whole.
std::string SourceStem(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace tessello
