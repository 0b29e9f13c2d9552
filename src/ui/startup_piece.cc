#include "ui/startup_piece.h"

#include "commands/piece_from_file.h"
#include "engine/interruption.h"
#include "persistence/os_files.h"

namespace tessello {

namespace {

// A Compose file is a few megabytes at most; anything far larger is not ours.
constexpr std::size_t kLargestPiece = std::size_t(256) << 20;

// Stops the composing when the window goes or something newer is shown.
class StopFlag : public Interruption {
 public:
  explicit StopFlag(const std::atomic<bool>& stop) : stop_(stop) {}

 protected:
  void ProcessPendingInput() override {
    if (stop_.load()) MarkSettingsChanged();
  }

 private:
  const std::atomic<bool>& stop_;
};

}  // namespace

StartupPiece::StartupPiece(QObject* parent) : QObject(parent) {}

StartupPiece::~StartupPiece() { Stop(); }

void StartupPiece::Stop() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  stop_ = false;
}

void StartupPiece::Start(const std::string& midiPath, const Composition& composition) {
  Stop();
  ++generation_;
  worker_ = std::thread(&StartupPiece::Work, this, midiPath, composition, generation_);
}

void StartupPiece::Cancel() {
  ++generation_;
  stop_ = true;
}

void StartupPiece::Work(std::string midiPath, Composition composition, int generation) {
  ReadAndCompose(midiPath, std::move(composition), generation);
  QMetaObject::invokeMethod(this, &StartupPiece::finished, Qt::QueuedConnection);
}

void StartupPiece::ReadAndCompose(const std::string& midiPath, Composition composition, int generation) {
  std::string bytes;
  if (ReadWholeFile(midiPath, bytes, kLargestPiece) != 0 || stop_) return;
  std::optional<PieceNotes> notes = ReadPieceNotes(bytes);
  if (!notes || stop_) return;
  Deliver(generation, false, std::make_shared<const PieceNotes>(std::move(*notes)));
  StopFlag flag(stop_);
  std::optional<PieceNotes> planned = RecomposedPiece(std::move(composition), bytes, flag);
  if (planned && !stop_) Deliver(generation, true, std::make_shared<const PieceNotes>(std::move(*planned)));
}

// From the worker: the signal goes out on the UI thread, unless a newer piece came first.
void StartupPiece::Deliver(int generation, bool withPlan, std::shared_ptr<const PieceNotes> piece) {
  QMetaObject::invokeMethod(
      this,
      [this, generation, withPlan, piece = std::move(piece)] {
        if (generation != generation_) return;
        if (withPlan) {
          emit planFound(piece);
        } else {
          emit notesRead(piece);
        }
      },
      Qt::QueuedConnection);
}

}  // namespace tessello
