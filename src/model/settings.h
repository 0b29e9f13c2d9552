// The settings of a composition and its orchestration, as the window shows them.
// Numeric fields are held as the texts of their fields, as typed or loaded:
// values are read from them (NumericValue) when composing or saving.
#pragma once

#include <array>
#include <string>

#include "model/catalogues.h"

namespace tessello {

inline constexpr int TrackCount = 16;
inline constexpr int VisibleTrackCount = 15;

struct CompositionSettings {
  bool autoStructureString = true;
  std::string structureString = "00102403690";
  bool autoTempo = true;
  std::string tempo = "120";
  std::string userScale;
  std::array<std::string, 3> seeds = {"1", "1", "1"};  // coarse, medium, fine
  bool autoScales = true;
  std::array<bool, ScaleCount> scaleSelected{};
  bool autoChords = true;
  std::array<bool, ChordCount> chordSelected{};
  bool autoModifiers = true;
  std::array<bool, ModifierCount> modifierSelected{};
  std::string noteStringsText;  // lines separated by CR LF
  bool useNoteStrings = false;
  int form = 0;  // form catalogue index, -1 when none is selected
  bool autoForm = true;
  bool maxCompDurationEnabled = false;
  std::string maxCompDuration = "180";
  std::string noteStringTransform = "0";

  bool operator==(const CompositionSettings&) const = default;
};

struct TrackSettings {
  bool on = true;
  int instrument = 0;  // instrument catalogue index, -1 when none is selected
  std::string pitchMin = "48";
  std::string pitchMax = "71";
  std::string volume = "90";
  std::string pan = "64";
  std::string channel = "1";  // 1-15, or 1-16 on the sixteenth row
  int expression = 0;         // -1 when none is selected
  int option = 0;             // -1 when none is selected

  bool operator==(const TrackSettings&) const = default;
};

struct OrchestrationSettings {
  std::array<TrackSettings, TrackCount> tracks{};
  std::array<bool, DrumCount> drumSelected{};
  std::string maxActiveNonOstinato = "15";
  std::string maxActiveOstinato = "15";

  bool operator==(const OrchestrationSettings&) const = default;
};

// Everything a composition file holds.
struct Composition {
  CompositionSettings settings;
  OrchestrationSettings orchestration;
  bool operator==(const Composition&) const = default;
};

inline constexpr const char* Version = "1.20";
inline constexpr const char* BaseCaption = "tessello (v1.20)";

// Defaults of the Composition tab.
CompositionSettings InitComposition();

// Defaults of the Orchestration tab. When the all-tracks button reads
// "All Trks On", every track (the sixteenth too) ends switched on, and the
// caller sets the button to "All Trks Off".
OrchestrationSettings InitOrchestration(bool allTracksButtonReadsOn = false);

Composition NewComposition(bool allTracksButtonReadsOn = false);

// The range rule of a numeric field on focus loss: value rounded half to even,
// then clamped into [low, high]. Returns the plain decimal text.
int ClampToRange(std::string_view text, int low, int high);

struct Range {
  int low;
  int high;
};
inline constexpr Range TempoRange{40, 360};
inline constexpr Range SeedRange{1, 32767};
inline constexpr Range MaxCompDurationRange{0, 1000};
inline constexpr Range NoteStringTransformRange{0, 7};
inline constexpr Range PitchRange{0, 127};
inline constexpr Range VolumeRange{0, 127};
inline constexpr Range PanRange{0, 127};
inline constexpr Range MaxActiveRange{1, 15};
// Channels 1-15 on the visible rows, 1-16 on the sixteenth.
Range ChannelRange(int track);

}  // namespace tessello
