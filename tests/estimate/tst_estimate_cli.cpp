#include "core/EngineStore.h"
#include "support/TestFiles.h"
#include "support/VrkProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vrk::test::ReadFileBytes;

using namespace vrk;
using vrk::test::RunVrk;

namespace {

// One engine of the fixture store: the rating and the two totals.
struct StoredEngine
{
    QString name;
    QString rating;
    QString moves;
    QString score;
};

// The store as a save writes it (sorted names, numbered rows, 309 fields, CR LF), so the save
// that follows the load reproduces it byte for byte.
QByteArray StoreBytes(const QList<StoredEngine> &engines)
{
    QByteArray bytes;
    for (int i = 0; i < engines.size(); ++i) {
        QStringList fields(EngineColumnCount);
        fields[ColNumber] = QString::number(i + 1);
        fields[ColEngine] = engines[i].name;
        fields[ColEloRating] = engines[i].rating;
        fields[ColBestMoves] = engines[i].moves;
        fields[ColVrkScore] = engines[i].score;
        for (const QString &field : fields)
            bytes += field.toLatin1() + ';';
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(QList<StoredEngine>)

class TestEstimateCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workedExample_printsCoefficientsAndSaves();
    void scoreLineNotFitted_savesNothing_data();
    void scoreLineNotFitted_savesNothing();
    void onlyScoreLineFitted_printsItAndSaves();
    void arguments_refused();
};

void TestEstimateCli::workedExample_printsCoefficientsAndSaves()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    QFile file(store);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(StoreBytes({{"Alpha", "3000", "900", "9000"},
                           {"Beta", "2800", "800", "8600"},
                           {"Gamma", "2700", "700", "8500"},
                           {"Delta", "", "850", "8800"}}));
    file.close();

    const auto run = RunVrk(dir.path(), {QStringLiteral("estimate")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out,
             QStringLiteral("A = 1.500000\nB = 1633.333333\nC = 0.571429\nD = -2138.095238\n"));
    QCOMPARE(run.err, QString());

    EngineTable table;
    SetEngineTableHeaders(table);
    QCOMPARE(LoadEngineTable(table, store).status, LoadResult::Loaded);
    // Rows sort as Alpha, Beta, Delta, Gamma.
    const QStringList expected[] = {
        {"Alpha", "2983", "3004", "-17", "+4"},
        {"Beta", "2833", "2776", "+33", "-24"},
        {"Delta", "2908", "2890", "", ""},
        {"Gamma", "2683", "2719", "-17", "+19"},
    };
    for (int r = 1; r <= 4; ++r) {
        const QStringList cells = {table.Cell(ColEngine, r), table.Cell(ColMoveEstimate, r),
                                   table.Cell(ColScoreEstimate, r), table.Cell(ColMoveEloDiff, r),
                                   table.Cell(ColScoreEloDiff, r)};
        QCOMPARE(cells, expected[r - 1]);
    }
}

void TestEstimateCli::scoreLineNotFitted_savesNothing_data()
{
    QTest::addColumn<QList<StoredEngine>>("engines");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("one rating only")
        << QList<StoredEngine>{{"Alpha", "3000", "900", "9000"}, {"Beta", "", "800", "8600"}}
        << QString()
        << QStringLiteral("vrk: Move line not fitted: put in at least 2 known Elo Ratings with "
                          "Best Moves\nvrk: Score line not fitted: put in at least 2 known Elo "
                          "Ratings with VRK Score\n");
    QTest::newRow("score line missing a total")
        << QList<StoredEngine>{{"Alpha", "3000", "900", "9000"}, {"Beta", "2800", "800", ""}}
        << QStringLiteral("A = 2.000000\nB = 1200.000000\n")
        << QStringLiteral(
               "vrk: Score line not fitted: put in at least 2 known Elo Ratings with VRK Score\n");
    QTest::newRow("same VRK Score")
        << QList<StoredEngine>{{"Alpha", "3000", "900", "8600"}, {"Beta", "2800", "800", "8600"}}
        << QStringLiteral("A = 2.000000\nB = 1200.000000\n")
        << QStringLiteral(
               "vrk: Score line not fitted: the reference engines all have the same VRK Score\n");
}

void TestEstimateCli::scoreLineNotFitted_savesNothing()
{
    QFETCH(QList<StoredEngine>, engines);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    const QByteArray bytes = StoreBytes(engines);
    QFile file(store);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const auto run = RunVrk(dir.path(), {QStringLiteral("estimate")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
    QCOMPARE(ReadFileBytes(store), bytes);
}

void TestEstimateCli::onlyScoreLineFitted_printsItAndSaves()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    QFile file(store);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(StoreBytes({{"Alpha", "3000", "", "9000"}, {"Beta", "2800", "", "8600"}}));
    file.close();

    const auto run = RunVrk(dir.path(), {QStringLiteral("estimate")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("C = 0.500000\nD = -1500.000000\n"));
    QCOMPARE(
        run.err,
        QStringLiteral(
            "vrk: Move line not fitted: put in at least 2 known Elo Ratings with Best Moves\n"));
    EngineTable table;
    SetEngineTableHeaders(table);
    LoadEngineTable(table, store);
    QCOMPARE(table.Cell(ColScoreEstimate, 1), QStringLiteral("3000"));
    QCOMPARE(table.Cell(ColScoreEloDiff, 2), QStringLiteral("+0"));
    QVERIFY(table.Cell(ColMoveEstimate, 1).isEmpty());
}

void TestEstimateCli::arguments_refused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto run = RunVrk(dir.path(), {QStringLiteral("estimate"), QStringLiteral("extra")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains(QStringLiteral("unexpected argument 'extra'")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("VRK_Tool.INI"))));
}

QTEST_GUILESS_MAIN(TestEstimateCli)
#include "tst_estimate_cli.moc"
