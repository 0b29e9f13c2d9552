// Whether the settings changed since a Compose began: an edit or Cancel in
// the window stops the Compose at its next step. Headless callers use the
// class as it is, which never stops unless told to.
#pragma once

namespace tessello {

class Interruption {
 public:
  virtual ~Interruption() = default;

  virtual void MarkSettingsChanged() { changed_ = true; }
  virtual void ClearSettingsChanged() { changed_ = false; }
  bool SettingsChanged() const { return changed_; }

  // The check at the end of every long step: lets pending input run (it may
  // mark a change), then tells whether to stop.
  bool ShouldStop() {
    ProcessPendingInput();
    return changed_;
  }

 protected:
  virtual void ProcessPendingInput() {}

 private:
  bool changed_ = false;
};

}  // namespace tessello
