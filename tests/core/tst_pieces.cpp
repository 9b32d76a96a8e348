#include "core/Pieces.h"

#include <QtTest>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vrk;

// RunPieces over threads kept between calls: every piece runs once and is done when the call
// returns, however many pieces, nested calls and callers at once there are.
class TestPieces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPieceOnce_data()
    {
        QTest::addColumn<int>("callers"); // threads calling RunPieces at the same time
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("inner"); // pieces each piece runs itself (0: none)
        QTest::newRow("none") << 1 << 0 << 0;
        QTest::newRow("one, on the caller") << 1 << 1 << 0;
        QTest::newRow("two") << 1 << 2 << 0;
        QTest::newRow("more pieces than kept threads") << 1 << 200 << 0;
        QTest::newRow("pieces that run pieces") << 1 << 12 << 9;
        QTest::newRow("callers at once") << 6 << 16 << 0;
        QTest::newRow("callers at once, nested") << 4 << 20 << 5;
    }
    void everyPieceOnce()
    {
        QFETCH(int, callers);
        QFETCH(int, pieces);
        QFETCH(int, inner);
        const int each = pieces * std::max(inner, 1);
        std::vector<std::atomic<int>> runs(std::size_t(callers * each));
        std::vector<int> wrong(std::size_t(callers), 0);
        const auto call = [&](int caller) {
            for (int round = 0; round < 20; ++round) {
                std::atomic<int> done{0};
                const std::thread::id self = std::this_thread::get_id();
                RunPieces(pieces, [&](int piece) {
                    if (piece == 0 && std::this_thread::get_id() != self)
                        ++wrong[std::size_t(caller)]; // the first piece is the caller's
                    if (inner == 0) {
                        ++runs[std::size_t(caller * each + piece)];
                    } else {
                        RunPieces(inner, [&](int i) {
                            ++runs[std::size_t(caller * each + piece * inner + i)];
                        });
                    }
                    ++done;
                });
                if (done != pieces)
                    ++wrong[std::size_t(caller)]; // returned before its pieces were done
            }
        };
        std::vector<std::thread> threads;
        for (int caller = 1; caller < callers; ++caller)
            threads.emplace_back(call, caller);
        call(0);
        for (std::thread &thread : threads)
            thread.join();
        for (int caller = 0; caller < callers; ++caller)
            QCOMPARE(wrong[std::size_t(caller)], 0);
        for (const std::atomic<int> &count : runs)
            QCOMPARE(count.load(), 20);
    }

    // Every piece runs although some throw; the first thrown (in piece order) comes back.
    void failure_firstByPiece_data()
    {
        QTest::addColumn<int>("pieces");
        QTest::addColumn<QList<int>>("throwing");
        QTest::newRow("the caller's piece") << 8 << QList<int>{0};
        QTest::newRow("another's") << 8 << QList<int>{5};
        QTest::newRow("several: the lowest") << 30 << QList<int>{29, 7, 12};
    }
    void failure_firstByPiece()
    {
        QFETCH(int, pieces);
        QFETCH(QList<int>, throwing);
        std::atomic<int> ran{0};
        int caught = -1;
        try {
            RunPieces(pieces, [&](int piece) {
                ++ran;
                if (throwing.contains(piece))
                    throw std::runtime_error(std::to_string(piece));
            });
        } catch (const std::runtime_error &error) {
            caught = std::stoi(error.what());
        }
        QCOMPARE(ran.load(), pieces);
        QCOMPARE(caught, *std::min_element(throwing.begin(), throwing.end()));
        // The kept threads still serve the next call.
        std::atomic<int> again{0};
        RunPieces(pieces, [&](int) { ++again; });
        QCOMPARE(again.load(), pieces);
    }
};

QTEST_GUILESS_MAIN(TestPieces)
#include "tst_pieces.moc"
