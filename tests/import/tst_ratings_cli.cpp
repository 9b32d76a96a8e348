/*
 * Runs the vrk program on a store in a temporary folder and checks what its ratings and estimate
 * commands print, return and leave in that store. Each test writes VRK_Tool.INI first, starts the
 * program with the folder through RunVrk, then compares exit code and error lines; the two ratings
 * tests also read the store back, as a table or as raw bytes. Every run has a folder of its own,
 * so the order of the tests does not matter.
 */
#include "core/EngineStore.h"
#include "support/TestFiles.h"
#include "support/VrkProcess.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vrk;
using vrk::test::ReadFileBytes;
using vrk::test::RunVrk;
using vrk::test::StoreLine;
using vrk::test::WriteFileBytes;

namespace {

// Sorted and numbered as a save writes it, so the save at the start reproduces it.
const QByteArray Store = StoreLine({"1", "Alpha", "", "", "", "900", "9000"}) +
                         StoreLine({"2", "Beta", "2500", "", "", "800", "8600"}) +
                         StoreLine({"3", "Gamma", "", "", "", "700", "8500"});

// Loads the store into a fresh table, so the result shows what reached the disk. Row 0 holds the
// headers and unused rows are no engine rows; both are left out.
QStringList StoredRatings(const QString &store)
{
    EngineTable table;
    SetEngineTableHeaders(table);
    LoadEngineTable(table, store);
    QStringList ratings;
    for (int r = 1; r < table.RowCount(); ++r)
        if (table.IsEngineRow(r))
            ratings << table.Cell(ColEngine, r) + u'=' + table.Cell(ColEloRating, r);
    return ratings;
}

} // namespace

class TestRatingsCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ratings_setMatchedReportRest();
    void unusableFile_leavesStoreAlone_data();
    void unusableFile_leavesStoreAlone();
    void estimate_pointsOutImplausibleRatingsFirst();
};

void TestRatingsCli::ratings_setMatchedReportRest()
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    QVERIFY(WriteFileBytes(store, Store));
    const QString ratings = dir.filePath(QStringLiteral("anchors.csv"));
    QVERIFY(WriteFileBytes(ratings, "\"name\",\"rating\"\r\n\"alpha\", 3000\r\nBETA ,2800\r\n"
                                    "Omega,2000\r\nGamma,2,700\r\nGamma,27000\r\n"));

    const auto run = RunVrk(dir.path(), {QStringLiteral("ratings"), ratings});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("Elo Rating set for 3 engines\n"));
    const QStringList err = run.err.split(u'\n', Qt::SkipEmptyParts);
    // The order is fixed: lines not read, names not matched, then ratings out of range.
    QCOMPARE(err.size(), 3);
    QVERIFY2(err[0].startsWith(QStringLiteral("vrk: ")) &&
                 err[0].contains(QStringLiteral("line 5: more than a name")),
             qPrintable(err[0]));
    QCOMPARE(err[1], QStringLiteral("vrk: no engine named Omega"));
    QCOMPARE(err[2], QStringLiteral("vrk: Elo Rating of Gamma is not a plausible rating: 27000 "
                                    "(outside 0 to 4000, used as it is)"));
    QCOMPARE(StoredRatings(store), (QStringList{"Alpha=3000", "Beta=2800", "Gamma=27000"}));
}

void TestRatingsCli::unusableFile_leavesStoreAlone_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The first line passes as a header and Alpha has no rating, so nothing is left to apply.
    QTest::newRow("no rating line")
        << QByteArray("name,rating\nAlpha\n") << QStringLiteral("holds no line of name,rating");
    // Empty bytes make the test skip writing the file.
    QTest::newRow("missing") << QByteArray() << QStringLiteral("cannot read the ratings file");
}

void TestRatingsCli::unusableFile_leavesStoreAlone()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    // Unsorted: any save would reorder it.
    const QByteArray unsorted = StoreLine({"1", "Gamma"}) + StoreLine({"2", "Alpha"});
    QVERIFY(WriteFileBytes(store, unsorted));
    const QString ratings = dir.filePath(QStringLiteral("r.csv"));
    if (!bytes.isEmpty())
        QVERIFY(WriteFileBytes(ratings, bytes));

    const auto run = RunVrk(dir.path(), {QStringLiteral("ratings"), ratings});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(ReadFileBytes(store), unsorted);
}

void TestRatingsCli::estimate_pointsOutImplausibleRatingsFirst()
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    QVERIFY(WriteFileBytes(store, StoreLine({"1", "Alpha", "3000", "", "", "900", "9000"}) +
                                      StoreLine({"2", "Beta", "2.8", "", "", "800", "8600"}) +
                                      StoreLine({"3", "Gamma", "2700", "", "", "700", "8500"}) +
                                      StoreLine({"4", "Delta", "n/a", "", "", "600", "8400"})));
    const auto run = RunVrk(dir.path(), {QStringLiteral("estimate")});
    QCOMPARE(run.exitCode, 0);
    const QStringList err = run.err.split(u'\n', Qt::SkipEmptyParts);
    // Checked before first(), which must not be called on an empty list.
    QVERIFY2(err.size() >= 1, qPrintable(run.err));
    // 2.8 is a number in range: only the fit's warning catches it; n/a is pointed out first.
    QCOMPARE(err.first(), QStringLiteral("vrk: Elo Rating of Delta is not a number: n/a (the "
                                         "engine is left out of the fit)"));
    QVERIFY2(run.err.contains(QStringLiteral("fits poorly")), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestRatingsCli)
#include "tst_ratings_cli.moc"
