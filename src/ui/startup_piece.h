// The piece already on disk when the window starts (the companion of the
// loaded composition, copied to temp.mid): its notes read and its settings
// composed again off the UI thread, so the Piece tab shows it before the
// first Compose. Nothing is written or played.
#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "commands/piece_notes.h"
#include "model/settings.h"

namespace tessello {

class StartupPiece : public QObject {
  Q_OBJECT
 public:
  explicit StartupPiece(QObject* parent = nullptr);
  // Stops the composing and waits for it.
  ~StartupPiece() override;

  void Start(const std::string& midiPath, const Composition& composition);
  // Something newer is on show: what is still to come is dropped.
  void Cancel();

 signals:
  // The notes of the file, without the plan of sections.
  void notesRead(std::shared_ptr<const PieceNotes> piece);
  // The same notes with their plan: composing the settings again gave the file's bytes.
  void planFound(std::shared_ptr<const PieceNotes> piece);
  // The reading and composing are over, whatever came of them.
  void finished();

 private:
  void Work(std::string midiPath, Composition composition, int generation);
  void ReadAndCompose(const std::string& midiPath, Composition composition, int generation);
  void Deliver(int generation, bool withPlan, std::shared_ptr<const PieceNotes> piece);
  void Stop();

  std::thread worker_;
  std::atomic<bool> stop_{false};
  int generation_ = 0;  // on the UI thread: which Start a result belongs to
};

}  // namespace tessello
