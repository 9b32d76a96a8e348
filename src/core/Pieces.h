#pragma once

#include "ReplacedFile.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vrk {

/// An allocator that gives the items of a new array no value, for large arrays that threads
/// then fill side by side: made zero first, they would cost the calling thread every page.
template <typename T> struct FilledLater : std::allocator<T>
{
    template <typename U> struct rebind
    {
        using other = FilledLater<U>;
    };
    FilledLater() = default;
    template <typename U> FilledLater(const FilledLater<U> &) noexcept {}
    template <typename U> void construct(U *item) noexcept { ::new (static_cast<void *>(item)) U; }
    template <typename U, typename... Args> void construct(U *item, Args &&...args)
    {
        ::new (static_cast<void *>(item)) U(std::forward<Args>(args)...);
    }
};

/// Threads for work that splits well: the machine's cores, at most 16.
inline int WorkThreads()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

/// Runs work(i) for i in 0 .. count-1, each on a thread of its own (the first on the calling
/// thread), and returns when all are done, rethrowing the first exception one of them threw.
/// Where no thread can be started, the calling thread does the work itself. The work must not
/// call a Pump: only the calling thread may let the window process events.
template <typename Work> void RunPieces(int count, const Work &work)
{
    if (count <= 1) {
        if (count == 1)
            work(0);
        return;
    }
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
    const auto guarded = [&](int i) {
        try {
            work(i);
        } catch (...) {
            failures[std::size_t(i)] = std::current_exception();
        }
    };
    // The cleanup signals go to the program's threads, as for every helper thread.
    const auto helper = [&guarded](int i) {
        LeaveCleanupSignalsToOtherThreads();
        guarded(i);
    };
    {
        std::vector<std::jthread> threads;
        int started = 1;
        try {
            threads.reserve(std::size_t(count - 1));
            for (; started < count; ++started)
                threads.emplace_back(helper, started);
        } catch (const std::system_error &) {
        } catch (const std::bad_alloc &) {
        }
        for (int i = started; i < count; ++i)
            guarded(i);
        guarded(0);
    } // joins the threads
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

/// Runs work(begin, end) over [0, size) cut into at most `threads` ranges of at least
/// `minimum` items each, one range per thread; work(begin, end, i) is also told which range,
/// 0 .. threads-1 in order.
template <typename Work>
void RunRanges(std::size_t size, std::size_t minimum, int threads, const Work &work)
{
    const std::size_t most = std::max<std::size_t>(1, size / std::max<std::size_t>(minimum, 1));
    const int count = int(std::min<std::size_t>(most, std::size_t(std::max(threads, 1))));
    RunPieces(count, [&](int i) {
        const std::size_t begin = size * std::size_t(i) / std::size_t(count);
        const std::size_t end = size * std::size_t(i + 1) / std::size_t(count);
        if constexpr (std::is_invocable_v<const Work &, std::size_t, std::size_t, int>)
            work(begin, end, i);
        else
            work(begin, end);
    });
}

/// Goes over rows first .. count-1 in batches of at most `runs` runs of `rowsPerRun` rows:
/// make(run, from, to) for the runs of a batch side by side on threads, then take(run, end) for
/// each in order on the calling thread (`end` is the batch's end). A take that returns false
/// stops it, and so does it return false. For rows made into text in order, with at most one
/// run a thread held at a time.
template <typename Make, typename Take>
bool InRunsOfRows(int first, int count, int rowsPerRun, int runs, const Make &make,
                  const Take &take)
{
    const int perRun = std::max(rowsPerRun, 1);
    while (first < count) {
        const int left = count - first;
        const int batch = std::clamp((left + perRun - 1) / perRun, 1, std::max(runs, 1));
        const int end = first + std::min(left, batch * perRun);
        RunPieces(batch, [&](int run) {
            make(run, first + int(qint64(end - first) * run / batch),
                 first + int(qint64(end - first) * (run + 1) / batch));
        });
        for (int run = 0; run < batch; ++run) {
            if (!take(run, end))
                return false;
        }
        first = end;
    }
    return true;
}

/// Where a text of `size` bytes is cut into at most `pieces` runs of whole lines: offsets from 0
/// to `size`, each cut right after a line feed (so no UTF-8 sequence is split either).
inline std::vector<qsizetype> CutAtLineFeeds(const char *data, qsizetype size, int pieces)
{
    std::vector<qsizetype> cuts{0};
    for (int i = 1; i < pieces; ++i) {
        const qsizetype from = std::max(cuts.back(), qsizetype(size / pieces * i));
        if (from >= size)
            break;
        const void *newline = std::memchr(data + from, '\n', std::size_t(size - from));
        if (!newline)
            break;
        const qsizetype cut = static_cast<const char *>(newline) - data + 1;
        if (cut > cuts.back() && cut < size)
            cuts.push_back(cut);
    }
    cuts.push_back(size);
    return cuts;
}

/// Work on a thread of its own while the calling thread goes on. Finish() waits for it and
/// rethrows what it threw; destroyed unfinished (the caller unwinding), it waits and drops the
/// exception. Where no thread can be started, the work is done at once on the calling thread.
class Background
{
public:
    template <typename Work> explicit Background(Work work)
    {
        auto guarded = [this, work = std::move(work)] {
            try {
                work();
            } catch (...) {
                failure_ = std::current_exception();
            }
        };
        try {
            thread_ = std::jthread([guarded] {
                LeaveCleanupSignalsToOtherThreads();
                guarded();
            });
        } catch (const std::system_error &) {
            guarded();
        }
    }
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;

    void Finish()
    {
        if (thread_.joinable())
            thread_.join();
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    std::exception_ptr failure_;
    std::jthread thread_; // last: joined before failure_ goes
};

/// Goes over items 0 .. count-1 in blocks: prepare(records, first, end) fills the records of
/// items first .. end-1 (it may run on other threads: give it nothing the caller changes), and
/// use(record, i) takes them one at a time on the calling thread, while the next block is
/// prepared on another thread. done(records, first, end), where given, follows the uses of
/// each block while its records are still there.
template <typename Record, typename Prepare, typename Use, typename Done>
void InBlocksPreparedAhead(std::size_t count, std::size_t block, const Prepare &prepare,
                           const Use &use, const Done &done)
{
    block = std::max<std::size_t>(1, std::min(count, block));
    std::vector<Record> current(block);
    std::vector<Record> next(block);
    if (count > 0)
        prepare(current, 0, std::min(count, block));
    for (std::size_t first = 0; first < count; first += block) {
        const std::size_t end = std::min(count, first + block);
        std::optional<Background> ahead;
        if (end < count)
            ahead.emplace([&prepare, &next, end, count, block] {
                prepare(next, end, std::min(count, end + block));
            });
        for (std::size_t i = first; i < end; ++i)
            use(current[i - first], i);
        done(current, first, end);
        if (ahead)
            ahead->Finish();
        std::swap(current, next);
    }
}

template <typename Record, typename Prepare, typename Use>
void InBlocksPreparedAhead(std::size_t count, std::size_t block, const Prepare &prepare,
                           const Use &use)
{
    InBlocksPreparedAhead<Record>(count, block, prepare, use,
                                  [](const std::vector<Record> &, std::size_t, std::size_t) {});
}

} // namespace vrk
