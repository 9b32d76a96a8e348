/*
 * Runs jobs through OrderedWorkers on several threads and checks that they come back in the order
 * they were submitted, whatever order they finish in. Each test submits Job objects that carry
 * their index, then takes them back with Next: Next(false) inside a loop that goes on submitting,
 * Next(true) to drain the rest until it returns null. Exceptions thrown by a job and destruction
 * with jobs left over are checked as well.
 */
#include "core/OrderedWorkers.h"

#include <QtTest>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace vrk;

namespace {

struct Job
{
    int index = 0;
    int result = -1;
};

struct Scratch
{
};

std::unique_ptr<Job> MakeJob(int index)
{
    auto job = std::make_unique<Job>();
    job->index = index;
    return job;
}

// Later jobs finish first, so that any order the threads happen to finish in shows.
void SlowEarlyJobs(Job &job, int jobs)
{
    // With 20 jobs, job 0 sleeps 4000 microseconds and job 19 only 200.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (jobs - job.index)));
    job.result = job.index * 10;
}

} // namespace

class TestOrderedWorkers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handsBackInOrder_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("window");
        QTest::newRow("one thread") << 1 << 20 << 4;
        QTest::newRow("threads below the jobs") << 3 << 40 << 6;
        QTest::newRow("more threads than jobs") << 8 << 3 << 8;
        QTest::newRow("no thread asked: one") << 0 << 10 << 2;
        // The window of 1000 is never reached by 30 jobs, so the loop never makes a waiting call
        // before the last job is submitted.
        QTest::newRow("all submitted first") << 4 << 30 << 1000;
    }
    void handsBackInOrder()
    {
        QFETCH(int, threads);
        QFETCH(int, jobs);
        QFETCH(int, window);
        OrderedWorkers<Job, Scratch> workers(
            threads, [jobs](Job &job, Scratch &) { SlowEarlyJobs(job, jobs); });
        int expected = 0;
        // A failed check leaves only this lambda, before expected moves on, so the count compared
        // at the end falls short too.
        const auto take = [&](std::unique_ptr<Job> job) {
            QVERIFY(job);
            QCOMPARE(job->index, expected);
            QCOMPARE(job->result, expected * 10);
            ++expected;
        };
        for (int i = 0; i < jobs; ++i) {
            workers.Submit(MakeJob(i));
            while (auto done = workers.Next(false))
                take(std::move(done));
            // Bounds the jobs in flight: with a window of 4, one is taken back before a fifth is
            // submitted.
            if (workers.InFlight() >= std::size_t(window))
                take(workers.Next(true));
        }
        while (auto done = workers.Next(true))
            take(std::move(done));
        QCOMPARE(expected, jobs);
        QCOMPARE(workers.InFlight(), std::size_t(0));
        QVERIFY(!workers.Next(true));
    }

    // What a job threw comes back in that job's place; the jobs around it are still handed back.
    void failureInItsPlace()
    {
        OrderedWorkers<Job, Scratch> workers(3, [](Job &job, Scratch &) {
            if (job.index == 2)
                throw std::runtime_error("job 2");
            job.result = job.index;
        });
        for (int i = 0; i < 5; ++i)
            workers.Submit(MakeJob(i));
        QCOMPARE(workers.Next(true)->result, 0);
        QCOMPARE(workers.Next(true)->result, 1);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, workers.Next(true));
        QCOMPARE(workers.Next(true)->result, 3);
        QCOMPARE(workers.Next(true)->result, 4);
        QVERIFY(!workers.Next(true));
    }

    // Destroyed with jobs not taken back (the caller unwinding): it returns, without running
    // the jobs no thread has begun.
    void destroyedWithJobsLeft()
    {
        // Declared outside the block, so it outlives the workers whose threads count in it by
        // reference.
        std::atomic<int> begun = 0;
        {
            OrderedWorkers<Job, Scratch> workers(2, [&begun](Job &, Scratch &) {
                ++begun;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            });
            for (int i = 0; i < 50; ++i)
                workers.Submit(MakeJob(i));
        }
        // Two threads at 20 ms a job would need about 500 ms for all 50, far longer than
        // submitting them takes.
        QVERIFY(begun < 50);
    }
};

QTEST_APPLESS_MAIN(TestOrderedWorkers)
#include "tst_orderedworkers.moc"
