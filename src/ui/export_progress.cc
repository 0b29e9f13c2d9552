#include "ui/export_progress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <thread>

namespace tessello {

RenderResult RunExportWithProgress(QWidget* parent, const QString& label, const ExportWork& work,
                                   std::atomic<bool>& cancel) {
  constexpr int kSteps = 1000;
  QProgressDialog progress(label, QStringLiteral("Cancel"), 0, kSteps, parent);
  progress.setObjectName(QStringLiteral("ExportProgress"));
  progress.setWindowTitle(QStringLiteral("Export Audio"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(300);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&cancel] { cancel = true; });

  std::atomic<int> done{0};
  RenderResult result;
  result.message = "cancelled";
  QEventLoop loop;
  QTimer shown;
  shown.setInterval(50);
  QObject::connect(&shown, &QTimer::timeout, &progress, [&] {
    if (progress.wasCanceled()) cancel = true;  // also when cancelled by its slot, without the signal
    else progress.setValue(done.load());
  });
  std::thread worker;
  // Started from the loop, so that a Cancel already on its way is seen first.
  QMetaObject::invokeMethod(&loop, [&] {
    if (cancel) return loop.quit();
    shown.start();
    worker = std::thread([&] {
      result = work([&](double fraction) {
        done = int(fraction * kSteps);
        return !cancel;
      });
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
  }, Qt::QueuedConnection);
  loop.exec();
  // The loop also ends when the program quits: the export stops at its next block.
  cancel = true;
  if (worker.joinable()) worker.join();
  shown.stop();
  return result;
}

}  // namespace tessello
