/*
 * Checks the HTML reports made from an engine table, either one file per engine or one compound
 * file for all of them. Each test fills table rows through SetEngine, runs GenerateSeparateHtmls
 * or GenerateCompoundHtml on a fresh temporary folder, and then compares the returned ReportRun,
 * the bytes on disk, the folder listing and the totals written back into the table. The fixture's
 * table, scratch report table and folder are shared by the tests, so init() and cleanup() reset
 * them around every run. Expected bytes come from a literal report, from separate reports joined
 * together, or from sections built one at a time.
 */
#include "core/CellNumber.h"
#include "core/EngineStore.h"
#include "core/EngineTable.h"
#include "core/FileFaults.h"
#include "report/ReportTable.h"
#include "report/Reports.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <array>

using vrk::test::ReadFileBytes;

using namespace vrk;

namespace {

using Suite = std::array<QString, SuiteBlockWidth>;

// The arguments stand in the order of a suite's cells, since SetSuite copies them by position.
// QString::number ignores the default locale and adds no group separators, so these cells are
// plain digits whatever locale a test sets.
Suite Numbers(qint64 best, qint64 positions, qint64 score, qint64 maxScore, qint64 rated,
              qint64 time)
{
    return {QString::number(best),     QString::number(positions), QString::number(score),
            QString::number(maxScore), QString::number(rated),     QString::number(time)};
}

// Suites count from 1 here, as in SuiteColumn, while the cells inside a suite count from 0.
void SetSuite(EngineTable &table, int row, int suite, const Suite &cells)
{
    for (int k = 0; k < SuiteBlockWidth; ++k)
        table.SetCell(SuiteColumn(suite, k), row, cells[static_cast<std::size_t>(k)]);
}

// Cells of suites beyond the given list are left as they are, so a row used twice in one test
// would keep the surplus suites of its first use.
void SetEngine(EngineTable &table, int row, const QString &name, const QList<Suite> &suites)
{
    // The table only ever grows here: row 3 needs a row count of 4, and a smaller row number
    // leaves the later rows alone.
    if (table.RowCount() <= row)
        table.SetRowCount(row + 1);
    table.SetCell(ColEngine, row, name);
    // The list counts from 0 and the table's suites from 1, hence s + 1.
    for (int s = 0; s < suites.size(); ++s)
        SetSuite(table, row, s + 1, suites[s]);
}

// The text must hold bare line feeds only; an existing CR LF would turn into CR CR LF. The array
// is taken by value, so the caller's copy stays unchanged.
QByteArray Crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Folders and hidden files are listed too, so that a leftover part file or a stray folder makes a
// comparison fail. Sorting by name gives the fixed order that the expected lists rely on.
QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The part of a report between its head and its tail: the sections.
QByteArray Body(const QByteArray &report)
{
    // Both marks must be in the report. The end is searched from the back, so the result runs up
    // to the final closing mark, and both marks themselves are left out.
    const QByteArray open = "<body><pre>\r\n";
    const QByteArray close = "</pre></body>\r\n";
    const qsizetype begin = report.indexOf(open) + open.size();
    return report.mid(begin, report.lastIndexOf(close) - begin);
}

// Every line feed is part of CR LF and every CR is followed by a line feed.
bool OnlyCrlf(const QByteArray &bytes)
{
    // Each CR LF pair adds one to all three counts, so a lone CR or a lone LF makes its own count
    // larger than the number of pairs.
    return bytes.count('\n') == bytes.count("\r\n") && bytes.count('\r') == bytes.count("\r\n");
}

// The report of one engine with suite 1 = 7/10, 65/100, 30 rated of 50 s.
const QByteArray OneSuiteReport =
    Crlf("<html>\n"
         "<head>\n"
         "<title>Eng</title>\n"
         "</head>\n"
         "<body><pre>\n"
         "<table border=1 align=left>\n"
         "<tr><td align=right>Eng</td></tr>\n"
         "</table><br clear=all><table border=1 align=left>\n"
         "<tr><td align=right>               </td><td align=right>VRK01</td></tr>\n"
         "<tr><td align=right>     Best Moves</td><td align=right>    7</td></tr>\n"
         "<tr><td align=right>Best Move Grade</td><td align=right>   A-</td></tr>\n"
         "<tr><td align=right>          Score</td><td align=right>   65</td></tr>\n"
         "<tr><td align=right>    Score Grade</td><td align=right>   B+</td></tr>\n"
         "<tr><td align=right>           Time</td><td align=right>   50</td></tr>\n"
         "<tr><td align=right>     Rated Time</td><td align=right>   30</td></tr>\n"
         "</table><br clear=all><table border=1 align=left>\n"
         "<tr><td align=right>Total Best Moves</td><td align=right>  7 / 10</td>"
         "<td align=right>70.00 %</td><td align=right>A-</td></tr>\n"
         "<tr><td align=right>     Total Score</td><td align=right>65 / 100</td>"
         "<td align=right>65.00 %</td><td align=right>B+</td></tr>\n"
         "</table><br clear=all><table border=1 align=left>\n"
         "<tr><td align=right>      Total Time</td><td align=right>50 s</td><td align=right>       "
         "</td></tr>\n"
         "<tr><td align=right>Total Rated Time</td><td align=right>30 s</td><td align=right>60.00 "
         "%</td></tr>\n"
         "</table><br clear=all></pre></body>\n"
         "\n"
         "</html>\n");

} // namespace

// Qt Test runs each private slot as a test, apart from init(), cleanup() and the slots ending in
// _data, which supply the rows for the test of the same name. Tests must not rely on each other's
// order or leftovers.
class TestReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    // Runs after every test and every data row, also after a failed check has left the test early.
    // Without it an armed write fault or a German default locale would carry over into the next
    // test.
    void cleanup()
    {
        DisarmWriteFault();
        QLocale::setDefault(QLocale::c());
    }

    void separate_oneSuite_byteExact();
    void separate_tableRows_data();
    void separate_tableRows();
    void separate_cellsReadInUserLocale_data();
    void separate_cellsReadInUserLocale();
    void separate_skipsRowsWithoutNameOrFirstSuite();
    void separate_leavesOutSuitesAfterFirstGap();
    void separate_allFiftySuitesSummedIn64Bits();
    void separate_encodingAndLineEnds();
    void separate_escapesNameInTitleAndTable();
    void separate_twoRunsWriteIdenticalBytes();
    void reportFileName_data();
    void reportFileName();
    void separate_namesWithSeparatorsStayInFolder();
    void separate_namesOfOneFile_getDistinctFiles();
    void separateAndCompound_engineNamedLikeTheCompound_bothKept();
    void separate_fileThatCannotBeWrittenIsSkipped();
    void separate_failedWriteKeepsOldReportAndLeavesNoPart();
    void compound_noQualifyingEngine();
    void compound_rowsAroundEmptyRowHoldSeparateBodies();
    void compound_cannotBeCreated_data();
    void compound_cannotBeCreated();
    void compound_failedWriteKeepsOldFile();
    void compound_meanwhileSeesEveryTotal_data();
    void compound_meanwhileSeesEveryTotal();
    void manyEngines_sameAsOneAtATime_data();
    void manyEngines_sameAsOneAtATime();

private:
    // Owns the temporary folder on disk. Assigning a new one in init() destroys the previous
    // object, which removes its folder with everything in it.
    std::unique_ptr<QTemporaryDir> dir_;
    // The reports folder lies one level below the temporary folder, so a test can also see whether
    // something was written to the level above.
    QString folder_;
    EngineTable table_;
    // Scratch table lent to the generators. They must hand it back empty, which several tests
    // check through UsedColumns().
    ReportTable report_;
};

// Runs before every test and every data row. If one of its checks fails, Qt Test does not run the
// test itself, so the tests can take the folder for granted.
void TestReports::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("reports")));
    folder_ = dir_->filePath(QStringLiteral("reports"));
    // Going down to 0 rows first drops what the previous test filled in; setting the initial count
    // alone could leave old rows standing.
    table_.SetRowCount(0);
    table_.SetRowCount(EngineTable::InitialRowCount);
    SetEngineTableHeaders(table_);
    report_.Clear();
}

// The one test that pins the whole file byte for byte, including the padding of the cells. The
// other tests look for single rows or compare reports with each other.
void TestReports::separate_oneSuite_byteExact()
{
    // The blanks around the name must vanish from the file name, the title and the table, which
    // all show plain Eng.
    SetEngine(table_, 1, QStringLiteral(" Eng "), {Numbers(7, 10, 65, 100, 30, 50)});
    // An outdated total: the run has to replace it with 7, the sum of the suite cells, and must
    // not read it as input.
    table_.SetCell(ColBestMoves, 1, QStringLiteral("999"));
    QList<int> progress;
    const ReportRun run = GenerateSeparateHtmls(table_, report_, folder_, NoPump,
                                                [&progress](int row) { progress.append(row); });
    const QString path = QDir(folder_).filePath(QStringLiteral("Eng.html"));
    QCOMPARE(run.written, QStringList{path});
    QVERIFY(run.failed.isEmpty());
    QCOMPARE(ReadFileBytes(path), OneSuiteReport);
    QCOMPARE(FilesIn(folder_), QStringList{QStringLiteral("Eng.html")});
    // Progress is told once, with the table row of the engine and not a running index from 0.
    QCOMPARE(progress, QList<int>{1});
    QCOMPARE(table_.Cell(ColBestMoves, 1), QStringLiteral("7"));
    QCOMPARE(table_.Cell(ColVrkScore, 1), QStringLiteral("65"));
    // The run also fills in the number column, here with the row's own number.
    QCOMPARE(table_.Cell(ColNumber, 1), QStringLiteral("1"));
    QCOMPARE(report_.UsedColumns(), 0);
}

void TestReports::separate_tableRows_data()
{
    QTest::addColumn<Suite>("suite");
    // Despite its name this is whichever row of the suite table the case is about: the grade in
    // the first case, then best moves, score and time.
    QTest::addColumn<QByteArray>("gradeRow");
    QTest::addColumn<QByteArray>("totalsRow");
    QTest::addColumn<QString>("bestMoves");

    // A whole of 0 counts as 100: 5 of 0 is 5 %.
    QTest::newRow("5 best moves of 0 positions")
        << Numbers(5, 0, 3, 4, 1, 2)
        << QByteArray("<tr><td align=right>Best Move Grade</td><td align=right>    F</td></tr>\r\n")
        << QByteArray("<tr><td align=right>Total Best Moves</td><td align=right>5 / 0</td>"
                      "<td align=right> 5.00 %</td><td align=right>F</td></tr>\r\n")
        << QStringLiteral("5");
    // Text that is no number is read as 1 and not as 0, so the total becomes 1 of 10, or 10.00 %.
    // The extra blanks in front of 1 / 10 bring it to the width of 65 / 100 in the same column.
    QTest::newRow("a word counts 1")
        << Suite{QStringLiteral("seven"), QStringLiteral("10"), QStringLiteral("65"),
                 QStringLiteral("100"),   QStringLiteral("30"), QStringLiteral("50")}
        << QByteArray("<tr><td align=right>     Best Moves</td><td align=right>    1</td></tr>\r\n")
        << QByteArray("<tr><td align=right>Total Best Moves</td><td align=right>  1 / 10</td>"
                      "<td align=right>10.00 %</td><td align=right> F</td></tr>\r\n")
        << QStringLiteral("1");
    // 8.9 becomes 8 and not 9, so the fraction is cut off without rounding. A score of -3 of 100
    // stays negative as -3.00 % and still gets a grade, F.
    QTest::newRow("decimal truncated, negative shown")
        << Suite{QStringLiteral("8.9"), QStringLiteral("10"), QStringLiteral("-3"),
                 QStringLiteral("100"), QStringLiteral("30"), QStringLiteral("0")}
        << QByteArray("<tr><td align=right>          Score</td><td align=right>   -3</td></tr>\r\n")
        << QByteArray("<tr><td align=right>     Total Score</td><td align=right>-3 / 100</td>"
                      "<td align=right>-3.00 %</td><td align=right> F</td></tr>\r\n")
        << QStringLiteral("8");
    // The Time row shows the 0 as entered. Only the percentage swaps it for 100, so 30 rated
    // seconds come out as 30.00 % instead of a division by zero.
    QTest::newRow("time of 0 counts 100")
        << Numbers(1, 1, 1, 1, 30, 0)
        << QByteArray("<tr><td align=right>           Time</td><td align=right>    0</td></tr>\r\n")
        << QByteArray("<tr><td align=right>Total Rated Time</td><td align=right>30 s</td>"
                      "<td align=right>30.00 %</td></tr>\r\n")
        << QStringLiteral("1");
}

// Each expected row includes its markup, padding and line end, so a change in column width fails
// here as well. On failure the whole report is printed.
void TestReports::separate_tableRows()
{
    QFETCH(Suite, suite);
    QFETCH(QByteArray, gradeRow);
    QFETCH(QByteArray, totalsRow);
    QFETCH(QString, bestMoves);
    SetEngine(table_, 1, QStringLiteral("E"), {suite});
    const ReportRun run = GenerateSeparateHtmls(table_, report_, folder_);
    QCOMPARE(run.written.size(), 1);
    const QByteArray bytes = ReadFileBytes(run.written.first());
    QVERIFY2(bytes.contains(gradeRow), bytes.constData());
    QVERIFY2(bytes.contains(totalsRow), bytes.constData());
    QCOMPARE(table_.Cell(ColBestMoves, 1), bestMoves);
}

// Each row gives the default locale, the text typed into the best moves cell, and the number that
// the report and the total must show.
void TestReports::separate_cellsReadInUserLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("shown");
    QTest::newRow("C plain") << QStringLiteral("C") << QStringLiteral("12") << QStringLiteral("12");
    QTest::newRow("C leading zeros")
        << QStringLiteral("C") << QStringLiteral("007") << QStringLiteral("7");
    // A blank in front and a tab behind are both ignored.
    QTest::newRow("C blanks") << QStringLiteral("C") << QStringLiteral(" 12\t")
                              << QStringLiteral("12");
    QTest::newRow("C plus") << QStringLiteral("C") << QStringLiteral("+4") << QStringLiteral("4");
    // Minus zero has to lose its sign, or the report would show -0.
    QTest::newRow("C minus zero") << QStringLiteral("C") << QStringLiteral("-0")
                                  << QStringLiteral("0");
    // The same text as in the German decimal case below, where it gives 8. Here it is not a
    // number, so it falls back to 1.
    QTest::newRow("C comma is no number")
        << QStringLiteral("C") << QStringLiteral("8,9") << QStringLiteral("1");
    QTest::newRow("German plain") << QStringLiteral("de_DE") << QStringLiteral("-12")
                                  << QStringLiteral("-12");
    QTest::newRow("German decimal comma")
        << QStringLiteral("de_DE") << QStringLiteral("8,9") << QStringLiteral("8");
    // The result 1 is the fallback for text that is no number. Reading the point as a group
    // separator would have given 1000.
    QTest::newRow("German point is a group separator, refused")
        << QStringLiteral("de_DE") << QStringLiteral("1.000") << QStringLiteral("1");
    // The shown value is the nearest double. At this size doubles are 2 apart, so a number ending
    // in 567 cannot be held and becomes one ending in 568.
    QTest::newRow("beyond 15 digits") << QStringLiteral("C") << QStringLiteral("12345678901234567")
                                      << QStringLiteral("12345678901234568");
}

// The cell is cut out of the report by its row label, so only the number is compared and not its
// padding.
void TestReports::separate_cellsReadInUserLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, cell);
    QFETCH(QString, shown);
    // Must come before the run, because the cells are read in the default locale. cleanup() sets
    // it back.
    QLocale::setDefault(QLocale(locale));
    // All other cells are 1, so the rated time is 1 of 1 and gives the 100.00 % looked for at the
    // end.
    Suite suite = Numbers(1, 1, 1, 1, 1, 1);
    suite[SuiteBestMoves] = cell;
    SetEngine(table_, 1, QStringLiteral("E"), {suite});
    const ReportRun run = GenerateSeparateHtmls(table_, report_, folder_);
    QCOMPARE(run.written.size(), 1);
    const QByteArray row = "<td align=right>     Best Moves</td><td align=right>";
    const QByteArray bytes = ReadFileBytes(run.written.first());
    const qsizetype at = bytes.indexOf(row);
    QVERIFY(at >= 0);
    // The search starts behind the opening tag of the number's cell, so it finds the end of that
    // cell and not the end of the label's.
    const qsizetype end = bytes.indexOf("</td>", at + row.size());
    QCOMPARE(QString::fromLatin1(bytes.mid(at + row.size(), end - at - row.size())).trimmed(),
             shown);
    QCOMPARE(table_.Cell(ColBestMoves, 1), shown);
    // Percentages keep the point whatever the locale (rated time 1 of 1 s).
    QVERIFY(bytes.contains("<td align=right>100.00 %</td>"));
    // Under de_DE a number formatted in the default locale would have a comma here.
    QVERIFY(!bytes.contains("100,00"));
}

// Three ways to get no report: a first suite with a gap, a name of blanks only, and a name without
// any suite. None of them counts as a failure.
void TestReports::separate_skipsRowsWithoutNameOrFirstSuite()
{
    Suite gap = Numbers(1, 2, 3, 4, 5, 6);
    // A cell of blanks counts as empty, so suite 1 is incomplete. The complete suite 2 behind it
    // does not save the row.
    gap[SuiteTime] = QStringLiteral("  ");
    SetEngine(table_, 1, QStringLiteral("NoFirst"), {gap, Numbers(1, 2, 3, 4, 5, 6)});
    table_.SetCell(ColBestMoves, 1, QStringLiteral("111"));
    table_.SetCell(ColVrkScore, 1, QStringLiteral("222"));
    SetEngine(table_, 2, QStringLiteral(" \t"), {Numbers(1, 2, 3, 4, 5, 6)});
    SetEngine(table_, 3, QStringLiteral("Empty"), {});
    QList<int> progress;
    const ReportRun run = GenerateSeparateHtmls(table_, report_, folder_, NoPump,
                                                [&progress](int row) { progress.append(row); });
    QVERIFY(run.written.isEmpty());
    QVERIFY(run.failed.isEmpty());
    QVERIFY(FilesIn(folder_).isEmpty());
    // Named rows report progress even if they yield no file; row 2, whose name is only blanks, is
    // passed over without a call.
    QCOMPARE(progress, (QList<int>{1, 3}));
    // A skipped row keeps its old totals; they are neither cleared nor set to 0.
    QCOMPARE(table_.Cell(ColBestMoves, 1), QStringLiteral("111"));
    QCOMPARE(table_.Cell(ColVrkScore, 1), QStringLiteral("222"));
    QVERIFY(table_.Cell(ColBestMoves, 2).isEmpty());
}

void TestReports::separate_leavesOutSuitesAfterFirstGap()
{
    // The 50s here and the 90s of suite 4 are large enough to show in the sums if either suite
    // were counted by mistake.
    Suite gap = Numbers(50, 50, 50, 50, 50, 50);
    // One empty cell out of six is enough to end the engine's suites. Suite 4 is complete but lies
    // behind the gap, so it is left out too.
    gap[SuitePositions].clear();
    SetEngine(table_, 1, QStringLiteral("Gap"),
              {Numbers(7, 10, 65, 100, 30, 50), Numbers(3, 10, 20, 100, 5, 10), gap,
               Numbers(90, 90, 90, 90, 90, 90)});
    const ReportRun run = GenerateSeparateHtmls(table_, report_, folder_);
    QCOMPARE(run.written.size(), 1);
    const QByteArray bytes = ReadFileBytes(run.written.first());
    QVERIFY(bytes.contains("<td align=right>VRK01</td><td align=right>VRK02</td></tr>"));
    QVERIFY(!bytes.contains("VRK03"));
    QVERIFY(!bytes.contains("VRK04"));
    // 7 + 3 best moves of 10 + 10 positions. The leading blank pads the cell to the width of 85 /
    // 200 below it.
    QVERIFY(bytes.contains("<td align=right> 10 / 20</td>"));
    QCOMPARE(table_.Cell(ColBestMoves, 1), QStringLiteral("10"));
    QCOMPARE(table_.Cell(ColVrkScore, 1), QStringLiteral("85"));
}

void TestReports::separate_allFiftySuitesSummedIn64Bits()
{
    QList<Suite> suites;
    // Fifty times 100000000 is 5000000000, more than 32 bits can hold, and a single score of
    // 3000000000 is already past the signed 32-bit range.
    for (int s = 0; s < SuiteCount; ++s)
        suites.append(Numbers(100000000, 200000000, 3000000000, 4000000000, 1, 2));
    SetEngine(table_, 1, QStringLiteral("Big"), suites);
    const ReportRun run = GenerateSeparateHtmls(table_, report_, folder_);
    QCOMPARE(run.written.size(), 1);
    const QByteArray bytes = ReadFileBytes(run.written.first());
    // The headings are padded to ten characters, the width of 3000000000 in the same columns.
    // VRK50 in the last cell shows that no suite was dropped.
    QVERIFY(bytes.contains("<td align=right>     VRK49</td><td align=right>     VRK50</td></tr>"));
    QVERIFY(bytes.contains("5000000000 / 10000000000"));
    QVERIFY(bytes.contains("150000000000 / 200000000000"));
    QVERIFY(bytes.contains("<td align=right>50.00 %</td><td align=right>C</td>"));
    QVERIFY(bytes.contains("<td align=right>75.00 %</td><td align=right>A</td>"));
    QCOMPARE(table_.Cell(ColBestMoves, 1), QStringLiteral("5000000000"));
    QCOMPARE(table_.Cell(ColVrkScore, 1), QStringLiteral("150000000000"));

    // Beyond 64 bits the totals stop at the ends of the range instead of wrapping.
    const Suite huge{QStringLiteral("1e30"), QStringLiteral("1"), QStringLiteral("-1e30"),
                     QStringLiteral("1"),    QStringLiteral("1"), QStringLiteral("1")};
    // Two suites are needed, so that the sum is tested as well as the single value: adding a
    // second huge number to a total already at the limit must leave it there.
    SetEngine(table_, 2, QStringLiteral("Huge"), {huge, huge});
    GenerateSeparateHtmls(table_, report_, folder_);
    QCOMPARE(table_.Cell(ColBestMoves, 2), QStringLiteral("9223372036854775807"));
    QCOMPARE(table_.Cell(ColVrkScore, 2), QStringLiteral("-9223372036854775808"));
}

// The name goes two ways: the file name keeps both letters, while the report's text is one byte
// per character, with a question mark for what does not fit.
void TestReports::separate_encodingAndLineEnds()
{
    // U+0141 has no byte in ISO 8859-1; U+00E9 has one.
    const QString name = QString::fromUtf8("\xC5\x81ukasz \xC3\xA9");
    SetEngine(table_, 1, name, {Numbers(7, 10, 65, 100, 30, 50)});
    const ReportRun run = GenerateSeparateHtmls(table_, report_, folder_);
    // Built from the full name, so the letter that turns into a question mark inside the file must
    // survive in the path.
    const QString path = QDir(folder_).filePath(name + QStringLiteral(".html"));
    QCOMPARE(run.written, QStringList{path});
    const QByteArray bytes = ReadFileBytes(path);
    QVERIFY(bytes.contains("<title>?ukasz \xE9</title>\r\n"));
    QVERIFY(bytes.contains("<tr><td align=right>?ukasz \xE9</td></tr>\r\n"));
    QVERIFY(OnlyCrlf(bytes));
    QVERIFY(bytes.endsWith("</pre></body>\r\n\r\n</html>\r\n"));
}

// File name and page treat the same name differently: the file name swaps characters for
// underscores but keeps the ampersand, and the page escapes them and loses nothing.
void TestReports::separate_escapesNameInTitleAndTable()
{
    SetEngine(table_, 1, QStringLiteral("<b>&\"x\""), {Numbers(7, 10, 65, 100, 30, 50)});
    const ReportRun run = GenerateSeparateHtmls(table_, report_, folder_);
    QCOMPARE(run.written, QStringList{QDir(folder_).filePath(QStringLiteral("_b_&_x_.html"))});
    const QByteArray bytes = ReadFileBytes(run.written.first());
    QVERIFY(bytes.contains("<title>&lt;b&gt;&amp;&quot;x&quot;</title>"));
    QVERIFY(bytes.contains("<tr><td align=right>&lt;b&gt;&amp;&quot;x&quot;</td></tr>"));
    QVERIFY(!bytes.contains("<b>"));
    // The name is still the row's key.
    QCOMPARE(table_.Cell(ColEngine, 1), QStringLiteral("<b>&\"x\""));
}

// A run writes totals back into the table and uses the scratch table, so a second run starts from
// changed state. Its output must not depend on that.
void TestReports::separate_twoRunsWriteIdenticalBytes()
{
    SetEngine(table_, 1, QStringLiteral("A"),
              {Numbers(7, 10, 65, 100, 30, 50), Numbers(1, 3, 2, 3, 4, 9)});
    // The maximum score of 0 brings the rule for an empty whole into the comparison too.
    SetEngine(table_, 2, QStringLiteral("B"), {Numbers(2, 3, 5, 0, 30, 50)});
    const ReportRun first = GenerateSeparateHtmls(table_, report_, folder_);
    QList<QByteArray> firstBytes;
    for (const QString &path : first.written)
        firstBytes.append(ReadFileBytes(path));
    const QString compoundPath = QDir(folder_).filePath(QStringLiteral("VRK_Tool.html"));
    // Put between the two separate runs so that each kind of run follows the other on the same
    // tables.
    GenerateCompoundHtml(table_, report_, folder_);
    const QByteArray firstCompound = ReadFileBytes(compoundPath);
    const ReportRun second = GenerateSeparateHtmls(table_, report_, folder_);
    // Same paths as before: copy numbers are given for names within one run, not for files already
    // in the folder, which are replaced.
    QCOMPARE(second.written, first.written);
    for (int i = 0; i < second.written.size(); ++i)
        QCOMPARE(ReadFileBytes(second.written[i]), firstBytes[i]);
    GenerateCompoundHtml(table_, report_, folder_);
    QCOMPARE(ReadFileBytes(compoundPath), firstCompound);
}

// Each row gives the engine's name, the expected file name and the copy number asked for, where 1
// means no number in the name.
void TestReports::reportFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("copy");
    // The hashes are of the whole trimmed name in UTF-8 (SHA-256, first 8 hex digits): a
    // report keeps its file name from run to run.
    const QString a = QStringLiteral("a");
    // 250 bytes and the 5 of .html make 255, the longest that is kept without a hash.
    QTest::newRow("250 bytes: kept whole") << a.repeated(250) << a.repeated(250) + ".html" << 1;
    // One byte more and the name is cut: 241 bytes, 9 for the tilde and hash, and 5 for .html
    // again make 255.
    QTest::newRow("251 bytes: cut and hashed")
        << a.repeated(251) << a.repeated(241) + "~772f911d.html" << 1;
    // The name would fit alone, but " (2)" takes 4 more bytes. It is cut to 237, so that 237 + 9 +
    // 4 + 5 is 255.
    QTest::newRow("copy number within the limit")
        << a.repeated(250) << a.repeated(237) + "~3f3e35e0 (2).html" << 2;
    // The limit counts UTF-8 bytes, not characters. 241 bytes are free and each letter takes 2, so
    // 120 letters fit and one byte stays unused.
    QTest::newRow("two-byte characters never split")
        << QStringLiteral("\u00e9").repeated(200)
        << QStringLiteral("\u00e9").repeated(120) + "~df20b2aa.html" << 1;
    // Each of these characters takes 4 bytes in UTF-8 and two QChars. 60 of them fill 240 of the
    // 241 free bytes.
    QTest::newRow("surrogate pairs never split")
        << QStringLiteral("\U0001F600").repeated(70)
        << QStringLiteral("\U0001F600").repeated(60) + "~6461d28f.html" << 1;
    // The number goes in front of the extension, and the slash becomes an underscore.
    QTest::newRow("copy number") << QStringLiteral("Same/Name")
                                 << QStringLiteral("Same_Name (3).html") << 3;
    QTest::newRow("plain, trimmed")
        << QStringLiteral("  Stockfish 16 ") << QStringLiteral("Stockfish 16.html") << 1;
    QTest::newRow("slash") << QStringLiteral("../evil") << QStringLiteral(".._evil.html") << 1;
    QTest::newRow("backslash and drive")
        << QStringLiteral("C:\\x\\y") << QStringLiteral("C__x_y.html") << 1;
    QTest::newRow("the rest") << QStringLiteral("a*b?c\"d<e>f|g")
                              << QStringLiteral("a_b_c_d_e_f_g.html") << 1;
    // The literals are split so that a hex escape does not swallow the letter after it: \x01
    // followed by c would be read as one longer number.
    QTest::newRow("control characters") << QStringLiteral("a\tb\x01"
                                                          "c\x7f"
                                                          "d")
                                        << QStringLiteral("a_b_c_d.html") << 1;
    // A name of one or two dots means a folder to the file system, so its first dot becomes an
    // underscore. Three dots have no such meaning and stay.
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("_..html") << 1;
    QTest::newRow("dot dot") << QStringLiteral(" .. ") << QStringLiteral("_...html") << 1;
    QTest::newRow("three dots kept") << QStringLiteral("...") << QStringLiteral("....html") << 1;
    // The compound report's file: an engine of that name would replace it, and be replaced.
    QTest::newRow("compound report's name")
        << QStringLiteral("VRK_Tool") << QStringLiteral("VRK_Tool (2).html") << 1;
    // The comparison with the compound report's name comes after trimming and replacing, and
    // ignores case. The engine's own spelling is kept in the result.
    QTest::newRow("compound report's name, other case, sanitized")
        << QStringLiteral(" vrk?TOOL ") << QStringLiteral("vrk_TOOL (2).html") << 1;
    // For this name every copy number moves up by one: copy 1 gives (2) and copy 2 gives (3), so
    // two such engines still get different files.
    QTest::newRow("compound report's name, next copy")
        << QStringLiteral("VRK_Tool") << QStringLiteral("VRK_Tool (3).html") << 2;
    // Only the whole name counts, so a name that merely begins like the compound report's needs no
    // number.
    QTest::newRow("longer name kept")
        << QStringLiteral("VRK_Tool 2") << QStringLiteral("VRK_Tool 2.html") << 1;
    QTest::newRow("non-latin kept") << QString::fromUtf8("\xC5\x81"
                                                         "ca")
                                    << QString::fromUtf8("\xC5\x81"
                                                         "ca.html")
                                    << 1;
}

void TestReports::reportFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    QFETCH(int, copy);
    QCOMPARE(ReportFileName(name, copy), fileName);
    // The comparison above has already tied the result to the expected name, so measuring the
    // expected one is enough. The size is in UTF-8 bytes.
    QVERIFY(fileName.toUtf8().size() <= MaxReportFileNameBytes);
}

// The rows are handled in order, so the first engine to claim a file name keeps it and later ones
// move on to the next free copy number.
void TestReports::separate_namesOfOneFile_getDistinctFiles()
{
    // Same/Name and Same_Name sanitize alike; same_name differs only in case (one file on a
    // case-insensitive file system); "Same_Name (2)" is the file name a copy number gives;
    // the long names differ only past the file system's limit.
    const QString x = QStringLiteral("x").repeated(299);
    const QStringList names = {QStringLiteral("Same/Name"),
                               QStringLiteral("Same_Name"),
                               QStringLiteral("same_name"),
                               QStringLiteral("Same_Name (2)"),
                               x + u'1',
                               x + u'2'};
    table_.SetRowCount(int(names.size()) + 1);
    for (int r = 1; r <= names.size(); ++r)
        SetEngine(table_, r, names[r - 1], {Numbers(1, 2, 3, 4, 5, 6)});
    const ReportRun run = GenerateSeparateHtmls(table_, report_, folder_);
    QVERIFY(run.failed.isEmpty());
    // The third name differs from the first two only in case and so takes number 3. The fourth
    // finds its plain name used by row 2 and gets a second (2). The last two share the first 241
    // characters and differ only in their hashes.
    const QStringList files = {
        QStringLiteral("Same_Name.html"),     QStringLiteral("Same_Name (2).html"),
        QStringLiteral("same_name (3).html"), QStringLiteral("Same_Name (2) (2).html"),
        x.left(241) + "~9c10974f.html",       x.left(241) + "~8ee47e7a.html"};
    QStringList paths;
    for (const QString &file : files)
        paths.append(QDir(folder_).filePath(file));
    QCOMPARE(run.written, paths);
    for (int i = 0; i < files.size(); ++i) {
        // The title holds the engine's original name, so this shows that each file has its own
        // engine's report and was not overwritten by another's.
        const QByteArray title = "<title>" + names[i].toUtf8() + "</title>";
        QVERIFY2(ReadFileBytes(paths[i]).contains(title), qPrintable(files[i]));
    }
}

// Both runs write to the same folder, the compound one last, so a shared file name would leave
// only the compound report.
void TestReports::separateAndCompound_engineNamedLikeTheCompound_bothKept()
{
    SetEngine(table_, 1, QStringLiteral("VRK_Tool"), {Numbers(1, 2, 3, 4, 5, 6)});
    // Row 1 is pushed to VRK_Tool (2).html, which this name matches apart from case, so it needs a
    // further number of its own.
    SetEngine(table_, 2, QStringLiteral("vrk_tool (2)"), {Numbers(1, 2, 3, 4, 5, 6)});
    const ReportRun separate = GenerateSeparateHtmls(table_, report_, folder_);
    const ReportRun compound = GenerateCompoundHtml(table_, report_, folder_);
    const QDir folder(folder_);
    QCOMPARE(separate.written,
             (QStringList{folder.filePath(QStringLiteral("VRK_Tool (2).html")),
                          folder.filePath(QStringLiteral("vrk_tool (2) (2).html"))}));
    QCOMPARE(compound.written, QStringList{folder.filePath(QStringLiteral("VRK_Tool.html"))});
    QVERIFY(ReadFileBytes(separate.written[0]).contains("<title>VRK_Tool</title>"));
    QVERIFY(ReadFileBytes(separate.written[1]).contains("<title>vrk_tool (2)</title>"));
    const QByteArray whole = ReadFileBytes(compound.written[0]);
    QVERIFY(whole.contains("<title>VRK_Tool</title>"));
    QCOMPARE(whole.count("<html>"), 1);
}

// Names that are paths upwards, downwards or from the root must all end up as plain files directly
// in the folder.
void TestReports::separate_namesWithSeparatorsStayInFolder()
{
    SetEngine(table_, 1, QStringLiteral("../up"), {Numbers(1, 2, 3, 4, 5, 6)});
    SetEngine(table_, 2, QStringLiteral(".."), {Numbers(1, 2, 3, 4, 5, 6)});
    SetEngine(table_, 3, QStringLiteral("sub/dir/x"), {Numbers(1, 2, 3, 4, 5, 6)});
    SetEngine(table_, 4, QStringLiteral("/abs"), {Numbers(1, 2, 3, 4, 5, 6)});
    // Taken before the run, as the folder above already holds the reports folder itself.
    const QStringList before = FilesIn(dir_->path());
    const ReportRun run = GenerateSeparateHtmls(table_, report_, folder_);
    QVERIFY(run.failed.isEmpty());
    QCOMPARE(run.written.size(), 4);
    QCOMPARE(FilesIn(folder_),
             (QStringList{QStringLiteral(".._up.html"), QStringLiteral("_...html"),
                          QStringLiteral("_abs.html"), QStringLiteral("sub_dir_x.html")}));
    // Nothing appeared in the folder above.
    QCOMPARE(FilesIn(dir_->path()), before);
    QVERIFY(ReadFileBytes(QDir(folder_).filePath(QStringLiteral(".._up.html")))
                .contains("<title>../up</title>"));
}

// A failed report goes into the failed list with its path and a reason, and the run carries on
// with the next engine.
void TestReports::separate_fileThatCannotBeWrittenIsSkipped()
{
    SetEngine(table_, 1, QStringLiteral("A"), {Numbers(1, 2, 3, 4, 5, 6)});
    SetEngine(table_, 2, QStringLiteral("B"), {Numbers(7, 10, 65, 100, 30, 50)});
    SetEngine(table_, 3, QStringLiteral("C"), {Numbers(1, 2, 3, 4, 5, 6)});
    // A folder where B's report would go cannot be replaced by a file.
    QVERIFY(QDir(folder_).mkdir(QStringLiteral("B.html")));
    const ReportRun run = GenerateSeparateHtmls(table_, report_, folder_);
    const QDir folder(folder_);
    QCOMPARE(run.written, (QStringList{folder.filePath(QStringLiteral("A.html")),
                                       folder.filePath(QStringLiteral("C.html"))}));
    QCOMPARE(run.failed.size(), 1);
    QCOMPARE(run.failed.first().path, folder.filePath(QStringLiteral("B.html")));
    QVERIFY(!run.failed.first().reason.isEmpty());
    // The B.html in this list is the folder made above. Any part file left behind by the failed
    // write would show up as well.
    QCOMPARE(FilesIn(folder_), (QStringList{QStringLiteral("A.html"), QStringLiteral("B.html"),
                                            QStringLiteral("C.html")}));
    // Row 3 comes after the failed row 2, so its total shows that the run went on to the end.
    QCOMPARE(table_.Cell(ColBestMoves, 3), QStringLiteral("1"));
    QCOMPARE(report_.UsedColumns(), 0);

    // A folder that does not exist fails every report; the totals are still brought up to date.
    table_.SetCell(ColBestMoves, 3, QString());
    const ReportRun nowhere =
        GenerateSeparateHtmls(table_, report_, folder.filePath(QStringLiteral("missing")));
    QVERIFY(nowhere.written.isEmpty());
    QCOMPARE(nowhere.failed.size(), 3);
    QCOMPARE(table_.Cell(ColBestMoves, 3), QStringLiteral("1"));
}

// An old report must survive a write that breaks off halfway: the new file may take its place only
// once it is complete.
void TestReports::separate_failedWriteKeepsOldReportAndLeavesNoPart()
{
    SetEngine(table_, 1, QStringLiteral("A"), {Numbers(1, 2, 3, 4, 5, 6)});
    SetEngine(table_, 2, QStringLiteral("B"), {Numbers(1, 2, 3, 4, 5, 6)});
    const QString oldPath = QDir(folder_).filePath(QStringLiteral("A.html"));
    {
        // The inner block closes the file before the run, so the old text is on disk and no open
        // handle stands in the way of replacing it.
        QFile old(oldPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old report");
    }
    // Armed after the old report is written, so that the fault strikes the run. It hits only A's
    // report, and B's is still written in the same run.
    ArmWriteFault(1, 40);
    const ReportRun run = GenerateSeparateHtmls(table_, report_, folder_);
    QCOMPARE(run.failed.size(), 1);
    QCOMPARE(run.failed.first().path, oldPath);
    QCOMPARE(run.failed.first().reason, QString::fromLatin1(WriteFaultMessage));
    QCOMPARE(run.written, QStringList{QDir(folder_).filePath(QStringLiteral("B.html"))});
    QCOMPARE(ReadFileBytes(oldPath), QByteArray("old report"));
    QCOMPARE(FilesIn(folder_), (QStringList{QStringLiteral("A.html"), QStringLiteral("B.html")}));
}

// Unlike the separate reports, the compound file is written even if no engine qualifies. It then
// consists of the head directly followed by the tail.
void TestReports::compound_noQualifyingEngine()
{
    Suite gap = Numbers(1, 2, 3, 4, 5, 6);
    gap[SuiteBestMoves].clear();
    SetEngine(table_, 1, QStringLiteral("NoFirst"), {gap});
    table_.SetCell(ColBestMoves, 1, QStringLiteral("111"));
    table_.SetCell(ColVrkScore, 1, QStringLiteral("222"));
    const ReportRun run = GenerateCompoundHtml(table_, report_, folder_);
    const QString path = QDir(folder_).filePath(QStringLiteral("VRK_Tool.html"));
    QCOMPARE(run.written, QStringList{path});
    QCOMPARE(ReadFileBytes(path),
             Crlf("<html>\n<head>\n<title>VRK_Tool</title>\n</head>\n<body><pre>\n"
                  "</pre></body>\n\n</html>\n"));
    QCOMPARE(table_.Cell(ColBestMoves, 1), QStringLiteral("111"));
    QCOMPARE(table_.Cell(ColVrkScore, 1), QStringLiteral("222"));
}

// The compound report must be one head, the sections of the separate reports in row order, and one
// tail. Row 2 is left empty to show that a gap in the table does not end the run.
void TestReports::compound_rowsAroundEmptyRowHoldSeparateBodies()
{
    SetEngine(table_, 1, QStringLiteral("Eng"), {Numbers(7, 10, 65, 100, 30, 50)});
    // Cells holding 0 are filled cells, so the second suite is complete and counts, unlike one
    // with empty cells.
    SetEngine(table_, 3, QStringLiteral("Other <x>"),
              {Numbers(1, 3, 2, 3, 4, 9), Numbers(0, 0, 0, 0, 0, 0)});
    QList<int> progress;
    const ReportRun compound = GenerateCompoundHtml(table_, report_, folder_, NoPump,
                                                    [&progress](int row) { progress.append(row); });
    QCOMPARE(progress, (QList<int>{1, 3}));
    QCOMPARE(report_.UsedColumns(), 0);
    const QByteArray bytes = ReadFileBytes(compound.written.first());
    const ReportRun separate = GenerateSeparateHtmls(table_, report_, folder_);
    QCOMPARE(separate.written.size(), 2);
    // Also shows that a compound run beforehand leaves nothing behind that would change a separate
    // report.
    QCOMPARE(ReadFileBytes(separate.written[0]), OneSuiteReport);
    const QByteArray expected =
        Crlf("<html>\n<head>\n<title>VRK_Tool</title>\n</head>\n<body><pre>\n") +
        Body(ReadFileBytes(separate.written[0])) + Body(ReadFileBytes(separate.written[1])) +
        Crlf("</pre></body>\n\n</html>\n");
    QCOMPARE(bytes, expected);
    // Two engines with four tables each: name, suites, the totals of moves and score, and the
    // times.
    QCOMPARE(bytes.count("<table border=1 align=left>"), 8);
    QCOMPARE(bytes.count("<html>"), 1);
    QCOMPARE(bytes.count("\r\n</html>\r\n"), 1);
    QVERIFY(OnlyCrlf(bytes));
}

void TestReports::compound_cannotBeCreated_data()
{
    QTest::addColumn<bool>("missingFolder");
    QTest::newRow("folder missing") << true;
    QTest::newRow("a folder in the way") << false;
}

// Either way there is exactly one failure, for the one file, and nothing new appears in the
// folder.
void TestReports::compound_cannotBeCreated()
{
    QFETCH(bool, missingFolder);
    SetEngine(table_, 1, QStringLiteral("Eng"), {Numbers(7, 10, 65, 100, 30, 50)});
    QString folder = folder_;
    if (missingFolder)
        folder = QDir(folder_).filePath(QStringLiteral("missing"));
    else
        QVERIFY(QDir(folder_).mkdir(QStringLiteral("VRK_Tool.html")));
    // Uses the local folder, which in the first case does not exist; the listing at the end still
    // looks at the existing one.
    const ReportRun run = GenerateCompoundHtml(table_, report_, folder);
    QVERIFY(run.written.isEmpty());
    QCOMPARE(run.failed.size(), 1);
    QCOMPARE(run.failed.first().path, QDir(folder).filePath(QStringLiteral("VRK_Tool.html")));
    QVERIFY(!run.failed.first().reason.isEmpty());
    // The run went on: totals brought up to date.
    QCOMPARE(table_.Cell(ColBestMoves, 1), QStringLiteral("7"));
    QCOMPARE(FilesIn(folder_),
             missingFolder ? QStringList{} : QStringList{QStringLiteral("VRK_Tool.html")});
}

// The compound counterpart of the separate test with a write fault: the old text stays whole and
// no part file is left.
void TestReports::compound_failedWriteKeepsOldFile()
{
    SetEngine(table_, 1, QStringLiteral("Eng"), {Numbers(7, 10, 65, 100, 30, 50)});
    const QString path = QDir(folder_).filePath(QStringLiteral("VRK_Tool.html"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old compound");
    }
    ArmWriteFault(1, 100);
    const ReportRun run = GenerateCompoundHtml(table_, report_, folder_);
    QCOMPARE(run.failed.size(), 1);
    QCOMPARE(run.failed.first().reason, QString::fromLatin1(WriteFaultMessage));
    QCOMPARE(ReadFileBytes(path), QByteArray("old compound"));
    QCOMPARE(FilesIn(folder_), QStringList{QStringLiteral("VRK_Tool.html")});
}

void TestReports::compound_meanwhileSeesEveryTotal_data()
{
    QTest::addColumn<bool>("blocked");
    QTest::newRow("written") << false;
    QTest::newRow("a folder in the way") << true;
}

// What a caller does while the file goes to the disk (the store's save) sees the totals of
// every row, the last group's too; the run's outcome and bytes are those of a run without it.
void TestReports::compound_meanwhileSeesEveryTotal()
{
    QFETCH(bool, blocked);
    // The last rows matter most: their totals would be missing if the callback came before the
    // final group was written back.
    constexpr int rows = 100; // several groups of rows
    table_.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r)
        SetEngine(table_, r, QStringLiteral("Engine %1").arg(r),
                  {Numbers(r, 100, 2 * r, 200, 1, 9), Numbers(1, 2, 3, 4, 5, 6)});
    const QString path = QDir(folder_).filePath(QStringLiteral("VRK_Tool.html"));
    if (blocked)
        QVERIFY(QDir(folder_).mkdir(QStringLiteral("VRK_Tool.html")));
    int calls = 0;
    QStringList seen;
    // Reads the table while the run is still going on, which is the point of the test. The results
    // are only gathered here and checked after the run.
    const auto meanwhile = [&] {
        ++calls;
        for (int r = 1; r <= rows; ++r)
            seen << table_.Cell(ColNumber, r) + u' ' + table_.Cell(ColBestMoves, r) + u' ' +
                        table_.Cell(ColVrkScore, r);
    };
    const ReportRun run = GenerateCompoundHtml(table_, report_, folder_, NoPump, {}, meanwhile);
    // Called once whether or not the file can be written, so a caller may leave work to it that
    // has to happen in any case.
    QCOMPARE(calls, 1);
    QStringList expected;
    for (int r = 1; r <= rows; ++r)
        expected << QStringLiteral("%1 %2 %3").arg(r).arg(r + 1).arg(2 * r + 3);
    QCOMPARE(seen, expected);
    QCOMPARE(run.written, blocked ? QStringList() : QStringList{path});
    QCOMPARE(run.failed.size(), blocked ? 1 : 0);
    if (!blocked) {
        const QByteArray bytes = ReadFileBytes(path);
        // The same run without the callback has to replace the file with identical bytes.
        const ReportRun again = GenerateCompoundHtml(table_, report_, folder_);
        QCOMPARE(again.written, QStringList{path});
        QCOMPARE(ReadFileBytes(path), bytes);
        QCOMPARE(bytes.count("<title>"), 1);
        QCOMPARE(bytes.count("<table border=1 align=left>"), 4 * rows);
    }
    QCOMPARE(FilesIn(folder_), QStringList{QStringLiteral("VRK_Tool.html")});
}

// Supplies main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestReports)
void TestReports::manyEngines_sameAsOneAtATime_data()
{
    QTest::addColumn<bool>("compound");
    QTest::newRow("separate") << false;
    QTest::newRow("compound") << true;
}

// Sections are made side by side and committed in batches, their suite tables written straight
// from the numbers: with many more engines than either, every file, every copy number, the
// order of the files and of the progress calls and every row's totals are those of making the
// sections one after the other through the scratch table. Run twice, so that the second run
// replaces every file.
void TestReports::manyEngines_sameAsOneAtATime()
{
    QFETCH(bool, compound);
    constexpr int rows = 700;
    EngineTable expectedTable;
    // Both tables get the same cells. The generators work on table_, and the expected results are
    // made from the other, so neither sees totals that the other has written.
    for (EngineTable *table : {&table_, &expectedTable}) {
        table->SetRowCount(rows + 1);
        SetEngineTableHeaders(*table);
        for (int r = 1; r <= rows; ++r) {
            // Every seventh engine has one name; some rows have no name or no first suite.
            const QString name = r % 7 == 0    ? QStringLiteral("Twin")
                                 : r % 11 == 0 ? QString()
                                               : QStringLiteral("Engine %1").arg(r);
            QList<Suite> suites;
            // The number of suites runs from 1 to 50 with the row, so neighbouring sections differ
            // greatly in size and would be easy to confuse if their order slipped.
            for (int s = 0; s < 1 + r % SuiteCount; ++s)
                suites.append(Numbers(r % 13, 10 + s, r + s, 100, s, r % 97));
            SetEngine(*table, r, name, suites);
            // Without this cell suite 1 is incomplete: the row has no report and, if it is a Twin,
            // uses up no copy number.
            if (r % 13 == 0)
                table->SetCell(SuiteColumn(1, SuitePositions), r, QString());
            // Wide columns: negative numbers, those past 64 bits and a long one.
            if (r % 17 == 0 && r % SuiteCount != 0)
                table->SetCell(SuiteColumn(2, SuiteScore), r, QStringLiteral("-1e30"));
            if (r % 19 == 0)
                table->SetCell(SuiteColumn(1, SuiteTime), r, QStringLiteral("123456789012"));
            if (r % 23 == 0)
                table->SetCell(SuiteColumn(1, SuiteBestMoves), r, QStringLiteral("-7"));
        }
    }
    QByteArray expectedBody;
    QList<QByteArray> expectedFiles;
    QList<int> expectedProgress;
    QList<int> twinIndexes; // positions of the "Twin" reports among the files
    for (int r = 1; r <= rows; ++r) {
        // The same trimmed name decides here as in the generators: without one the row has neither
        // progress nor report.
        const QString name = expectedTable.TrimmedCell(ColEngine, r);
        if (name.isEmpty())
            continue;
        // Appended before the suites are counted, because a named row without a complete suite
        // still reports progress.
        expectedProgress.append(r);
        const int suites = CountCompleteSuites(expectedTable, r);
        if (suites == 0)
            continue;
        QByteArray section;
        // Builds the section through the scratch table and brings the row's totals in
        // expectedTable up to date, which the last loop compares.
        WriteEngineSection(section, expectedTable, report_, r, name, suites);
        expectedBody += section;
        QByteArray file;
        AppendReportHead(file, name);
        file += section;
        AppendReportTail(file);
        // Copy numbers follow the order of the written files, so the place among the files is kept
        // and not the table row.
        if (name == QLatin1String("Twin"))
            twinIndexes.append(int(expectedFiles.size()));
        expectedFiles.append(file);
    }
    QByteArray expectedCompound;
    AppendReportHead(expectedCompound, QStringLiteral("VRK_Tool"));
    expectedCompound += expectedBody;
    AppendReportTail(expectedCompound);

    // In the second pass every target file exists already and the table holds the totals of the
    // first, yet nothing in the outcome may change.
    for (int pass = 1; pass <= 2; ++pass) {
        QList<int> progress;
        const auto tell = [&progress](int row) { progress.append(row); };
        const ReportRun run = compound
                                  ? GenerateCompoundHtml(table_, report_, folder_, NoPump, tell)
                                  : GenerateSeparateHtmls(table_, report_, folder_, NoPump, tell);
        QVERIFY(run.failed.isEmpty());
        QCOMPARE(progress, expectedProgress);
        if (compound) {
            QCOMPARE(run.written.size(), 1);
            QCOMPARE(ReadFileBytes(run.written.first()), expectedCompound);
        } else {
            QCOMPARE(run.written.size(), expectedFiles.size());
            for (int i = 0; i < expectedFiles.size(); ++i)
                QVERIFY2(ReadFileBytes(run.written[i]) == expectedFiles[i],
                         qPrintable(run.written[i]));
            // The first Twin has no number and the next is (2), so the entry at index t has number
            // t + 1.
            for (int t = 0; t < twinIndexes.size(); ++t) {
                const QString twin = t == 0 ? QStringLiteral("Twin.html")
                                            : QStringLiteral("Twin (%1).html").arg(t + 1);
                QCOMPARE(run.written[twinIndexes[t]], QDir(folder_).filePath(twin));
            }
            // The same count after both passes means that the second replaced its files and that
            // no part files were left.
            QCOMPARE(FilesIn(folder_).size(), expectedFiles.size());
        }
        // Compares all rows, including those without a report, whose totals must be equally
        // untouched in both tables.
        for (int r = 1; r <= rows; ++r) {
            for (const int col : {int(ColNumber), int(ColBestMoves), int(ColVrkScore)})
                QCOMPARE(table_.Cell(col, r), expectedTable.Cell(col, r));
        }
        QCOMPARE(report_.UsedColumns(), 0);
    }
}

#include "tst_reports.moc"
