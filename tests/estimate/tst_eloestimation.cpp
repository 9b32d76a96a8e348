/*
 * Checks the straight-line estimates of Elo ratings that are computed from an engine table and
 * written back into it. Rows holding both a rating and a total are the reference rows of a line:
 * one line uses Best Moves, the other VRK Score. A fitted line fills an estimate column, and a
 * difference column where a rating is known, while a line that cannot be fitted leaves both
 * columns alone. The tests fill a table, run CalculateEstimates or FitEstimateLine, and compare
 * cells, captions and outcomes. Further tests cover the pump callback that runs between rows, and
 * the threaded writing used when no pump is given.
 */
#include "estimate/EloEstimation.h"

#include <QLocale>
#include <QTest>
#include <functional>

using namespace vrk;

namespace {

// A row of the fixture: the rating and the two totals as the user or the import left them.
struct Row
{
    // All three are text, so that blanks, "n/a" or a foreign decimal comma reach the table
    // unconverted, and a null string stands for an empty cell.
    QString rating;
    QString moves;
    QString score;
};

void Fill(EngineTable &table, const QList<Row> &rows)
{
    SetEngineTableHeaders(table);
    // The table is only ever grown. A new table may already have more rows than the fixture needs,
    // and the pump test counts on those spare rows being visited as well.
    if (table.RowCount() < int(rows.size()) + 1)
        table.SetRowCount(int(rows.size()) + 1);
    // Table row 0 holds the headers, so fixture row i goes to table row i + 1.
    for (int i = 0; i < rows.size(); ++i) {
        const int r = i + 1;
        table.SetCell(ColEngine, r, QStringLiteral("Engine %1").arg(r));
        table.SetCell(ColEloRating, r, rows[i].rating);
        table.SetCell(ColBestMoves, r, rows[i].moves);
        table.SetCell(ColVrkScore, r, rows[i].score);
    }
}

// Marks the written columns, so a cell that a line leaves alone is seen to keep its text.
void MarkOutputColumns(EngineTable &table)
{
    // Covers rows past the fixture too, so a write into a spare row also shows up.
    for (int r = 1; r < table.RowCount(); ++r) {
        for (int col : {ColMoveEstimate, ColScoreEstimate, ColMoveEloDiff, ColScoreEloDiff})
            table.SetCell(col, r, QStringLiteral("old"));
    }
}

QStringList Column(const EngineTable &table, int col, int rows)
{
    QStringList out;
    for (int r = 1; r <= rows; ++r)
        out << table.Cell(col, r);
    return out;
}

// Takes the header row and every column, so that comparing two snapshots also reveals writes
// outside the four output columns.
QStringList Snapshot(const EngineTable &table)
{
    QStringList cells;
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount(); ++c)
            cells << table.Cell(c, r);
    }
    return cells;
}

// Three reference rows and one engine without a rating. The last row takes no part in the fit but
// still receives estimates from its totals, and no difference.
const QList<Row> WorkedExample = {
    {QStringLiteral("3000"), QStringLiteral("900"), QStringLiteral("9000")},
    {QStringLiteral("2800"), QStringLiteral("800"), QStringLiteral("8600")},
    {QStringLiteral("2700"), QStringLiteral("700"), QStringLiteral("8500")},
    {QString(), QStringLiteral("850"), QStringLiteral("8800")},
};

} // namespace

// The macro specialises a Qt template, so it must stand outside the unnamed namespace and ahead of
// the addColumn and QFETCH calls that use these types.
Q_DECLARE_METATYPE(QList<Row>)
Q_DECLARE_METATYPE(LineFit::Outcome)

class TestEloEstimation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each data row, even when a check has failed and left the test early, so the
    // German locale cannot leak into tests that expect a decimal point.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void workedExample_writesLabelsAndAllFourColumns_data();
    void workedExample_writesLabelsAndAllFourColumns();
    void lineNotFitted_leavesItsCellsAlone_data();
    void lineNotFitted_leavesItsCellsAlone();
    void writtenTexts_data();
    void writtenTexts();
    void pump_runsBeforeEveryRowOfEveryPass_data();
    void pump_runsBeforeEveryRowOfEveryPass();
    void rowCount_isReadOncePerLine();
    void writesOnThreads_sameAsInTurn_data();
    void writesOnThreads_sameAsInTurn();
    void statusText_saysWhatIsMissing();
};

void TestEloEstimation::workedExample_writesLabelsAndAllFourColumns_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C locale") << QStringLiteral("C");
    // The captions keep a point where the user's locale writes a comma.
    QTest::newRow("German locale") << QStringLiteral("de_DE");
}

void TestEloEstimation::workedExample_writesLabelsAndAllFourColumns()
{
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    EngineTable table;
    Fill(table, WorkedExample);
    MarkOutputColumns(table);
    // Blanks around a number are trimmed before it is read.
    table.SetCell(ColEloRating, 2, QStringLiteral(" 2800\t"));

    const EstimateResult result = CalculateEstimates(table);

    QVERIFY(result.move.IsFitted());
    QCOMPARE(result.move.referenceRows, 3);
    // The mean of the moves is 800 and of the ratings 2833.33. The slope is 30000 / 20000 = 1.5,
    // and the intercept is 2833.33 - 1.5 * 800 = 1633.33.
    QCOMPARE(result.move.slopeCaption, QStringLiteral("A = 1.500000"));
    QCOMPARE(result.move.interceptCaption, QStringLiteral("B = 1633.333333"));
    QVERIFY(result.score.IsFitted());
    QCOMPARE(result.score.slopeCaption, QStringLiteral("C = 0.571429"));
    QCOMPARE(result.score.interceptCaption, QStringLiteral("D = -2138.095238"));
    QVERIFY(result.ShouldSave());
    QVERIFY(EstimateStatusText(result).isEmpty());

    // Estimates are cut, not rounded: the score line gives 3004.76 for the first engine and "3004"
    // is written. The fourth engine gets 1.5 * 850 + 1633.33 = 2908.33, written "2908".
    const QStringList moveEstimates = {"2983", "2833", "2683", "2908"};
    // The difference is taken from the estimate as written: 2983 - 3000 = -17. The uncut 2983.33
    // would give -16.67, which would be cut to -16.
    const QStringList moveDiffs = {"-17", "+33", "-17", "old"};
    const QStringList scoreEstimates = {"3004", "2776", "2719", "2890"};
    const QStringList scoreDiffs = {"+4", "-24", "+19", "old"};
    QCOMPARE(Column(table, ColMoveEstimate, 4), moveEstimates);
    QCOMPARE(Column(table, ColMoveEloDiff, 4), moveDiffs);
    QCOMPARE(Column(table, ColScoreEstimate, 4), scoreEstimates);
    QCOMPARE(Column(table, ColScoreEloDiff, 4), scoreDiffs);
}

void TestEloEstimation::lineNotFitted_leavesItsCellsAlone_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<LineFit::Outcome>("move");
    QTest::addColumn<LineFit::Outcome>("score");
    QTest::addColumn<int>("moveReferences");
    QTest::addColumn<int>("scoreReferences");

    const QString none;
    QTest::newRow("one rating only")
        << QList<Row>{{"3000", "900", "9000"}, {none, "800", "8600"}, {none, "700", "8500"}}
        << LineFit::TooFewReferenceRows << LineFit::TooFewReferenceRows << 1 << 1;
    QTest::newRow("no rating at all")
        << QList<Row>{{none, "900", "9000"}, {none, "800", "8600"}} << LineFit::TooFewReferenceRows
        << LineFit::TooFewReferenceRows << 0 << 0;
    // The two lines choose their reference rows independently. The second engine has a rating and
    // Best Moves but no VRK Score, so it counts for the move line only.
    QTest::newRow("score line missing a total")
        << QList<Row>{{"3000", "900", "9000"}, {"2800", "800", none}} << LineFit::Fitted
        << LineFit::TooFewReferenceRows << 2 << 1;
    QTest::newRow("score total that does not convert")
        << QList<Row>{{"3000", "900", "9000"}, {"2800", "800", "n/a"}} << LineFit::Fitted
        << LineFit::TooFewReferenceRows << 2 << 1;
    // "2800,5" is no number where the decimal separator is a point: the row counts for neither
    // line.
    QTest::newRow("rating in a foreign decimal format")
        << QList<Row>{{"3000", "900", "9000"}, {"2800,5", "800", "8600"}}
        << LineFit::TooFewReferenceRows << LineFit::TooFewReferenceRows << 1 << 1;
    QTest::newRow("rating in letters")
        << QList<Row>{{"3000", "900", "9000"}, {"high", "800", "8600"}}
        << LineFit::TooFewReferenceRows << LineFit::TooFewReferenceRows << 1 << 1;
    // Equal totals leave the slope undefined whatever the ratings are. The score totals of the
    // same rows differ, so that line is still fitted.
    QTest::newRow("degenerate: every reference engine has the same Best Moves")
        << QList<Row>{{"3000", "800", "9000"}, {"2800", "800", "8600"}, {"2700", "800", "8500"}}
        << LineFit::SameTotal << LineFit::Fitted << 3 << 3;
    QTest::newRow("degenerate: both lines")
        << QList<Row>{{"3000", "850", "8700"}, {"2800", "850", "8700"}} << LineFit::SameTotal
        << LineFit::SameTotal << 2 << 2;
    // Distinct totals, but so close to zero that the normal equations count as singular.
    QTest::newRow("degenerate: totals too small to invert")
        << QList<Row>{{"3000", "1e-20", "9000"}, {"2800", "2e-20", "8600"}}
        << LineFit::NoFiniteSolution << LineFit::Fitted << 2 << 2;
    // Squares of such totals overflow: no finite line.
    QTest::newRow("degenerate: totals too large")
        << QList<Row>{{"3000", "1e200", "9000"}, {"2800", "2e200", "8600"}}
        << LineFit::NoFiniteSolution << LineFit::Fitted << 2 << 2;
}

void TestEloEstimation::lineNotFitted_leavesItsCellsAlone()
{
    QFETCH(QList<Row>, rows);
    QFETCH(LineFit::Outcome, move);
    QFETCH(LineFit::Outcome, score);
    QFETCH(int, moveReferences);
    QFETCH(int, scoreReferences);

    EngineTable table;
    Fill(table, rows);
    MarkOutputColumns(table);
    const QStringList before = Snapshot(table);

    const EstimateResult result = CalculateEstimates(table);

    QCOMPARE(result.move.outcome, move);
    QCOMPARE(result.score.outcome, score);
    QCOMPARE(result.move.referenceRows, moveReferences);
    QCOMPARE(result.score.referenceRows, scoreReferences);
    // Saving depends on the score line alone: in the rows where only the move line is fitted,
    // ShouldSave must be false although cells have changed.
    QCOMPARE(result.ShouldSave(), score == LineFit::Fitted);
    const QStringList untouched(table.RowCount(), QStringLiteral("old"));
    // Each line is judged by itself. A fitted one must have changed its estimate column, and an
    // unfitted one must have empty captions, a reason text and untouched columns.
    for (const auto &[line, fit] : {std::pair{MoveLine, result.move}, {ScoreLine, result.score}}) {
        if (fit.IsFitted()) {
            QVERIFY(!fit.slopeCaption.isEmpty());
            QVERIFY(Column(table, line.estimateColumn, int(rows.size())) !=
                    QStringList(rows.size(), QStringLiteral("old")));
            continue;
        }
        QVERIFY(fit.slopeCaption.isEmpty() && fit.interceptCaption.isEmpty());
        QVERIFY(!NotFittedText(line, fit).isEmpty());
        // untouched has one entry per table row including the header, and mid(1) drops that entry
        // to match the RowCount() - 1 data cells.
        QCOMPARE(Column(table, line.estimateColumn, table.RowCount() - 1), untouched.mid(1));
        QCOMPARE(Column(table, line.differenceColumn, table.RowCount() - 1), untouched.mid(1));
    }
    // With neither line fitted the whole table must be unchanged, not just the output columns.
    if (!result.move.IsFitted() && !result.score.IsFitted())
        QCOMPARE(Snapshot(table), before);
}

// Reference rows (0, 0) and (1, 1) fit the move line exactly to estimate = Best Moves, so the
// row under test shows how an estimate and a difference are written.
void TestEloEstimation::writtenTexts_data()
{
    QTest::addColumn<QString>("rating");
    QTest::addColumn<QString>("moves");
    QTest::addColumn<QString>("typedEstimate");
    QTest::addColumn<QString>("estimate");
    QTest::addColumn<QString>("difference");

    const QString none;
    const QString old = QStringLiteral("old");
    // The first five rows give Best Moves but no rating, and the later ones a rating but no Best
    // Moves. The row under test thus never becomes a reference row, which would bend the line
    // fitted through the other two.
    QTest::newRow("2983.9 written 2983") << none << "2983.9" << old << "2983" << old;
    // Cutting toward zero must not leave a minus sign on the zero.
    QTest::newRow("-0.7 written 0") << none << "-0.7" << old << "0" << old;
    QTest::newRow("-2.5 written -2") << none << "-2.5" << old << "-2" << old;
    QTest::newRow("estimate beyond 32 bits")
        << none << "10000000000" << old << "10000000000" << old;
    QTest::newRow("negative estimate beyond 32 bits")
        << none << "-5000000000" << old << "-5000000000" << old;
    // No Best Moves: no reference row, the estimate stays and the difference uses it.
    QTest::newRow("zero difference +0") << "2800" << none << "2800"
                                        << "2800"
                                        << "+0";
    // 2800 - 2800.5 = -0.5 is cut to zero, and a zero carries a plus sign just as positive
    // differences do.
    QTest::newRow("difference between -1 and 0 +0") << "2800.5" << none << "2800"
                                                    << "2800"
                                                    << "+0";
    QTest::newRow("positive difference") << "2800" << none << "2833"
                                         << "2833"
                                         << "+33";
    QTest::newRow("negative difference") << "2800" << none << "2783"
                                         << "2783"
                                         << "-17";
    QTest::newRow("difference -1.5 written -1") << "2800.5" << none << "2799"
                                                << "2799"
                                                << "-1";
    // 3000000000 - (-3000000000) = 6000000000, which would not fit into a 32-bit integer.
    QTest::newRow("difference beyond 32 bits") << "-3000000000" << none << "3000000000"
                                               << "3000000000"
                                               << "+6000000000";
    // Without a number in the estimate cell there is nothing to subtract from, so the old
    // difference text stays rather than being cleared.
    QTest::newRow("no estimate, no difference") << "2800" << none << none << none << old;
    QTest::newRow("typed estimate that does not convert") << "2800" << none << "about 2800"
                                                          << "about 2800" << old;
    QTest::newRow("rating in a foreign decimal format gets no difference")
        << "2800,5" << none << "2800"
        << "2800" << old;
}

void TestEloEstimation::writtenTexts()
{
    QFETCH(QString, rating);
    QFETCH(QString, moves);
    QFETCH(QString, typedEstimate);
    QFETCH(QString, estimate);
    QFETCH(QString, difference);

    EngineTable table;
    Fill(table, {{"0", "0", {}}, {"1", "1", {}}, {rating, moves, {}}});
    table.SetCell(ColMoveEstimate, 3, typedEstimate);
    table.SetCell(ColMoveEloDiff, 3, QStringLiteral("old"));

    const LineFit fit = FitEstimateLine(table, MoveLine);

    QVERIFY(fit.IsFitted());
    QCOMPARE(fit.slope, 1.0);
    // QCOMPARE compares doubles by relative difference, so against 0.0 it passes only for an exact
    // zero.
    QCOMPARE(fit.intercept, 0.0);
    QCOMPARE(table.Cell(ColMoveEstimate, 3), estimate);
    QCOMPARE(table.Cell(ColMoveEloDiff, 3), difference);
    QCOMPARE(table.Cell(ColMoveEloDiff, 1), QStringLiteral("+0"));
}

void TestEloEstimation::pump_runsBeforeEveryRowOfEveryPass_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<int>("calls");
    // RowCount 5: four data rows per pass; three passes for a fitted line, one otherwise.
    QTest::newRow("both lines fitted") << WorkedExample << 4 * 6;
    // The fixture has a single engine, yet the spare rows of the table are visited too: two lines
    // of one pass over four rows make 8 calls.
    QTest::newRow("neither line fitted") << QList<Row>{{"3000", "900", "9000"}} << 4 * 2;
    // Three passes for the move line and one for the score line, over four rows each, make 16
    // calls.
    QTest::newRow("only the move line fitted")
        << QList<Row>{{"3000", "900", "9000"}, {"2800", "800", QString()}} << 4 * 4;
}

void TestEloEstimation::pump_runsBeforeEveryRowOfEveryPass()
{
    QFETCH(QList<Row>, rows);
    QFETCH(int, calls);
    EngineTable table;
    Fill(table, rows);
    int pumped = 0;
    CalculateEstimates(table, [&pumped] { ++pumped; });
    QCOMPARE(pumped, calls);
}

// Rows added while the move line runs (the user may edit during the pump) are seen by the score
// line only, which reads the row count afresh.
void TestEloEstimation::rowCount_isReadOncePerLine()
{
    EngineTable table;
    Fill(table, {{"3000", "900", "9000"}, {"2800", "800", "8600"}, {"2700", "700", "8500"}});
    bool grown = false;
    const Pump growOnce = [&] {
        // The pump is called before each row of each pass, so without this flag every call would
        // add another row.
        if (grown)
            return;
        grown = true;
        // The new row becomes the last one and holds a rating and both totals. It would therefore
        // count for the move line as well, if that line read the row count again.
        table.SetRowCount(table.RowCount() + 1);
        const int r = table.RowCount() - 1;
        table.SetCell(ColEloRating, r, QStringLiteral("2600"));
        table.SetCell(ColBestMoves, r, QStringLiteral("600"));
        table.SetCell(ColVrkScore, r, QStringLiteral("8000"));
    };
    const EstimateResult result = CalculateEstimates(table, growOnce);
    QCOMPARE(result.move.referenceRows, 3);
    QCOMPARE(result.score.referenceRows, 4);
    // The move line's later passes keep to the count read at its start, so they do not write to
    // the added row either.
    QVERIFY(table.Cell(ColMoveEstimate, table.RowCount() - 1).isEmpty());
    QVERIFY(!table.Cell(ColScoreEstimate, table.RowCount() - 1).isEmpty());
}

void TestEloEstimation::writesOnThreads_sameAsInTurn_data()
{
    QTest::addColumn<bool>("placed"); // rows placed from store lines, as a load leaves them
    QTest::newRow("placed rows") << true;
    QTest::newRow("rows written cell by cell") << false;
}

// Without a pump that lets others in, the rows are written on several threads: every cell must
// come out as the window's write in turn gives it.
void TestEloEstimation::writesOnThreads_sameAsInTurn()
{
    QFETCH(bool, placed);
    const int rows = 6000;
    const auto fill = [&](EngineTable &table) {
        SetEngineTableHeaders(table);
        table.SetRowCount(rows + 1);
        for (int r = 1; r <= rows; ++r) {
            // Ratings on every seventh row, a missing or odd total now and then, old texts of
            // other lengths in the written columns.
            QStringList cells(EngineColumnCount - 1);
            // Column 0 is the row number and is not in this list, so column c sits at index c - 1.
            cells[ColEngine - 1] = QStringLiteral("Engine %1").arg(r);
            // The periods overlap on purpose-made cases: row 77 has the rating 2077 but "n/a" as
            // Best Moves, and row 91 has the rating 2091 but no VRK Score. Each is a reference row
            // for one line only.
            cells[ColEloRating - 1] = r % 7 == 0 ? QString::number(2000 + r % 900) : QString();
            cells[ColBestMoves - 1] =
                r % 11 == 0 ? QStringLiteral("n/a") : QString::number(r % 500);
            cells[ColVrkScore - 1] = r % 13 == 0 ? QString() : QString::number(3000 + r % 4000);
            // A nine-digit old text is longer than the estimates that replace it, and the empty
            // cells are shorter, so replacing text of another length is covered in both
            // directions.
            cells[ColMoveEstimate - 1] = r % 3 == 0 ? QStringLiteral("123456789") : QString();
            cells[ColScoreEloDiff - 1] = QStringLiteral("old");
            if (placed) {
                // A store line is the row number followed by the cells, with a semicolon after
                // each field including the last.
                QVERIFY(table.PlaceStoreLine(
                    r, (QString::number(r) + u';' + cells.join(u';') + u';').toLatin1()));
            } else {
                for (int c = 1; c < EngineColumnCount; ++c)
                    table.SetCell(c, r, cells[c - 1]);
            }
        }
    };
    EngineTable onThreads;
    EngineTable inTurn;
    fill(onThreads);
    fill(inTurn);
    const EstimateResult threaded = CalculateEstimates(onThreads);
    // An empty pump does nothing itself, but passing one makes the calculation write row by row,
    // which gives the reference result.
    const EstimateResult turned = CalculateEstimates(inTurn, [] {});
    QVERIFY(threaded.move.IsFitted() && threaded.score.IsFitted());
    QCOMPARE(threaded.move.slopeCaption, turned.move.slopeCaption);
    QCOMPARE(threaded.score.interceptCaption, turned.score.interceptCaption);
    for (int r = 1; r <= rows; ++r) {
        // Column 0 and the columns that are not written are compared too, so a thread that damages
        // a neighbouring cell or row is noticed.
        for (int c = 0; c < EngineColumnCount; ++c)
            QCOMPARE(onThreads.Cell(c, r), inTurn.Cell(c, r));
    }
}

void TestEloEstimation::statusText_saysWhatIsMissing()
{
    EngineTable table;
    // Two ratings share the total 800, so the move line has enough rows but no slope. Only the
    // first row has a VRK Score, so the score line has too few rows. The move line's reason must
    // come first.
    Fill(table, {{"3000", "800", "9000"}, {"2800", "800", QString()}});
    const EstimateResult result = CalculateEstimates(table);
    QCOMPARE(EstimateStatusText(result),
             QStringLiteral(
                 "Move line not fitted: the reference engines all have the same Best Moves; Score "
                 "line not fitted: put in at least 2 known Elo Ratings with VRK Score"));
}

QTEST_GUILESS_MAIN(TestEloEstimation)
#include "tst_eloestimation.moc"
