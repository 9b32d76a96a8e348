#pragma once

#include "core/Pump.h"

#include <QElapsedTimer>
#include <QTextStream>
#include <functional>

namespace vrk::cli {

/// The progress bar of a long command on stderr: "[#########...........]  42%", redrawn in
/// place. It appears only once the work has run for about a second, and only where the caller
/// allows it (a terminal, no --quiet), so scripts and short runs see nothing. Finish (or the
/// destructor) wipes it before the command prints its results.
class TerminalProgress
{
public:
    /// Milliseconds since the work began.
    using Clock = std::function<qint64()>;

    /// Work that runs this long before the bar appears.
    static constexpr qint64 DelayMs = 1000;
    /// At most one redraw per this many milliseconds.
    static constexpr qint64 RedrawMs = 100;
    /// Cells of the bar between its brackets.
    static constexpr int Width = 30;

    TerminalProgress(QTextStream &err, bool enabled, Clock clock = {});
    ~TerminalProgress();
    Q_DISABLE_COPY_MOVE(TerminalProgress)

    /// A pump for the operations: it only moves the bar.
    Pump AsPump();
    /// Shows `fraction` (0 to 1) of the work done.
    void Show(double fraction);
    /// Removes the bar from the terminal, if it was drawn.
    void Finish();

private:
    QTextStream &err_;
    bool enabled_;
    Clock clock_;
    QElapsedTimer started_;
    qint64 lastDraw_ = -1;
    int lastPercent_ = -1;
    bool drawn_ = false;
};

} // namespace vrk::cli
