// What a command may touch of the program that runs it: the window, or
// tessello-cli. Every hook has a quiet default, so a headless caller
// overrides nothing.
#pragma once

#include <string>

#include "engine/compose_context.h"
#include "engine/interruption.h"
#include "persistence/file_error.h"

namespace tessello {

// The status line, the caption and the save commands.
class CommandView {
 public:
  virtual ~CommandView() = default;
  virtual void SetStatus(const std::string& /*text*/) {}
  virtual void SetCaption(const std::string& /*caption*/) {}
  virtual void EnableSaveCommands() {}
  // A piece is complete and written; it is about to play.
  virtual void ShowPiece(const ComposeContext& /*context*/, const Composition& /*composition*/) {}
};

// The player of the last piece.
class PlayerControl {
 public:
  virtual ~PlayerControl() = default;
  virtual void ClosePlayer() {}
  virtual void OpenPlayer(const std::string& /*path*/) {}
  virtual void StartPlayer() {}
};

struct FrontEnd {
  Interruption& changes;
  CommandView& view;
  PlayerControl& player;
  FileErrorReporter& reporter;
};

// A front end with no window and no player; failed file steps are cancelled
// and the last one is kept for the message.
class HeadlessFrontEnd : public Interruption, public CommandView, public PlayerControl {
 public:
  FrontEnd ports() { return {*this, *this, *this, reporter}; }
  CancellingReporter reporter;
};

}  // namespace tessello
