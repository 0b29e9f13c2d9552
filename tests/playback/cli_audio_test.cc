// tessello-cli compose --wav and its audio options, run as a separate program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "commands/batch_manifest.h"
#include "model/sha256.h"
#include "playback/playback_fixtures.h"

namespace tessello {
namespace {

namespace fs = std::filesystem;
using testing::CommandOutput;
using testing::DecodedSamples;
using testing::FfmpegLoudness;
using testing::Probe;
using testing::Slurp;
using testing::TempFolder;

// exitCode stays -1 when the process did not exit normally, for example when a signal ended it,
// because WIFEXITED is false then.
struct CliRun {
  int exitCode = -1;
  std::string out, err;
};

// Runs tessello-cli with the arguments (and environment settings before it).
CliRun Cli(const TempFolder& folder, const std::string& arguments, const std::string& environment = "") {
  // The command changes into the folder first so that relative output paths land there. The
  // environment text comes before the quoted program, so "LD_DEBUG=files" applies to that one
  // process only. The arguments are not quoted, so the shell parses them, and '' arrives as an
  // empty value.
  const std::string command = "cd '" + folder.Path() + "' && " + environment + " '" + TESSELLO_CLI_PATH + "' " +
                              arguments + " >cli.out 2>cli.err";
  // std::system returns a wait status, not the exit code; WEXITSTATUS extracts the code only after
  // WIFEXITED confirms a normal exit.
  const int status = std::system(command.c_str());
  CliRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(folder.File("cli.out"));
  run.err = Slurp(folder.File("cli.err"));
  return run;
}

TEST(CliAudio, DefaultPieceIsNormalisedAndItsLoudnessReported) {
  TempFolder folder;
  const CliRun run = Cli(folder, "compose -o x.mid --wav x.wav");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "x.mid\nx.wav\n");

  // Both lengths from independent readers: python3-mido and ffprobe.
  const double midiSeconds = std::atof(
      CommandOutput("/usr/bin/python3 -c \"import mido,sys; print(mido.MidiFile(sys.argv[1]).length)\" " +
                    folder.File("x.mid"))
          .c_str());
  const double wavSeconds = std::atof(Probe(folder.File("x.wav"), "format=duration").c_str());
  ASSERT_GT(midiSeconds, 10.0);
  // The audio may run past the MIDI length by up to 2 s, but it may end no more than 50 ms before
  // it.
  EXPECT_GE(wavSeconds, midiSeconds - 0.05);
  EXPECT_LE(wavSeconds, midiSeconds + 2.0);

  // The orchestral default reaches the -1 dBTP ceiling before -16 LUFS.
  EXPECT_NE(run.err.find("x.wav: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" LUFS, true peak -1.0 dBTP (gain +"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("held by the -1 dBTP ceiling"), std::string::npos) << run.err;
  // The printed loudness is the number right after "x.wav: " (7 characters); atof reads only the
  // leading number, so "-17.3 LUFS, ..." gives -17.3.
  const double printed = std::atof(run.err.substr(run.err.find("x.wav: ") + 7).c_str());
  const testing::MeasuredLoudness measured = FfmpegLoudness(folder.File("x.wav"));
  EXPECT_NEAR(measured.integrated, printed, 0.2);
  // The result stays below the -16 LUFS target because the true-peak ceiling stopped the gain
  // first.
  EXPECT_LT(printed, -16.0);
  EXPECT_LE(measured.truePeak, -0.7);  // ffmpeg's meter reads up to 0.2 dB above ours
  const std::string comment = Probe(folder.File("x.wav"), "format_tags=comment");
  // The comment tag must start with "seeds ", at position 0.
  EXPECT_EQ(comment.find("seeds "), 0u) << comment;
  EXPECT_NE(comment.find("; settings a new composition; loudness "), std::string::npos) << comment;

  // -q: nothing but errors.
  EXPECT_EQ(Cli(folder, "compose -q -o y.mid --wav=y.flac --no-normalise").err, "");
}

TEST(CliAudio, FormatRateLoudnessAndStemsGiveTheSameFilesEveryRun) {
  TempFolder folder;
  // The trailing space lets each run append its own stems folder name.
  const std::string arguments = "compose -o x.mid --wav x.flac --format=flac24 --rate 48000 --loudness=-20 --stems ";
  const CliRun first = Cli(folder, arguments + "one");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(Probe(folder.File("x.flac"), "stream=sample_rate"), "48000");
  EXPECT_EQ(Probe(folder.File("x.flac"), "stream=bits_per_raw_sample"), "24");
  std::vector<std::string> stems;
  for (const auto& entry : fs::directory_iterator(folder.File("one"))) stems.push_back(entry.path().filename());
  std::sort(stems.begin(), stems.end());
  ASSERT_FALSE(stems.empty());
  // Stems are named with a two-digit track number, so sorting by name also sorts them by track.
  EXPECT_EQ(stems.front(), "01-Piano.flac");
  for (const std::string& stem : stems) EXPECT_NE(first.out.find("one/" + stem + "\n"), std::string::npos) << stem;

  // A second run in a fresh process: the same bytes, stems and all.
  fs::rename(folder.File("x.flac"), folder.File("first.flac"));
  const CliRun second = Cli(folder, arguments + "two");
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(Slurp(folder.File("x.flac")), Slurp(folder.File("first.flac")));
  for (const std::string& stem : stems)
    EXPECT_EQ(Slurp(folder.File("one/" + stem)), Slurp(folder.File("two/" + stem))) << stem;
}

TEST(CliAudio, AudioMistakesAreRefusedBeforeAnythingIsWritten) {
  TempFolder folder;
  // file.txt exists, so --stems file.txt reaches the "not a folder" message.
  std::ofstream(folder.File("file.txt")) << "x";
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"compose -o a.mid --wav", "--wav needs a value (OUT.wav)"},
      {"compose -o a.mid --wav a.aiff", "unknown audio file type"},
      {"compose -o a.mid --wav a.opus --rate 44100", "Opus files hold 48000 Hz only"},
      {"compose -o a.mid --wav a.wav --format mp4", "unknown audio format 'mp4'"},
      {"compose -o a.mid --rate 48000", "--rate needs --wav OUT.wav"},
      {"compose -o a.mid --wav a.wav --rate 32000", "--rate needs 44100, 48000 or 96000"},
      {"compose -o a.mid --wav a.wav --loudness -80", "--loudness needs a number of LUFS from -70 to 0"},
      {"compose -o a.mid --wav a.wav --stems file.txt", "file.txt is not a folder"},
      {"compose -o a.mid --wav a.wav --stems a.mid", "would be both the stems folder and the MIDI output"},
      // Track lists of --mute and --solo, for compose and play alike.
      {"compose -o a.mid --wav a.wav --mute 0", "--mute: track numbers are 1-16 separated by commas: \"0\""},
      {"compose -o a.mid --wav a.wav --mute 17", "--mute: track numbers are 1-16"},
      {"compose -o a.mid --wav a.wav --mute 3,x", "--mute: track numbers are 1-16"},
      {"compose -o a.mid --wav a.wav --solo ''", "--solo: track numbers are 1-16"},
      {"compose -o a.mid --wav a.wav --solo 2,", "--solo: track numbers are 1-16"},
      {"compose -o a.mid --wav a.wav --mute", "--mute needs a value"},
      {"compose -o a.mid --solo 2", "--solo needs --wav OUT.wav"},
      {"play --mute 0", "--mute: track numbers are 1-16"},
      {"play --solo 4,,5", "--solo: track numbers are 1-16"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(folder, c.arguments);
    EXPECT_EQ(run.exitCode, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    // a.mid must not exist after any of the cases. This shows every mistake is refused with exit
    // code 2 before the MIDI file is written.
    EXPECT_FALSE(fs::exists(folder.File("a.mid"))) << c.arguments;
  }
}

// A batch renders each piece on a worker's own thread: the file must be the
// one compose --wav writes for the same piece, and the manifest must describe
// it truly, so that a later run can trust it.
TEST(CliAudio, BatchAudioIsComposesAudioAndResumesWithoutRenderingAgain) {
  TempFolder folder;
  // This first run lists the pieces without audio; "1-2,1,1" yields two entries.
  const CliRun midiOnly = Cli(folder, "batch -q -o out --seeds 1-2,1,1");
  ASSERT_EQ(midiOnly.exitCode, 0) << midiOnly.err;
  // The same work list with audio asked for: the pieces listed without it get it.
  const CliRun run = Cli(folder, "batch -o out --seeds 1-2,1,1 -j 2 --audio flac16");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("2 listed pieces have no audio yet"), std::string::npos) << run.err;
  const ManifestRead read = ReadManifest(Slurp(folder.File("out/manifest.jsonl")));
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.entries.size(), 2u);
  for (const ManifestEntry& entry : read.entries) {
    SCOPED_TRACE(entry.path);
    // The audio path is the MIDI path with its last four characters (".mid") replaced by ".flac".
    ASSERT_EQ(entry.audioPath, entry.path.substr(0, entry.path.size() - 4) + ".flac");
    const std::string audio = Slurp(folder.File("out/" + entry.audioPath));
    EXPECT_EQ(entry.audioBytes, audio.size());
    EXPECT_EQ(entry.audioSha256, Sha256Hex(audio));
    // Each piece either reaches -16 LUFS within 0.5 LU or is held at -1 dBTP within 0.2 dB.
    EXPECT_TRUE(std::fabs(entry.loudness + 16.0) <= 0.5 || std::fabs(entry.truePeak + 1.0) <= 0.2)
        << entry.loudness << " LUFS, " << entry.truePeak << " dBTP";

    const std::string name = fs::path(entry.path).stem().string();
    // The single-piece seed list is rebuilt from the entry's first seed, with the other two seeds
    // fixed at 1, as in "1-2,1,1".
    const std::string seeds = std::to_string(entry.seeds[0]) + ",1,1";
    const CliRun single = Cli(folder, "compose -q -o " + name + ".mid --wav " + name + ".flac --seeds " + seeds);
    ASSERT_EQ(single.exitCode, 0) << single.err;
    // Byte equality shows that rendering on a batch worker's thread gives the same file as compose
    // --wav.
    EXPECT_EQ(audio, Slurp(folder.File(name + ".flac")));
  }

  // A lost audio file is made again; the other piece is only checked.
  const ManifestEntry& lost = read.entries[0];
  fs::remove(folder.File("out/" + lost.audioPath));
  const CliRun again = Cli(folder, "batch -o out --seeds 1-2,1,1 --audio flac16");
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.err.find("1 listed piece is missing or changed on disk"), std::string::npos) << again.err;
  // Only the lost piece is printed, its MIDI path first and then its audio path. The other piece
  // is only checked, not written again.
  EXPECT_EQ(again.out, "out/" + lost.path + "\nout/" + lost.audioPath + "\n");
  // The rebuilt file hashes to the value the manifest recorded, so rendering it again reproduces
  // the same bytes.
  EXPECT_EQ(Sha256Hex(Slurp(folder.File("out/" + lost.audioPath))), lost.audioSha256);

  // Another format for the same folder is another run's work list.
  const CliRun other = Cli(folder, "batch -o out --seeds 1-2,1,1 --audio wav16");
  EXPECT_EQ(other.exitCode, 2);
  EXPECT_NE(other.err.find("written by a run with other arguments"), std::string::npos) << other.err;

  for (const auto& [arguments, message] : std::vector<std::pair<std::string, std::string>>{
           {"batch -o bad --seeds 1,1,1 --audio flac32", "unknown format 'flac32'"},
           {"batch -o bad --seeds 1,1,1 --rate 48000", "--rate needs --audio FORMAT"},
           {"batch -o bad --seeds 1,1,1 --audio opus --rate 44100", "Opus files hold 48000 Hz only"},
       }) {
    const CliRun refused = Cli(folder, arguments);
    EXPECT_EQ(refused.exitCode, 2) << arguments;
    EXPECT_NE(refused.err.find(message), std::string::npos) << arguments << ": " << refused.err;
    // No refused case may create the "bad" folder.
    EXPECT_FALSE(fs::exists(folder.File("bad"))) << arguments;
  }
}

// Mute and solo are for listening: the audio leaves tracks out, the MIDI never does.
TEST(CliAudio, SoloLeavesTheOtherTracksOutOfTheAudioButNotOutOfTheMidi) {
  TempFolder folder;
  // A short piece: the structure string "QT" typed in place of the automatic one.
  ASSERT_EQ(Cli(folder, "compose -q -o x.mid --save x.cmp").exitCode, 0);
  std::string settings = Slurp(folder.File("x.cmp"));
  const size_t secondLine = settings.find("\r\n") + 2;
  // The first two CRLF-separated lines are replaced by " 0 " and "QT". Everything from the end of
  // the old second line on is kept, including its CRLF. The file is written in binary mode so the
  // CRLFs are not altered.
  settings = " 0 \r\nQT" + settings.substr(settings.find("\r\n", secondLine));
  std::ofstream(folder.File("short.cmp"), std::ios::binary) << settings;

  // Float samples and no normalisation keep the renders unscaled, so the sample-by-sample sums
  // below compare like with like.
  const std::string raw = " --format wav32f --no-normalise";
  const CliRun all = Cli(folder, "compose short.cmp -o all.mid --wav all.wav --stems all" + raw);
  ASSERT_EQ(all.exitCode, 0) << all.err;
  const CliRun solo = Cli(folder, "compose short.cmp -o solo.mid --wav solo.wav --stems solo --solo 2" + raw);
  ASSERT_EQ(solo.exitCode, 0) << solo.err;
  // Solo must leave every byte of the MIDI output unchanged.
  EXPECT_EQ(Slurp(folder.File("solo.mid")), Slurp(folder.File("all.mid")));
  ASSERT_TRUE(fs::exists(folder.File("all/02-Piano.wav")));
  // The full render's stems folder holds more than two entries, so it has stems for several tracks
  // as well as the effects.
  ASSERT_GT(std::distance(fs::directory_iterator(folder.File("all")), fs::directory_iterator()), 2);

  // Track 2 alone has a stem, beside the reverb and chorus, and its sound is
  // the same as in the render of every track; the mix holds nothing else.
  std::vector<std::string> stems;
  for (const auto& entry : fs::directory_iterator(folder.File("solo"))) stems.push_back(entry.path().filename());
  std::sort(stems.begin(), stems.end());
  EXPECT_EQ(stems, (std::vector<std::string>{"02-Piano.wav", "Reverb-and-Chorus.wav"}));
  const std::vector<float> mix = DecodedSamples(folder.File("solo.wav"));
  const std::vector<float> soloed = DecodedSamples(folder.File("solo/02-Piano.wav"));
  const std::vector<float> effects = DecodedSamples(folder.File("solo/Reverb-and-Chorus.wav"));
  const std::vector<float> alone = DecodedSamples(folder.File("all/02-Piano.wav"));
  const std::vector<float> everything = DecodedSamples(folder.File("all.wav"));
  // The mix must hold more than 441000 samples (44100 × 2 × 5).
  ASSERT_GT(mix.size(), 44100u * 2 * 5);
  ASSERT_EQ(soloed.size(), mix.size());
  ASSERT_EQ(effects.size(), mix.size());
  // The loop indexes alone up to mix.size(), so alone must have at least that many samples.
  ASSERT_GE(alone.size(), mix.size());
  // These are energies: changed measures how the soloed stem differs from the same track in the
  // full render, rest measures what the mix holds beyond the stem plus effects, signal is the
  // track itself, and others is what the other tracks add.
  double changed = 0.0, rest = 0.0, signal = 0.0, others = 0.0;
  for (size_t i = 0; i < mix.size(); ++i) {
    changed += double(soloed[i] - alone[i]) * (soloed[i] - alone[i]);
    rest += double(mix[i] - soloed[i] - effects[i]) * (mix[i] - soloed[i] - effects[i]);
    signal += double(alone[i]) * alone[i];
    others += double(everything[i] - alone[i]) * (everything[i] - alone[i]);
  }
  ASSERT_GT(signal, 0.0);
  // The other tracks must add at least 1% of the track's energy (-20 dB); otherwise the solo
  // checks would prove nothing.
  ASSERT_GT(others, signal * 0.01) << "the other tracks sound in the full render";
  // The 1e-30 keeps log10 finite when a difference is exactly zero. -60 dB means the difference
  // carries less than a millionth of the track's energy.
  EXPECT_LT(10.0 * std::log10(changed / signal + 1e-30), -60.0);
  // At -90 dB the mix equals the soloed stem plus the effects stem to within float rounding.
  EXPECT_LT(10.0 * std::log10(rest / signal + 1e-30), -90.0);
}

// The audio stack is loaded only for a command that makes sound.
TEST(CliAudio, ComposingAloneNeverMapsTheAudioLibraries) {
  TempFolder folder;
  for (const std::string arguments : {"--help", "compose -o a.mid"}) {
    // LD_DEBUG=files makes the dynamic loader report each library it opens on stderr, which ends
    // up in cli.err.
    const CliRun run = Cli(folder, arguments, "LD_DEBUG=files");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Finding libstdc++ proves the loader's report was produced, so the absence of the audio
    // libraries below means something.
    ASSERT_NE(run.err.find("libstdc++"), std::string::npos) << "the loader's report is there";
    for (const char* library : {"libtessello_audio", "libfluidsynth", "libsndfile", "libebur128"})
      EXPECT_EQ(run.err.find(library), std::string::npos) << arguments << " maps " << library;
  }
  // The converse check: a run that writes audio must map all four libraries.
  const CliRun sounding = Cli(folder, "compose -o b.mid --wav b.wav", "LD_DEBUG=files");
  ASSERT_EQ(sounding.exitCode, 0) << sounding.err;
  for (const char* library : {"libtessello_audio", "libfluidsynth", "libsndfile", "libebur128"})
    EXPECT_NE(sounding.err.find(library), std::string::npos) << library;
}

}  // namespace
}  // namespace tessello
