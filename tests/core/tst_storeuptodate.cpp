/*
 * Tests the check that tells whether a save can be skipped: StoreUpToDate must answer true when
 * SaveEngineTable would leave the store's bytes as they are. A data row writes a store, loads it
 * into a table and compares the answer, then saves the table and asks again, so the save itself
 * serves as the reference. A store that is missing is told apart from one that is empty.
 */
#include "core/EngineStore.h"
#include "core/StoreUpToDate.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

using vrk::test::ReadFileBytes;
using vrk::test::StoreLine;
using vrk::test::WriteFileBytes;

using namespace vrk;

class TestStoreUpToDate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void upToDate_onlyWhenTheSaveWouldWriteTheSameBytes_data();
    void upToDate_onlyWhenTheSaveWouldWriteTheSameBytes();
    void missingStore_isNotUpToDate();
};

namespace {
// alpha stands before Beta, so the order ignores case: by byte value the capital B would come
// first.
const QByteArray Sorted = StoreLine({"1", "alpha", "2500"}) + StoreLine({"2", "Beta"}) +
                          StoreLine({"3", "Zeta", "", "7"});
} // namespace

void TestStoreUpToDate::upToDate_onlyWhenTheSaveWouldWriteTheSameBytes_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("upToDate");
    QTest::newRow("as the save writes it") << Sorted << true;
    QTest::newRow("empty store") << QByteArray() << true;
    QTest::newRow("lines out of order")
        << StoreLine({"1", "Beta"}) + StoreLine({"2", "alpha", "2500"}) +
               StoreLine({"3", "Zeta", "", "7"})
        << false;
    QTest::newRow("numbers with a gap")
        << StoreLine({"1", "alpha", "2500"}) + StoreLine({"3", "Beta"}) +
               StoreLine({"4", "Zeta", "", "7"})
        << false;
    QTest::newRow("LF line ends") << QByteArray(Sorted).replace("\r\n", "\n") << false;
    QTest::newRow("blank around a field")
        << QByteArray(Sorted).replace(";2500;", "; 2500;") << false;
    QTest::newRow("a line without an engine")
        << StoreLine({"1", "alpha", "2500"}) + StoreLine({"2", ""}) + StoreLine({"2", "Beta"}) +
               StoreLine({"3", "Zeta", "", "7"})
        << false;
    const QByteArray first = StoreLine({"1", "alpha", "2500"});
    // first.size() - 2 is the place just before the first line's CR LF, so that line gains one
    // separator and with it an empty last field; the other two lines stay as they are.
    QTest::newRow("a line of 310 fields")
        << QByteArray(Sorted).insert(first.size() - 2, ";") << false;
    QTest::newRow("bytes after the last line") << Sorted + "x" << false;
    QTest::newRow("last line end missing") << Sorted.chopped(2) << false;
    QTest::newRow("end-of-file byte after the lines") << Sorted + "\x1a" << false;
}

// The window leaves the store alone at start only when it is exactly what the save would write;
// anything else is saved, and is up to date after that.
void TestStoreUpToDate::upToDate_onlyWhenTheSaveWouldWriteTheSameBytes()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, upToDate);
    QTemporaryDir dir;
    const QString store = StorePath(dir.path());
    QVERIFY(WriteFileBytes(store, stored));
    EngineTable table;
    SetEngineTableHeaders(table);
    QCOMPARE(LoadEngineTable(table, store).status, LoadResult::Loaded);
    QCOMPARE(StoreUpToDate(table, SuiteStartColumn, store), upToDate);
    QCOMPARE(ReadFileBytes(store), stored); // it only reads
    // Row 0 holds the headers, so the engines start at row 1 and so does their numbering; for the
    // empty store the loop body does not run.
    for (int r = 1; r < table.RowCount(); ++r)
        QCOMPARE(table.Cell(ColNumber, r), QString::number(r)); // renumbered either way
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store).failure);
    QVERIFY(StoreUpToDate(table, SuiteStartColumn, store));
    // Ties a true answer to its meaning: a real save left the file byte for byte the same.
    if (upToDate)
        QCOMPARE(ReadFileBytes(store), stored);
}

void TestStoreUpToDate::missingStore_isNotUpToDate()
{
    QTemporaryDir dir;
    EngineTable table;
    SetEngineTableHeaders(table);
    // The save that follows creates the empty store.
    QVERIFY(!StoreUpToDate(table, SuiteStartColumn, StorePath(dir.path())));
}

QTEST_GUILESS_MAIN(TestStoreUpToDate)
#include "tst_storeuptodate.moc"
