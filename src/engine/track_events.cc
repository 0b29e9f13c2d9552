#include "engine/track_events.h"

#include <array>
#include <cstdint>

#include "engine/track_lists.h"
#include "midi/midi_writer.h"

namespace tessello {

namespace {

// The pitch class moved into [low, high] by whole octaves; the raise to the
// minimum comes last, so a range narrower than an octave may end above high.
int FoldIntoRange(int pitch, int low, int high) {
  long q = static_cast<long>(low / 12) * 12 + pitch;
  if (q > high) q -= ((q - high + 11) / 12) * 12;
  if (q < low) q += ((low - q + 11) / 12) * 12;
  // Only ranges loaded out of bounds get here; a byte cannot hold it, so it stays silent.
  if (q < 0 || q > 255) return RestPitch;
  return static_cast<int>(q);
}

}  // namespace

void ResetMidiTracks(ComposeContext& context) {
  for (auto& buffer : context.eventBuffers.tracks) buffer.clear();
  for (int t = 0; t < TrackCount; ++t) {
    if (ReadTrackKind(context.trackKind[t]).role == TrackRole::Disabled) continue;
    AppendTrackSetup(context.eventBuffers.tracks[t + 1], context.trackChannel[t], context.trackInstrument[t],
                     context.trackPan[t], context.trackVolume[t]);
  }
}

bool AppendVoiceEvents(ComposeContext& context, Interruption& interruption) {
  for (int t = 0; t < TrackCount; ++t) {
    const Voice& voice = context.trackVoices[t];
    if (!voice.empty()) AppendVoice(context.eventBuffers.tracks[t + 1], voice, context.trackChannel[t]);
    if (interruption.ShouldStop()) return false;
  }
  return true;
}

bool FitTracksToRanges(ComposeContext& context, Interruption& interruption) {
  for (int t = 0; t < TrackCount; ++t) {
    Bytes& pitches = context.trackVoices[t].pitches;
    // Drum pitches are percussion keys, not notes to move.
    if (!pitches.empty() && ReadTrackKind(context.trackKind[t]).role != TrackRole::Drums) {
      // Every note of the track folds the same way: work out each pitch once,
      // and again only for another range. Rests and the bytes above them map
      // to themselves, so no event branches.
      RangeFold& fold = context.rangeFolds[t];
      const int low = context.trackPitchMin[t];
      const int high = context.trackPitchMax[t];
      if (!fold.made || fold.low != low || fold.high != high) {
        for (int pitch = 0; pitch < 256; ++pitch) {
          fold.to[pitch] = static_cast<std::uint8_t>(pitch < RestPitch ? FoldIntoRange(pitch, low, high) : pitch);
        }
        fold.low = low;
        fold.high = high;
        fold.made = true;
      }
      for (auto& pitch : pitches) pitch = fold.to[pitch];
    }
    if (interruption.ShouldStop()) return false;
  }
  return AppendVoiceEvents(context, interruption);
}

}  // namespace tessello
