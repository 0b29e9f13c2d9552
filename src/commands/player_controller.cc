#include "commands/player_controller.h"

#include <algorithm>
#include <cmath>

#include "commands/seed_rule.h"

namespace tessello {

PlayerController::PlayerController(MidiFilePlayer& player, PlayerWindow& window)
    : player_(player), window_(window) {
  player_.SetListener(this);
}

PlayerController::~PlayerController() { player_.SetListener(nullptr); }

void PlayerController::OpenPlayer(const std::string& path) {
  ClosePlayer();
  std::string reason;
  if (!player_.Open(path, &reason)) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    window_.SetStatusText("cannot play " + name + ": " + reason);
  }
  SetSlider(0);
  player_.SetFrom(SliderToMs(slider_, player_.LengthMs()));
}

void PlayerController::ClosePlayer() {
  player_.Close();
  SetSlider(0);
}

void PlayerController::StartPlayer() { player_.Play(); }

void PlayerController::SliderMoved(int position) {
  slider_ = std::clamp(position, 0, kSliderMax);
  player_.Stop();
  player_.SetFrom(SliderToMs(slider_, player_.LengthMs()));
  player_.Play();
}

void PlayerController::SeekTo(int64_t ms) {
  const int64_t length = player_.LengthMs();
  ms = std::clamp<int64_t>(ms, 0, length);
  SetSlider(MsToSlider(ms, length));
  player_.Stop();
  player_.SetFrom(ms);
  player_.Play();
}

void PlayerController::RewindCompleted() {
  SetSlider(0);
  player_.Stop();
}

void PlayerController::PlayPressed() {
  // A slider that still shows where the player stands keeps the exact point
  // (a seek may have put it between two slider steps).
  const int64_t length = player_.LengthMs();
  if (MsToSlider(player_.PositionMs(), length) == slider_ && player_.PositionMs() < length) return;
  player_.SetFrom(SliderToMs(slider_, length));
}

void PlayerController::PlayEnded(int notifyCode) {
  if (notifyCode == 1) SetSlider(0);
}

void PlayerController::StatusUpdate() {
  // An update sent before the Compose closed the player may arrive while it
  // runs, and would put "ready" or nothing over "composing...".
  if (window_.Composing()) return;
  const PlayerMode mode = player_.Mode();
  if (mode == PlayerMode::Playing) {
    const int64_t position = player_.PositionMs();
    const int64_t length = player_.LengthMs();
    SetSlider(MsToSlider(position, length));
    if (noticeHold_ > 0) {
      --noticeHold_;
      return;
    }
    window_.SetStatusText("playing..." + TimeText(position) + " of " + TimeText(length), StatusLine::Playing);
    return;
  }
  if (noticeHold_ > 0) {
    --noticeHold_;
    return;
  }
  if (mode == PlayerMode::Stopped) {
    const StatusLine shown = window_.ShownStatus();
    if (shown == StatusLine::Stopped || shown == StatusLine::Playing) {
      window_.SetStatusText("stopped", StatusLine::Stopped);
      if (window_.AutoRunChecked()) AutoRunStep();
    } else if (!window_.SettingsChanged()) {
      window_.SetStatusText("ready", StatusLine::Ready);
    }
    return;
  }
  window_.SetStatusText("");
}

void PlayerController::ShowNotice(const std::string& text) {
  window_.SetStatusText(text);
  noticeHold_ = kNoticeHoldUpdates;
}

void PlayerController::AutoRunStep() {
  // The step lets window events run, and a status update among them still
  // sees "stopped": without this guard it would step the seed a second time
  // and its Compose press would cancel the Compose just started.
  if (autoRunStepping_) return;
  autoRunStepping_ = true;
  window_.SetCoarseSeedText(NextCoarseSeed(window_.CoarseSeedText()));
  window_.ProcessEvents();
  window_.ComposeCommand();
  window_.ProcessEvents();
  autoRunStepping_ = false;
}

void PlayerController::SetSlider(int position) {
  slider_ = position;
  window_.ShowSliderPosition(position);
}

int64_t PlayerController::SliderToMs(int slider, int64_t lengthMs) {
  return int64_t(std::nearbyint(double(slider) / 1000.0 * double(lengthMs)));
}

int PlayerController::MsToSlider(int64_t positionMs, int64_t lengthMs) {
  if (lengthMs <= 0) return 0;
  // Widened: a 32-bit product would overflow past 35 minutes.
  return int(std::clamp<int64_t>(positionMs * 1000 / lengthMs, 0, kSliderMax));
}

std::string PlayerController::TimeText(int64_t ms) {
  auto twoDigits = [](int64_t value) {
    const std::string text = "0" + std::to_string(value);
    return text.substr(text.size() - 2);
  };
  return twoDigits(ms / 60000) + ":" + twoDigits(ms % 60000 / 1000);
}

// Notifications come from the player's thread: hand them to the window's.
void PlayerController::PlayerStatusUpdate() {
  window_.PostToWindowThread([this] { StatusUpdate(); });
}

void PlayerController::PlayerEnded(int notifyCode) {
  window_.PostToWindowThread([this, notifyCode] { PlayEnded(notifyCode); });
}

void PlayerController::PlayerNotice(const std::string& text) {
  window_.PostToWindowThread([this, text] { ShowNotice(text); });
}

}  // namespace tessello
