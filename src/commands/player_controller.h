// The window's side of playback: the commands the rest of the program uses
// to drive the player, the position slider, the status line, and the
// reactions to the player's notifications, including the Auto Run step.
// Free of widgets: the window is reached through PlayerWindow.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "playback/midi_file_player.h"

namespace tessello {

// What the status line shows, kept beside its text: the player's updates
// act on the meaning, never on the words.
enum class StatusLine { Other, Playing, Stopped, Ready };

class PlayerWindow {
 public:
  virtual ~PlayerWindow() = default;
  virtual StatusLine ShownStatus() const = 0;
  virtual void SetStatusText(const std::string& text, StatusLine meaning = StatusLine::Other) = 0;
  // Shows the slider at a position 0-1000 without reporting a user move.
  virtual void ShowSliderPosition(int position) = 0;
  virtual bool SettingsChanged() const = 0;
  // A Compose is running: "composing..." stays on the status line until it ends.
  virtual bool Composing() const = 0;
  virtual bool AutoRunChecked() const = 0;
  virtual std::string CoarseSeedText() const = 0;
  virtual void SetCoarseSeedText(const std::string& text) = 0;
  virtual void ProcessEvents() = 0;
  virtual void ComposeCommand() = 0;
  // Runs the call later on the window's thread (notifications arrive on the player's).
  virtual void PostToWindowThread(std::function<void()> call) = 0;
};

class PlayerController : private PlayerListener {
 public:
  static constexpr int kSliderMax = 1000;
  // Status updates for which a player notice stays on the status line.
  static constexpr int kNoticeHoldUpdates = 12;

  PlayerController(MidiFilePlayer& player, PlayerWindow& window);
  ~PlayerController() override;
  PlayerController(const PlayerController&) = delete;
  PlayerController& operator=(const PlayerController&) = delete;

  void OpenPlayer(const std::string& path);
  void ClosePlayer();
  void StartPlayer();

  int Slider() const { return slider_; }

  // The window's reactions, run on the window's thread.
  void SliderMoved(int position);
  // Plays from a point given to the millisecond, the slider following.
  void SeekTo(int64_t ms);
  void RewindCompleted();
  void PlayPressed();
  void StopCompleted() {}
  void PlayEnded(int notifyCode);
  void StatusUpdate();
  void ShowNotice(const std::string& text);

  static int64_t SliderToMs(int slider, int64_t lengthMs);
  static int MsToSlider(int64_t positionMs, int64_t lengthMs);
  static std::string TimeText(int64_t ms);

 private:
  void PlayerStatusUpdate() override;
  void PlayerEnded(int notifyCode) override;
  void PlayerNotice(const std::string& text) override;

  void SetSlider(int position);
  bool autoRunStepping_ = false;
  void AutoRunStep();

  MidiFilePlayer& player_;
  PlayerWindow& window_;
  int slider_ = 0;
  int noticeHold_ = 0;
};

}  // namespace tessello
