// What composing sees of the window and the player. Headless callers use
// HeadlessHost, whose hooks do nothing and which never interrupts.
#pragma once

#include <string>

namespace tessello {

class ComposeHost {
 public:
  virtual ~ComposeHost() = default;

  // Let pending window events run (an edit or Cancel may set SettingsChanged).
  virtual void ProcessEvents() {}

  virtual bool SettingsChanged() const { return settingsChanged_; }
  virtual void MarkSettingsChanged() { settingsChanged_ = true; }
  virtual void ClearSettingsChanged() { settingsChanged_ = false; }

  virtual void SetStatus(const std::string& /*text*/) {}
  virtual void EnableSaveCommands() {}
  virtual void SetCaption(const std::string& /*caption*/) {}

  virtual void ClosePlayer() {}
  virtual void OpenPlayer(const std::string& /*path*/) {}
  virtual void StartPlayer() {}

  // The yield point of every long loop: true means stop now.
  bool YieldShouldStop() {
    ProcessEvents();
    return SettingsChanged();
  }

 protected:
  bool settingsChanged_ = false;
};

class HeadlessHost : public ComposeHost {};

}  // namespace tessello
