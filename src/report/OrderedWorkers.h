#pragma once

#include "core/ReplacedFile.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vrk {

/// Runs jobs on threads of their own and hands them back in the order they were given, so that
/// a report's sections are made side by side and still written in row order. Each thread keeps
/// a `State` (its scratch table) for all its jobs. Only the thread that made it submits and
/// takes jobs; destroying it stops the threads after their current job and drops the rest.
template <typename Job, typename State> class OrderedWorkers
{
public:
    using Work = std::function<void(Job &, State &)>;

    OrderedWorkers(int threads, Work work) : work_(std::move(work))
    {
        for (int i = 0; i < std::max(threads, 1); ++i)
            threads_.emplace_back([this] {
                LeaveCleanupSignalsToOtherThreads();
                Loop();
            });
    }
    ~OrderedWorkers()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread &thread : threads_)
            thread.join();
    }
    OrderedWorkers(const OrderedWorkers &) = delete;
    OrderedWorkers &operator=(const OrderedWorkers &) = delete;

    void Submit(std::unique_ptr<Job> job)
    {
        {
            const std::lock_guard lock(mutex_);
            Entry entry;
            entry.job = std::move(job);
            queue_.push_back(std::move(entry));
        }
        wake_.notify_one();
    }

    /// Jobs given and not yet taken back.
    std::size_t InFlight() const
    {
        const std::lock_guard lock(mutex_);
        return queue_.size();
    }

    /// The oldest job not yet taken back, once done (waiting for it when `wait`); null when
    /// there is none, or when it is not done and `wait` is false. What a job's work threw is
    /// thrown here.
    std::unique_ptr<Job> Next(bool wait)
    {
        std::unique_lock lock(mutex_);
        if (queue_.empty() || (!wait && !queue_.front().done))
            return {};
        done_.wait(lock, [this] { return queue_.front().done; });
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
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || started_ < queue_.size(); });
            if (stop_)
                return;
            // A deque keeps its elements in place while others are added or taken at the ends,
            // and the front is not taken before it is done.
            Entry &entry = queue_[started_++];
            lock.unlock();
            std::exception_ptr error;
            try {
                work_(*entry.job, state);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            entry.error = error;
            entry.done = true;
            done_.notify_all();
        }
    }

    Work work_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Entry> queue_;
    std::size_t started_ = 0; ///< jobs at the front of the queue that a thread has taken
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

} // namespace vrk
