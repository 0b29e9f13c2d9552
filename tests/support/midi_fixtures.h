// Contexts, voices and chunk splitting for the tests of the way from track
// voices to MIDI bytes and files.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/compose_context.h"
#include "engine/interruption.h"

namespace tessello::testing {

// Every track disabled except the given rows, on channel index = row.
inline ComposeContext ContextWithRows(std::initializer_list<int> rows) {
  ComposeContext context;
  for (auto& kind : context.trackKind) kind = "disabled";
  for (int row : rows) {
    context.trackKind[row] = "general";
    context.trackChannel[row] = row;
    context.trackInstrument[row] = 5;
    context.trackPan[row] = 64;
    context.trackVolume[row] = 90;
  }
  return context;
}

inline Voice VoiceOfEvents(std::initializer_list<std::array<int, 3>> events) {  // pitch, duration, velocity
  Voice voice;
  for (const auto& e : events) voice.Append(e[0], e[1], e[2]);
  return voice;
}

struct Chunk {
  std::string type;
  Bytes body;
};

inline std::vector<Chunk> SplitChunks(const Bytes& file) {
  std::vector<Chunk> chunks;
  std::size_t i = 0;
  while (i + 8 <= file.size()) {
    Chunk chunk{std::string(file.begin() + i, file.begin() + i + 4), {}};
    const std::size_t length = std::size_t(file[i + 4]) << 24 | std::size_t(file[i + 5]) << 16 |
                               std::size_t(file[i + 6]) << 8 | file[i + 7];
    chunk.body.assign(file.begin() + i + 8, file.begin() + i + 8 + length);
    chunks.push_back(chunk);
    i += 8 + length;
  }
  EXPECT_EQ(i, file.size()) << "chunks do not fill the file";
  return chunks;
}

// Lets a given number of steps pass, then reports a changed setting.
class StopAfter : public Interruption {
 public:
  explicit StopAfter(int yields) : left_(yields) {}
  void ProcessPendingInput() override {
    ++calls;
    if (--left_ == 0) MarkSettingsChanged();
  }
  int calls = 0;

 private:
  int left_;
};

}  // namespace tessello::testing
