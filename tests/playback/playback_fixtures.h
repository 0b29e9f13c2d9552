// Small MIDI files and folders for the playback tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessello::testing {

// A fresh folder under the system's temp folder, removed at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessello-playback-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Standard MIDI File building blocks, 96 ticks per quarter note.
class SmfBuilder {
 public:
  // Starts a new track chunk.
  SmfBuilder& Track() {
    tracks_.emplace_back();
    return *this;
  }
  SmfBuilder& Event(uint32_t delta, std::vector<uint8_t> bytes) {
    Quantity(delta);
    tracks_.back().insert(tracks_.back().end(), bytes.begin(), bytes.end());
    return *this;
  }
  SmfBuilder& Tempo(uint32_t delta, uint32_t microsecondsPerQuarter) {
    return Event(delta, {0xFF, 0x51, 0x03, uint8_t(microsecondsPerQuarter >> 16),
                         uint8_t(microsecondsPerQuarter >> 8), uint8_t(microsecondsPerQuarter)});
  }
  // Notes of one quarter each, one after another, on a channel with a program.
  SmfBuilder& Melody(int channel, int program, int notes, int firstPitch = 60) {
    Track();
    Event(0, {uint8_t(0xC0 | channel), uint8_t(program)});
    Event(0, {uint8_t(0xB0 | channel), 7, 100});
    for (int i = 0; i < notes; ++i) {
      const uint8_t pitch = uint8_t(firstPitch + (i * 5) % 12);
      Event(0, {uint8_t(0x90 | channel), pitch, 90});
      Event(96, {uint8_t(0x80 | channel), pitch, 0});
    }
    return EndOfTrack();
  }
  SmfBuilder& EndOfTrack(uint32_t delta = 0) { return Event(delta, {0xFF, 0x2F, 0x00}); }

  std::vector<uint8_t> Bytes(int division = 96) const {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    Big(out, uint32_t(tracks_.size()), 2);
    Big(out, uint32_t(division), 2);
    for (const auto& track : tracks_) {
      out.insert(out.end(), {'M', 'T', 'r', 'k'});
      Big(out, uint32_t(track.size()), 4);
      out.insert(out.end(), track.begin(), track.end());
    }
    return out;
  }

 private:
  static void Big(std::vector<uint8_t>& out, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(uint8_t(value >> (8 * i)));
  }
  void Quantity(uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
      groups[n++] = value & 0x7F;
      value >>= 7;
    } while (value);
    while (n--) tracks_.back().push_back(uint8_t(groups[n] | (n ? 0x80 : 0)));
  }

  std::vector<std::vector<uint8_t>> tracks_;
};

// A conductor track at 120 beats per minute and melodies on `channels`
// channels, `quarters` quarter notes long: quarters / 2 seconds.
inline std::vector<uint8_t> SimpleSong(int quarters, int channels = 2) {
  SmfBuilder smf;
  smf.Track().Tempo(0, 500000).EndOfTrack();
  for (int c = 0; c < channels; ++c) smf.Melody(c == 3 ? 9 : c, c * 24, quarters, 48 + 7 * c);
  return smf.Bytes();
}

// Runs a shell command and returns what it printed.
inline std::string CommandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  return output;
}

// Independent readers of written audio: ffprobe for what a file holds,
// ffmpeg's own EBU R128 meter and decoder.

// One entry of ffprobe, e.g. "format=duration", "stream=sample_rate", "format_tags=comment".
inline std::string Probe(const std::string& path, const std::string& entry) {
  std::string text = CommandOutput("ffprobe -v error -show_entries " + entry + " -of default=nw=1:nk=1 '" + path + "'");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

struct MeasuredLoudness {
  double integrated = 0.0;  // LUFS
  double truePeak = 0.0;    // dBTP
};

inline MeasuredLoudness FfmpegLoudness(const std::string& path) {
  const std::string summary = CommandOutput("ffmpeg -hide_banner -nostats -i '" + path +
                                            "' -af ebur128=peak=true -f null - 2>&1 | sed -n '/Summary:/,$p'");
  MeasuredLoudness measured;
  measured.integrated = std::atof(summary.substr(summary.find("I:") + 2).c_str());
  measured.truePeak = std::atof(summary.substr(summary.find("Peak:") + 5).c_str());
  return measured;
}

// The samples of an audio file as floats, interleaved, decoded by ffmpeg
// (sox would clamp a float file's samples past full scale).
inline std::vector<float> DecodedSamples(const std::string& path) {
  const std::string raw = path + ".f32";
  CommandOutput("ffmpeg -v error -y -i '" + path + "' -f f32le -acodec pcm_f32le '" + raw + "'");
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> samples;
  float value;
  while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
  std::filesystem::remove(raw);
  return samples;
}

}  // namespace tessello::testing
