// The audio files an export can write, told by a name or by the file's
// extension. Plain rules only: whether this system's libsndfile can encode
// a format is asked of the audio library at run time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessello {

enum class AudioEncoding { Wav16, Wav24, WavFloat, Flac16, Flac24, Vorbis, Opus, Mp3 };

// "wav" (16-bit), "wav16", "wav24", "wav32f", "flac" (16-bit), "flac16",
// "flac24", "ogg" or "vorbis", "opus", "mp3".
std::optional<AudioEncoding> EncodingNamed(std::string_view name);
// .wav (16-bit), .flac (16-bit), .ogg/.oga, .opus, .mp3, in any case.
std::optional<AudioEncoding> EncodingOfPath(const std::string& path);

// The extension the encoding's files carry: ".wav", ".flac", ".ogg", ".opus", ".mp3".
std::string_view ExtensionOf(AudioEncoding encoding);
bool IsLossy(AudioEncoding encoding);

// The rate a format is written at when none is asked for: Opus holds 48000 Hz only.
int DefaultSampleRate(AudioEncoding encoding);

// The encoding for outPath and an optional format name, or why there is none:
// an unknown name or extension, or a name whose files carry another extension.
struct AudioTarget {
  std::optional<AudioEncoding> encoding;
  std::string problem;
};
AudioTarget ResolveAudioTarget(const std::string& outPath, const std::string& format = {});

// Why outPath cannot be written as audio (an unknown extension); empty when it can.
std::string AudioFormatProblem(const std::string& outPath);
// The same with a format name and a sample rate (0: the format's default):
// 44100, 48000 or 96000, and only what the format itself can hold.
std::string AudioFormatProblem(const std::string& outPath, const std::string& format, int sampleRate);

}  // namespace tessello
