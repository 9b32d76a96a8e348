#pragma once

#include <QtGlobal>
#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace vrk {

/// Progress callback of long operations: "let the window process pending messages".
/// Operations call it once per item (line, row or section); those that know how far they are
/// call it with (done, total) instead, which also tells a progress display the fraction done.
/// The window processes events and moves its progress bar; the command line draws a bar on a
/// terminal; most tests pass NoPump or a counter.
///
/// Any callable without arguments converts to a Pump, so `[&] { ++calls; }` is one.
///
/// A pump may throw to abort the work: the window's throws vrk::ui::AbortOperation when the
/// user exits while an operation runs, and the exception unwinds through the operation to the
/// window's handler. So every loop that calls a pump holds nothing outside RAII: open files
/// are ReplacedFile, QSaveFile or another object whose destructor removes its temporary file,
/// memory is owned by containers or smart pointers, child processes by objects that end them.
/// An abort then leaves every file as it was or complete, never a temporary or a part of one,
/// and a table that serves the next operation (it may hold part of the aborted one's changes:
/// the aborted operation's own save has not run). An operation never catches what its pump
/// throws. tests/reliability/tst_pump_abort.cpp aborts every operation at several calls.
/// A pump that does nothing.
inline void NoPump() {}

class Pump
{
public:
    /// Told the fraction done, 0 to 1.
    using Progress = std::function<void(double fraction)>;

    Pump() = default;
    template <typename F>
    requires(std::invocable<F &> && !std::same_as<std::remove_cvref_t<F>, Pump>) Pump(F tick)
    {
        // A pump of NoPump is empty, so that work can tell that nothing runs between its items.
        if constexpr (std::is_convertible_v<F, void (*)()>) {
            if (static_cast<void (*)()>(tick) == &NoPump)
                return;
        }
        tick_ = std::move(tick);
    }
    Pump(std::function<void()> tick, Progress progress)
        : tick_(std::move(tick)), progress_(std::move(progress))
    {}

    /// True when calling it does something.
    explicit operator bool() const { return tick_ || progress_; }
    /// True when a call may run other work between items (the window's events, which may
    /// change what the work uses); a pump that only tells progress lets nothing in.
    bool LetsOthersIn() const { return bool(tick_); }

    /// One item: lets the window process pending messages.
    void operator()() const
    {
        if (tick_)
            tick_();
    }
    /// One item, `done` of `total` finished so far.
    void operator()(qint64 done, qint64 total) const
    {
        Report(done, total);
        (*this)();
    }
    /// Tells the fraction `done` / `total` (clamped to 0..1) without processing messages.
    void Report(qint64 done, qint64 total) const
    {
        if (!progress_ || total <= 0)
            return;
        Report(static_cast<double>(qBound<qint64>(0, done, total)) / static_cast<double>(total));
    }
    void Report(double fraction) const
    {
        if (progress_)
            progress_(qBound(0.0, fraction, 1.0));
    }

    /// The same pump for one part of a larger piece of work: its fractions 0..1 are told as
    /// `first` .. `first + share` of the whole.
    Pump Part(double first, double share) const
    {
        if (!progress_)
            return *this;
        return Pump(tick_, [progress = progress_, first, share](double fraction) {
            progress(first + fraction * share);
        });
    }

private:
    std::function<void()> tick_;
    Progress progress_;
};

} // namespace vrk
