#include "core/EngineNames.h"
#include "core/EngineStore.h"
#include "core/StoreBackup.h"
#include "core/StoreEncoding.h"
#include "support/TableSnapshot.h"
#include "support/TestFiles.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using vrk::test::ReadFileBytes;
using vrk::test::Snapshot;
using vrk::test::StoreLine;
using vrk::test::WriteFileBytes;

using namespace vrk;

namespace {

// Engine i of a generated store and its fields: some empty, letter case mixed, every line
// different.
QByteArray GeneratedName(int i)
{
    return (i % 3 == 0 ? "engine " : "Engine ") + QByteArray::number(i);
}
QByteArray GeneratedField(int i, int col)
{
    return (i + col) % 11 == 0 ? QByteArray() : QByteArray::number((i * 31 + col * 7) % 1000);
}
QByteArray GeneratedLine(int i)
{
    QList<QByteArray> fields{QByteArray::number(i + 1), GeneratedName(i)};
    for (int col = 2; col < EngineColumnCount; ++col)
        fields.append(GeneratedField(i, col));
    return StoreLine(fields);
}

// Names of the engine rows, top down, with empty names for rows without an engine.
QStringList EngineNames(const EngineTable &table, int rows)
{
    QStringList names;
    for (int r = 1; r <= rows; ++r)
        names.append(table.Cell(ColEngine, r));
    return names;
}

} // namespace

class TestEngineStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedNameKey_data();
    void storedNameKey();
    void init();

    void split_data();
    void split();

    void save_emptyTable_isZeroBytes();
    void save_nameAndRating_is309FieldsWithCrLf();
    void save_trimsAndReplacesUnstorableCharacters_data();
    void save_trimsAndReplacesUnstorableCharacters();
    void save_emptiedRow_leavesGapInNumbers();
    void load_sortsIgnoringCase_andSaveRenumbers();
    void load_caseDuplicates_laterLineWinsFieldByField();
    void load_lineEndsAndEndOfFileByte();
    void load_storeLineRules_data();
    void load_storeLineRules();
    void load_utf8NamesInNormalFormC_data();
    void load_utf8NamesInNormalFormC();
    void load_rowCountGrowsByTwenty_data();
    void load_rowCountGrowsByTwenty();
    void load_encodingRoundTrip();
    void load_orderDoesNotDependOnLineOrder();
    void load_largeStore_everyRowItsLine_data();
    void load_largeStore_everyRowItsLine();
    void load_savedLargeStore_savesTheSameBytes_data();
    void load_savedLargeStore_savesTheSameBytes();
    void load_missingStore_isMissing();
    void load_storeIsFolder_isUnreadable();
    void save_keepsOneBackupGeneration_data();
    void save_keepsOneBackupGeneration();
    void save_failure_leavesOldStoreWhole_data();
    void save_failure_leavesOldStoreWhole();
    void save_lineTheLoadWouldRefuse_keepsOldStore();
    void save_inRunsAsInTurn_data();
    void save_inRunsAsInTurn();
    void save_backupCannotBeKept_keepsOldStore();
    void fileComparer_anyPiecesAnyDifference_data();
    void fileComparer_anyPiecesAnyDifference();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString store_;
    std::unique_ptr<EngineTable> table_;
};

void TestEngineStore::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    store_ = StorePath(dir_->path());
    table_ = std::make_unique<EngineTable>();
    SetEngineTableHeaders(*table_);
}

void TestEngineStore::split_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("empty field kept")
        << QStringLiteral("1;Name;;7;") << QStringList{"1", "Name", "", "7"};
    QTest::newRow("text after last ; is a field")
        << QStringLiteral("1;Name; 7 ") << QStringList{"1", "Name", "7"};
    QTest::newRow("blank after last ; is none")
        << QStringLiteral("1;Name; \t") << QStringList{"1", "Name"};
    QTest::newRow("fields trimmed")
        << QStringLiteral("  1 ; Na me \t;  ;\r\n") << QStringList{"1", "Na me", ""};
    QTest::newRow("no ;") << QStringLiteral("just text") << QStringList{"just text"};
    QTest::newRow("empty line") << QString() << QStringList{};
    QTest::newRow("blank line") << QStringLiteral(" \t ") << QStringList{};
    QTest::newRow("lone ;") << QStringLiteral(";") << QStringList{""};
}

void TestEngineStore::split()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QCOMPARE(SplitStoreFields(line), fields);
    QCOMPARE(SplitStoreFields(QByteArrayView(line.toLatin1())), fields);
}

void TestEngineStore::save_emptyTable_isZeroBytes()
{
    QVERIFY(WriteFileBytes(store_, StoreLine({"1", "Old"})));
    table_->SetCell(2, 1, QStringLiteral("2800")); // a row without an engine is not stored
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    QCOMPARE(ReadFileBytes(store_), QByteArray());
    // And a 0-byte store loads as a table without engines and 5 rows.
    EngineTable loaded;
    SetEngineTableHeaders(loaded);
    QCOMPARE(LoadEngineTable(loaded, store_).status, LoadResult::Loaded);
    QCOMPARE(loaded.RowCount(), 5);
    QVERIFY(!loaded.IsEngineRow(1));
}

void TestEngineStore::save_nameAndRating_is309FieldsWithCrLf()
{
    table_->SetCell(1, 1, QStringLiteral("Stockfish"));
    table_->SetCell(2, 1, QStringLiteral("3500"));
    int pumps = 0;
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_, [&] { ++pumps; }).failure);
    const QByteArray expected = "1;Stockfish;3500;" + QByteArray(306, ';') + "\r\n";
    QCOMPARE(ReadFileBytes(store_), expected);
    QCOMPARE(ReadFileBytes(store_).count(';'), 309);
    QCOMPARE(pumps, 4); // once per data row
    for (int r = 1; r < 5; ++r)
        QCOMPARE(table_->Cell(ColNumber, r), QString::number(r));
}

void TestEngineStore::save_trimsAndReplacesUnstorableCharacters_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("blanks trimmed") << QStringLiteral(" 2800 ") << QByteArray("2800");
    QTest::newRow("L stroke as ?") << QStringLiteral("\u0141") << QByteArray("?");
    QTest::newRow("e acute as 0xE9") << QStringLiteral("\u00e9") << QByteArray("\xe9");
    QTest::newRow("; as ,") << QStringLiteral("a;b") << QByteArray("a,b");
    // Reading drops CR and LF would split the line; 0x1A would end the file.
    QTest::newRow("line break as blank") << QStringLiteral("a\nb\rc") << QByteArray("a b c");
    QTest::newRow("0x1A as blank") << QStringLiteral("a\x1a"
                                                     "b")
                                   << QByteArray("a b");
}

void TestEngineStore::save_trimsAndReplacesUnstorableCharacters()
{
    QFETCH(QString, cell);
    QFETCH(QByteArray, stored);
    table_->SetCell(1, 1, QStringLiteral("E"));
    table_->SetCell(2, 1, cell);
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    QCOMPARE(ReadFileBytes(store_), StoreLine({"1", "E", stored}));

    EngineTable loaded;
    SetEngineTableHeaders(loaded);
    QCOMPARE(LoadEngineTable(loaded, store_).status, LoadResult::Loaded);
    QCOMPARE(loaded.Cell(2, 1), QString::fromLatin1(stored));
    QVERIFY(!loaded.IsEngineRow(2));
}

void TestEngineStore::save_emptiedRow_leavesGapInNumbers()
{
    for (int r = 1; r <= 3; ++r)
        table_->SetCell(1, r, QStringLiteral("E%1").arg(r));
    table_->ClearRow(2);
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    QCOMPARE(ReadFileBytes(store_), StoreLine({"1", "E1"}) + StoreLine({"3", "E3"}));
    QCOMPARE(table_->Cell(ColNumber, 2), QStringLiteral("2"));
}

void TestEngineStore::load_sortsIgnoringCase_andSaveRenumbers()
{
    QVERIFY(WriteFileBytes(store_, StoreLine({"7", "Zeta", "2700"}) + StoreLine({"8", "alpha"}) +
                                       StoreLine({"9", "Beta"})));
    const LoadResult loaded = LoadEngineTable(*table_, store_);
    QCOMPARE(loaded.status, LoadResult::Loaded);
    QCOMPARE(loaded.engines, 3);
    QCOMPARE(EngineNames(*table_, 4), (QStringList{"alpha", "Beta", "Zeta", ""}));
    QCOMPARE(table_->Cell(2, 3), QStringLiteral("2700"));
    QVERIFY(table_->Cell(ColNumber, 1).isEmpty()); // the stored number is never placed
    QCOMPARE(table_->RowCount(), 25);
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    QCOMPARE(ReadFileBytes(store_), StoreLine({"1", "alpha"}) + StoreLine({"2", "Beta"}) +
                                        StoreLine({"3", "Zeta", "2700"}));
}

void TestEngineStore::load_caseDuplicates_laterLineWinsFieldByField()
{
    QVERIFY(WriteFileBytes(store_, StoreLine({"1", "Komodo", "3400", "x", "", "5"}) +
                                       StoreLine({"2", "KOMODO", "", "y"})));
    LoadEngineTable(*table_, store_);
    QCOMPARE(EngineNames(*table_, 2), (QStringList{"KOMODO", ""}));
    QVERIFY(table_->Cell(2, 1).isEmpty()); // the later empty field replaces the rating
    QCOMPARE(table_->Cell(3, 1), QStringLiteral("y"));
    QVERIFY(
        table_->Cell(5, 1).isEmpty()); // every field of the later line is placed, empty ones too
}

void TestEngineStore::load_lineEndsAndEndOfFileByte()
{
    QVERIFY(WriteFileBytes(store_, "1;B;2;\n1;A\r;1;\r\r\n1;C;3;\x1a\r\n1;D;4;\n"));
    LoadEngineTable(*table_, store_);
    QCOMPARE(EngineNames(*table_, 4), (QStringList{"A", "B", "C", ""}));
    QCOMPARE(table_->Cell(2, 1), QStringLiteral("1"));
}

void TestEngineStore::load_storeLineRules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("firstRating");
    QTest::addColumn<int>("setAside");
    QTest::addColumn<int>("firstSetAside");
    const QByteArray full = StoreLine({"1", "E", "2800"}).chopped(2);
    // No store line in a file with text: refused, so that no save wipes it.
    QTest::newRow("no ;") << QByteArray("Engine\n") << true << QStringList{} << "" << 0 << 0;
    QTest::newRow("one field") << QByteArray("1;\n1;Engine\n") << true << QStringList{} << "" << 0
                               << 0;
    QTest::newRow("empty name") << QByteArray("1; ;2800;\n") << true << QStringList{} << "" << 0
                                << 0;
    QTest::newRow("notes") << QByteArray("Meeting; notes; more\nsecond line\n") << true
                           << QStringList{} << "" << 0 << 0;
    QTest::newRow("comma-separated")
        << QByteArray("1,Alpha,2800,,,\n2,Beta,,,\n") << true << QStringList{} << "" << 0 << 0;
    // Nothing to lose: loaded as no engines.
    QTest::newRow("empty file") << QByteArray() << false << QStringList{} << "" << 0 << 0;
    QTest::newRow("blank lines only")
        << QByteArray("\r\n \t\r\n") << false << QStringList{} << "" << 0 << 0;
    // The collator may not tell "A\x01x" from "Ax": the name's second line is found all the
    // same, whatever lies between the two in the order.
    QTest::newRow("second line of a name, a look-alike between")
        << StoreLine({"1", "Ax", "2700"}) + StoreLine({"1", "A\x01x", "2800"}) +
               StoreLine({"1", "ax", "2900"})
        << false << QStringList{"A\x01x", "ax"} << "2800" << 1 << 3;
    // Store lines, kept as they are.
    QTest::newRow("short line") << QByteArray("1;E;2800;\n") << false << QStringList{"E"} << "2800"
                                << 0 << 0;
    QTest::newRow("no row number")
        << QByteArray(";E;2800;\n") << false << QStringList{"E"} << "2800" << 0 << 0;
    QTest::newRow("signed row number")
        << QByteArray("-1;E;2800;\n") << false << QStringList{"E"} << "2800" << 0 << 0;
    QTest::newRow("final ; dropped")
        << QByteArray("1;E;2800\r\n") << false << QStringList{"E"} << "2800" << 0 << 0;
    QTest::newRow("spreadsheet copy")
        << QByteArray(full.chopped(1) + "7\n") << false << QStringList{"E"} << "2800" << 0 << 0;
    QTest::newRow("empty surplus fields") << QByteArray("1;E;" + QByteArray(400, ';') + "\n")
                                          << false << QStringList{"E"} << "" << 0 << 0;
    QTest::newRow("blank lines") << QByteArray("\n\n1;E;\n\n") << false << QStringList{"E"} << ""
                                 << 0 << 0;
    QTest::newRow("Latin-1") << QByteArray("1;Caf\xE9;\n") << false << QStringList{"Caf\u00e9"}
                             << "" << 0 << 0;
    QTest::newRow("UTF-8") << QByteArray("1;Caf\xC3\xA9;\n") << false << QStringList{"Caf\u00e9"}
                           << "" << 0 << 0;
    QTest::newRow("UTF-8 with byte-order mark")
        << QByteArray("\xEF\xBB\xBF"
                      "1;Caf\xC3\xA9;2800;\n")
        << false << QStringList{"Caf\u00e9"} << "2800" << 0 << 0;
    QTest::newRow("invalid UTF-8 is Latin-1")
        << QByteArray("1;Caf\xC3\xA9;\n2;Br\xFC;\n") << false
        << QStringList{"Br\u00fc", "Caf\u00c3\u00a9"} << "" << 0 << 0;
    // The encoding is decided over whole lines, eight ASCII bytes at a time.
    QTest::newRow("UTF-8 after a long ASCII run")
        << QByteArray("1;A long engine name \xC3\xA9;\n") << false
        << QStringList{"A long engine name \u00e9"} << "" << 0 << 0;
    QTest::newRow("invalid UTF-8 after a long ASCII run is Latin-1")
        << QByteArray("1;Caf\xC3\xA9;\n2;A long engine name \xFC;\n") << false
        << QStringList{"A long engine name \u00fc", "Caf\u00c3\u00a9"} << "" << 0 << 0;
    // Lines the load does not keep as they are: counted, with the first one's number.
    QTest::newRow("text among store lines") << QByteArray("1;A;1;\nnotes\n2;B;\n, ,\n") << false
                                            << QStringList{"A", "B"} << "1" << 2 << 2;
    QTest::newRow("second line of a name")
        << QByteArray("1;A;1;\n2;B;\n3;a;;\n") << false << QStringList{"a", "B"} << "" << 1 << 3;
    QTest::newRow("same name twice") << QByteArray("1;A;1;\n2;B;\n3; A ;2;\n") << false
                                     << QStringList{"A", "B"} << "2" << 1 << 3;
    QTest::newRow("surplus text") << QByteArray(full + "x;\n") << false << QStringList{"E"}
                                  << "2800" << 1 << 1;
    // A byte-order mark inside a line is a character of its field, not dropped.
    QTest::newRow("name of a byte-order mark (UTF-8)")
        << QByteArray("1;A;\n2;\xEF\xBB\xBF;\n3;\xEF\xBB\xBF"
                      "A;\n4;\xE6\x97\xA5;\n")
        << false << QStringList{"?", "?A", "A"} << "" << 3 << 2;
    // Held as the save writes it, and sorted so: a save and reload change nothing more.
    QTest::newRow("above U+00FF") << QByteArray("1;A;\n2;\xE6\x97\xA5 X;\n") << false
                                  << QStringList{"? X", "A"} << "" << 1 << 2;
}

void TestEngineStore::load_storeLineRules()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, refused);
    QFETCH(QStringList, names);
    QFETCH(QString, firstRating);
    QFETCH(int, setAside);
    QFETCH(int, firstSetAside);
    QVERIFY(WriteFileBytes(store_, file));
    const LoadResult loaded = LoadEngineTable(*table_, store_);
    QCOMPARE(loaded.status, refused ? LoadResult::Unreadable : LoadResult::Loaded);
    if (refused) {
        QVERIFY(loaded.failure.Text().endsWith(QStringLiteral(
            ": no line of the file is a store line (a row number, then the engine's name, "
            "each ended by \";\")")));
        QVERIFY(!table_->IsEngineRow(1));
        return;
    }
    QCOMPARE(EngineNames(*table_, static_cast<int>(names.size()) + 1), names + QStringList{""});
    QCOMPARE(table_->Cell(ColEloRating, 1), firstRating);
    QCOMPARE(loaded.setAside.count, setAside);
    QCOMPARE(loaded.setAside.firstLine, firstSetAside);
    QCOMPARE(loaded.setAsideBytes, setAside > 0 ? file : QByteArray());
    // Saving stays ISO 8859-1 with 309 fields a line.
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    QCOMPARE(ReadFileBytes(store_).count(';'), 309 * names.size());
}

void TestEngineStore::load_utf8NamesInNormalFormC_data()
{
    // A spreadsheet or an editor may write an accent as a letter and a combining mark, which
    // the store cannot hold; the one character it composes to, it can.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("setAside");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("decomposed accent")
        << QByteArray("1;Cafe\xCC\x81;2800;\n") << QStringList{"Caf\u00e9"} << 0
        << StoreLine({"1", "Caf\xE9", "2800"});
    QTest::newRow("decomposed and composed: one engine")
        << QByteArray("1;Caf\xC3\xA9;2800;\n2;CAFE\xCC\x81;2810;\n") << QStringList{"CAF\u00c9"}
        << 1 << StoreLine({"1", "CAF\xC9", "2810"});
    // Composed, still above U+00FF: the save writes "?", so the line is set aside.
    QTest::newRow("composes above U+00FF")
        << QByteArray("1;A;\n2;e\xCC\xA3 X;\n") << QStringList{"? X", "A"} << 1
        << QByteArray(StoreLine({"1", "? X"}) + StoreLine({"2", "A"}));
}

void TestEngineStore::load_utf8NamesInNormalFormC()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, names);
    QFETCH(int, setAside);
    QFETCH(QByteArray, saved);
    QVERIFY(WriteFileBytes(store_, file));
    const LoadResult loaded = LoadEngineTable(*table_, store_);
    QCOMPARE(loaded.status, LoadResult::Loaded);
    QCOMPARE(loaded.encoding, StoreTextEncoding::Utf8);
    QCOMPARE(EngineNames(*table_, static_cast<int>(names.size()) + 1), names + QStringList{""});
    QCOMPARE(loaded.setAside.count, setAside);
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    QCOMPARE(ReadFileBytes(store_), saved);
}

void TestEngineStore::load_rowCountGrowsByTwenty_data()
{
    QTest::addColumn<int>("engines");
    QTest::addColumn<int>("rowCount");
    QTest::newRow("1") << 1 << 5;
    QTest::newRow("2") << 2 << 25;
    QTest::newRow("21") << 21 << 25;
    QTest::newRow("22") << 22 << 45;
    QTest::newRow("41") << 41 << 45;
    QTest::newRow("42") << 42 << 65;
}

void TestEngineStore::load_rowCountGrowsByTwenty()
{
    QFETCH(int, engines);
    QFETCH(int, rowCount);
    QByteArray file;
    for (int i = 0; i < engines; ++i)
        file += StoreLine({"1", "Engine " + QByteArray::number(1000 + i)});
    QVERIFY(WriteFileBytes(store_, file));
    LoadEngineTable(*table_, store_);
    QCOMPARE(table_->RowCount(), rowCount);
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    for (int r = 1; r < rowCount; ++r)
        QCOMPARE(table_->Cell(ColNumber, r), QString::number(r));
}

void TestEngineStore::load_encodingRoundTrip()
{
    table_->SetCell(1, 1, QStringLiteral("\u0141ukasz"));
    table_->SetCell(1, 2, QStringLiteral("Ren\u00e9"));
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    QVERIFY(ReadFileBytes(store_).contains("1;?ukasz;"));
    QVERIFY(ReadFileBytes(store_).contains("2;Ren\xe9;"));
    EngineTable loaded;
    SetEngineTableHeaders(loaded);
    LoadEngineTable(loaded, store_);
    QCOMPARE(EngineNames(loaded, 2), (QStringList{"?ukasz", QStringLiteral("Ren\u00e9")}));
}

void TestEngineStore::load_orderDoesNotDependOnLineOrder()
{
    // Names a collator may not tell apart still come out in one fixed order: in a UTF-8 store,
    // and in one of ISO 8859-1 (a control character is ignored by many collators).
    for (const QList<QByteArray> &names :
         {QList<QByteArray>{"e\xcc\x81", "\xc3\xa9", "Engine-1", "Engine 1", "engine1"},
          QList<QByteArray>{"A\x01x", "Ax", "a\x02y", "Engine-1", "Engine 1", "A\x01\x02x"}}) {
        for (const char *locale : {"C", "en_US"}) {
            QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
            QStringList first;
            for (int round = 0; round < 2; ++round) {
                QByteArray file;
                for (qsizetype i = 0; i < names.size(); ++i)
                    file += StoreLine({"1", names[round == 0 ? i : names.size() - 1 - i]});
                QVERIFY(WriteFileBytes(store_, file));
                EngineTable table;
                SetEngineTableHeaders(table);
                LoadEngineTable(table, store_);
                const QStringList order = EngineNames(table, static_cast<int>(names.size()));
                // The two ways of writing "é" are one engine; every name of the second set is one.
                QCOMPARE(order.count(QString()), names.contains("Ax") ? 0 : 1);
                if (round == 0)
                    first = order;
                else
                    QCOMPARE(order, first);
            }
            QLocale::setDefault(QLocale::c());
        }
    }
}

void TestEngineStore::load_largeStore_everyRowItsLine_data()
{
    // Thousands of lines, several MiB: loaded on several threads in several runs of lines.
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<int>("engines");
    QTest::addColumn<StoreTextEncoding>("encoding");
    QTest::addColumn<int>("setAside");
    QTest::newRow("as a save writes it") << QByteArray() << 6000 << StoreTextEncoding::Latin1 << 1;
    // The quick load has made every row when the last line sends the file to the careful one.
    QTest::newRow("a second line of a name last")
        << StoreLine({"1", "ENGINE 17", "2999"}) << 6000 << StoreTextEncoding::Latin1 << 2;
    QTest::newRow("a UTF-8 name last")
        << StoreLine({"1", "Caf\xc3\xa9", "2999"}) << 6001 << StoreTextEncoding::Utf8 << 1;
    QTest::newRow("a field too many last")
        << GeneratedLine(6000).replace("\r\n", "7;\r\n") << 6001 << StoreTextEncoding::Latin1 << 2;
}

void TestEngineStore::load_largeStore_everyRowItsLine()
{
    QFETCH(QByteArray, last);
    QFETCH(int, engines);
    QFETCH(StoreTextEncoding, encoding);
    QFETCH(int, setAside);
    const int generated = 6000;
    QByteArray file = "\r\n";
    for (int n = 0; n < generated; ++n) {
        // Not in the order of the names; a note of the user's in the middle.
        file += GeneratedLine((n * 4127) % generated);
        if (n == generated / 2)
            file += "a note, not a store line\r\n\r\n";
    }
    file += last;
    QVERIFY(WriteFileBytes(store_, file));
    const LoadResult loaded = LoadEngineTable(*table_, store_);
    QCOMPARE(loaded.status, LoadResult::Loaded);
    QCOMPARE(loaded.engines, engines);
    QCOMPARE(loaded.encoding, encoding);
    QCOMPARE(loaded.setAside.count, setAside);
    QCOMPARE(loaded.setAside.firstLine, generated / 2 + 3);

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QHash<QString, int> generatedIndex;
    for (int i = 0; i < generated; ++i)
        generatedIndex.insert(QString::fromLatin1(GeneratedName(i)), i);
    for (int r = 1; r <= engines; ++r) {
        const QString name = table_->Cell(ColEngine, r);
        if (r > 1)
            QVERIFY2(collator.compare(table_->Cell(ColEngine, r - 1).toCaseFolded(),
                                      name.toCaseFolded()) <= 0,
                     qPrintable(name));
        if (!generatedIndex.contains(name))
            continue; // the added engine
        const int i = generatedIndex.value(name);
        // Every cell of a sample of rows, the last cell of every row.
        for (int col = r % 97 == 0 ? 2 : EngineColumnCount - 1; col < EngineColumnCount; ++col) {
            QCOMPARE(table_->Cell(col, r), QString::fromLatin1(GeneratedField(i, col)));
        }
    }
    QVERIFY(table_->Cell(ColEngine, engines + 1).isEmpty());
    if (last.contains("ENGINE 17")) {
        const int row = FindRowOfEngine(*table_, QStringLiteral("ENGINE 17"));
        QVERIFY(row > 0);
        QCOMPARE(table_->Cell(ColEloRating, row), QStringLiteral("2999"));
        QCOMPARE(table_->Cell(EngineColumnCount - 1, row), QString()); // the later line's field
    }
}

void TestEngineStore::load_savedLargeStore_savesTheSameBytes_data()
{
    // A saved store is sorted, which the load relies on to place its rows without a sort; a
    // line out of place (in the same run of lines, or in runs read apart) still finds its row.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("as a save writes it") << 0 << 0 << QByteArray("\r\n");
    QTest::newRow("line feeds only") << 0 << 0 << QByteArray("\n");
    QTest::newRow("two neighbours swapped") << 3000 << 3001 << QByteArray("\r\n");
    QTest::newRow("the first and the last line swapped") << 0 << 5999 << QByteArray("\r\n");
    QTest::newRow("the last line first") << -1 << 5999 << QByteArray("\r\n");
    // The lines on either side of the first 4 MiB, where the load cuts its first piece: each
    // piece is in order, only the two together are not.
    QTest::newRow("the lines at the end of a piece swapped") << -2 << 4 << QByteArray("\r\n");
}

void TestEngineStore::load_savedLargeStore_savesTheSameBytes()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, lineEnd);
    // Several MiB, read in several pieces, each on several threads.
    const int generated = 6000;
    QByteArray file;
    for (int n = 0; n < generated; ++n)
        file += GeneratedLine((n * 4127) % generated);
    QVERIFY(WriteFileBytes(store_, file));
    QCOMPARE(LoadEngineTable(*table_, store_).engines, generated);
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    const QByteArray saved = ReadFileBytes(store_);

    QList<QByteArray> lines = saved.split('\n');
    QVERIFY(lines.takeLast().isEmpty());
    if (from == -2) {
        const qsizetype cut = saved.lastIndexOf('\n', (qsizetype(to) << 20) - 1);
        const auto last = static_cast<int>(saved.first(cut).count('\n'));
        lines.swapItemsAt(last, last + 1);
    } else if (from >= 0) {
        lines.swapItemsAt(from, to);
    } else {
        lines.move(to, 0);
    }
    QByteArray changed;
    for (QByteArray &line : lines)
        changed += line.chopped(1) + lineEnd;
    QVERIFY(WriteFileBytes(store_, changed));
    EngineTable table;
    SetEngineTableHeaders(table);
    const LoadResult loaded = LoadEngineTable(table, store_);
    QCOMPARE(loaded.status, LoadResult::Loaded);
    QCOMPARE(loaded.engines, generated);
    QCOMPARE(loaded.setAside.count, 0);
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store_).failure);
    QVERIFY(ReadFileBytes(store_) == saved);
}

void TestEngineStore::load_missingStore_isMissing()
{
    QCOMPARE(LoadEngineTable(*table_, store_).status, LoadResult::Missing);
    QCOMPARE(table_->RowCount(), 5);
}

void TestEngineStore::load_storeIsFolder_isUnreadable()
{
    QVERIFY(QDir().mkpath(store_));
    const LoadResult loaded = LoadEngineTable(*table_, store_);
    QCOMPARE(loaded.status, LoadResult::Unreadable);
    QVERIFY2(loaded.failure.Text().contains(QStringLiteral("VRK_Tool.INI")),
             qPrintable(loaded.failure.Text()));
}

void TestEngineStore::save_keepsOneBackupGeneration_data()
{
    // "<missing>" stands for no file (ReadFileBytes gives it for a missing one).
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QByteArray>("backup");
    QTest::addColumn<QByteArray>("backupAfter");
    QTest::addColumn<bool>("unchanged");
    QTest::addColumn<bool>("linkedBackup");
    const QByteArray missing("<missing>");
    const QByteArray saved = StoreLine({"1", "New", "2800"});
    const QByteArray older = StoreLine({"1", "Older"});
    const QByteArray other = StoreLine({"1", "Other", "2700"});
    QTest::newRow("first save: no backup") << missing << missing << missing << false << false;
    QTest::newRow("change: previous bytes kept") << other << missing << other << false << false;
    QTest::newRow("change: previous backup replaced") << other << older << other << false << false;
    QTest::newRow("empty store changed") << QByteArray() << older << QByteArray() << false << false;
    // The same bytes again (every start-up saves): the one generation must survive.
    QTest::newRow("same bytes: nothing written") << saved << older << older << true << false;
    QTest::newRow("same bytes, no backup") << saved << missing << missing << true << false;
    // A save killed between its backup's link and its rename leaves the backup another link of
    // the store: the next change must not leave its own link name behind.
    QTest::newRow("backup is a link of the store")
        << other << QByteArray("<link>") << other << false << true;
}

void TestEngineStore::save_keepsOneBackupGeneration()
{
    QFETCH(QByteArray, store);
    QFETCH(QByteArray, backup);
    QFETCH(QByteArray, backupAfter);
    QFETCH(bool, unchanged);
    QFETCH(bool, linkedBackup);
    const QByteArray missing("<missing>");
    const QString backupPath = store_ + QStringLiteral(".bak");
    if (store != missing)
        QVERIFY(WriteFileBytes(store_, store));
    if (linkedBackup)
        QVERIFY(::link(QFile::encodeName(store_).constData(),
                       QFile::encodeName(backupPath).constData()) == 0);
    else if (backup != missing)
        QVERIFY(WriteFileBytes(backupPath, backup));
    const QDateTime before = QFileInfo(store_).lastModified();
    QTest::qWait(store == missing ? 0 : 20);

    table_->SetCell(ColEngine, 1, QStringLiteral("New"));
    table_->SetCell(ColEloRating, 1, QStringLiteral("2800"));
    const SaveResult saved = SaveEngineTable(*table_, SuiteStartColumn, store_);
    QVERIFY2(!saved.failure, qPrintable(saved.FailureText()));
    QCOMPARE(saved.unchanged, unchanged);
    QCOMPARE(ReadFileBytes(store_), StoreLine({"1", "New", "2800"}));
    QCOMPARE(ReadFileBytes(backupPath), backupAfter);
    if (unchanged)
        QCOMPARE(QFileInfo(store_).lastModified(), before);
    // No temporary names left behind.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(),
             backupAfter == missing ? 1 : 2);

    // The next change keeps these bytes: one generation, never more.
    table_->SetCell(ColEloRating, 1, QStringLiteral("2900"));
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    QCOMPARE(ReadFileBytes(backupPath), StoreLine({"1", "New", "2800"}));
}

// A line longer than the load takes would make the next start refuse the whole store.
void TestEngineStore::save_lineTheLoadWouldRefuse_keepsOldStore()
{
    table_->SetCell(ColEngine, 1, QStringLiteral("Small"));
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    const QByteArray old = ReadFileBytes(store_);
    table_->SetCell(ColEngine, 2, QString(MaxStoreLineBytes, u'n'));
    const SaveResult saved = SaveEngineTable(*table_, SuiteStartColumn, store_);
    QVERIFY(saved.failure.has_value());
    QVERIFY2(saved.FailureText().contains(QStringLiteral("longer than 64 MiB")),
             qPrintable(saved.FailureText()));
    QCOMPARE(ReadFileBytes(store_), old);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // A line of the longest length the load takes is saved and read back.
    table_->SetCell(ColEngine, 2, QString(MaxStoreLineBytes - 2 * EngineColumnCount, u'n'));
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    EngineTable reloaded;
    SetEngineTableHeaders(reloaded);
    QCOMPARE(LoadEngineTable(reloaded, store_).engines, 2);
}

void TestEngineStore::save_inRunsAsInTurn_data()
{
    QTest::addColumn<int>("tooLongRow"); // 0: none
    QTest::newRow("7,000 engines, emptied rows, wide names") << 0;
    // After the first run, whose lines are written before it; rows of a later batch of runs
    // are still to be numbered.
    QTest::newRow("a line too long, rows left after it") << 2000;
}

// Without a pump that lets the window in, the save makes its lines in runs on threads; with
// one, row by row. The bytes, the failure and the table's numbers must be the same.
void TestEngineStore::save_inRunsAsInTurn()
{
    QFETCH(int, tooLongRow);
    const int engines = 7000;
    table_->SetRowCount(engines + 1);
    for (int r = 1; r <= engines; ++r) {
        if (r % 97 == 0)
            continue; // an emptied row: no line, and its number still counts
        table_->SetCell(ColEngine, r,
                        r % 50 == 0 ? QStringLiteral("\u03a9 %1").arg(r)
                                    : QStringLiteral("E%1").arg(r));
        for (int c = SuiteStartColumn; c < EngineColumnCount; c += 7)
            table_->SetCell(c, r, QString::number(r * c % 1000));
    }
    if (tooLongRow)
        table_->SetCell(ColEngine, tooLongRow, QString(MaxStoreLineBytes, u'n'));
    QTemporaryDir inTurnDir;
    const QString inTurnStore = StorePath(inTurnDir.path());
    // Numbers that only the save writes: each save must write them all.
    for (int r = 1; r <= engines; ++r)
        table_->SetCell(ColNumber, r, QString());
    const SaveResult inTurn = SaveEngineTable(*table_, SuiteStartColumn, inTurnStore, [] {});
    const QList<QStringList> numberedInTurn = Snapshot(*table_);
    for (int r = 1; r <= engines; ++r)
        table_->SetCell(ColNumber, r, QString());
    const SaveResult inRuns = SaveEngineTable(*table_, SuiteStartColumn, store_);
    QCOMPARE(inRuns.FailureText().replace(dir_->path(), QString()),
             inTurn.FailureText().replace(inTurnDir.path(), QString()));
    QCOMPARE(inRuns.failure.has_value(), tooLongRow != 0);
    QCOMPARE(QFile::exists(store_), tooLongRow == 0);
    QVERIFY(ReadFileBytes(store_) == ReadFileBytes(inTurnStore));
    QVERIFY(Snapshot(*table_) == numberedInTurn);
}

// The one save failure that is not the store's own: its message names the backup.
void TestEngineStore::save_backupCannotBeKept_keepsOldStore()
{
    table_->SetCell(ColEngine, 1, QStringLiteral("Old"));
    QVERIFY(!SaveEngineTable(*table_, SuiteStartColumn, store_).failure);
    const QByteArray old = ReadFileBytes(store_);
    const QString backup = store_ + QStringLiteral(".bak");
    QVERIFY(QDir().mkpath(backup + QStringLiteral("/inside"))); // neither linked over nor copied
    table_->SetCell(ColEngine, 1, QStringLiteral("New"));
    const SaveResult saved = SaveEngineTable(*table_, SuiteStartColumn, store_);
    QVERIFY(saved.failure.has_value());
    QVERIFY(saved.backupFailed);
    QCOMPARE(saved.failure->path, backup);
    QVERIFY2(
        saved.FailureText().startsWith(
            QStringLiteral("cannot keep the backup %1: ").arg(QDir::toNativeSeparators(backup))),
        qPrintable(saved.FailureText()));
    QCOMPARE(ReadFileBytes(store_), old);
}

void TestEngineStore::save_failure_leavesOldStoreWhole_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("store path is a folder") << QStringLiteral("folder");
    QTest::newRow("data folder is gone") << QStringLiteral("gone");
}

void TestEngineStore::save_failure_leavesOldStoreWhole()
{
    QFETCH(QString, how);
    QString path = store_;
    if (how == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(store_));
        QVERIFY(WriteFileBytes(store_ + QStringLiteral("/inside"), "keep"));
    } else {
        path = StorePath(dir_->path() + QStringLiteral("/gone"));
    }
    table_->SetCell(1, 1, QStringLiteral("E"));
    const SaveResult saved = SaveEngineTable(*table_, SuiteStartColumn, path);
    QVERIFY(saved.failure.has_value());
    QVERIFY2(saved.FailureText().contains(QStringLiteral("VRK_Tool.INI")),
             qPrintable(saved.FailureText()));
    QCOMPARE(table_->Cell(ColNumber, 1), QStringLiteral("1")); // renumbered all the same
    if (how == QLatin1String("folder"))
        QCOMPARE(ReadFileBytes(store_ + QStringLiteral("/inside")), QByteArray("keep"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(),
             0); // no temporary left
}

void TestEngineStore::storedNameKey_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored"); // the text a save writes
    QTest::newRow("ASCII") << "Stockfish 16"
                           << "Stockfish 16";
    QTest::newRow("ISO 8859-1") << QStringLiteral("Caf\u00e9 \u00c6")
                                << QStringLiteral("Caf\u00e9 \u00c6");
    QTest::newRow("blanks at the ends") << " Padded\t"
                                        << "Padded";
    QTest::newRow("tab inside kept") << "Tab\tInside"
                                     << "Tab\tInside";
    QTest::newRow("semicolon") << "Semi;Colon"
                               << "Semi,Colon";
    QTest::newRow("CR and LF") << "A\rB\nC"
                               << "A B C";
    QTest::newRow("end-of-file byte") << QStringLiteral("A\u001AB") << "A B";
    QTest::newRow("above ISO 8859-1") << QStringLiteral("\u65e5\u672c X") << "?? X";
    QTest::newRow("empty") << ""
                           << "";
}

// The key under which the store tells names apart is that of the text a save writes, also on
// the way that skips the round trip for a name written as it is.
void TestEngineStore::storedNameKey()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QCOMPARE(StoredNameText(name), stored);
    QCOMPARE(StoredNameKey(name), NameKey(stored));
}

void TestEngineStore::fileComparer_anyPiecesAnyDifference_data()
{
    // What the save writes, compared with the file it replaces, in pieces of any size (the
    // comparer reads the file a quarter of a MiB at a time).
    QTest::addColumn<int>("pieceBytes");
    QTest::addColumn<qsizetype>("changedAt"); // -1: the same bytes
    QTest::addColumn<qsizetype>("fedBytes");  // of the file's 700,001
    QTest::addColumn<bool>("same");
    const qsizetype size = 700001;
    QTest::newRow("the same, in one piece") << int(size) << qsizetype(-1) << size << true;
    QTest::newRow("the same, in pieces across the reads")
        << 100003 << qsizetype(-1) << size << true;
    QTest::newRow("a byte changed in the second read")
        << int(size) << qsizetype(300000) << size << false;
    QTest::newRow("the last byte changed") << 4096 << size - 1 << size << false;
    QTest::newRow("fewer bytes than the file") << 262144 << qsizetype(-1) << size - 1 << false;
    QTest::newRow("more bytes than the file") << int(size) << qsizetype(-1) << size + 1 << false;
}

void TestEngineStore::fileComparer_anyPiecesAnyDifference()
{
    QFETCH(int, pieceBytes);
    QFETCH(qsizetype, changedAt);
    QFETCH(qsizetype, fedBytes);
    QFETCH(bool, same);
    QByteArray file(700001, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char('a' + i * 7 % 23);
    QVERIFY(WriteFileBytes(store_, file));
    QByteArray fed = file.left(fedBytes);
    if (fedBytes > file.size())
        fed += 'x';
    if (changedAt >= 0)
        fed[changedAt] = '#';
    FileComparer comparer(store_);
    QVERIFY(comparer.Existed());
    for (qsizetype at = 0; at < fed.size(); at += pieceBytes)
        comparer.Feed(
            QByteArrayView(fed).sliced(at, std::min<qsizetype>(pieceBytes, fed.size() - at)));
    QCOMPARE(comparer.Same(), same);
    QCOMPARE(comparer.Differs(), changedAt >= 0 || fedBytes > file.size());
}

QTEST_GUILESS_MAIN(TestEngineStore)
#include "tst_enginestore.moc"
