#pragma once

#include "ReplacedFile.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace vrk {

/// The lock, the two conditions and the stop flag of an object that runs loops on threads of
/// its own. The owner starts its loops once its other members are made and calls Stop first in
/// its destructor, before the members the loops use are gone.
class HelperThreads
{
public:
    HelperThreads() = default;
    HelperThreads(const HelperThreads &) = delete;
    HelperThreads &operator=(const HelperThreads &) = delete;
    ~HelperThreads() { Stop(); }

    /// Starts one loop; throws std::system_error when the system gives no thread.
    template <typename Loop> void Start(Loop loop)
    {
        threads_.emplace_back([loop] {
            LeaveCleanupSignalsToOtherThreads();
            loop();
        });
    }
    /// Whether a loop was started and not yet stopped.
    bool Running() const { return !threads_.empty(); }
    /// Raises `stop`, wakes every loop and waits for each to return.
    void Stop()
    {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        room.notify_all();
        for (std::thread &thread : threads_)
            thread.join();
        threads_.clear();
    }

    std::mutex mutex;
    std::condition_variable wake; ///< there is work for the loops
    std::condition_variable room; ///< a loop took work or finished it
    bool stop = false;

private:
    std::vector<std::thread> threads_;
};

/// Runs jobs on threads of their own and hands them back in the order they were given, so that
/// work made side by side is still used in order (a report's sections, written in row order).
/// Each thread keeps a `State` (its scratch table) for all its jobs. Only the thread that made
/// it submits and takes jobs; destroying it stops the threads after their current job and drops
/// the rest. Where the system gives no thread, Next does each job on the calling thread.
template <typename Job, typename State> class OrderedWorkers
{
public:
    using Work = std::function<void(Job &, State &)>;

    OrderedWorkers(int threads, Work work) : work_(std::move(work))
    {
        try {
            for (int i = 0; i < std::max(threads, 1); ++i)
                helpers_.Start([this] { Loop(); });
        } catch (const std::system_error &) {
            // Fewer threads, or none: then Next does the work.
        }
    }
    ~OrderedWorkers() { helpers_.Stop(); }
    OrderedWorkers(const OrderedWorkers &) = delete;
    OrderedWorkers &operator=(const OrderedWorkers &) = delete;

    void Submit(std::unique_ptr<Job> job)
    {
        {
            const std::lock_guard lock(helpers_.mutex);
            Entry entry;
            entry.job = std::move(job);
            queue_.push_back(std::move(entry));
        }
        helpers_.wake.notify_one();
    }

    /// Jobs given and not yet taken back.
    std::size_t InFlight() const
    {
        const std::lock_guard lock(helpers_.mutex);
        return queue_.size();
    }

    /// The oldest job not yet taken back, once done (waiting for it when `wait`); null when
    /// there is none, or when it is not done and `wait` is false. What a job's work threw is
    /// thrown here.
    std::unique_ptr<Job> Next(bool wait)
    {
        std::unique_lock lock(helpers_.mutex);
        if (queue_.empty() || (!wait && !queue_.front().done))
            return {};
        if (!helpers_.Running() && !queue_.front().done) {
            Entry &entry = queue_.front();
            ++started_;
            lock.unlock();
            if (!callerState_)
                callerState_.emplace();
            entry.error = Run(*entry.job, *callerState_);
            entry.done = true;
            lock.lock();
        }
        helpers_.room.wait(lock, [this] { return queue_.front().done; });
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        --started_;
        lock.unlock();
        if (entry.error)
            std::rethrow_exception(entry.error);
        return std::move(entry.job);
    }

private:
    struct Entry
    {
        std::unique_ptr<Job> job;
        bool done = false;
        std::exception_ptr error;
    };

    void Loop()
    {
        State state;
        std::unique_lock lock(helpers_.mutex);
        for (;;) {
            helpers_.wake.wait(lock, [this] { return helpers_.stop || started_ < queue_.size(); });
            if (helpers_.stop)
                return;
            // A deque keeps its elements in place while others are added or taken at the ends,
            // and the front is not taken before it is done.
            Entry &entry = queue_[started_++];
            lock.unlock();
            const std::exception_ptr error = Run(*entry.job, state);
            lock.lock();
            entry.error = error;
            entry.done = true;
            helpers_.room.notify_all();
        }
    }

    std::exception_ptr Run(Job &job, State &state)
    {
        try {
            work_(job, state);
        } catch (...) {
            return std::current_exception();
        }
        return {};
    }

    Work work_;
    std::optional<State> callerState_; ///< the calling thread's, where no thread was given
    std::deque<Entry> queue_;
    std::size_t started_ = 0; ///< jobs at the front of the queue that a thread has taken
    mutable HelperThreads helpers_;
};

} // namespace vrk
