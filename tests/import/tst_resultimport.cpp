/*
 * Checks the import of a result file into the engine table: which sections are read and in what
 * order, which row and suite columns they fill, how the totals follow and what a save then stores.
 * Sections are usually described as Sec values, turned into INI text by ResultText, parsed, and
 * handed to ImportResultFile with a table prepared by SetUp. Several tests also pass a pump, a
 * callback the import calls while it works, and edit or save the table from inside it. Import and
 * save are separate steps, so a test that looks at the store calls SaveEngineTable itself.
 */
#include "core/EngineNames.h"
#include "core/EngineStore.h"
#include "core/EngineTable.h"
#include "import/IniFile.h"
#include "import/ResultImport.h"
#include "support/TableSnapshot.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vrk::test::ReadFileBytes;
using vrk::test::StoreLine;
using vrk::test::WriteFileBytes;

using vrk::test::Snapshot;

using namespace vrk;

namespace {

// One section of a result file; an empty text leaves its key out.
struct Sec
{
    // These two numbers make up the section's name. The place in the file comes from the order in
    // the list alone, so a test can write sections out of order.
    int engine = 1;
    int epd = 1;
    QString name;
    QString epdFile;
    // This text and the next two are pairs "a/b", and each fills two neighbouring cells of the
    // suite: Score gives best moves and positions, Pts gives score and maximum score, TimeNeeded
    // gives rated time and time.
    QString score;
    QString pts;
    QString time;
};

// Writes the sections in the order of the list, without sorting or checking them, so the text can
// hold repeated suites, missing keys and engine numbers above the count.
QByteArray ResultText(const QString &nEngines, const QList<Sec> &sections)
{
    QString text = QStringLiteral("[MaxValues]\r\nnEpds=50\r\n");
    // A null text leaves the key out, while an empty one writes "nEngines=" with nothing after it.
    // The tests tell a missing count from an empty one this way.
    if (!nEngines.isNull())
        text += QStringLiteral("nEngines=%1\r\n").arg(nEngines);
    for (const Sec &s : sections) {
        text += QStringLiteral("[%1]\r\n").arg(ResultSectionName(s.engine, s.epd));
        const std::pair<const char *, QString> keys[] = {{"Engine", s.name},
                                                         {"EPD", s.epdFile},
                                                         {"Score", s.score},
                                                         {"Pts", s.pts},
                                                         {"TimeNeeded", s.time}};
        for (const auto &[key, value] : keys) {
            // Key and value go into one arg call, so a value that itself contains "%1" would not
            // be taken for a place marker.
            if (!value.isEmpty())
                text += QStringLiteral("%1=%2\r\n").arg(QLatin1String(key), value);
        }
        // Gives a section a key even when all its texts are empty. The suite's positions are not
        // expected from here but from the second number of Score: 15 for "5/15".
        text += QStringLiteral("Positions=20\r\n");
    }
    return text.toUtf8();
}

IniFile Parsed(const QByteArray &text)
{
    IniFile file;
    file.Parse(text);
    return file;
}

// Derives all six numbers from `base`, so a cell tells which section wrote it: base 5 gives Score
// 5/15, Pts 50/100 and TimeNeeded 15/20. The suite is padded to two digits, so suite 1 becomes
// VRK01.epd.
Sec Full(int engine, int epd, const QString &name, int suite, int base = 1)
{
    return {engine,
            epd,
            name,
            QStringLiteral("VRK%1.epd").arg(suite, 2, 10, QLatin1Char('0')),
            QStringLiteral("%1/%2").arg(base).arg(base + 10),
            QStringLiteral("%1/%2").arg(base * 10).arg(base * 20),
            QStringLiteral("%1/%2").arg(base * 3).arg(base * 4)};
}

// Headers set, the given names in rows 1.. ("" for an empty row).
void SetUp(EngineTable &table, const QStringList &names,
           int rowCount = EngineTable::InitialRowCount)
{
    SetEngineTableHeaders(table);
    // Row 0 holds the headers, so the names need one row more than there are names. A longer list
    // overrides `rowCount`; a shorter one leaves empty rows at the end for new engines.
    table.SetRowCount(std::max<int>(rowCount, int(names.size()) + 1));
    for (int i = 0; i < names.size(); ++i)
        table.SetCell(ColEngine, i + 1, names[i]);
}

} // namespace

class TestResultImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sectionHeaders_data();
    void sectionHeaders();
    void readSuiteNumber_data();
    void readSuiteNumber();
    void readNumberPair_data();
    void readNumberPair();
    void readEngineCount_data();
    void readEngineCount();

    void noEngineCount_leavesTable_data();
    void noEngineCount_leavesTable();
    void engineRow_data();
    void engineRow();
    void cellsAndTotals_writtenAndSaved();
    void importTwice_sameAsOnce();
    void sameSuiteTwice_higherIndexWins();
    void sectionWithoutSuite_writesNothing_data();
    void sectionWithoutSuite_writesNothing();
    void pairNotTwoIntegers_leavesCells();
    void totals_data();
    void totals();
    void semicolonInName_storedAsComma();
    void tableEditedDuringImport_data();
    void tableEditedDuringImport();
    void saveDuringImport_untouchedRowsKeepTotals();
    void cellEditedWhileTotalling_data();
    void cellEditedWhileTotalling();
    void hugeEngineCount_stopsAfterLastSection_data();
    void hugeEngineCount_stopsAfterLastSection();
    void manyEngines_buildRowIndexOnce();
    void numbersWrittenLater_sameAsEachAtOnce_data();
    void numbersWrittenLater_sameAsEachAtOnce();
    void sectionsOutOfOrderAtRangeCut_readInOrder();
    void nameAsRead_trimmed_data();
    void nameAsRead_trimmed();
    void saveFailure_reported();
    void names_oneEngineForTheStore_data();
    void names_oneEngineForTheStore();
};

void TestResultImport::sectionHeaders_data()
{
    QTest::addColumn<QByteArray>("headers"); // section headers, each with the same keys
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<int>("sections");      // sections read
    QTest::addColumn<QString>("bestMoves"); // of the one row: the last section read wins

    // The expected best moves are the last two digits of the header read last: Epd0000002 scores
    // 2.
    QTest::newRow("as the GUI writes it")
        << QByteArray("Engine0001.Epd0000002") << QByteArray("1") << 1 << "2";
    QTest::newRow("letter case ignored")
        << QByteArray("ENGINE0001.epd0000002") << QByteArray("1") << 1 << "2";
    QTest::newRow("engine number of five digits")
        << QByteArray("Engine12345.Epd0000007") << QByteArray("12345") << 1 << "7";
    // The import asks for the formatted name: other spellings of the numbers are other sections.
    QTest::newRow("unpadded") << QByteArray("Engine1.Epd1") << QByteArray("1") << 0 << "";
    QTest::newRow("one zero too many")
        << QByteArray("Engine00001.Epd0000001") << QByteArray("1") << 0 << "";
    QTest::newRow("sign") << QByteArray("Engine+001.Epd0000001") << QByteArray("1") << 0 << "";
    QTest::newRow("text after the index")
        << QByteArray("Engine0001.Epd0000001x") << QByteArray("1") << 0 << "";
    // The text built for these cases has no nEpds, so the limits 1 and 50 for the index do not
    // come from the file.
    QTest::newRow("EPD index 51") << QByteArray("Engine0001.Epd0000051") << QByteArray("1") << 0
                                  << "";
    QTest::newRow("EPD index 0") << QByteArray("Engine0001.Epd0000000") << QByteArray("1") << 0
                                 << "";
    // nEngines is the highest engine number that is read, not merely a count of engines: with 2, a
    // section of engine 3 is passed over.
    QTest::newRow("engine above nEngines")
        << QByteArray("Engine0003.Epd0000001") << QByteArray("2") << 0 << "";
    QTest::newRow("engine 0") << QByteArray("Engine0000.Epd0000001") << QByteArray("5") << 0 << "";
    // Read by engine number, then index, whatever the order in the file.
    QTest::newRow("indexes in reverse file order")
        << QByteArray("Engine0001.Epd0000003,Engine0001.Epd0000001") << QByteArray("1") << 2 << "3";
    QTest::newRow("engines in reverse file order")
        << QByteArray("Engine0002.Epd0000004,Engine0001.Epd0000005") << QByteArray("2") << 2 << "4";
    // Only the first header of a name counts, as for every lookup.
    QTest::newRow("repeated header")
        << QByteArray("Engine0001.Epd0000006,engine0001.EPD0000006") << QByteArray("1") << 1 << "6";
}

// Every section names the same engine and suite and scores its own position in the list of
// headers, so the one row shows which section was read last.
void TestResultImport::sectionHeaders()
{
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, count);
    QFETCH(int, sections);
    QFETCH(QString, bestMoves);
    QByteArray text = "[MaxValues]\r\nnEngines=" + count + "\r\n";
    for (const QByteArray &header : headers.split(',')) {
        // The score is taken from the header's last two digits. For the header ending in "x" they
        // are "1x", which toInt would turn into 0, so that one gets a fixed 1.
        const QByteArray score =
            header.endsWith('x') ? "1" : QByteArray::number(header.right(2).toInt());
        text += "[" + header + "]\r\nEngine=Name\r\nEPD=VRK01.epd\r\nScore=" + score + "/99\r\n";
    }
    EngineTable table;
    SetUp(table, {});
    const ImportResult result = ImportResultFile(table, Parsed(text));
    QCOMPARE(result.sections, sections);
    // With no section read there must be no engine either: a header that is passed over may not
    // leave a name behind.
    QCOMPARE(table.Cell(ColEngine, 1), sections > 0 ? QStringLiteral("Name") : QString());
    QCOMPARE(table.Cell(SuiteColumn(1, SuiteBestMoves), 1), bestMoves);
}

void TestResultImport::readSuiteNumber_data()
{
    // The number is expected right after the first three characters, whatever they are: abc42.x.y
    // gives 42. In VR.01.epd the third character is the dot, and behind the "C:\" of a path comes
    // a letter, so both give 0. A dot must follow somewhere, and VRK1.ep is one character short of
    // the eight needed.
    QTest::addColumn<QString>("epd");
    QTest::addColumn<int>("suite");
    QTest::newRow("VRK01.epd") << "VRK01.epd" << 1;
    QTest::newRow("VRK15.epd") << "VRK15.epd" << 15;
    QTest::newRow("VRK7.epd is suite 7") << "VRK7.epd" << 7;
    QTest::newRow("blanks around") << "  VRK22.epd \t" << 22;
    QTest::newRow("any prefix and extension") << "abc42.x.y" << 42;
    QTest::newRow("blank after prefix skipped") << "VRK 5.epd" << 5;
    QTest::newRow("longer than 31 characters")
        << "VRK12.epd-and-a-rather-long-tail-beyond-31" << 12;
    QTest::newRow("shorter than 8") << "VRK1.ep" << 0;
    QTest::newRow("no dot") << "VRK01_epd" << 0;
    QTest::newRow("folder in front") << "C:\\VRK01.epd" << 0;
    QTest::newRow("no number after the prefix") << "VRKxx.epd" << 0;
    QTest::newRow("dot inside the prefix") << "VR.01.epd" << 0;
    // 0 means no number, but a negative one is handed on as it is. The import has to refuse it,
    // which sectionWithoutSuite_writesNothing checks.
    QTest::newRow("negative") << "VRK-1.epd" << -1;
    QTest::newRow("missing") << "" << 0;
}

void TestResultImport::readSuiteNumber()
{
    QFETCH(QString, epd);
    QFETCH(int, suite);
    // The section belongs to engine 3 although nEngines is 1: the suite is looked up by the two
    // numbers given, and the count plays no part.
    const IniFile file =
        Parsed(ResultText(QStringLiteral("1"), {{3, 9, QStringLiteral("E"), epd, {}, {}, {}}}));
    QCOMPARE(ReadSuiteNumber(file, 3, 9), suite);
}

void TestResultImport::readNumberPair_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("second");
    QTest::newRow("12/15") << "12/15" << true << qint64(12) << qint64(15);
    QTest::newRow("blanks around /") << "12 / 15" << true << qint64(12) << qint64(15);
    QTest::newRow("signs") << "-3/+4" << true << qint64(-3) << qint64(4);
    QTest::newRow("blank instead of /") << "7 10" << true << qint64(7) << qint64(10);
    QTest::newRow("trailing text ignored") << "12/15/20" << true << qint64(12) << qint64(15);
    // Needs 64 bits: 9999999999 is above the largest 32-bit integer, 2147483647.
    QTest::newRow("beyond 32 bits") << "9999999999/1" << true << qint64(9999999999) << qint64(1);
    QTest::newRow("one number") << "12" << false << qint64(0) << qint64(0);
    QTest::newRow("second not a number") << "12/x" << false << qint64(0) << qint64(0);
    QTest::newRow("words") << "a/b" << false << qint64(0) << qint64(0);
    // The first integer ends at the point, and what follows is neither a blank nor "/", so there
    // is no second number to read.
    QTest::newRow("decimal point") << "1.5/2" << false << qint64(0) << qint64(0);
    // A number too large makes the whole pair invalid and is not cut to the largest value, unlike
    // the engine count, which saturates.
    QTest::newRow("beyond 64 bits") << "99999999999999999999/1" << false << qint64(0) << qint64(0);
}

void TestResultImport::readNumberPair()
{
    QFETCH(QString, value);
    QFETCH(bool, valid);
    QFETCH(qint64, first);
    QFETCH(qint64, second);
    const auto pair = ReadNumberPair(value);
    QCOMPARE(pair.has_value(), valid);
    // An invalid pair holds no value, and reading `first` or `second` through the empty optional
    // would be undefined.
    if (valid) {
        QCOMPARE(pair->first, first);
        QCOMPARE(pair->second, second);
    }
}

void TestResultImport::readEngineCount_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("count"); // -99: absent
    QTest::newRow("plain") << "12" << 12;
    QTest::newRow("integer at the start") << "12 engines" << 12;
    // Negative counts are returned as they are, so "absent" needs a value of its own. The function
    // returns an empty optional for that, which the test maps to -99.
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("huge saturates") << "99999999999" << std::numeric_limits<int>::max();
    // QString() is null and leaves the key out of the file; the "" of the next case writes the key
    // without a value. Both count as absent.
    QTest::newRow("missing") << QString() << -99;
    QTest::newRow("empty") << "" << -99;
    QTest::newRow("no integer") << "twelve" << -99;
}

void TestResultImport::readEngineCount()
{
    QFETCH(QString, value);
    QFETCH(int, count);
    const std::optional<int> read = ReadEngineCount(Parsed(ResultText(value, {})));
    QCOMPARE(read.value_or(-99), count);
}

void TestResultImport::noEngineCount_leavesTable_data()
{
    QTest::addColumn<QString>("nEngines");
    QTest::newRow("missing") << QString();
    QTest::newRow("empty") << QStringLiteral("");
    QTest::newRow("not an integer") << QStringLiteral("many");
}

void TestResultImport::noEngineCount_leavesTable()
{
    QFETCH(QString, nEngines);
    EngineTable table;
    SetUp(table, {QStringLiteral("Alpha")});
    table.SetCell(ColNumber, 1, QStringLiteral("1"));
    const QList<QStringList> before = Snapshot(table);
    // Beta's section would be usable on its own, so an unchanged table shows that the missing
    // count alone stops the import, before a row is added or a number written.
    const IniFile file = Parsed(ResultText(nEngines, {Full(1, 1, QStringLiteral("Beta"), 1)}));
    const ImportResult result = ImportResultFile(table, file);
    QCOMPARE(result.status, ImportResult::NoEngineCount);
    QCOMPARE(Snapshot(table), before);
}

// An engine keeps the row of its name; a new one takes the first empty row. In these cases the
// table grows by 3 when fewer than two rows would be left below the row written: row 2 of a table
// of 5 rows leaves rows 3 and 4, so it stays at 5, while row 3 leaves only row 4 and the table
// grows to 8.
void TestResultImport::engineRow_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("rowCount");
    QTest::newRow("empty table") << QStringList{} << "New" << 1 << 5;
    QTest::newRow("after three engines, grows by 3")
        << QStringList{"A", "B", "C"} << "New" << 4 << 8;
    QTest::newRow("full table, new row at the end")
        << QStringList{"A", "B", "C", "D"} << "New" << 5 << 8;
    QTest::newRow("emptied row taken") << QStringList{"A", "", "C"} << "New" << 2 << 5;
    QTest::newRow("known engine") << QStringList{"A", "New"} << "New" << 2 << 5;
    QTest::newRow("known engine in the last rows grows")
        << QStringList{"A", "B", "New"} << "New" << 3 << 8;
    // An empty row is for a new engine: a second row of the name would be folded into this one
    // by the next load, its later line winning, and the new cells lost.
    QTest::newRow("known engine keeps its row below an empty one")
        << QStringList{"A", "", "New"} << "New" << 3 << 8;
    QTest::newRow("blank-only name is empty") << QStringList{" \t", "A"} << "New" << 1 << 5;
    QTest::newRow("name differing in case takes its row")
        << QStringList{"alpha"} << "Alpha" << 1 << 5;
    QTest::newRow("trimmed names compared") << QStringList{" New "} << "New" << 1 << 5;
}

void TestResultImport::engineRow()
{
    QFETCH(QStringList, names);
    QFETCH(QString, engine);
    QFETCH(int, row);
    QFETCH(int, rowCount);
    EngineTable table;
    SetUp(table, names);
    const ImportResult result =
        ImportResultFile(table, Parsed(ResultText(QStringLiteral("1"), {Full(1, 1, engine, 4)})));
    QCOMPARE(result.sections, 1);
    // The row also takes over the spelling of the file: "alpha" becomes "Alpha" and " New " loses
    // its blanks.
    QCOMPARE(table.Cell(ColEngine, row), engine);
    QCOMPARE(table.Cell(SuiteColumn(4, SuiteBestMoves), row), QStringLiteral("1"));
    QCOMPARE(table.RowCount(), rowCount);
    // Suite 4 must be filled in the expected row alone. This catches an import that writes the
    // numbers to a second row as well.
    for (int r = 1; r < table.RowCount(); ++r) {
        if (r != row)
            QCOMPARE(table.Cell(SuiteColumn(4, SuiteBestMoves), r), QString());
    }
}

void TestResultImport::cellsAndTotals_writtenAndSaved()
{
    QTemporaryDir dir;
    EngineTable table;
    SetUp(table, {QStringLiteral("Other")});
    // "Other" already has row 1, so Komodo lands in row 2 and Rybka in row 3. Rybka has suites 1
    // and 3 but no suite 2, and its second section carries blanks around the numbers and neither
    // points nor time.
    const QList<Sec> sections = {Full(1, 1, QStringLiteral("Komodo"), 1, 5),
                                 Full(1, 2, QStringLiteral("Komodo"), 2, 7),
                                 Full(2, 1, QStringLiteral("Rybka"), 1, 2),
                                 {2,
                                  2,
                                  QStringLiteral("Rybka"),
                                  QStringLiteral("VRK03.epd"),
                                  QStringLiteral(" 12 / 15 "),
                                  {},
                                  {}}};
    int pumps = 0;
    const ImportResult result = ImportResultFile(
        table, Parsed(ResultText(QStringLiteral("2"), sections)), [&] { ++pumps; });
    QCOMPARE(result.status, ImportResult::Imported);
    QCOMPARE(result.engineCount, 2);
    QCOMPARE(result.sections, 4);
    QCOMPARE(result.engines, 2);
    QVERIFY(pumps >= 2 + result.sectionsFound); // the window stays responsive per section
    // The save comes before the cells are compared, so the checks below also show that it leaves
    // the rows in their places and changes none of the suite cells.
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, StorePath(dir.path())).failure);

    const QStringList komodo = {QStringLiteral("5"),   QStringLiteral("15"), QStringLiteral("50"),
                                QStringLiteral("100"), QStringLiteral("15"), QStringLiteral("20")};
    for (int k = 0; k < SuiteBlockWidth; ++k)
        QCOMPARE(table.Cell(SuiteColumn(1, k), 2), komodo[k]);
    QCOMPARE(table.Cell(SuiteColumn(3, SuiteBestMoves), 3), QStringLiteral("12"));
    QCOMPARE(table.Cell(SuiteColumn(3, SuitePositions), 3), QStringLiteral("15"));
    // The section has no "Pts", so the score cell stays empty and is not set to 0.
    QCOMPARE(table.Cell(SuiteColumn(3, SuiteScore), 3), QString());
    QCOMPARE(table.Cell(ColBestMoves, 2), QStringLiteral("12")); // 5 + 7
    QCOMPARE(table.Cell(ColVrkScore, 2), QStringLiteral("120")); // 50 + 70
    QCOMPARE(table.Cell(ColBestMoves, 3),
             QStringLiteral("2")); // suite 2 missing: only suite 1 counts
    // The save numbers every row below the headers, the empty ones included.
    for (int r = 1; r < table.RowCount(); ++r)
        QCOMPARE(table.Cell(ColNumber, r), QString::number(r));

    EngineTable reloaded;
    SetEngineTableHeaders(reloaded);
    QCOMPARE(LoadEngineTable(reloaded, StorePath(dir.path())).engines, 3);
    // Komodo is row 1 in the reloaded table but still row 2 in the one in memory: the store is
    // sorted, the open table is not.
    QCOMPARE(reloaded.Cell(ColEngine, 1), QStringLiteral("Komodo"));
    QCOMPARE(reloaded.Cell(ColVrkScore, 1), QStringLiteral("120"));
}

void TestResultImport::importTwice_sameAsOnce()
{
    QTemporaryDir dir;
    const QString store = StorePath(dir.path());
    const IniFile file =
        Parsed(ResultText(QStringLiteral("2"), {Full(1, 1, QStringLiteral("A"), 1),
                                                Full(1, 2, QStringLiteral("A"), 2, 3),
                                                Full(2, 1, QStringLiteral("B"), 1, 4)}));
    EngineTable table;
    // The gap in row 2 goes to A, and B gets row 4 behind Y. A second import has to find both rows
    // by name; if it looked for empty rows again, it would add the engines twice.
    SetUp(table, {QStringLiteral("Z"), QString(), QStringLiteral("Y")});
    ImportResultFile(table, file);
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store).failure);
    const QList<QStringList> once = Snapshot(table);
    const QByteArray storedOnce = ReadFileBytes(store);
    ImportResultFile(table, file);
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store).failure);
    QCOMPARE(Snapshot(table), once);
    // Compares the raw bytes too, so a second save may change neither the order, the numbering nor
    // the form of a line.
    QCOMPARE(ReadFileBytes(store), storedOnce);
}

void TestResultImport::sameSuiteTwice_higherIndexWins()
{
    EngineTable table;
    SetUp(table, {});
    // Index 2 stands first in the file, index 1 after it. Sections are read by index, so the
    // numbers of index 2 are written last and stay: best moves 9 and time 9 * 4 = 36, where index
    // 1 would have left 4 and 16.
    ImportResultFile(
        table, Parsed(ResultText(QStringLiteral("1"), {Full(1, 2, QStringLiteral("A"), 6, 9),
                                                       Full(1, 1, QStringLiteral("A"), 6, 4)})));
    QCOMPARE(table.Cell(SuiteColumn(6, SuiteBestMoves), 1), QStringLiteral("9"));
    QCOMPARE(table.Cell(SuiteColumn(6, SuiteTime), 1), QStringLiteral("36"));
}

void TestResultImport::sectionWithoutSuite_writesNothing_data()
{
    QTest::addColumn<QString>("epd");
    QTest::newRow("missing") << QString();
    QTest::newRow("shorter than 8") << "VRK1.ep";
    QTest::newRow("no dot") << "VRK01-epd";
    QTest::newRow("folder in front") << "C:\\VRK01.epd";
    // Here a number can be read, but suites run from 1 to 50, so 0 and 51 have no columns.
    QTest::newRow("suite 0") << "VRK00.epd";
    QTest::newRow("suite 51") << "VRK51.epd";
    QTest::newRow("negative suite") << "VRK-1.epd";
}

void TestResultImport::sectionWithoutSuite_writesNothing()
{
    QFETCH(QString, epd);
    EngineTable table;
    SetUp(table, {QStringLiteral("Kept")});
    table.SetCell(ColEloRating, 1, QStringLiteral("2800"));
    // The first section has a name and numbers but no usable suite; the second has a usable suite
    // but no engine name. Neither may create a row.
    const QList<Sec> sections = {
        {1, 1, QStringLiteral("Skipped"), epd, QStringLiteral("1/2"), QStringLiteral("3/4"),
         QStringLiteral("5/6")},
        {1, 2, QString(), QStringLiteral("VRK02.epd"), QStringLiteral("1/2"), {}, {}}};
    const ImportResult result =
        ImportResultFile(table, Parsed(ResultText(QStringLiteral("1"), sections)));
    QCOMPARE(result.sections, 0);
    QCOMPARE(table.RowCount(), EngineTable::InitialRowCount);
    for (int r = 2; r < table.RowCount(); ++r)
        QVERIFY(!table.IsEngineRow(r));
    // Suite columns are worked out from the suite number, and one below 1 would point into the
    // fixed columns left of the first suite. So the rating in row 1 and the header above it are
    // checked as well.
    QCOMPARE(table.Cell(ColEloRating, 1), QStringLiteral("2800"));
    QCOMPARE(table.Cell(ColEloRating, 0), QStringLiteral("Elo Rating"));
}

void TestResultImport::pairNotTwoIntegers_leavesCells()
{
    EngineTable table;
    SetUp(table, {QStringLiteral("A")});
    for (int k = 0; k < SuiteBlockWidth; ++k)
        table.SetCell(SuiteColumn(2, k), 1, QStringLiteral("old"));
    // Each pair is judged on its own. "garbage" and "7" are not two integers and leave their two
    // cells as they were, while the "8/9" between them is still written.
    ImportResultFile(table,
                     Parsed(ResultText(QStringLiteral("1"),
                                       {{1, 1, QStringLiteral("A"), QStringLiteral("VRK02.epd"),
                                         QStringLiteral("garbage"), QStringLiteral("8/9"),
                                         QStringLiteral("7")}})));
    QCOMPARE(table.Cell(SuiteColumn(2, SuiteBestMoves), 1), QStringLiteral("old"));
    QCOMPARE(table.Cell(SuiteColumn(2, SuitePositions), 1), QStringLiteral("old"));
    QCOMPARE(table.Cell(SuiteColumn(2, SuiteScore), 1), QStringLiteral("8"));
    QCOMPARE(table.Cell(SuiteColumn(2, SuiteMaxScore), 1), QStringLiteral("9"));
    QCOMPARE(table.Cell(SuiteColumn(2, SuiteRatedTime), 1), QStringLiteral("old"));
    QCOMPARE(table.Cell(SuiteColumn(2, SuiteTime), 1), QStringLiteral("old"));
}

void TestResultImport::totals_data()
{
    // Suite 1 of engine "A" in row 1 is prefilled with `cell` (all six sub-columns); the file
    // writes suites 2..`lastSuite` with best moves 2 and score 20 each.
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("lastSuite");
    QTest::addColumn<QString>("best");
    QTest::addColumn<QString>("score");
    // Totals add the suites from 1 upwards: 5 + 2 + 2 = 9 best moves and 5 + 20 + 20 = 45 points.
    QTest::newRow("numbers") << "5" << 3 << "9"
                             << "45";
    // The text in suite 1 neither stops the sum nor counts 0: 1 + 2 = 3 and 1 + 20 = 21.
    QTest::newRow("a text cell counts 1") << "n/a" << 2 << "3"
                                          << "21";
    // 2.9 counts 2, so the results are 2 + 2 = 4 and 2 + 20 = 22.
    QTest::newRow("real truncated toward zero") << "2.9" << 2 << "4"
                                                << "22";
    QTest::newRow("sums beyond 32 bits") << "3000000000" << 2 << "3000000002"
                                         << "3000000020";
    // 49 suites from the file and one prefilled: 1 + 49 * 2 = 99 and 1 + 49 * 20 = 981.
    QTest::newRow("all 50 suites count") << "1" << 50 << "99"
                                         << "981";
    // Adding stops at the first suite that is not complete. With suite 1 empty nothing can be
    // added, although suites 2 and 3 are there, and the old totals are left alone instead of
    // becoming 0.
    QTest::newRow("empty first suite: totals kept") << "" << 3 << "old"
                                                    << "old";
}

void TestResultImport::totals()
{
    QFETCH(QString, cell);
    QFETCH(int, lastSuite);
    QFETCH(QString, best);
    QFETCH(QString, score);
    EngineTable table;
    SetUp(table, {QStringLiteral("A"), QStringLiteral("Untouched")});
    // Both rows start out the same, so any later difference between them comes from the import,
    // which names "A" alone.
    for (int r = 1; r <= 2; ++r) {
        table.SetCell(ColBestMoves, r, QStringLiteral("old"));
        table.SetCell(ColVrkScore, r, QStringLiteral("old"));
        for (int k = 0; k < SuiteBlockWidth; ++k)
            table.SetCell(SuiteColumn(1, k), r, cell);
    }
    QList<Sec> sections;
    // Suite s is at index s - 1, so suites 2 to 50 take the indexes 1 to 49. Below 10 the name is
    // not padded: VRK2.epd has eight characters, just enough to be read.
    for (int s = 2; s <= lastSuite; ++s)
        sections.append({1, s - 1, QStringLiteral("A"), QStringLiteral("VRK%1.epd").arg(s),
                         QStringLiteral("2/3"), QStringLiteral("20/30"), QStringLiteral("1/1")});
    ImportResultFile(table, Parsed(ResultText(QStringLiteral("1"), sections)));
    QCOMPARE(table.Cell(ColBestMoves, 1), best);
    QCOMPARE(table.Cell(ColVrkScore, 1), score);
    // A row the file does not name keeps its totals even though its suite cells say otherwise.
    QCOMPARE(table.Cell(ColBestMoves, 2), QStringLiteral("old"));
    QCOMPARE(table.Cell(ColVrkScore, 2), QStringLiteral("old"));
}

void TestResultImport::semicolonInName_storedAsComma()
{
    QTemporaryDir dir;
    EngineTable table;
    SetUp(table, {});
    // The name is changed before its row is looked up. Otherwise the second section would search
    // for "Deep;Blue", miss the "Deep,Blue" written by the first, and take row 2.
    ImportResultFile(table, Parsed(ResultText(QStringLiteral("1"),
                                              {Full(1, 1, QStringLiteral("Deep;Blue"), 1),
                                               Full(1, 2, QStringLiteral("Deep;Blue"), 2)})));
    QCOMPARE(table.Cell(ColEngine, 1), QStringLiteral("Deep,Blue"));
    QVERIFY(!table.IsEngineRow(2)); // both sections found the same row
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, StorePath(dir.path())).failure);
    EngineTable reloaded;
    SetEngineTableHeaders(reloaded);
    LoadEngineTable(reloaded, StorePath(dir.path()));
    QCOMPARE(reloaded.Cell(ColEngine, 1), QStringLiteral("Deep,Blue"));
    QCOMPARE(reloaded.Cell(SuiteColumn(2, SuiteTime), 1), QStringLiteral("4"));
}

void TestResultImport::tableEditedDuringImport_data()
{
    // Rows: 1 "Keep", 2 "Mine", 3 "Other". The file has two sections for "Mine" (suites 1, 2).
    // After the first section is written, the pump (the user, through the window) edits the table.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("secondRow"); // where suite 2 of "Mine" lands
    // Emptying row 1 does not draw the engine up into the gap: a known name keeps its own row.
    QTest::newRow("row above emptied (Delete Engine Data)") << "clear 1" << 2;
    // No row is called "Mine" any more, so the second section counts as a new engine and takes the
    // first empty row, 4.
    QTest::newRow("own row renamed") << "rename 2" << 4;
    // Rows 1 and 2 now both carry the name, and the upper one is used.
    QTest::newRow("row above renamed to the engine") << "rename 1 Mine" << 1;
    QTest::newRow("nothing") << "" << 2;
}

// The row found for the first section may be wrong by the time of the second, because the pump
// runs in between. The import has to look at the names again after the window could have changed
// them.
void TestResultImport::tableEditedDuringImport()
{
    QFETCH(QString, edit);
    QFETCH(int, secondRow);
    EngineTable table;
    SetUp(table, {QStringLiteral("Keep"), QStringLiteral("Mine"), QStringLiteral("Other")}, 8);
    bool edited = false;
    const auto pump = [&] {
        // Waits until the first section has put its best moves into row 2, then edits once.
        // Without the flag every later call would repeat the edit.
        if (edited || table.Cell(SuiteColumn(1, SuiteBestMoves), 2).isEmpty())
            return;
        edited = true;
        // Splitting an empty text on a blank gives one empty word, so words[0] exists in the
        // "nothing" case too and matches neither command.
        const QStringList words = edit.split(u' ');
        if (words[0] == QLatin1String("clear"))
            table.ClearRow(words[1].toInt());
        else if (words[0] == QLatin1String("rename"))
            table.SetCell(ColEngine, words[1].toInt(), words.value(2, QStringLiteral("Renamed")));
    };
    ImportResultFile(
        table,
        Parsed(ResultText(QStringLiteral("1"), {Full(1, 1, QStringLiteral("Mine"), 1),
                                                Full(1, 2, QStringLiteral("Mine"), 2)})),
        pump);
    // Makes sure the edit took place; a pump that never fired would leave the "nothing" case
    // passing without a test.
    QVERIFY(edited);
    QCOMPARE(table.Cell(ColEngine, secondRow), QStringLiteral("Mine"));
    QCOMPARE(table.Cell(SuiteColumn(2, SuiteBestMoves), secondRow), QStringLiteral("1"));
    QCOMPARE(table.Cell(ColEngine, 3), QStringLiteral("Other"));
}

void TestResultImport::saveDuringImport_untouchedRowsKeepTotals()
{
    // Delete Engine Data saves while the import runs, which numbers every row's "Nr." again.
    QTemporaryDir dir;
    EngineTable table;
    SetUp(table, {QStringLiteral("Keep")});
    for (int k = 0; k < SuiteBlockWidth; ++k)
        table.SetCell(SuiteColumn(1, k), 1, QStringLiteral("5"));
    // "old" stands in for a total that does not follow from the cells: if this row were totalled,
    // its best moves would become 5.
    table.SetCell(ColBestMoves, 1, QStringLiteral("old"));
    bool saved = false;
    const auto pump = [&] {
        // Row 2 becomes an engine row once "New" is entered, so the save falls in the middle of
        // the import.
        if (!saved && table.IsEngineRow(2)) {
            saved = true;
            SaveEngineTable(table, SuiteStartColumn, StorePath(dir.path()));
        }
    };
    ImportResultFile(
        table,
        Parsed(ResultText(QStringLiteral("1"), {Full(1, 1, QStringLiteral("New"), 1),
                                                Full(1, 2, QStringLiteral("New"), 2)})),
        pump);
    QVERIFY(saved);
    // A new number in "Nr." must not make a row count as changed by the import. "Keep" is not in
    // the file and keeps its total, while "New" gets 1 + 1 = 2.
    QCOMPARE(table.Cell(ColBestMoves, 1), QStringLiteral("old"));
    QCOMPARE(table.Cell(ColBestMoves, 2), QStringLiteral("2"));
}

void TestResultImport::cellEditedWhileTotalling_data()
{
    // Engines "A" (row 1) and "B" (row 2), suite 1 each; once both are written the pump (the
    // user, through the window) sets B's best moves of suite 1, before B's totals are done.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("best"); // B's "Best Moves"
    QTest::newRow("changed") << "7"
                             << "7";
    QTest::newRow("emptied: no complete suite, totals left alone") << ""
                                                                   << "";
}

// Totals have to come from the cells as they are when the row is totalled, not from the numbers
// read from the file. B's section says 2, so a total of 2 would show that the user's edit was
// passed over.
void TestResultImport::cellEditedWhileTotalling()
{
    QFETCH(QString, edit);
    QFETCH(QString, best);
    EngineTable table;
    SetUp(table, {});
    const int cell = SuiteColumn(1, SuiteBestMoves);
    bool edited = false;
    const auto pump = [&] {
        if (!edited && table.Cell(cell, 2) == QLatin1String("2")) {
            edited = true;
            table.SetCell(cell, 2, edit);
        }
    };
    ImportResultFile(
        table,
        Parsed(ResultText(QStringLiteral("2"), {Full(1, 1, QStringLiteral("A"), 1, 1),
                                                Full(2, 1, QStringLiteral("B"), 1, 2)})),
        pump);
    QVERIFY(edited);
    QCOMPARE(table.Cell(ColBestMoves, 1), QStringLiteral("1"));
    QCOMPARE(table.Cell(ColBestMoves, 2), best);
}

void TestResultImport::hugeEngineCount_stopsAfterLastSection_data()
{
    QTest::addColumn<QString>("nEngines");
    QTest::addColumn<int>("engine");
    QTest::newRow("two billion, engine 3") << "2000000000" << 3;
    QTest::newRow("engine 1,000,000") << "1000000" << 1000000;
    // The largest int is itself an engine number here, so a loop that counts one past it would
    // overflow.
    QTest::newRow("engine 2147483647") << "2147483647" << std::numeric_limits<int>::max();
}

void TestResultImport::hugeEngineCount_stopsAfterLastSection()
{
    // Engine numbers without sections have nothing to read; the import must not step through
    // billions of them (nor overflow counting up to the largest int).
    QFETCH(QString, nEngines);
    QFETCH(int, engine);
    EngineTable table;
    SetUp(table, {});
    qint64 pumps = 0;
    const ImportResult result = ImportResultFile(
        table, Parsed(ResultText(nEngines, {Full(engine, 1, QStringLiteral("A"), 1)})),
        [&] { ++pumps; });
    QCOMPARE(result.sections, 1);
    QCOMPARE(table.Cell(ColEngine, 1), QStringLiteral("A"));
    // One section needs few calls. The limit only has to separate that from a call for each engine
    // number, which would be a million and more.
    QVERIFY2(pumps < 1000, qPrintable(QString::number(pumps)));
}

// 5,000 new engines grow the table 5,000 / 3 times; the row index follows each new row instead
// of being built again per growth step.
void TestResultImport::manyEngines_buildRowIndexOnce()
{
    constexpr int engines = 5000;
    EngineTable table;
    SetUp(table, {QStringLiteral("Known")});
    QList<Sec> sections;
    for (int j = 1; j <= engines; ++j)
        sections.append(Full(j, 1, QStringLiteral("E%1").arg(j), 1));
    // The last engine number names the engine that was there before the import, with suite 2.
    // After 5,000 added rows and all the growing, the index still has to lead to row 1.
    sections.append(Full(engines + 1, 1, QStringLiteral("Known"), 2));
    const ImportResult result =
        ImportResultFile(table, Parsed(ResultText(QString::number(engines + 1), sections)));
    QCOMPARE(result.engines, engines + 1);
    // The count of index builds stands in for a time limit: building the index again at each
    // growth step would give more than 1 here, on a fast machine as on a slow one.
    QCOMPARE(result.rowIndexBuilds, 1);
    // "Known" holds row 1, so engine number n is in row n + 1 and E5000 in row 5001.
    QCOMPARE(table.Cell(ColEngine, engines + 1), QStringLiteral("E%1").arg(engines));
    QCOMPARE(table.Cell(SuiteColumn(2, SuiteBestMoves), 1), QStringLiteral("1"));
}

void TestResultImport::numbersWrittenLater_sameAsEachAtOnce_data()
{
    QTest::addColumn<int>("engines");
    QTest::newRow("one block, one thread") << 40;
    // More sections than one block holds: rows found in one block, written on several threads.
    QTest::newRow("several blocks and threads") << 900;
}

// Without a pump that lets the window in, the sections of one engine number and name are taken
// together and a block's numbers are written after its rows are found, on several threads; with
// one, each section's at once. The tables and the counts must be the same: the later of two
// sections for one suite wins, an engine met again far on keeps its row, a section without a
// usable suite or name among an engine's others is passed over alone, the first unusable "EPD"
// is the first in the file.
void TestResultImport::numbersWrittenLater_sameAsEachAtOnce()
{
    QFETCH(int, engines);
    QList<Sec> sections;
    for (int j = 1; j <= engines; ++j) {
        // Every tenth engine is one from the store; every seventh repeats engine j - 5; two
        // names that the store would write alike; one number that alternates between two names.
        const QString name = j % 10 == 0  ? QStringLiteral("Known %1").arg(j % 3)
                             : j % 7 == 0 ? QStringLiteral("E%1").arg(j - 5)
                             : j == 3     ? QStringLiteral("日本 X")
                             : j == 4     ? QStringLiteral("中文 X")
                                          : QStringLiteral("E%1").arg(j);
        for (int epd = 1; epd <= ResultEpdSections; ++epd) {
            // Indexes 1 and 2 both give suite 1: the second's numbers stay.
            Sec section = Full(j, epd, name, std::max(1, epd - 1), j + epd);
            // Breaks best moves and positions of suite 6 alone; points and time of the same
            // section are still written.
            if (epd == 7)
                section.score = QStringLiteral("x/3"); // not two integers: left as it is
            if (epd == 8)
                section.pts = QStringLiteral("-%1/12").arg(j);
            // Engine 1 gets VRK99.epd and engine 2 a path. If the blocks reported their findings
            // out of order, the path could be named as the first unusable text instead.
            if (epd == 10)
                section.epdFile = j == 2 ? QStringLiteral("C:\\VRK09.epd") : "VRK99.epd";
            // Without a name the section belongs to no engine, although the sections before and
            // after it do. It must not end the group or take over the name before it.
            if (epd == 11)
                section.name.clear();
            if (epd == 12 && j % 2 == 0)
                section.epdFile.clear();
            // Engine number 6 changes between E6 and "Alt" from one index to the next, so its
            // sections cannot be put together by number alone.
            if (j == 6 && epd % 2 == 0)
                section.name = QStringLiteral("Alt");
            if (epd == 14 && j % 3 == 0)
                section.epdFile = QStringLiteral("VRK-1.epd"); // would land in the fixed columns
            // Suite 12 is named but brings no numbers, so there is nothing to write for it in
            // either way of working.
            if (epd == 13)
                section.score = section.pts = section.time = QString(); // only the name
            sections.append(section);
        }
    }
    const IniFile parsed = Parsed(ResultText(QString::number(engines), sections));
    const auto imported = [&](const Pump &pump) {
        auto table = std::make_unique<EngineTable>();
        // The empty row 2 is for the first new engine, so both ways must agree on filling a gap as
        // well as on adding rows at the end.
        SetUp(*table, {QStringLiteral("Known 0"), QString(), QStringLiteral("Known 1"),
                       QStringLiteral("Known 2")});
        // Row 3 is "Known 1". Section 7 of the engines with that name has valid points for suite
        // 6, so the 77 must be gone from both tables.
        table->SetCell(SuiteColumn(6, SuiteScore), 3, QStringLiteral("77"));
        const ImportResult result = ImportResultFile(*table, parsed, pump);
        return std::pair{std::move(table), result};
    };
    // A pump that does nothing is still a pump: the import has to expect changes after each call
    // and writes every section at once. The empty Pump() of the next line lets it put the writing
    // off.
    const auto [eachAtOnce, eachResult] = imported([] {});
    const auto [later, laterResult] = imported(Pump());
    QCOMPARE(laterResult.sections, eachResult.sections);
    QCOMPARE(laterResult.engines, eachResult.engines);
    QCOMPARE(laterResult.sectionsFound, eachResult.sectionsFound);
    QCOMPARE(laterResult.firstUnusableEpd, eachResult.firstUnusableEpd);
    QCOMPARE(laterResult.clashingNames, eachResult.clashingNames);
    QCOMPARE(laterResult.namesChangedByStore, eachResult.namesChangedByStore);
    QCOMPARE(Snapshot(*later), Snapshot(*eachAtOnce));
    // Counts the sections that stand in the file, the unusable ones included, whereas `sections`
    // counts those that were read.
    QCOMPARE(eachResult.sectionsFound, engines * ResultEpdSections);
    QCOMPARE(eachResult.firstUnusableEpd, QStringLiteral("VRK99.epd"));
    QCOMPARE(eachResult.clashingNames.size(), 1);
    // E1's suite 1 from its second section (base 1 + 2), not its first.
    const int e1 = FindRowOfEngine(*eachAtOnce, QStringLiteral("E1"));
    QCOMPARE(eachAtOnce->Cell(SuiteColumn(1, SuiteBestMoves), e1), QStringLiteral("3"));
}

// The headers are picked in ranges on several threads, each range in file order: a file whose
// engines are in order within each range but not across the cut between two (32,769 headers
// are cut into two ranges at header 16,384) is still read in engine order.
void TestResultImport::sectionsOutOfOrderAtRangeCut_readInOrder()
{
    constexpr int half = 16383; // sections before the cut, after "MaxValues"
    QList<Sec> sections;
    for (int n = 1; n <= 2 * half + 2; ++n) {
        // The first 16,383 sections get the engines 16,386 to 32,768, the rest 1 to 16,385. With
        // "MaxValues" in front, the first range ends exactly where the numbers drop, so each range
        // looks sorted by itself.
        const int engine = n <= half ? n + half + 2 : n - half;
        sections.append(Full(engine, 1, QStringLiteral("E%1").arg(engine), 1, engine));
    }
    EngineTable table;
    SetUp(table, {});
    const ImportResult result =
        ImportResultFile(table, Parsed(ResultText(QString::number(2 * half + 2), sections)));
    QCOMPARE(result.sections, 2 * half + 2);
    // In an empty table the engine read n-th lands in row n, so row and number must agree. Rows
    // 16,385 and 16,386 lie on either side of the jump; the others are the two ends.
    for (const int row : {1, 2, half + 2, half + 3, 2 * half + 2})
        QCOMPARE(table.Cell(ColEngine, row), QStringLiteral("E%1").arg(row));
}

void TestResultImport::nameAsRead_trimmed_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name"); // empty: no engine written
    // The quotes protect the blanks from the trimming of the INI reader, so they reach the import
    // as part of the name.
    QTest::newRow("quoted, blanks inside") << "\" Stockfish \""
                                           << "Stockfish";
    QTest::newRow("quoted, tab inside") << "'Stockfish\t'"
                                        << "Stockfish";
    QTest::newRow("quoted, control character inside") << "\"Stockfish\x01\""
                                                      << "Stockfish";
    // Nothing is left after trimming, so the section counts as one without a name and adds no row.
    QTest::newRow("quoted blanks only") << "\"   \""
                                        << "";
}

void TestResultImport::nameAsRead_trimmed()
{
    // The table compares trimmed names: an untrimmed name would not find its row again, and a
    // second import of the same file would add a second row.
    QFETCH(QString, value);
    QFETCH(QString, name);
    EngineTable table;
    SetUp(table, {});
    const IniFile file = Parsed(ResultText(QStringLiteral("1"), {Full(1, 1, value, 1)}));
    ImportResultFile(table, file);
    ImportResultFile(table, file);
    QCOMPARE(table.Cell(ColEngine, 1), name);
    // Two imports and still no second row. For the case without a name, row 1 is empty as well.
    QVERIFY(!table.IsEngineRow(2));
}

void TestResultImport::saveFailure_reported()
{
    QTemporaryDir dir;
    EngineTable table;
    SetUp(table, {});
    const ImportResult result = ImportResultFile(
        table, Parsed(ResultText(QStringLiteral("1"), {Full(1, 1, QStringLiteral("A"), 1)})));
    QCOMPARE(result.status, ImportResult::Imported);
    // The folder does not exist, so the file cannot be written. The failure comes back in the
    // result of the save, and the import's status, taken before, is not affected by it.
    const SaveResult save = SaveEngineTable(
        table, SuiteStartColumn, dir.filePath(QStringLiteral("no-such-folder/VRK_Tool.INI")));
    QVERIFY(save.failure.has_value());
    QVERIFY(!save.FailureText().isEmpty());
    QCOMPARE(table.Cell(ColEngine, 1), QStringLiteral("A")); // the table keeps the import
}

// The two functions defined below this line still belong to the class: it declares them above, and
// that is what moc and the main function go by.
QTEST_GUILESS_MAIN(TestResultImport)
#include "tst_resultimport.moc"

void TestResultImport::names_oneEngineForTheStore_data()
{
    // Each name of `names` is engine j = 1, 2, ... of the file, with suite 1 of base j.
    QTest::addColumn<QByteArray>("before");
    // The order matters: the name at position j gets base j, so the numbers in the stored line
    // tell which of the names wrote it.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("notices");
    // Builds the line expected in the store for one engine with suite 1 alone. Its totals equal
    // the suite's own best moves and score; base 2 gives 2 and 20, followed by the suite cells 2,
    // 12, 20, 40, 6 and 8. The name is given in the bytes of the store, one for each character.
    const auto suite = [](const QByteArray &name, int base, const QByteArray &elo = {}) {
        const QByteArray b = QByteArray::number(base);
        return StoreLine({"1", name, elo, "", "", b, QByteArray::number(base * 10), "", "", b,
                          QByteArray::number(base + 10), QByteArray::number(base * 10),
                          QByteArray::number(base * 20), QByteArray::number(base * 3),
                          QByteArray::number(base * 4)});
    };
    const QString stored =
        QStringLiteral("\"%1\" is stored as \"?? X\" (the store holds no character above U+00FF)");
    QTest::newRow("other letter case: the row takes the file's spelling")
        << StoreLine({"1", "Fisher 1.0", "2800"}) << QStringList{"FISHER 1.0"}
        << suite("FISHER 1.0", 1, "2800") << QStringList{};
    // The second spelling finds the row of the first and overwrites both name and numbers, hence
    // base 2.
    QTest::newRow("two spellings in one file: one row, the later wins")
        << QByteArray() << QStringList{"Fisher 1.0", "FISHER 1.0"} << suite("FISHER 1.0", 2)
        << QStringList{};
    QTest::newRow("name above U+00FF: stored with \"?\" and told")
        << QByteArray() << QStringList{QStringLiteral("日本 X")} << suite("?? X", 1)
        << QStringList{stored.arg(QStringLiteral("日本 X"))};
    // Base 1 stays, because the skipped engine writes nothing. In the list of notices the skipped
    // names come before the changed ones.
    QTest::newRow("two names of one stored text: the first imported, the other skipped")
        << QByteArray() << QStringList{QStringLiteral("日本 X"), QStringLiteral("中文 X")}
        << suite("?? X", 1)
        << QStringList{QStringLiteral("\"中文 X\" was skipped: it would be stored as \"?? X\", "
                                      "the name of \"日本 X\""),
                       stored.arg(QStringLiteral("日本 X"))};
    // The name is compared in the form the store would give it; otherwise each import after a
    // reload would miss the row and add the engine again.
    QTest::newRow("a row the store made \"?? X\" is found again")
        << StoreLine({"1", "?? X", "2700"}) << QStringList{QStringLiteral("日本 X")}
        << suite("?? X", 1, "2700") << QStringList{stored.arg(QStringLiteral("日本 X"))};
    // "e" followed by U+0301 composes to U+00E9, which is below U+00FF. The store can hold it, so
    // nothing is replaced and no notice is given.
    QTest::newRow("decomposed accent: the same engine as the composed one")
        << StoreLine({"1", "Caf\xe9", "2600"}) << QStringList{QStringLiteral("Cafe\u0301")}
        << suite("Caf\xe9", 1, "2600") << QStringList{};
    QTest::newRow("decomposed accent: a new engine stored composed")
        << QByteArray() << QStringList{QStringLiteral("Cafe\u0301")} << suite("Caf\xe9", 1)
        << QStringList{};
}

void TestResultImport::names_oneEngineForTheStore()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, notices);
    QTemporaryDir dir;
    const QString store = StorePath(dir.path());
    // Without earlier content no store file is written, and the load leaves a table without
    // engines.
    if (!before.isEmpty())
        QVERIFY(WriteFileBytes(store, before));
    EngineTable table;
    SetEngineTableHeaders(table);
    LoadEngineTable(table, store);
    QList<Sec> sections;
    for (int j = 1; j <= names.size(); ++j)
        sections.append(Full(j, 1, names[j - 1], 1, j));
    const ImportResult result =
        ImportResultFile(table, Parsed(ResultText(QString::number(names.size()), sections)));
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store).failure);
    // Compares the whole file, so a second line for the same engine would fail here even if its
    // numbers were right.
    QCOMPARE(ReadFileBytes(store), after);
    QCOMPARE(NameNotices(result.clashingNames, result.namesChangedByStore), notices);
    // The store loads back as the same single engine.
    EngineTable reloaded;
    SetEngineTableHeaders(reloaded);
    // Two lines for one engine would not both be kept by a load. A count of 0 shows that nothing
    // the import stored is put aside.
    QCOMPARE(LoadEngineTable(reloaded, store).setAside.count, 0);
}
