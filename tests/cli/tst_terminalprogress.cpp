/*
 * Checks the exact characters a progress bar writes for a series of reports, using a clock the
 * test sets by hand, so no real time passes. Each row's times and fractions go in pairs through
 * the Pump, and the text is compared once the bar object is destroyed.
 */
#include "cli/TerminalProgress.h"

#include <QString>
#include <QTest>

using vrk::cli::TerminalProgress;

class TestTerminalProgress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void draws_data();
    void draws();
};

void TestTerminalProgress::draws_data()
{
    // Each step: milliseconds since the start and the fraction done; then Finish.
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<double>>("fractions");
    QTest::addColumn<QString>("drawn");
    // The blanks cover one drawn bar: 30 cells, 2 brackets and 5 characters for the percentage
    // make 37.
    const QString wipe = u'\r' + QString(37, u' ') + u'\r';
    QTest::newRow("short work draws nothing")
        << true << QList<qint64>{0, 500, 999} << QList<double>{0.1, 0.5, 1.0} << QString();
    QTest::newRow("not a terminal or --quiet")
        << false << QList<qint64>{1000, 2000} << QList<double>{0.5, 1.0} << QString();
    QTest::newRow("after a second, then wiped")
        << true << QList<qint64>{200, 1000} << QList<double>{0.1, 0.42}
        << QStringLiteral("\r[############..................]  42%") + wipe;
    // The report at 1050 comes 50 ms after a drawing and is skipped; at 1100, 0.001 is still 0%.
    // Fractions round down: 0.999 gives 99% and 29 cells.
    QTest::newRow("redraws at most every 100 ms and only on a new percentage")
        << true << QList<qint64>{1000, 1050, 1100, 1200, 1300}
        << QList<double>{0.0, 0.5, 0.001, 0.999, 1.0}
        << QStringLiteral("\r[..............................]   0%"
                          "\r[#############################.]  99%"
                          "\r[##############################] 100%") +
               wipe;
}

void TestTerminalProgress::draws()
{
    QFETCH(bool, enabled);
    QFETCH(QList<qint64>, times);
    QFETCH(QList<double>, fractions);
    QFETCH(QString, drawn);
    QString text;
    QTextStream err(&text);
    qint64 now = 0;
    {
        TerminalProgress progress(err, enabled, [&now] { return now; });
        const vrk::Pump pump = progress.AsPump();
        for (qsizetype i = 0; i < times.size(); ++i) {
            // Must be set before Report, which reads the time through the lambda.
            now = times[i];
            pump.Report(fractions[i]);
        }
    } // the destructor finishes
    QCOMPARE(text, drawn);
}

QTEST_GUILESS_MAIN(TestTerminalProgress)
#include "tst_terminalprogress.moc"
