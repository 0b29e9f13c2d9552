// An audio export on a thread of its own behind a window-modal progress
// dialog: the window keeps painting and the player keeps playing, and
// Cancel stops the export at its next block.
#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "playback/audio_options.h"

class QWidget;

namespace tessello {

// The export to run, given the progress callback to pass on (see RenderOptions::progress).
using ExportWork = std::function<RenderResult(const std::function<bool(double)>& progress)>;

// Runs `work` until it returns; setting `cancel` (Cancel does) stops it. A
// cancel before it has started gives "cancelled" without running it.
RenderResult RunExportWithProgress(QWidget* parent, const QString& label, const ExportWork& work,
                                   std::atomic<bool>& cancel);

}  // namespace tessello
