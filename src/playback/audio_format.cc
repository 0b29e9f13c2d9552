/*
 * Maps format names and file extensions to AudioEncoding values and checks that an output path, an
 * optional format name and a sample rate fit together. ResolveAudioTarget is the core: with no
 * format it goes by the extension, otherwise by the name, refusing a name whose container differs
 * from a recognised extension. AudioFormatProblem adds the sample-rate rules on top and returns an
 * empty string when everything fits. Names and extensions are compared after lowering, so case
 * never matters.
 */
#include "playback/audio_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace tessello {
namespace {

struct Name {
  std::string_view text;
  AudioEncoding encoding;
};

// A bare container name picks the same encoding as its 16-bit variant, so "wav" and "wav16" are
// equivalent, as are "ogg" and "vorbis".
constexpr std::array<Name, 11> kNames = {{
    {"wav", AudioEncoding::Wav16},
    {"wav16", AudioEncoding::Wav16},
    {"wav24", AudioEncoding::Wav24},
    {"wav32f", AudioEncoding::WavFloat},
    {"flac", AudioEncoding::Flac16},
    {"flac16", AudioEncoding::Flac16},
    {"flac24", AudioEncoding::Flac24},
    {"ogg", AudioEncoding::Vorbis},
    {"vorbis", AudioEncoding::Vorbis},
    {"opus", AudioEncoding::Opus},
    {"mp3", AudioEncoding::Mp3},
}};

// Shown only in the error for an unrecognised extension; .oga is accepted by EncodingOfPath but
// not listed here.
constexpr std::string_view kKnownExtensions = ".wav, .flac, .ogg, .opus or .mp3";

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string LowerExtension(const std::string& path) {
  // extension() keeps the dot and takes only the last one, so "song.mix.WAV" yields ".wav" and a
  // name without a dot yields an empty string.
  return Lower(std::filesystem::path(path).extension().string());
}

}  // namespace

std::optional<AudioEncoding> EncodingNamed(std::string_view name) {
  const std::string lower = Lower(std::string(name));
  for (const Name& entry : kNames) {
    if (entry.text == lower) return entry.encoding;
  }
  return std::nullopt;
}

std::optional<AudioEncoding> EncodingOfPath(const std::string& path) {
  const std::string extension = LowerExtension(path);
  // An extension alone always gives the 16-bit or Vorbis default; the 24-bit and float variants
  // are reachable only by name.
  if (extension == ".wav") return AudioEncoding::Wav16;
  if (extension == ".flac") return AudioEncoding::Flac16;
  if (extension == ".ogg" || extension == ".oga") return AudioEncoding::Vorbis;
  if (extension == ".opus") return AudioEncoding::Opus;
  if (extension == ".mp3") return AudioEncoding::Mp3;
  return std::nullopt;
}

std::string_view ExtensionOf(AudioEncoding encoding) {
  switch (encoding) {
    case AudioEncoding::Wav16:
    case AudioEncoding::Wav24:
    case AudioEncoding::WavFloat: return ".wav";
    case AudioEncoding::Flac16:
    case AudioEncoding::Flac24: return ".flac";
    case AudioEncoding::Vorbis: return ".ogg";
    case AudioEncoding::Opus: return ".opus";
    case AudioEncoding::Mp3: return ".mp3";
  }
  return {};
}

bool IsLossy(AudioEncoding encoding) {
  return encoding == AudioEncoding::Vorbis || encoding == AudioEncoding::Opus || encoding == AudioEncoding::Mp3;
}

int DefaultSampleRate(AudioEncoding encoding) { return encoding == AudioEncoding::Opus ? 48000 : 44100; }

AudioTarget ResolveAudioTarget(const std::string& outPath, const std::string& format) {
  AudioTarget target;
  const std::optional<AudioEncoding> byPath = EncodingOfPath(outPath);
  if (format.empty()) {
    target.encoding = byPath;
    if (!byPath) target.problem = "unknown audio file type (use " + std::string(kKnownExtensions) + "): " + outPath;
    return target;
  }
  const std::optional<AudioEncoding> named = EncodingNamed(format);
  if (!named) {
    target.problem = "unknown audio format '" + format +
                     "' (use wav16, wav24, wav32f, flac16, flac24, vorbis, opus or mp3)";
    return target;
  }
  // A name of another container would be a lie about what the file holds.
  if (byPath && ExtensionOf(*byPath) != ExtensionOf(*named)) {
    target.problem = "the format " + format + " writes " + std::string(ExtensionOf(*named)) + " files, not " + outPath;
    return target;
  }
  target.encoding = named;
  return target;
}

std::string AudioFormatProblem(const std::string& outPath) { return ResolveAudioTarget(outPath).problem; }

std::string AudioFormatProblem(const std::string& outPath, const std::string& format, int sampleRate) {
  const AudioTarget target = ResolveAudioTarget(outPath, format);
  if (!target.encoding) return target.problem;
  // Zero means no rate was asked for, so only the path and format are checked.
  if (sampleRate == 0) return {};
  if (sampleRate != 44100 && sampleRate != 48000 && sampleRate != 96000)
    return "unsupported sample rate " + std::to_string(sampleRate) + " (use 44100, 48000 or 96000)";
  // 44100 passes the list above but is refused here for Opus; MP3 keeps 44100 and 48000 but not
  // 96000.
  if (*target.encoding == AudioEncoding::Opus && sampleRate != 48000) return "Opus files hold 48000 Hz only";
  if (*target.encoding == AudioEncoding::Mp3 && sampleRate > 48000) return "MP3 files hold at most 48000 Hz";
  return {};
}

}  // namespace tessello
