/*
 * Draws a one-line bar that rewrites itself after a carriage return. A long operation calls the
 * pump from AsPump, which passes each fraction to Show. The pump holds a pointer to this object,
 * so it must not be used after the object is gone.
 */
#include "TerminalProgress.h"

#include <QString>
#include <cmath>

namespace vrk::cli {

TerminalProgress::TerminalProgress(QTextStream &err, bool enabled, Clock clock)
    : err_(err), enabled_(enabled), clock_(std::move(clock))
{
    started_.start();
    if (!clock_)
        clock_ = [this] { return started_.elapsed(); };
}

TerminalProgress::~TerminalProgress()
{
    Finish();
}

Pump TerminalProgress::AsPump()
{
    if (!enabled_)
        return Pump();
    return Pump(std::function<void()>(), [this](double fraction) { Show(fraction); });
}

void TerminalProgress::Show(double fraction)
{
    if (!enabled_)
        return;
    const qint64 now = clock_();
    if (now < DelayMs || (lastDraw_ >= 0 && now - lastDraw_ < RedrawMs))
        return;
    const int percent = static_cast<int>(std::floor(qBound(0.0, fraction, 1.0) * 100.0));
    if (percent == lastPercent_)
        return;
    lastDraw_ = now;
    lastPercent_ = percent;
    // Whole cells, rounded down: 42 percent gives 42 * 30 / 100 = 12 "#" and 18 dots.
    const int filled = percent * Width / 100;
    err_ << '\r' << '[' << QString(filled, u'#') << QString(Width - filled, u'.') << "] "
         << QString::number(percent).rightJustified(3) << '%';
    err_.flush();
    drawn_ = true;
}

void TerminalProgress::Finish()
{
    if (!drawn_)
        return;
    // The 7 are the two brackets, the blank, three places for the number and "%".
    err_ << '\r' << QString(Width + 7, u' ') << '\r';
    err_.flush();
    drawn_ = false;
}

} // namespace vrk::cli
