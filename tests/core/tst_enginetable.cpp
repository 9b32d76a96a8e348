#include "core/EngineStore.h"
#include "core/EngineTable.h"
#include "core/WholeFile.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <thread>

using namespace vrk;

class TestEngineTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trim_data();
    void trim();
    void newTable_hasFiveRowsAndReadsEmptyOutside();
    void headers_namesAndSuiteBlocks();
    void clearRow_emptiesEveryCellAndNoLongerAnEngine();
    void setRowCount_notifiesListenerAndDropsCells();
    void nameRevision_movesOnlyForNameChanges();
    void findRowOfEngine_data();
    void findRowOfEngine();
    void cell_keepsEveryText_data();
    void cell_keepsEveryText();
    void rewrites_matchAPlainModel();
    void setCellsLatin1_anyFieldsGiveTheirTexts_data();
    void setCellsLatin1_anyFieldsGiveTheirTexts();
    void placeStoreLine_onlyLinesNeedingNoTrim_data();
    void placeStoreLine_onlyLinesNeedingNoTrim();
    void setColCount_shrinkDropsCellsGrowReadsEmpty();
    void lineRows_outliveTheirBlockAndStayWritable_data();
    void lineRows_outliveTheirBlockAndStayWritable();
    void longRows_keepEveryCellAndTheirLine_data();
    void longRows_keepEveryCellAndTheirLine();
    void wideTexts_alwaysFindAnIndex_data();
    void wideTexts_alwaysFindAnIndex();
    void placedRows_anyFirstUseKeepsTheLine_data();
    void placedRows_anyFirstUseKeepsTheLine();
};

void TestEngineTable::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("blanks") << QStringLiteral("  2800 ") << QStringLiteral("2800");
    QTest::newRow("controls") << QStringLiteral("\t\r\n\x01x y\x1f") << QStringLiteral("x y");
    QTest::newRow("nbsp kept") << QStringLiteral("\u00a0x\u00a0")
                               << QStringLiteral("\u00a0x\u00a0");
    QTest::newRow("all blank") << QStringLiteral(" \t ") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("inner kept") << QStringLiteral("a  b") << QStringLiteral("a  b");
}

void TestEngineTable::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(TrimText(text), trimmed);
    QCOMPARE(IsBlankText(text), trimmed.isEmpty());
    QCOMPARE(QString::fromLatin1(TrimBytes(text.toLatin1())), trimmed);
    QCOMPARE(TrimmedView(QStringView(text)), trimmed);
    QCOMPARE(QString::fromLatin1(TrimmedView(QByteArrayView(text.toLatin1()))), trimmed);
}

void TestEngineTable::newTable_hasFiveRowsAndReadsEmptyOutside()
{
    EngineTable table;
    QCOMPARE(table.RowCount(), 5);
    QCOMPARE(table.ColCount(), 9);
    table.SetCell(1, 2, QStringLiteral("x"));
    QCOMPARE(table.Cell(1, 2), QStringLiteral("x"));
    QVERIFY(table.Cell(1, 5).isEmpty());
    QVERIFY(table.Cell(1, -1).isEmpty());
    QVERIFY(table.Cell(400, 1).isEmpty());
    table.SetCell(1, 5, QStringLiteral("beyond")); // writes outside are ignored
    table.SetRowCount(6);
    QVERIFY(table.Cell(1, 5).isEmpty());
}

void TestEngineTable::headers_namesAndSuiteBlocks()
{
    EngineTable table;
    SetEngineTableHeaders(table);
    QCOMPARE(table.ColCount(), 309);
    const QStringList fixed = {QStringLiteral("Nr."),
                               QStringLiteral("Engine"),
                               QStringLiteral("Elo Rating"),
                               QStringLiteral("Move Estimate"),
                               QStringLiteral("Score Estimate"),
                               QStringLiteral("Best Moves"),
                               QStringLiteral("VRK Score"),
                               QStringLiteral("Move Elo Diff"),
                               QStringLiteral("Score Elo Diff")};
    for (int col = 0; col < fixed.size(); ++col)
        QCOMPARE(table.Cell(col, 0), fixed[col]);
    for (int col = 9; col <= 14; ++col)
        QCOMPARE(table.Cell(col, 0), QStringLiteral("VRK01"));
    QCOMPARE(table.Cell(15, 0), QStringLiteral("VRK02"));
    QCOMPARE(table.Cell(303, 0), QStringLiteral("VRK50"));
    QCOMPARE(table.Cell(308, 0), QStringLiteral("VRK50"));
    QCOMPARE(SuiteColumn(50, SuiteTime), 308);
}

void TestEngineTable::clearRow_emptiesEveryCellAndNoLongerAnEngine()
{
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(0, 1, QStringLiteral("1"));
    table.SetCell(1, 1, QStringLiteral("Engine"));
    table.SetCell(308, 1, QStringLiteral("5"));
    QVERIFY(table.IsEngineRow(1));
    table.ClearRow(1);
    QVERIFY(!table.IsEngineRow(1));
    QVERIFY(table.Cell(0, 1).isEmpty());
    QVERIFY(table.Cell(308, 1).isEmpty());
    QCOMPARE(table.RowCount(), 5);
    table.SetCell(1, 2, QStringLiteral(" \t"));
    QVERIFY(!table.IsEngineRow(2));
}

void TestEngineTable::setRowCount_notifiesListenerAndDropsCells()
{
    EngineTable table;
    QList<QPair<int, int>> calls;
    table.SetRowCountListener([&](int oldCount, int newCount) {
        calls.append({oldCount, newCount});
    });
    table.SetRowCount(25);
    table.SetRowCount(25);
    QCOMPARE(calls, (QList<QPair<int, int>>{{5, 25}}));
}

void TestEngineTable::nameRevision_movesOnlyForNameChanges()
{
    EngineTable table;
    SetEngineTableHeaders(table);
    const auto names = table.NameRevision();
    const auto cells = table.Revision();
    table.SetCell(2, 1, QStringLiteral("2800"));
    QCOMPARE(table.NameRevision(), names);
    QVERIFY(table.Revision() > cells);
    table.SetCell(1, 1, QStringLiteral("A"));
    QVERIFY(table.NameRevision() > names);
    const auto afterName = table.NameRevision();
    table.ClearRow(1);
    QVERIFY(table.NameRevision() > afterName);
    // New rows are empty: growing names nothing, so name indexes need no rebuild.
    const auto beforeGrowth = table.NameRevision();
    table.SetRowCount(table.RowCount() + 20);
    QCOMPARE(table.NameRevision(), beforeGrowth);
    table.SetRowCount(3);
    QVERIFY(table.NameRevision() > beforeGrowth);
}

void TestEngineTable::findRowOfEngine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::newRow("exact") << QStringLiteral("Beta") << 2;
    QTest::newRow("first of two") << QStringLiteral("Alpha") << 1;
    QTest::newRow("trimmed cell") << QStringLiteral("Gamma") << 4;
    QTest::newRow("case counts") << QStringLiteral("beta") << -1;
    QTest::newRow("empty never matches a row without engine") << QString() << -1;
    // The rows are looked at in ranges on several threads: the first match still wins.
    QTest::newRow("beyond ISO 8859-1, far down") << QStringLiteral("\u03a9-Engine") << 6000;
    QTest::newRow("ISO 8859-1 beyond ASCII") << QStringLiteral("Caf\u00e9") << 7000;
    QTest::newRow("first of two in two ranges") << QStringLiteral("Late") << 4000;
    QTest::newRow("a wide cell's name as ISO 8859-1 is not it") << QStringLiteral("?-Engine") << -1;
}

void TestEngineTable::findRowOfEngine()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(ColEngine, 1, QStringLiteral("Alpha"));
    table.SetCell(ColEngine, 2, QStringLiteral("Beta"));
    table.SetCell(ColEngine, 3, QStringLiteral("Alpha"));
    table.SetCell(ColEngine, 4, QStringLiteral(" Gamma\t"));
    table.SetRowCount(10000);
    for (int r = 5; r < 10000; ++r)
        table.SetCell(ColEngine, r, QStringLiteral("E%1").arg(r));
    table.SetCell(ColEngine, 6000, QStringLiteral(" \u03a9-Engine"));
    table.SetCell(ColEngine, 7000, QStringLiteral("Caf\u00e9"));
    table.SetCell(ColEngine, 4000, QStringLiteral("Late"));
    table.SetCell(ColEngine, 9500, QStringLiteral("Late"));
    QCOMPARE(FindRowOfEngine(table, name), row);
}

namespace {
// The store field of a cell as the save writes it, one cell at a time.
QByteArray StoreFieldsOneByOne(const EngineTable &table, int row)
{
    QByteArray out;
    for (int c = 0; c < table.ColCount(); ++c) {
        AppendStoreField(out, table.Cell(c, row));
        out.append(';');
    }
    return out;
}
} // namespace

void TestEngineTable::cell_keepsEveryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("heldAsBytes");
    QTest::newRow("number") << QStringLiteral("2800") << true;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("latin-1 letter") << QStringLiteral("Caf\u00e9 \u00ff") << true;
    QTest::newRow("inner blanks and tab") << QStringLiteral("a \t b") << true;
    QTest::newRow("nul inside") << QString(QStringLiteral("a") + QChar(0) + u'b') << true;
    QTest::newRow("above U+00FF") << QStringLiteral("\u0141ukasz") << false;
    QTest::newRow("surrogate pair") << QStringLiteral("x\U0001F600") << false;
    QTest::newRow("leading blank") << QStringLiteral(" 2800") << false;
    QTest::newRow("trailing tab") << QStringLiteral("2800\t") << false;
    QTest::newRow("only blanks") << QStringLiteral("   ") << false;
    QTest::newRow("semicolon") << QStringLiteral("Deep;Blue") << false;
    QTest::newRow("line feed") << QStringLiteral("a\nb") << false;
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << false;
    QTest::newRow("end-of-file byte") << QStringLiteral("a\x1a"
                                                        "b")
                                      << false;
}

void TestEngineTable::cell_keepsEveryText()
{
    QFETCH(QString, text);
    QFETCH(bool, heldAsBytes);
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(ColEngine, 1, QStringLiteral("E"));
    table.SetCell(ColEloRating, 1, text);
    QCOMPARE(table.Cell(ColEloRating, 1), text);
    QCOMPARE(table.TrimmedCell(ColEloRating, 1), TrimText(text));
    QCOMPARE(table.IsCellBlank(ColEloRating, 1), IsBlankText(text));
    QByteArrayView bytes;
    QCOMPARE(table.CellLatin1(ColEloRating, 1, bytes), heldAsBytes);
    if (heldAsBytes)
        QCOMPARE(QString::fromLatin1(bytes), text);
    // The same text given as bytes, where it has a byte form, is the same cell.
    if (!text.contains(QRegularExpression(QStringLiteral("[^\\x00-\\xff]")))) {
        table.SetCellLatin1(ColMoveEstimate, 1, text.toLatin1());
        QCOMPARE(table.Cell(ColMoveEstimate, 1), text);
    }
    QByteArray fields;
    table.AppendStoreFields(fields, 1, table.ColCount());
    QCOMPARE(fields, StoreFieldsOneByOne(table, 1));
}

// Many rewrites of varying length and kind, in random order, keep every cell what was last
// written, and the save's fast path writes what encoding each cell on its own writes.
void TestEngineTable::rewrites_matchAPlainModel()
{
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetRowCount(4);
    const int rows = 3;
    std::vector<QString> model(static_cast<std::size_t>(rows * table.ColCount()));
    const QStringList kinds = {QString(),
                               QStringLiteral("7"),
                               QStringLiteral("12345678901234567890"),
                               QStringLiteral("\u0141"),
                               QStringLiteral(" pad "),
                               QStringLiteral("a;b"),
                               QStringLiteral("Engine \u00e9")};
    QRandomGenerator random(15);
    // Rows start as a load places them: a store line's fields as views into it. Row 3's line
    // has blanks around its fields, so it cannot be taken as it lies.
    std::vector<QByteArray> lines;
    for (int r = 1; r <= rows; ++r) {
        QByteArray line;
        for (int c = 1; c < table.ColCount(); ++c) {
            const QString text = QString::number(random.bounded(1000));
            line += (r == 3 ? " " + text.toLatin1() + " " : text.toLatin1()) + ';';
            model[static_cast<std::size_t>((r - 1) * table.ColCount() + c)] = text;
        }
        std::vector<QByteArrayView> fields;
        ForEachStoreField(line, -1, [&](QByteArrayView field) { fields.push_back(field); });
        table.SetCellsLatin1(r, ColEngine, line, fields);
        QByteArray stored;
        table.AppendStoreFields(stored, r, table.ColCount());
        QCOMPARE(stored, ';' + TrimBytes(line).replace(' ', QByteArray()));
        lines.push_back(line); // the table must not point into it
    }
    lines.clear();
    for (int step = 0; step < 20000; ++step) {
        const int r = 1 + random.bounded(rows);
        const int c = random.bounded(table.ColCount());
        QString text = kinds[random.bounded(kinds.size())];
        if (random.bounded(2))
            text += QString::number(random.bounded(100000));
        table.SetCell(c, r, text);
        model[static_cast<std::size_t>((r - 1) * table.ColCount() + c)] = text;
        if (step % 997 == 0) {
            for (int rr = 1; rr <= rows; ++rr) {
                QByteArray fields;
                table.AppendStoreFields(fields, rr, table.ColCount());
                QCOMPARE(fields, StoreFieldsOneByOne(table, rr));
            }
        }
    }
    for (int r = 1; r <= rows; ++r) {
        for (int c = 0; c < table.ColCount(); ++c)
            QCOMPARE(table.Cell(c, r),
                     model[static_cast<std::size_t>((r - 1) * table.ColCount() + c)]);
    }
    table.ClearRow(2);
    for (int c = 0; c < table.ColCount(); ++c)
        QVERIFY(table.Cell(c, 2).isEmpty());
    QCOMPARE(table.Cell(5, 3), model[static_cast<std::size_t>(2 * table.ColCount() + 5)]);
}

void TestEngineTable::setCellsLatin1_anyFieldsGiveTheirTexts_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QList<int>>("cuts"); // begin and size of each field within the line
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("a store line's fields")
        << QByteArray("Name;2800;;7;") << QList<int>{0, 4, 5, 4, 10, 0, 11, 1}
        << QStringList{"Name", "2800", "", "7"};
    QTest::newRow("a field holding the separator")
        << QByteArray("a;b;c;") << QList<int>{0, 3, 4, 1} << QStringList{"a;b", "c"};
    QTest::newRow("fields apart by another byte")
        << QByteArray("ab|cd;") << QList<int>{0, 2, 3, 2} << QStringList{"ab", "cd"};
    QTest::newRow("last field at the line's end")
        << QByteArray("ab;cd") << QList<int>{0, 2, 3, 2} << QStringList{"ab", "cd"};
    QTest::newRow("blank kept inside a field")
        << QByteArray(" ab;c d;") << QList<int>{0, 3, 4, 3} << QStringList{" ab", "c d"};
}

// Whatever views a caller passes, each cell gets its field's text; the line's bytes are taken
// in one piece only where that gives the same.
void TestEngineTable::setCellsLatin1_anyFieldsGiveTheirTexts()
{
    QFETCH(QByteArray, line);
    QFETCH(QList<int>, cuts);
    QFETCH(QStringList, texts);
    std::vector<QByteArrayView> fields;
    for (qsizetype i = 0; i + 1 < cuts.size(); i += 2)
        fields.push_back(QByteArrayView(line).sliced(cuts[i], cuts[i + 1]));
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCellsLatin1(1, ColEngine, line, fields);
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(table.Cell(ColEngine + i, 1), texts[i]);
    QVERIFY(table.Cell(ColEngine + int(texts.size()), 1).isEmpty());
    QByteArray stored;
    table.AppendStoreFields(stored, 1, table.ColCount());
    QCOMPARE(stored, StoreFieldsOneByOne(table, 1));
    line.fill('#'); // the table keeps its own copy
    QCOMPARE(table.Cell(ColEngine, 1), texts[0]);
}

void TestEngineTable::placeStoreLine_onlyLinesNeedingNoTrim_data()
{
    // A table of five columns: a store line of it holds five ";"-ended fields.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("rowWritten");
    QTest::addColumn<QStringList>("texts"); // columns 1..4; none when the line is refused
    struct Case
    {
        const char *name;
        QByteArray line;
        bool rowWritten;
        QStringList texts;
    };
    const QList<Case> cases = {
        {"saved line", "1;E;2800;;7;", false, {"E", "2800", "", "7"}},
        {"no row number", ";E;1;2;3;", false, {"E", "1", "2", "3"}},
        {"blank inside a field", "1;E x;1;2;3;", false, {"E x", "1", "2", "3"}},
        {"last field empty", "1;E;1;2;;", false, {"E", "1", "2", ""}},
        {"Latin-1 letters", "1;Caf\xe9 \xa0;1;2;3;", false, {"Caf\u00e9 \u00a0", "1", "2", "3"}},
        {"leading blank", "1;E; 1;2;3;", false, {}},
        {"trailing blank", "1;E;1 ;2;3;", false, {}},
        {"blank field", "1;E;1; ;3;", false, {}},
        {"tab after the name", "1;E\t;1;2;3;", false, {}},
        {"a field too few", "1;E;1;2;", false, {}},
        {"a field too many", "1;E;1;2;3;4;", false, {}},
        {"no final ;", "1;E;1;2;3", false, {}},
        {"CR inside", "1;E;1\r2;2;3;", false, {}},
        {"LF inside", "1;E;1\n2;2;3;", false, {}},
        {"0x1A inside",
         "1;E;1\x1a"
         "2;2;3;",
         false,
         {}},
        {"row written before", "1;E;1;2;3;", true, {}},
    };
    // Each line also with a long name and with a long last field: the check reads sixteen
    // bytes at a time, and what decides must count wherever it lies.
    const QByteArray pad = "Engine with a long name, 64-bit ";
    const QByteArray digits(40, '9');
    for (const Case &c : cases) {
        QTest::newRow(c.name) << c.line << c.rowWritten << c.texts;
        QByteArray line = c.line;
        line.insert(line.indexOf(';') + 1, pad);
        QStringList texts = c.texts;
        if (!texts.isEmpty())
            texts[0].prepend(QString::fromLatin1(pad));
        QTest::newRow(QByteArray(c.name).append(", long name").constData())
            << line << c.rowWritten << texts;
        if (!c.line.endsWith(';'))
            continue;
        line = c.line;
        line.insert(line.size() - 1, digits);
        texts = c.texts;
        if (!texts.isEmpty())
            texts[3].append(QString::fromLatin1(digits));
        QTest::newRow(QByteArray(c.name).append(", long last field").constData())
            << line << c.rowWritten << texts;
    }
}

// The one-pass check must take exactly the lines whose fields need nothing done to them: any
// other line goes cell by cell, or the save would write untrimmed or broken fields.
void TestEngineTable::placeStoreLine_onlyLinesNeedingNoTrim()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, rowWritten);
    QFETCH(QStringList, texts);
    EngineTable table;
    table.SetColCount(5);
    if (rowWritten)
        table.SetCell(3, 1, QStringLiteral("x"));
    const std::uint64_t revision = table.Revision();
    const bool placed = table.PlaceStoreLine(1, line);
    QCOMPARE(placed, !texts.isEmpty());
    if (!placed) {
        QCOMPARE(table.Revision(), revision);
        QCOMPARE(table.Cell(ColEngine, 1), QString());
        return;
    }
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(table.Cell(ColEngine + i, 1), texts[i]);
    QCOMPARE(table.Cell(ColNumber, 1), QString()); // the save writes the row's own number
    QByteArray stored;
    table.AppendStoreFields(stored, 1, table.ColCount());
    QCOMPARE(stored, StoreFieldsOneByOne(table, 1));
    QCOMPARE(stored, ';' + line.mid(line.indexOf(';') + 1));
    line.fill('#'); // the table keeps its own copy
    QCOMPARE(table.Cell(ColEngine, 1), texts[0]);
    // A write afterwards replaces one cell and keeps the others.
    table.SetCell(2, 1, QStringLiteral("12345"));
    QCOMPARE(table.Cell(2, 1), QStringLiteral("12345"));
    QCOMPARE(table.Cell(4, 1), texts[3]);
}

void TestEngineTable::setColCount_shrinkDropsCellsGrowReadsEmpty()
{
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(ColEngine, 1, QStringLiteral("A"));
    table.SetCell(300, 1, QStringLiteral("far"));
    table.SetCell(301, 1, QStringLiteral("\u0141"));
    table.SetColCount(100);
    QVERIFY(table.Cell(300, 1).isEmpty());
    table.SetColCount(EngineColumnCount);
    QVERIFY(table.Cell(300, 1).isEmpty());
    QVERIFY(table.Cell(301, 1).isEmpty());
    QCOMPARE(table.Cell(ColEngine, 1), QStringLiteral("A"));
    table.SetCell(300, 1, QStringLiteral("back"));
    QCOMPARE(table.Cell(300, 1), QStringLiteral("back"));
}

namespace {
// A store line of an engine (row number 1) whose last field, "42", starts `lastAt` bytes after
// the name: the name, `longField` if given, then fields of digits as long as that takes.
QByteArray StoreLineWithLastFieldAt(qsizetype lastAt, const QByteArray &longField = {})
{
    QByteArray body = "Engine;";
    if (!longField.isEmpty())
        body += longField + ';';
    const int fields = EngineColumnCount - 2 - (longField.isEmpty() ? 1 : 2);
    const qsizetype digits = lastAt - body.size() - fields;
    for (int i = 0; i < fields; ++i) {
        QByteArray field(digits * (i + 1) / fields - digits * i / fields, '0');
        for (qsizetype k = 0; k < field.size(); ++k)
            field[k] = char('0' + (i + k) % 10);
        body += field + ';';
    }
    Q_ASSERT(body.size() == lastAt);
    return "1;" + body + "42;";
}

enum class RowWrites
{
    AsLine,     // PlaceStoreLine, else cell by cell as the careful load writes
    CellByCell, // SetCellLatin1 of each field
    Rewritten,  // placed, every cell rewritten many times at other lengths, then back
};
} // namespace

void TestEngineTable::longRows_keepEveryCellAndTheirLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("writes");
    // A row's text is addressed in 15 bits: lines and cells around and past 32 KiB.
    const QList<std::pair<const char *, QByteArray>> lines = {
        {"usual line", StoreLineWithLastFieldAt(1200)},
        {"line ending at the last offset", StoreLineWithLastFieldAt(0x7FFF - 3)},
        {"line a byte longer", StoreLineWithLastFieldAt(0x7FFF - 2)},
        {"last field at 0x7FFF", StoreLineWithLastFieldAt(0x7FFF)},
        {"last field at 0x8000", StoreLineWithLastFieldAt(0x8000)},
        {"line of 100 KB", StoreLineWithLastFieldAt(100000)},
        {"a cell longer than a row holds", StoreLineWithLastFieldAt(41000, QByteArray(40000, 'n'))},
    };
    const QList<std::pair<const char *, RowWrites>> ways = {{"as a line", RowWrites::AsLine},
                                                            {"cell by cell", RowWrites::CellByCell},
                                                            {"rewritten", RowWrites::Rewritten}};
    for (const auto &[name, line] : lines) {
        for (const auto &[how, writes] : ways)
            QTest::addRow("%s, %s", name, how) << line << int(writes);
    }
}

// However a row's text passes what its offsets address, every cell keeps its text exactly and
// the save writes the line it came from; the load reads it back the same.
void TestEngineTable::longRows_keepEveryCellAndTheirLine()
{
    QFETCH(QByteArray, line);
    QFETCH(int, writes);
    std::vector<QByteArrayView> fields;
    ForEachStoreField(line, -1, [&](QByteArrayView field) { fields.push_back(field); });
    QCOMPARE(int(fields.size()), EngineColumnCount);
    const std::span<const QByteArrayView> named(fields.data() + 1, fields.size() - 1);

    EngineTable table;
    SetEngineTableHeaders(table);
    switch (RowWrites(writes)) {
    case RowWrites::AsLine:
    case RowWrites::Rewritten:
        if (!table.PlaceStoreLine(1, line))
            table.SetCellsLatin1(1, ColEngine, line, named);
        break;
    case RowWrites::CellByCell:
        for (int c = ColEngine; c < EngineColumnCount; ++c)
            table.SetCellLatin1(c, 1, fields[std::size_t(c)]);
        break;
    }
    if (RowWrites(writes) == RowWrites::Rewritten) {
        for (int round = 1; round <= 12; ++round) {
            for (int c = ColEngine + 1; c < EngineColumnCount; ++c)
                table.SetCellLatin1(c, 1,
                                    fields[std::size_t(c)].toByteArray() +
                                        QByteArray((round * 37 + c) % 200, 'x'));
        }
        for (int c = ColEngine + 1; c < EngineColumnCount; ++c)
            table.SetCellLatin1(c, 1, fields[std::size_t(c)]);
    }
    const QByteArray expected = ';' + line.mid(line.indexOf(';') + 1);
    const auto check = [&](const EngineTable &t) {
        for (int c = ColEngine; c < EngineColumnCount; ++c)
            QCOMPARE(t.Cell(c, 1), QString::fromLatin1(fields[std::size_t(c)]));
        QByteArray stored;
        t.AppendStoreFields(stored, 1, EngineColumnCount);
        QCOMPARE(stored, StoreFieldsOneByOne(t, 1));
        QCOMPARE(stored, expected);
    };
    check(table);
    if (QTest::currentTestFailed())
        return;

    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store).failure);
    QByteArray saved;
    QVERIFY(!ReadWholeFile(store, saved));
    QCOMPARE(saved, line + "\r\n");
    EngineTable loaded;
    SetEngineTableHeaders(loaded);
    QCOMPARE(LoadEngineTable(loaded, store).status, LoadResult::Loaded);
    check(loaded);
}

void TestEngineTable::wideTexts_alwaysFindAnIndex_data()
{
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("writes");
    // A row's texts beside it are addressed in 15 bits too.
    QTest::newRow("store table, more rewrites than indexes") << EngineColumnCount << 100000;
    QTest::newRow("widest table, every column wide")
        << EngineTable::MaxColCount << 3 * EngineTable::MaxColCount;
}

// Texts kept beside the row, written again and again (each rewrite leaves a dead text until
// the row is packed), in a row whose every column may hold one: none is ever lost.
void TestEngineTable::wideTexts_alwaysFindAnIndex()
{
    QFETCH(int, cols);
    QFETCH(int, writes);
    EngineTable table;
    table.SetColCount(cols + 1);
    QCOMPARE(table.ColCount(), std::min(cols + 1, EngineTable::MaxColCount));
    table.SetColCount(cols);
    std::vector<QString> model(static_cast<std::size_t>(cols));
    const auto write = [&](int c, const QString &text) {
        table.SetCell(c, 1, text);
        model[std::size_t(c)] = text;
    };
    for (int c = 0; c < cols; ++c)
        write(c, QStringLiteral("\u0141%1").arg(c));
    QRandomGenerator random(16);
    for (int i = 0; i < writes; ++i) {
        const int c = random.bounded(cols);
        const QString n = QString::number(i);
        switch (random.bounded(4)) {
        case 0:
            write(c, n); // held as bytes
            break;
        case 1:
            write(c, QStringLiteral(" ") + n); // a blank at an end: beside the row
            break;
        default:
            write(c, QStringLiteral("\u0141") + n);
            break;
        }
    }
    for (int c = 0; c < cols; ++c)
        QCOMPARE(table.Cell(c, 1), model[std::size_t(c)]);
    QByteArray stored;
    table.AppendStoreFields(stored, 1, cols);
    QCOMPARE(stored, StoreFieldsOneByOne(table, 1));
}

void TestEngineTable::placedRows_anyFirstUseKeepsTheLine_data()
{
    // A row placed from a store line has no cell offsets until a cell past its name is used:
    // whatever comes first must see the line's cells.
    QTest::addColumn<QString>("firstUse");
    for (const char *use :
         {"save", "number", "numbers again and again", "empty text", "empty text uncounted", "read",
          "suite cell read", "blank test", "wide text", "column count grows",
          "column count shrinks", "threads read"})
        QTest::newRow(use) << QString::fromLatin1(use);
}

void TestEngineTable::placedRows_anyFirstUseKeepsTheLine()
{
    QFETCH(QString, firstUse);
    // Past the first columns, which a placed row finds without its slots.
    constexpr int cols = 24;
    EngineTable table;
    table.SetColCount(cols);
    table.SetRowCount(40);
    // Cells of several lengths, an empty one among them, so offsets matter.
    std::vector<std::vector<QString>> model;
    std::vector<QByteArray> lines;
    for (int r = 1; r < 40; ++r) {
        std::vector<QString> cells(cols);
        QByteArray line = QByteArray::number(r) + ';';
        for (int c = 1; c < cols; ++c) {
            cells[std::size_t(c)] = c == 1   ? QStringLiteral("Engine %1").arg(r)
                                    : c == 4 ? QString()
                                             : QString::number(r * 1000 / c + c * 7);
            line += cells[std::size_t(c)].toLatin1() + ';';
        }
        QVERIFY(table.PlaceStoreLine(r, line));
        model.push_back(std::move(cells));
        lines.push_back(line);
    }
    const auto cell = [&](int c, int r) -> QString & {
        return model[std::size_t(r - 1)][std::size_t(c)];
    };
    int expectedCols = cols;
    if (firstUse == QLatin1String("save")) {
        QByteArray saved;
        table.AppendStoreFields(saved, 5, cols);
        // As the line came, without its row number: a load keeps none.
        QCOMPARE(saved, lines[4].mid(lines[4].indexOf(';')));
    } else if (firstUse == QLatin1String("number")) {
        table.SetCell(ColNumber, 5, QStringLiteral("5"));
        cell(0, 5) = QStringLiteral("5");
    } else if (firstUse == QLatin1String("numbers again and again")) {
        // Numbers of other lengths each time leave dead text until the row is packed.
        for (int i = 0; i < 600; ++i)
            table.SetCell(ColNumber, 5, QString::number(i * 37));
        cell(0, 5) = QString::number(599 * 37);
    } else if (firstUse == QLatin1String("empty text")) {
        table.SetCellLatin1(3, 5, QByteArrayView(""));
        cell(3, 5).clear();
    } else if (firstUse == QLatin1String("empty text uncounted")) {
        table.SetCellLatin1Uncounted(3, 5, QByteArrayView(""));
        table.CountWrites();
        cell(3, 5).clear();
    } else if (firstUse == QLatin1String("read")) {
        QCOMPARE(table.Cell(7, 5), cell(7, 5)); // a fixed column, found without slots
    } else if (firstUse == QLatin1String("suite cell read")) {
        QCOMPARE(table.Cell(20, 5), cell(20, 5));
    } else if (firstUse == QLatin1String("blank test")) {
        QVERIFY(table.IsCellBlank(4, 5));
        QVERIFY(!table.IsCellBlank(5, 5));
        QVERIFY(table.IsEngineRow(5));
    } else if (firstUse == QLatin1String("wide text")) {
        table.SetCell(ColNumber, 5, QStringLiteral("\u0141"));
        cell(0, 5) = QStringLiteral("\u0141");
    } else if (firstUse == QLatin1String("column count grows")) {
        table.SetColCount(cols + 3);
        expectedCols = cols + 3;
        for (auto &cells : model)
            cells.resize(std::size_t(expectedCols));
    } else if (firstUse == QLatin1String("column count shrinks")) {
        table.SetColCount(cols - 3);
        expectedCols = cols - 3;
        for (auto &cells : model)
            cells.resize(std::size_t(expectedCols));
    } else if (firstUse == QLatin1String("threads read")) {
        // Several threads read the same rows at once; each must see every cell.
        std::vector<std::thread> threads;
        std::vector<int> wrong(6, 0);
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&, t] {
                for (int r = 1; r < 40; ++r)
                    for (int c = cols - 1; c >= 0; --c)
                        wrong[std::size_t(t)] += table.Cell(c, r) != cell(c, r);
            });
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(wrong, std::vector<int>(6, 0));
    }
    for (int r = 1; r < 40; ++r) {
        for (int c = 0; c < expectedCols; ++c)
            QCOMPARE(table.Cell(c, r), cell(c, r));
        QByteArray saved;
        table.AppendStoreFields(saved, r, expectedCols);
        QCOMPARE(saved, StoreFieldsOneByOne(table, r));
    }
    // Written after its first use, the row still takes every write.
    table.SetCell(2, 5, QStringLiteral("2999"));
    QCOMPARE(table.Cell(2, 5), QStringLiteral("2999"));
    QCOMPARE(table.Cell(3, 5), cell(3, 5));
}

QTEST_GUILESS_MAIN(TestEngineTable)
#include "tst_enginetable.moc"

void TestEngineTable::lineRows_outliveTheirBlockAndStayWritable_data()
{
    QTest::addColumn<int>("blockLines"); // lines the block has room for; -1: no block
    QTest::newRow("every row in the block") << 3;
    QTest::newRow("block too small: the rest on the heap") << 1;
    QTest::newRow("empty block") << 0;
    QTest::newRow("no block") << -1;
}

void TestEngineTable::lineRows_outliveTheirBlockAndStayWritable()
{
    QFETCH(int, blockLines);
    const QList<QByteArray> lines = {"1;Alpha;2800;x;;", "2;Beta;;y;z;", "3;Gamma;1;2;3;"};
    auto table = std::make_unique<EngineTable>();
    table->SetColCount(5);
    {
        std::size_t room = 0;
        for (int i = 0; i < blockLines; ++i)
            room += RowBlock::BytesFor(5, static_cast<std::size_t>(lines[i].size()));
        std::optional<RowBlock> block;
        if (blockLines >= 0)
            block.emplace(room);
        std::vector<EngineTable::LineRow> made(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY(made[i].Make(5, lines[i], block ? &*block : nullptr));
        EngineTable::LineRow other;
        QVERIFY(other.Make(6, "1;Alpha;2800;x;;;"));
        QVERIFY(!table->TakeLineRow(1, other)); // made for another column count
        QVERIFY(!EngineTable::LineRow().Make(5, "1;Alpha;2800;x;")); // a field short
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY(table->TakeLineRow(static_cast<int>(lines.size() - i), made[i]));
        QVERIFY(!made[0].IsMade());
        EngineTable::LineRow again;
        QVERIFY(again.Make(5, lines[0]));
        QVERIFY(!table->TakeLineRow(1, again)); // the row holds a line already
    } // the block's handle and the made rows are gone; the rows keep their memory
    QCOMPARE(table->Cell(ColEngine, 3), QStringLiteral("Alpha"));
    QCOMPARE(table->Cell(2, 3), QStringLiteral("2800"));
    QCOMPARE(table->Cell(4, 2), QStringLiteral("z"));
    QByteArray saved;
    table->AppendStoreFields(saved, 1, 5);
    QCOMPARE(saved, QByteArray(";Gamma;1;2;3;"));

    // Writes grow a row past the room it was made with, and move it to the heap.
    table->SetCell(3, 3, QString(5000, QLatin1Char('w')));
    table->SetCell(4, 1, QStringLiteral("4"));
    table->ClearRow(2);
    table->SetColCount(7);
    table->SetCell(6, 1, QStringLiteral("new"));
    QCOMPARE(table->Cell(3, 3), QString(5000, QLatin1Char('w')));
    QCOMPARE(table->Cell(ColEngine, 3), QStringLiteral("Alpha"));
    QCOMPARE(table->Cell(4, 1), QStringLiteral("4"));
    QCOMPARE(table->Cell(6, 1), QStringLiteral("new"));
    QCOMPARE(table->Cell(ColEngine, 2), QString());
    table.reset(); // the last users of the block let go of it
}
