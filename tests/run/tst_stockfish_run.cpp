// End to end with a real engine: Debian's stockfish over a few positions of a public suite,
// single thread at a fixed node count, into the store.
#include "support/TestFiles.h"
#include "support/VrkProcess.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vrk::test;

class TestStockfishRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stockfish_intoStore();
};

// Plays six positions with two engines that are the same program, the second limited in strength
// and given a name of its own, since the runner refuses two engines of one name. Then it checks
// the rows in the store and the lines of the CSV log.
void TestStockfishRun::stockfish_intoStore()
{
    const QString stockfish = QStringLiteral("/usr/games/stockfish");
    QVERIFY2(QFileInfo(stockfish).isExecutable(),
             "stockfish is missing: scripts/setup-deps.sh installs it");
    QTemporaryDir dir;
    // The first six positions of Win At Chess.
    const QList<QByteArray> lines =
        ReadFileBytes(QStringLiteral(VRK_TEST_DATA_DIR "/epd/wacnew.epd")).split('\n');
    QByteArray six;
    // split() took the newlines away, so each line gets its own back.
    for (int i = 0; i < 6; ++i)
        six += lines[i] + '\n';
    const QString suite = dir.filePath(QStringLiteral("wacnew.epd"));
    QVERIFY(WriteFileBytes(suite, six));

    const QStringList args = {QStringLiteral("run"),
                              QStringLiteral("--engine"),
                              stockfish,
                              QStringLiteral("--option"),
                              QStringLiteral("Threads=1"),
                              QStringLiteral("--option"),
                              QStringLiteral("Hash=16"),
                              QStringLiteral("--engine"),
                              stockfish,
                              QStringLiteral("--name"),
                              QStringLiteral("Stockfish 1500"),
                              QStringLiteral("--option"),
                              QStringLiteral("Threads=1"),
                              QStringLiteral("--option"),
                              QStringLiteral("UCI_LimitStrength=true"),
                              QStringLiteral("--option"),
                              QStringLiteral("UCI_Elo=1500"),
                              QStringLiteral("--nodes"),
                              QStringLiteral("20000"),
                              QStringLiteral("--jobs"),
                              QStringLiteral("2"),
                              QStringLiteral("--out"),
                              dir.filePath(QStringLiteral("sf.txt")),
                              QStringLiteral("--import"),
                              suite};
    const VrkRun run = RunVrk(dir.path(), args, 120000);
    QCOMPARE(run.exitCode, 0);
    // The name wacnew.epd has no suite number, so the suite is given the free number 1. Its
    // results therefore stand in the store's columns for suite 1.
    QVERIFY2(run.out.contains(QStringLiteral("-> VRK01.epd")), qPrintable(run.out));
    const QByteArray store = ReadFileBytes(dir.filePath(QStringLiteral("VRK_Tool.INI")));
    const QList<QByteArray> rows = store.split('\n');
    QVERIFY2(rows.size() >= 3, store.constData());
    for (const QByteArray &name : {QByteArray("Stockfish 15.1"), QByteArray("Stockfish 1500")}) {
        QByteArray row;
        for (const QByteArray &line : rows) {
            // value(1) gives an empty cell for a line with fewer fields, where an index would be
            // out of range.
            if (line.split(';').value(1) == name)
                row = line;
        }
        QVERIFY2(!row.isEmpty(), store.constData());
        // cells[1] is the engine's name and cells[5] its total of best moves; the block of suite 1
        // starts at cells[9].
        const QList<QByteArray> cells = row.split(';');
        // Suite 1: solved of 6, points of 60, seconds.
        QVERIFY(cells[9].toInt() >= 0 && cells[9].toInt() <= 6);
        // The totals are fixed by the suite: 6 positions at up to 10 points make 60. The solved
        // count above is only checked for its range, because the limited engine picks its moves
        // partly at random.
        QCOMPARE(cells[10], QByteArray("6"));
        QCOMPARE(cells[12], QByteArray("60"));
        QCOMPARE(cells[5], cells[9]); // Best Moves total
    }
    // At full strength, one thread and fixed nodes its moves do not vary: all but WAC.002.
    const QByteArray log = ReadFileBytes(dir.filePath(QStringLiteral("sf.csv")));
    // One header line and 2 engines times 6 positions make 13 lines.
    QCOMPARE(log.count('\n'), 13);
    // The three empty cells after the name put the 5 into cells[5]: five of six solved.
    QVERIFY2(log.contains("Stockfish 15.1,") && store.contains(";Stockfish 15.1;;;;5;"),
             log.constData());
    // The fields are file, line, id, expected moves, move played and solved.
    QVERIFY2(log.contains("wacnew.epd,2,WAC.002,bm Rxb2,Rb8,no,"), log.constData());
}

QTEST_GUILESS_MAIN(TestStockfishRun)
#include "tst_stockfish_run.moc"
