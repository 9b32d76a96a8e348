/*
 * Checks that a Pump made from a plain callable ticks with or without progress numbers, and that
 * Part maps progress inside a step onto its share of the whole. Both callbacks write to local
 * counters, which are compared after the calls.
 */
#include "core/Pump.h"

#include <QList>
#include <QTest>

using vrk::Pump;

class TestPump : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anyCallableIsAPump();
    void fractions_data();
    void fractions();
};

void TestPump::anyCallableIsAPump()
{
    int ticks = 0;
    const Pump counting = [&ticks] { ++ticks; };
    counting();
    counting(3, 10); // a pump without a fraction callback still ticks
    QCOMPARE(ticks, 2);
    QVERIFY(counting);
    QVERIFY(!Pump());
    const Pump none = vrk::NoPump;
    QVERIFY(!none);
    none(1, 2);
    Pump().Part(0.5, 0.5)(1, 2); // nothing to call: no crash
}

void TestPump::fractions_data()
{
    // A part [first, first + share) of the whole, and the (done, total) told inside it.
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("share");
    QTest::addColumn<QList<qint64>>("steps"); // done, total, done, total, ...
    QTest::addColumn<QList<double>>("told");
    QTest::newRow("whole") << 0.0 << 1.0 << QList<qint64>{0, 4, 1, 4, 4, 4}
                           << QList<double>{0.0, 0.25, 1.0};
    // The fraction told is first + share * done / total: 5 of 10 gives 0.5 + 0.5 * 0.5 = 0.75.
    QTest::newRow("second half") << 0.5 << 0.5 << QList<qint64>{0, 10, 5, 10, 10, 10}
                                 << QList<double>{0.5, 0.75, 1.0};
    // -3 of 10 counts as 0 and 12 of 10 as the full share, 0.5; the pair with total 0 adds no
    // fraction.
    QTest::newRow("out of range is clamped, no total tells nothing")
        << 0.0 << 0.5 << QList<qint64>{-3, 10, 12, 10, 1, 0} << QList<double>{0.0, 0.5};
}

void TestPump::fractions()
{
    QFETCH(double, first);
    QFETCH(double, share);
    QFETCH(QList<qint64>, steps);
    QFETCH(QList<double>, told);
    int ticks = 0;
    QList<double> seen;
    const Pump whole([&ticks] { ++ticks; }, [&seen](double fraction) { seen << fraction; });
    const Pump part = whole.Part(first, share);
    for (qsizetype i = 0; i + 1 < steps.size(); i += 2)
        part(steps[i], steps[i + 1]);
    QCOMPARE(seen, told);
    // Each call ticks, even one that tells no fraction: the clamped row has three ticks but two
    // fractions.
    QCOMPARE(ticks, steps.size() / 2);
}

QTEST_GUILESS_MAIN(TestPump)
#include "tst_pump.moc"
