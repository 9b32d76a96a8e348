/*
 * Merges the bytes of a second engine store into an EngineTable and checks the cells, rows, counts
 * and messages that come out. The tests build a table and a file in memory, call MergeExtraIni and
 * read the table and the MergeResult; some also save the table and compare or reload the store.
 * They pin down the rules of a merge: names match without regard to letter case, a filled cell
 * keeps its value, an empty one takes the file's, a new engine goes to the first free row, and a
 * refused file leaves the table as it was.
 */
#include "core/EngineNames.h"
#include "core/EngineStore.h"
#include "core/EngineTable.h"
#include "core/StoreEncoding.h"
#include "import/ExtraMerge.h"
#include "support/TableSnapshot.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using vrk::test::Snapshot;

using namespace vrk;

namespace {

using Cells = QMap<int, QString>;

// One store line of 309 ";"-ended fields; columns not given are empty.
QByteArray StoreLine(const Cells &cells, int fieldCount = EngineColumnCount)
{
    // The last field gets its ";" as well, as in a saved line. A fieldCount above
    // EngineColumnCount makes a line that is too wide, with empty fields at its end.
    QByteArray line;
    for (int c = 0; c < fieldCount; ++c)
        line += cells.value(c).toLatin1() + ';';
    return line + "\r\n";
}

// Puts rows[r] in table row r + 1, as engines start at row 1. An empty entry in rows leaves its
// table row without an engine, which is how the tests make a gap. The table gets at least one row
// more than there are entries, so the last one fits whatever rowCount says.
void SetUp(EngineTable &table, const QList<Cells> &rows,
           int rowCount = EngineTable::InitialRowCount)
{
    SetEngineTableHeaders(table);
    table.SetRowCount(std::max<int>(rowCount, int(rows.size()) + 1));
    for (int r = 0; r < rows.size(); ++r) {
        for (auto it = rows[r].cbegin(); it != rows[r].cend(); ++it)
            table.SetCell(it.key(), r + 1, it.value());
    }
}

// The name the merge gives its failures; the bytes are passed, as the front ends read them.
const QString ExtraPath = QStringLiteral("folder/extra.ini");

const QString Alpha = QStringLiteral("Alpha");
const QString Beta = QStringLiteral("Beta");
const QString Gamma = QStringLiteral("Gamma");

} // namespace

class TestExtraMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs these slots in the order they are declared here. A slot ending in _data is not a
    // test of its own: it supplies the rows for the slot whose name it extends.
    void alphaBetaGamma();
    void knownCells_neverOverwritten_data();
    void knownCells_neverOverwritten();
    void sameNewEngineTwice_secondOnlyFills();
    void newEngine_anyLineGivesTheSameRow_data();
    void newEngine_anyLineGivesTheSameRow();
    void growth_data();
    void growth();
    void emptiedRow_engineBelowKeepsItsRow();
    void newEngines_neverOverwriteRowsBelowGap();
    void linesWithoutName_placeNothing();
    void longFile_linesCountedInOrder_data();
    void longFile_linesCountedInOrder();
    void unreadableFile_changesNothing_data();
    void unreadableFile_changesNothing();
    void largeMerge_buildsNameIndexOnce_data();
    void largeMerge_buildsNameIndexOnce();
    void names_oneEngineForTheStore_data();
    void names_oneEngineForTheStore();
};

void TestExtraMerge::alphaBetaGamma()
{
    QTemporaryDir dir;
    EngineTable table;
    SetUp(table,
          {{{ColEngine, Alpha}, {ColEloRating, QStringLiteral("2500")}}, {{ColEngine, Beta}}});
    // Beta's line comes first and is spelt "beta", and the leading numbers 7 and 1 match no row of
    // the table. Lines must therefore be matched by name, not by position or number.
    const QByteArray extra = StoreLine({{0, QStringLiteral("7")},
                                        {ColEngine, QStringLiteral("beta")},
                                        {ColEloRating, QStringLiteral("2700")}}) +
                             StoreLine({{0, QStringLiteral("1")},
                                        {ColEngine, Gamma},
                                        {ColEloRating, QStringLiteral("2600")},
                                        {ColBestMoves, QStringLiteral("44")},
                                        {SuiteColumn(50, SuiteTime), QStringLiteral("9")}});
    const MergeResult result = MergeExtraIni(table, ExtraPath, extra);
    QCOMPARE(result.status, MergeResult::Merged);
    // The save has to come before the cell checks, because the number expected in row 3 is written
    // by it.
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, StorePath(dir.path())).failure);
    QCOMPARE(result.newEngines, 1);
    QCOMPARE(result.knownEngineLines, 1);
    QCOMPARE(table.Cell(ColEngine, 2), Beta); // the table's spelling stays
    QCOMPARE(table.Cell(ColEloRating, 2), QStringLiteral("2700"));
    QCOMPARE(table.Cell(ColEngine, 3), Gamma);
    QCOMPARE(table.Cell(ColEloRating, 3), QStringLiteral("2600"));
    QCOMPARE(table.Cell(ColBestMoves, 3), QStringLiteral("44")); // totals taken, not recomputed
    QCOMPARE(table.Cell(SuiteColumn(50, SuiteTime), 3), QStringLiteral("9"));
    QCOMPARE(table.Cell(ColNumber, 3), QStringLiteral("3")); // the save numbers it
    QCOMPARE(table.Cell(ColEloRating, 1), QStringLiteral("2500"));

    // A second table, loaded from the saved file, shows that the merged cells reached the store
    // and not just the table in memory.
    EngineTable reloaded;
    SetEngineTableHeaders(reloaded);
    QCOMPARE(LoadEngineTable(reloaded, StorePath(dir.path())).engines, 3);
    QCOMPARE(reloaded.Cell(ColEloRating, 2), QStringLiteral("2700"));
}

void TestExtraMerge::knownCells_neverOverwritten_data()
{
    // Each row gives what the table holds, what the file offers and what must remain. Blank text,
    // spaces or tabs, counts as empty on both sides: it can be filled in the table and fills
    // nothing from the file.
    QTest::addColumn<QString>("tableCell");
    QTest::addColumn<QString>("extraField");
    QTest::addColumn<QString>("result");
    QTest::newRow("value kept") << "2800"
                                << "2900"
                                << "2800";
    QTest::newRow("empty filled") << ""
                                  << "2900"
                                  << "2900";
    QTest::newRow("blank cell counts as empty") << "  "
                                                << "2900"
                                                << "2900";
    QTest::newRow("blank field fills nothing") << ""
                                               << "   "
                                               << "";
    QTest::newRow("blank field overwrites nothing") << "2800"
                                                    << " \t "
                                                    << "2800";
}

void TestExtraMerge::knownCells_neverOverwritten()
{
    QFETCH(QString, tableCell);
    QFETCH(QString, extraField);
    QFETCH(QString, result);
    EngineTable table;
    // The same value goes into a rating cell and a suite cell, so that both kinds of column are
    // held to one rule.
    SetUp(
        table,
        {{{ColEngine, Alpha}, {ColEloRating, tableCell}, {SuiteColumn(3, SuiteScore), tableCell}}});
    const QByteArray extra = StoreLine({{ColEngine, QStringLiteral("ALPHA")},
                                        {ColEloRating, extraField},
                                        {SuiteColumn(3, SuiteScore), extraField}});
    MergeExtraIni(table, ExtraPath, extra);
    QCOMPARE(TrimText(table.Cell(ColEloRating, 1)), result);
    QCOMPARE(TrimText(table.Cell(SuiteColumn(3, SuiteScore), 1)), result);
    QCOMPARE(table.Cell(ColEngine, 1), Alpha);
    // "ALPHA" was matched to Alpha, so no second engine may appear below it.
    QVERIFY(!table.IsEngineRow(2));
}

void TestExtraMerge::sameNewEngineTwice_secondOnlyFills()
{
    EngineTable table;
    SetUp(table, {{{ColEngine, Alpha}}});
    // The first line places Gamma in row 2, and the second must find it there although it was no
    // engine of the table when the merge began. Its rating of 1 loses to 2600, while its best
    // moves, 12, fill a cell the first line left empty.
    const QByteArray extra =
        StoreLine({{ColEngine, Gamma}, {ColEloRating, QStringLiteral("2600")}}) +
        StoreLine({{ColEngine, QStringLiteral("GAMMA")},
                   {ColEloRating, QStringLiteral("1")},
                   {ColBestMoves, QStringLiteral("12")}});
    const MergeResult result = MergeExtraIni(table, ExtraPath, extra);
    QCOMPARE(result.newEngines, 1);
    QCOMPARE(table.Cell(ColEngine, 2), Gamma);
    QCOMPARE(table.Cell(ColEloRating, 2), QStringLiteral("2600"));
    QCOMPARE(table.Cell(ColBestMoves, 2), QStringLiteral("12"));
    QVERIFY(!table.IsEngineRow(3));
}

// A line as a save writes it is taken in one piece; any other goes field by field. Both must
// give the same cells, counts and store bytes.
void TestExtraMerge::newEngine_anyLineGivesTheSameRow_data()
{
    QTest::addColumn<QByteArray>("line");
    const Cells cells = {{ColNumber, QStringLiteral("7")},
                         {ColEngine, QStringLiteral("Gamma 1.0")},
                         {ColEloRating, QStringLiteral("2600")},
                         {SuiteColumn(50, SuiteTime), QStringLiteral("31")}};
    const QByteArray saved = StoreLine(cells);
    // This line has the exact form of a save; the three after it each break that form in one way
    // without changing what the cells should hold.
    QTest::newRow("as saved") << saved;
    QByteArray spaced = saved;
    spaced.replace(";2600;", "; 2600 ;");
    QTest::newRow("blanks around a field") << spaced;
    // The suite time of suite 50 is the last column, so its ";" is the one before the line end.
    // The value must still be read when the line end closes it.
    QTest::newRow("without the last field's ;") << QByteArray(saved).replace(";31;\r\n", ";31\r\n");
    // Adds a field "x" past the last column. It has no cell to go to, so it must be dropped
    // without spoiling the rest of the line.
    QTest::newRow("a field more") << QByteArray(saved).replace("\r\n", "x;\r\n");
}

void TestExtraMerge::newEngine_anyLineGivesTheSameRow()
{
    QFETCH(QByteArray, line);
    QTemporaryDir dir;
    EngineTable table;
    SetUp(table, {{{ColEngine, Alpha}, {ColEloRating, QStringLiteral("2500")}}});
    const MergeResult result = MergeExtraIni(table, ExtraPath, line);
    QCOMPARE(result.newEngines, 1);
    // Four fields of the line are filled but three are counted: name, rating and suite time. The
    // number 7 is left out, and the save below writes 2 in its place, the engine's row.
    QCOMPARE(result.cellsWritten, 3);
    QCOMPARE(table.Cell(ColEngine, 2), QStringLiteral("Gamma 1.0"));
    QCOMPARE(table.Cell(ColEloRating, 2), QStringLiteral("2600"));
    QCOMPARE(table.Cell(SuiteColumn(50, SuiteTime), 2), QStringLiteral("31"));
    QCOMPARE(table.Cell(ColMoveEstimate, 2), QString());
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, StorePath(dir.path())).failure);
    // Comparing whole files also catches a stray blank, a wrong field count or a value in the
    // wrong column, which the cell checks above would miss.
    QCOMPARE(vrk::test::ReadFileBytes(StorePath(dir.path())),
             StoreLine({{ColNumber, QStringLiteral("1")},
                        {ColEngine, Alpha},
                        {ColEloRating, QStringLiteral("2500")}}) +
                 StoreLine({{ColNumber, QStringLiteral("2")},
                            {ColEngine, QStringLiteral("Gamma 1.0")},
                            {ColEloRating, QStringLiteral("2600")},
                            {SuiteColumn(50, SuiteTime), QStringLiteral("31")}}));
}

void TestExtraMerge::growth_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("rowCount");
    // With 5 rows, counting row 0, an engine in row 1 has three free rows below it (2 to 4). One
    // in row 2 has two, and that makes the table grow by 20. The same happens at 25 rows: engine
    // 21 leaves rows 22 to 24 free and fits, engine 22 leaves two and brings the table to 45.
    QTest::newRow("first engine fits") << 1 << 5;
    QTest::newRow("second line grows to 25") << 2 << 25;
    QTest::newRow("21 engines") << 21 << 25;
    QTest::newRow("22 engines") << 22 << 45;
}

void TestExtraMerge::growth()
{
    QFETCH(int, lines);
    QFETCH(int, rowCount);
    EngineTable table;
    SetUp(table, {});
    QByteArray bytes;
    for (int n = 1; n <= lines; ++n)
        bytes += StoreLine({{ColEngine, QStringLiteral("E%1").arg(n)}});
    MergeExtraIni(table, ExtraPath, bytes);
    QCOMPARE(table.RowCount(), rowCount);
    // The first and the last engine are read after the growth, so rows filled before it must keep
    // their cells.
    QCOMPARE(table.Cell(ColEngine, 1), QStringLiteral("E1"));
    QCOMPARE(table.Cell(ColEngine, lines), QStringLiteral("E%1").arg(lines));
}

void TestExtraMerge::emptiedRow_engineBelowKeepsItsRow()
{
    // Row 2 was emptied by Delete Engine Data. Beta below it is still a known engine: placed as
    // new in the emptied row, it had two lines, and the next load folded them with the old line
    // winning, so the merged cells were lost.
    EngineTable table;
    SetUp(table,
          {{{ColEngine, Alpha}}, {}, {{ColEngine, Beta}, {ColEloRating, QStringLiteral("2400")}}});
    const QByteArray extra = StoreLine({{ColEngine, QStringLiteral("beta")},
                                        {ColEloRating, QStringLiteral("2700")},
                                        {ColScoreEstimate, QStringLiteral("4")}});
    const MergeResult result = MergeExtraIni(table, ExtraPath, extra);
    QCOMPARE(result.newEngines, 0);
    // A line for a known engine must not claim the gap either: row 2 stays free.
    QVERIFY(!table.IsEngineRow(2));
    QCOMPARE(table.Cell(ColEngine, 3), Beta);
    QCOMPARE(table.Cell(ColEloRating, 3), QStringLiteral("2400"));  // a known engine's cell stays
    QCOMPARE(table.Cell(ColScoreEstimate, 3), QStringLiteral("4")); // an empty one is filled
}

void TestExtraMerge::newEngines_neverOverwriteRowsBelowGap()
{
    // After the emptied row is taken, the next new engine must not land on Beta's row.
    EngineTable table;
    SetUp(table,
          {{{ColEngine, Alpha}}, {}, {{ColEngine, Beta}, {ColEloRating, QStringLiteral("2400")}}});
    // Delta takes the gap in row 2. Epsilon finds Beta in row 3, passes over it and goes to row 4.
    // The line for beta comes last, so Beta must still be found by name after the search for a
    // free row has gone past it.
    const QByteArray extra =
        StoreLine({{ColEngine, QStringLiteral("Delta")}, {ColEloRating, QStringLiteral("1")}}) +
        StoreLine({{ColEngine, QStringLiteral("Epsilon")}, {ColEloRating, QStringLiteral("2")}}) +
        StoreLine({{ColEngine, QStringLiteral("beta")},
                   {ColEloRating, QStringLiteral("3")},
                   {ColScoreEstimate, QStringLiteral("4")}});
    const MergeResult result = MergeExtraIni(table, ExtraPath, extra);
    QCOMPARE(result.newEngines, 2);
    QCOMPARE(table.Cell(ColEngine, 2), QStringLiteral("Delta"));
    QCOMPARE(table.Cell(ColEngine, 3), Beta);
    QCOMPARE(table.Cell(ColEloRating, 3), QStringLiteral("2400"));
    QCOMPARE(table.Cell(ColScoreEstimate, 3), QStringLiteral("4")); // passed-over rows are known
    QCOMPARE(table.Cell(ColEngine, 4), QStringLiteral("Epsilon"));
    QCOMPARE(table.Cell(ColEloRating, 4), QStringLiteral("2"));
}

void TestExtraMerge::linesWithoutName_placeNothing()
{
    EngineTable table;
    SetUp(table, {{{ColEngine, Alpha}}});
    const QByteArray bytes = "\r\n   \r\n1;;2700;;\r\n2;\r\nno separator\r\n" +
                             StoreLine({{ColEngine, Gamma}, {ColEloRating, QStringLiteral("2600")}},
                                       EngineColumnCount + 3) +
                             "3;Delta";
    const MergeResult result = MergeExtraIni(table, ExtraPath, bytes);
    QCOMPARE(result.newEngines, 1);
    QCOMPARE(table.Cell(ColEngine, 2), Gamma);
    QCOMPARE(table.Cell(ColEloRating, 1), QString());
    // Not store lines: skipped and counted. "3;Delta" has a single ";"-ended field.
    QVERIFY(!table.IsEngineRow(3));
    QCOMPARE(result.skippedLines, 4);
    QCOMPARE(result.firstSkippedLine, 3);
}

void TestExtraMerge::longFile_linesCountedInOrder_data()
{
    // A file of 6,000 lines (blank ones every tenth), a line that is no store line at `junk`
    // and another one later: counted and numbered as read, wherever the file is cut for the
    // threads that prepare its lines.
    QTest::addColumn<int>("junk");
    QTest::newRow("first line") << 1;
    QTest::newRow("around the end of a block") << 2049;
    QTest::newRow("in the last block") << 5999;
}

void TestExtraMerge::longFile_linesCountedInOrder()
{
    QFETCH(int, junk);
    EngineTable table;
    SetUp(table, {{{ColEngine, Alpha}}});
    QByteArray bytes;
    int engines = 0;
    int blank = 0;
    for (int n = 1; n <= 6000; ++n) {
        if (n == junk || n == 6000) {
            bytes += "no separator\r\n";
        } else if (n % 10 == 0) {
            bytes += "  \r\n";
            ++blank;
        } else {
            // The rating holds the line's number, so a cell shows later which line it came from.
            bytes += StoreLine({{ColEngine, QStringLiteral("E %1").arg(++engines)},
                                {ColEloRating, QString::number(n)}});
        }
    }
    const MergeResult result = MergeExtraIni(table, ExtraPath, bytes);
    QCOMPARE(result.lines, 6000 - blank);
    QCOMPARE(result.skippedLines, 2);
    QCOMPARE(result.firstSkippedLine, junk);
    QCOMPARE(result.newEngines, engines);
    // Engine k is in row k + 1 with the number of its line: every one, as the text of the
    // blocks already merged is given back while later ones are read.
    int line = 0;
    for (int k = 1; k <= engines; ++k) {
        do
            ++line;
        while (line == junk || line % 10 == 0);
        QCOMPARE(table.Cell(ColEngine, k + 1), QStringLiteral("E %1").arg(k));
        QCOMPARE(table.Cell(ColEloRating, k + 1), QString::number(line));
    }
    // The last engine is in row engines + 1, because Alpha holds row 1. The row after it must be
    // empty, or a line was placed twice.
    QCOMPARE(table.Cell(ColEngine, engines + 2), QString());
}

void TestExtraMerge::unreadableFile_changesNothing_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    // A line the store's reader could not read back (it reads in 1 MiB steps), after one that
    // would merge.
    QTest::newRow("line too long")
        << StoreLine({{ColEngine, Beta}}) + QByteArray(MaxStoreLineBytes + (2 << 20), 'x') + "\r\n"
        << int(MergeResult::Unreadable) << QStringLiteral("a line is longer than 64 MiB");
    // Neither line contains a ";", so nothing can be read as a name. Skipped lines do no harm
    // beside store lines, but a file made of nothing else is refused.
    QTest::newRow("no store line")
        << QByteArray("[MaxValues]\r\nnEngines=1\r\n") << int(MergeResult::NotAStore)
        << QStringLiteral("no line of the file is a store line");
}

void TestExtraMerge::unreadableFile_changesNothing()
{
    QFETCH(QByteArray, extra);
    QFETCH(int, status);
    QFETCH(QString, reason);
    EngineTable table;
    SetUp(table, {{{ColEngine, Alpha}}});
    // Taken before the merge, as the whole table must be unchanged. In the first case Beta's line
    // is good and precedes the bad one, so a merge that wrote as it read would leave Beta behind.
    const QList<QStringList> before = Snapshot(table);
    const MergeResult result = MergeExtraIni(table, ExtraPath, extra);
    QCOMPARE(int(result.status), status);
    // ExtraPath is just a label for the message; the bytes come from the argument and no file is
    // created under that name.
    QCOMPARE(result.failure.path, ExtraPath);
    // The reason may go on after the expected text, so its start is compared.
    QVERIFY2(result.failure.reason.startsWith(reason), qPrintable(result.failure.reason));
    QCOMPARE(Snapshot(table), before);
}

void TestExtraMerge::largeMerge_buildsNameIndexOnce_data()
{
    QTest::addColumn<bool>("renameMidway");
    QTest::addColumn<int>("builds");
    // One build serves the whole merge if nobody else touches the names. An edit from outside
    // makes the index stale and costs one more build.
    QTest::newRow("nothing edited meanwhile") << false << 1;
    QTest::newRow("a name edited while the merge lets events through") << true << 2;
}

// 5,000 lines, half of them for the 2,500 known engines (spelt in other letter case), half new:
// the table grows 125 times by 20 rows, yet the name index is built once, not once per growth.
void TestExtraMerge::largeMerge_buildsNameIndexOnce()
{
    QFETCH(bool, renameMidway);
    QFETCH(int, builds);
    constexpr int known = 2500;
    EngineTable table;
    SetEngineTableHeaders(table);
    // The table starts with 2,505 rows, counting row 0. A new engine needs three free rows below
    // it, so New 1 in row 2,501 fits and New 2 causes the first growth. New 2500 in row 5,000
    // needs 5,004 rows, which 125 steps reach: 2,505 + 125 * 20 = 5,005.
    table.SetRowCount(known + 5);
    for (int r = 1; r <= known; ++r)
        table.SetCell(ColEngine, r, QStringLiteral("Known %1").arg(r));
    // Known and new engines alternate, so lookups of known names go on between the growths. An
    // index that was dropped whenever the table grew would be built again and again.
    QByteArray bytes;
    for (int n = 1; n <= known; ++n) {
        bytes += StoreLine({{ColEngine, QStringLiteral("KNOWN %1").arg(n)},
                            {ColEloRating, QString::number(2000 + n)}});
        bytes += StoreLine(
            {{ColEngine, QStringLiteral("New %1").arg(n)}, {ColEloRating, QString::number(n)}});
    }
    int pumps = 0;
    // The callback can change the table while the merge is running, so the merge may not assume
    // that names stay as they were at its start. The rename is made on the 5,000th call.
    const MergeResult result = MergeExtraIni(table, ExtraPath, bytes, [&] {
        // Row 1 renamed once, after its line was merged: the merge must see it.
        if (++pumps == 2 * known && renameMidway)
            table.SetCell(ColEngine, 1, QStringLiteral("Renamed"));
    });
    QCOMPARE(result.lines, 2 * known);
    QCOMPARE(result.nameIndexBuilds, builds);
    QCOMPARE(result.newEngines, known);
    // Row 2 got its rating from "KNOWN 2": 2000 + 2.
    QCOMPARE(table.Cell(ColEloRating, 2), QStringLiteral("2002"));
    QCOMPARE(table.Cell(ColEngine, known + 1), QStringLiteral("New 1"));
    // The 2,500 new engines fill rows 2,501 to 5,000 without a gap, in the order of their lines.
    QCOMPARE(table.Cell(ColEngine, 2 * known), QStringLiteral("New %1").arg(known));
    QCOMPARE(table.Cell(ColEloRating, 2 * known), QString::number(known));
}

// The runner finds the slots through the class declaration, so a slot whose body stands below this
// macro is run like the others.
QTEST_GUILESS_MAIN(TestExtraMerge)
#include "tst_extramerge.moc"

void TestExtraMerge::names_oneEngineForTheStore_data()
{
    using vrk::test::StoreLine;
    // StoreLine here is the one from vrk::test, which hides the function of the same name above
    // and takes the fields in order instead of a map of columns. "before" and "after" are the
    // bytes of the store file, where é is the single byte E9.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("extra"); // UTF-8
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("notices");
    const QString stored =
        QStringLiteral("\"%1\" is stored as \"?? X\" (the store holds no character above U+00FF)");
    // The file spells é as "e" followed by the combining accent U+0301 (bytes CC 81), the table as
    // one character. The names must be composed before they are compared, or the rating would go
    // to a second engine.
    QTest::newRow("decomposed accent fills the composed engine")
        << StoreLine({"1", "Caf\xe9"}) << StoreLine({"1", "Cafe\xcc\x81", "2600"})
        << StoreLine({"1", "Caf\xe9", "2600"}) << QStringList{};
    // U+0301 is above U+00FF and has no place in the store, but composed with the "e" it becomes
    // U+00E9, which has. So the name is kept whole and there is no notice.
    QTest::newRow("decomposed accent: a new engine stored composed")
        << QByteArray() << StoreLine({"1", "Cafe\xcc\x81", "2600"})
        << StoreLine({"1", "Caf\xe9", "2600"}) << QStringList{};
    // Each of the two characters becomes one "?", although each takes three bytes in UTF-8.
    QTest::newRow("new name above U+00FF: stored with \"?\" and told")
        << QByteArray() << StoreLine({"1", QStringLiteral("日本 X").toUtf8(), "2700"})
        << StoreLine({"1", "?? X", "2700"}) << QStringList{stored.arg(QStringLiteral("日本 X"))};
    QTest::newRow("two names of one stored text: the other skipped")
        << QByteArray()
        << StoreLine({"1", QStringLiteral("日本 X").toUtf8(), "2700"}) +
               StoreLine({"2", QStringLiteral("中文 X").toUtf8(), "2800", "2900"})
        << StoreLine({"1", "?? X", "2700"})
        << QStringList{QStringLiteral("\"中文 X\" was skipped: it would be stored as \"?? X\", "
                                      "the name of \"日本 X\""),
                       stored.arg(QStringLiteral("日本 X"))};
    QTest::newRow("a row the store made \"?? X\" is filled by its name")
        << StoreLine({"1", "?? X", "2700"})
        << StoreLine({"1", QStringLiteral("日本 X").toUtf8(), "2800", "2900"})
        << StoreLine({"1", "?? X", "2700", "2900"}) << QStringList{};
}

void TestExtraMerge::names_oneEngineForTheStore()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, notices);
    QTemporaryDir dir;
    const QString store = StorePath(dir.path());
    // With an empty "before" no store file is written, so the merge starts from a table without
    // engines.
    if (!before.isEmpty())
        QVERIFY(vrk::test::WriteFileBytes(store, before));
    EngineTable table;
    SetEngineTableHeaders(table);
    LoadEngineTable(table, store);
    const MergeResult result = MergeExtraIni(table, ExtraPath, extra);
    QCOMPARE(result.status, MergeResult::Merged);
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store).failure);
    // The check is on the saved bytes rather than the cells, because the change of a name to what
    // the store can hold matters there.
    QCOMPARE(vrk::test::ReadFileBytes(store), after);
    QCOMPARE(NameNotices(result.clashingNames, result.namesChangedByStore), notices);
}
