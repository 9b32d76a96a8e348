#pragma once

#include "ReplacedFile.h"

#include <QtGlobal>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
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

/// Threads for work that splits well: the machine's cores, at most 16, counted once per run
/// (the count is a file of the system read anew on every ask, and the window's import asks
/// once per section: 10 us each, most of a 5,000-engine import).
inline int WorkThreads()
{
    static const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    return threads;
}

namespace detail {

/// The threads RunPieces keeps between calls. Starting a thread and giving its stack back cost
/// more than many a piece (an import of 20,000 engines started a thousand threads, and each
/// stack given back stopped the program's other threads to flush their address translations).
/// A call posts its pieces and takes them itself too, so it never waits for a kept thread to
/// come free: what no kept thread took, the caller does. Never destroyed: the kept threads wait
/// for work until the process ends.
class KeptThreads
{
public:
    /// The pieces of one call to RunPieces, on the caller's stack until all are done.
    struct Job
    {
        void (*run)(void *work, int piece) = nullptr;
        void *work = nullptr;
        int count = 0;
        int next = 1;     // the next piece to hand out (0 is the caller's)
        int finished = 0; // pieces done
        std::condition_variable done;
    };

    static KeptThreads &Shared()
    {
        static KeptThreads *const threads = new KeptThreads;
        return *threads;
    }

    /// Runs pieces 0 .. count-1 of the job, 0 on the calling thread, and returns when all are
    /// done. `run` catches what a piece throws.
    void Run(Job &job)
    {
        std::unique_lock lock(mutex_);
        jobs_.push_back(&job);
        // Pieces beyond the cores wait for a thread to come free rather than start more.
        const int wanted = std::min(job.count, WorkThreads()) - 1;
        while (idle_ < wanted && started_ < MaxThreads && Start())
            ;
        for (int i = 0; i < std::min(wanted, idle_); ++i)
            wake_.notify_one();
        lock.unlock();
        job.run(job.work, 0);
        lock.lock();
        ++job.finished;
        while (job.next < job.count) {
            const int piece = Take(job);
            lock.unlock();
            job.run(job.work, piece);
            lock.lock();
            ++job.finished;
        }
        job.done.wait(lock, [&job] { return job.finished == job.count; });
    }

private:
    // More than the cores: a piece may itself run pieces, and several threads may run pieces
    // at once (a block read ahead while the block before is written).
    static constexpr int MaxThreads = 64;

    KeptThreads() = default;

    // With the lock held: a thread more, counted idle. False where the system gives none.
    bool Start()
    {
        try {
            std::thread([this] { Loop(); }).detach();
        } catch (const std::system_error &) {
            return false;
        } catch (const std::bad_alloc &) {
            return false; // the job is posted: nothing may leave Run before it is done
        }
        ++started_;
        ++idle_;
        return true;
    }

    // With the lock held: the job's next piece, the job no longer posted once all are out.
    int Take(Job &job)
    {
        const int piece = job.next++;
        if (job.next == job.count)
            jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
        return piece;
    }

    void Loop()
    {
        // The cleanup signals go to the program's threads, as for every helper thread.
        LeaveCleanupSignalsToOtherThreads();
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            Job &job = *jobs_.front();
            const int piece = Take(job);
            --idle_;
            lock.unlock();
            job.run(job.work, piece);
            lock.lock();
            ++idle_;
            // The caller returns once it sees this, so the job is not touched after it.
            if (++job.finished == job.count)
                job.done.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job *> jobs_; // with pieces not yet handed out, oldest first
    int started_ = 0;
    int idle_ = 0;
};

} // namespace detail

/// Runs work(i) for i in 0 .. count-1, side by side on threads that are kept for such work (the
/// first on the calling thread, which also does any piece no other thread has taken), and
/// returns when all are done, rethrowing the first exception one of them threw. Where no thread
/// can be had, the calling thread does the work itself. The work must not call a Pump: only the
/// calling thread may let the window process events.
template <typename Work> void RunPieces(int count, const Work &work)
{
    if (count <= 1) {
        if (count == 1)
            work(0);
        return;
    }
    struct Context
    {
        const Work &work;
        std::vector<std::exception_ptr> failures;
    } context{work, std::vector<std::exception_ptr>(static_cast<std::size_t>(count))};
    detail::KeptThreads::Job job;
    job.run = [](void *pointer, int piece) {
        auto &c = *static_cast<Context *>(pointer);
        try {
            c.work(piece);
        } catch (...) {
            c.failures[std::size_t(piece)] = std::current_exception(); // each piece its own
        }
    };
    job.work = &context;
    job.count = count;
    detail::KeptThreads::Shared().Run(job);
    for (const std::exception_ptr &failure : context.failures) {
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
