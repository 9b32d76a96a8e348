// The window's fit statistics under the coefficient labels and the estimate cells' tooltips.
#include "WindowFixture.h"
#include "support/TestFiles.h"
#include "ui/PlotWindow.h"

#include <QChartView>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace vrk;
using vrk::test::WindowFixture;

namespace {

// Alpha, Beta, Delta, Gamma after the load's sort; Delta has no rating.
QByteArray WorkedExampleStore()
{
    using vrk::test::StoreLine;
    // The fields used here are the number, name, rating, best moves and score. Three rated engines
    // leave one degree of freedom for a line, which is why the intervals below are so wide.
    return StoreLine({"1", "Alpha", "3000", "", "", "900", "9000"}) +
           StoreLine({"2", "Beta", "2800", "", "", "800", "8600"}) +
           StoreLine({"3", "Delta", "", "", "", "850", "8800"}) +
           StoreLine({"4", "Gamma", "2700", "", "", "700", "8500"});
}

// Asks the model for the tooltip, so no mouse movement is needed. A cell without a tooltip gives
// an invalid QVariant, which turns into an empty string.
QString ToolTip(TForm1 &form, int col, int row)
{
    return form.EngineModel()
        ->data(form.EngineModel()->IndexOfCell(col, row), Qt::ToolTipRole)
        .toString();
}

} // namespace

class TestEstimateStatisticsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void click_showsStatisticsUnderEachLine();
    void estimateCell_toolTipGivesTheInterval();
    void fallingLine_isFlaggedInItsLabel();
    void lineNotFittedAgain_keepsItsStatistics();
    void loadRatings_setsMatchedEnginesAndSaves();
    void loadRatings_cancelledOrUnreadable_changesNothing();
    void calculate_pointsOutImplausibleRatings();
    void showPlot_opensThePlotAndSavesBothPictures();
    void plotAndRatingsDialogs_reopenWhereTheyLastWere();
    void showPlot_beforeAnyFit_saysSo();
    void newControls_coverNothingAtEveryScale_data();
    void newControls_coverNothingAtEveryScale();
};

// Before the first click both statistics labels are empty, which shows that loading the store fits
// nothing by itself.
void TestEstimateStatisticsWindow::click_showsStatisticsUnderEachLine()
{
    WindowFixture fixture;
    fixture.WriteStore(WorkedExampleStore());
    TForm1 &form = fixture.Show();
    QCOMPARE(form.Label16->text(), QString());
    QCOMPARE(form.Label17->text(), QString());

    form.Button5->click();

    QCOMPARE(form.Label16->text(), QStringLiteral("n = 3  R² = 0.964  RMSE 24  LOO 87"));
    // LOO is far above RMSE here because Alpha's score of 9000 lies well away from 8600 and 8500.
    // A line through those two alone misses Alpha by 200, though the full fit misses it by only 5.
    QCOMPARE(form.Label17->text(), QStringLiteral("n = 3  R² = 0.980  RMSE 18  LOO 121"));
    QCOMPARE(form.Label16->toolTip(), QString());
    // The coefficient labels are as they were.
    QCOMPARE(form.Label12->text(), QStringLiteral("A = 1.500000"));
    QCOMPARE(form.Label11->text(), QStringLiteral("D = -2138.095238"));
}

void TestEstimateStatisticsWindow::estimateCell_toolTipGivesTheInterval()
{
    WindowFixture fixture;
    fixture.WriteStore(WorkedExampleStore());
    TForm1 &form = fixture.Show();
    // The estimate cell has no tooltip until a line has been fitted.
    QCOMPARE(ToolTip(form, ColMoveEstimate, 3), QString());
    form.Button5->click();

    // Delta (row 3) at 850 Best Moves: 2908.3 ± t(0.975, 1) · 40.82 · sqrt(1 + 1/3 + 1/8).
    QCOMPARE(ToolTip(form, ColMoveEstimate, 3), QStringLiteral("2908, 95 %: 2282 to 3535"));
    // At a score of 8800 the line gives 2890.5. The half width is 12.706 · 30.86 · sqrt(1 + 1/3 +
    // 1/14) = 464.7, which rounds to the limits 2426 and 3355.
    QCOMPARE(ToolTip(form, ColScoreEstimate, 3), QStringLiteral("2890, 95 %: 2426 to 3355"));
    // The tooltip belongs to the estimate columns; the total it is computed from has none.
    QCOMPARE(ToolTip(form, ColBestMoves, 3), QString());

    // A total typed after the fit: the cell no longer holds that line's estimate.
    form.EngineTable.SetCell(ColBestMoves, 3, QStringLiteral("1000"));
    QCOMPARE(ToolTip(form, ColMoveEstimate, 3), QString());
    form.Button5->click();
    // 1.5 · 1000 + 1633.33 = 3133. The rated engines span 700 to 900 best moves, so 1000 lies
    // outside them, and its distance of 200 from the mean 800 widens the interval to 947 on each
    // side.
    QCOMPARE(ToolTip(form, ColMoveEstimate, 3),
             QStringLiteral("3133, 95 %: 2186 to 4080; outside the reference range"));
}

void TestEstimateStatisticsWindow::fallingLine_isFlaggedInItsLabel()
{
    using vrk::test::StoreLine;
    WindowFixture fixture;
    // Ratings fall from 3000 to 2650 while scores rise from 8000 to 10000, a slope of -0.175. Best
    // moves still rise with the ratings, so only the score line may be flagged.
    fixture.WriteStore(StoreLine({"1", "Alpha", "3000", "", "", "900", "8000"}) +
                       StoreLine({"2", "Beta", "2800", "", "", "800", "9000"}) +
                       StoreLine({"3", "Gamma", "2650", "", "", "700", "10000"}));
    TForm1 &form = fixture.Show();
    form.Button5->click();
    // R² is high although the line falls: a close fit says nothing about its direction, so the
    // warning has to depend on the slope.
    QCOMPARE(form.Label17->text(), QStringLiteral("n = 3  R² = 0.993  RMSE 12  LOO 43\n"
                                                  "falling line: check the ratings"));
    QCOMPARE(form.Label17->toolTip(),
             QStringLiteral("the score line falls as the score rises: check the ratings"));
    // The warning is also shown by colour. The other label serves as the reference for the normal
    // text colour, so no fixed colour is assumed.
    QVERIFY(form.Label17->palette().color(QPalette::WindowText) !=
            form.Label16->palette().color(QPalette::WindowText));
    // The move label stays on one line, since the warning is what adds the second.
    QVERIFY(!form.Label16->text().contains(u'\n'));
}

void TestEstimateStatisticsWindow::lineNotFittedAgain_keepsItsStatistics()
{
    WindowFixture fixture;
    fixture.WriteStore(WorkedExampleStore());
    TForm1 &form = fixture.Show();
    form.Button5->click();
    const QString before = form.Label16->text();
    // With every rating gone there are no points left to fit, so the second click cannot produce a
    // new line. Delta's cell in row 3 was empty already.
    for (int row = 1; row <= 4; ++row)
        form.EngineTable.SetCell(ColEloRating, row, QString());
    form.Button5->click();
    QCOMPARE(form.Label16->text(), before);
    // The best moves were not touched, so Delta's estimate still belongs to the kept line and its
    // tooltip stays, unlike after a changed total.
    QVERIFY(!ToolTip(form, ColMoveEstimate, 3).isEmpty());
}

void TestEstimateStatisticsWindow::loadRatings_setsMatchedEnginesAndSaves()
{
    WindowFixture fixture;
    fixture.WriteStore(WorkedExampleStore());
    const QString ratings = fixture.dir.filePath(QStringLiteral("ratings.csv"));
    QVERIFY(vrk::test::WriteFileBytes(ratings, "name,elo\n\"delta\", 2900\nOmega,2000\n"
                                               "Gamma,27000\nBeta\n"));
    TForm1 &form = fixture.Show();
    fixture.dialogs->files.push_back(ratings);

    form.Button11->click();

    QCOMPARE(fixture.dialogs->CallsOf(ui::ScriptedDialogs::Kind::OpenFile).size(), std::size_t(1));
    QCOMPARE(form.EngineTable.Cell(ColEloRating, 3), QStringLiteral("2900"));
    // The implausible value is stored as given; it is only pointed out in the status text.
    QCOMPARE(form.EngineTable.Cell(ColEloRating, 4), QStringLiteral("27000"));
    QCOMPARE(form.Label15->text(),
             QStringLiteral("Ratings set for 2 engines; not matched: Omega; 1 line not read "
                            "(line 5); Check Elo Rating of Gamma (27000)"));
    // Read from the file, not the grid, to show that loading ratings also saves them.
    QVERIFY(fixture.ReadStore().contains(";Delta;2900;"));
    // The flag must be down again, or handlers that check it would refuse to start.
    QVERIFY(!form.Busy);
}

void TestEstimateStatisticsWindow::loadRatings_cancelledOrUnreadable_changesNothing()
{
    WindowFixture fixture;
    fixture.WriteStore(WorkedExampleStore());
    TForm1 &form = fixture.Show();
    // Taken after the window is shown, because starting up loads the store and saves it back. The
    // comparison below then sees only what the two clicks did.
    const QByteArray stored = fixture.ReadStore();
    form.Button11->click(); // cancelled: no file queued
    fixture.dialogs->files.push_back(fixture.dir.filePath(QStringLiteral("missing.csv")));
    form.Button11->click();
    const QStringList errors = fixture.dialogs->TextsOf(ui::ScriptedDialogs::Kind::Error);
    // Two clicks but one error: cancelling is silent, and only the file that cannot be read is
    // reported.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("Cannot read the ratings file")),
             qPrintable(errors.first()));
    QCOMPARE(fixture.ReadStore(), stored);
    QCOMPARE(form.EngineTable.Cell(ColEloRating, 3), QString());
}

void TestEstimateStatisticsWindow::calculate_pointsOutImplausibleRatings()
{
    WindowFixture fixture;
    fixture.WriteStore(WorkedExampleStore());
    TForm1 &form = fixture.Show();
    // The last two characters are the letter O, not zeros, so the cell is filled but is not a
    // number.
    form.EngineTable.SetCell(ColEloRating, 3, QStringLiteral("28OO"));
    form.Button5->click();
    QCOMPARE(form.Label15->text(), QStringLiteral("Check Elo Rating of Delta (28OO)"));
    // The fit itself is the described one: the row counts for neither line.
    QCOMPARE(form.Label12->text(), QStringLiteral("A = 1.500000"));
}

void TestEstimateStatisticsWindow::showPlot_opensThePlotAndSavesBothPictures()
{
    WindowFixture fixture;
    fixture.WriteStore(WorkedExampleStore());
    TForm1 &form = fixture.Show();
    form.Button5->click();
    // The plot needs a fitted line, so Calculate Estimates has to be clicked first.
    form.Button12->click();
    QVERIFY(form.PlotWindow1);
    QVERIFY(form.PlotWindow1->isVisible());
    QVERIFY(form.PlotWindow1->findChild<QChartView *>(QStringLiteral("MoveChart")));
    QVERIFY(form.PlotWindow1->findChild<QChartView *>(QStringLiteral("ScoreChart")));
    // The design size, 1100 wide, is wider than the offscreen screen: the window stays on it.
    const QSize screen = form.screen()->availableGeometry().size();
    QVERIFY2(form.PlotWindow1->width() <= screen.width() &&
                 form.PlotWindow1->height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(form.PlotWindow1->width())
                            .arg(form.PlotWindow1->height())
                            .arg(screen.width())
                            .arg(screen.height())));

    // A second click replaces the window instead of stacking another.
    QPointer<ui::PlotWindow> first = form.PlotWindow1;
    form.Button12->click();
    // The old window may be destroyed only once events are processed, so this waits and tries
    // again instead of checking once.
    QTRY_VERIFY(!first);
    QCOMPARE(form.findChildren<ui::PlotWindow *>().size(), 1);

    // The name typed without its suffix gets the button's.
    const QString png = fixture.dir.filePath(QStringLiteral("calibration"));
    const QString svg = fixture.dir.filePath(QStringLiteral("calibration.svg"));
    // The save dialogs take their answers in this order, so the PNG button must be clicked before
    // the SVG button.
    fixture.dialogs->saveFiles = {png, svg};
    form.PlotWindow1->SavePngButton()->click();
    form.PlotWindow1->SaveSvgButton()->click();
    // A PNG file begins with the byte 0x89 followed by "PNG", so this shows real picture data was
    // written, not just a file with the right name. The SVG path already had its suffix and must
    // be used unchanged.
    QVERIFY(vrk::test::ReadFileBytes(png + QStringLiteral(".png")).startsWith("\x89PNG"));
    QVERIFY(vrk::test::ReadFileBytes(svg).contains("<svg"));
    QVERIFY(fixture.dialogs->TextsOf(ui::ScriptedDialogs::Kind::Error).isEmpty());
}

void TestEstimateStatisticsWindow::plotAndRatingsDialogs_reopenWhereTheyLastWere()
{
    WindowFixture fixture;
    fixture.WriteStore(WorkedExampleStore());
    TForm1 &form = fixture.Show();
    // mkpath creates the parent folders as well, so this makes both "pictures" and "pictures/old".
    QVERIFY(QDir(fixture.dir.path()).mkpath(QStringLiteral("pictures/old")));
    QVERIFY(QDir(fixture.dir.path()).mkpath(QStringLiteral("anchors")));
    const QString pictures = fixture.dir.filePath(QStringLiteral("pictures"));
    const QString anchors = fixture.dir.filePath(QStringLiteral("anchors"));
    QVERIFY(vrk::test::WriteFileBytes(anchors + QStringLiteral("/r.csv"), "Delta,2900\n"));

    // The plot's pictures start beside the reports, in the data folder; a picture saved
    // elsewhere moves the next dialog there, in a later plot window too. A cancel or a
    // failed save moves nothing.
    form.Button5->click();
    form.Button12->click();
    // Each assignment queues one path. Once a click has used it, the next save dialog finds the
    // queue empty and counts as cancelled.
    fixture.dialogs->saveFiles = {pictures + QStringLiteral("/a.png")};
    form.PlotWindow1->SavePngButton()->click();
    form.PlotWindow1->SaveSvgButton()->click(); // cancelled
    fixture.dialogs->saveFiles = {pictures + QStringLiteral("/missing/b.svg")};
    form.PlotWindow1->SaveSvgButton()->click(); // fails: no such folder
    form.Button12->click();
    fixture.dialogs->saveFiles = {pictures + QStringLiteral("/old/c.png")};
    form.PlotWindow1->SavePngButton()->click();
    form.PlotWindow1->SavePngButton()->click(); // cancelled
    QStringList folders;
    for (const auto &call : fixture.dialogs->CallsOf(ui::ScriptedDialogs::Kind::SaveFile))
        folders << call.options.initialFolder;
    // One folder for each of the five dialogs. The first starts in the data folder and a.png moves
    // the second to "pictures". The cancel and the failed save leave the third and fourth there,
    // the fourth being in a new plot window, and c.png moves the fifth to "pictures/old".
    QCOMPARE(folders, (QStringList{form.DataFolder(), pictures, pictures, pictures,
                                   pictures + QStringLiteral("/old")}));
    // The save into the missing folder is the one error; the two cancelled dialogs report nothing.
    QCOMPARE(fixture.dialogs->TextsOf(ui::ScriptedDialogs::Kind::Error).size(), 1);

    // "Load Ratings…" reopens in the folder of the last ratings file it read.
    form.Button11->click(); // cancelled
    fixture.dialogs->files.push_back(anchors + QStringLiteral("/r.csv"));
    form.Button11->click();
    form.Button11->click(); // cancelled
    folders.clear();
    for (const auto &call : fixture.dialogs->CallsOf(ui::ScriptedDialogs::Kind::OpenFile))
        folders << call.options.initialFolder;
    // The second dialog still starts at "." because the first was cancelled. It is the second that
    // reads r.csv, so its folder shows up only in the third.
    QCOMPARE(folders, (QStringList{QStringLiteral("."), QStringLiteral("."), anchors}));
}

void TestEstimateStatisticsWindow::showPlot_beforeAnyFit_saysSo()
{
    WindowFixture fixture;
    fixture.WriteStore(WorkedExampleStore());
    TForm1 &form = fixture.Show();
    form.Button12->click();
    // No window is created at all, not even an empty or hidden one; the hint goes to the status
    // label instead of a dialog.
    QVERIFY(!form.PlotWindow1);
    QCOMPARE(form.Label15->text(),
             QStringLiteral("No line fitted yet: click Calculate Estimates first"));
}

void TestEstimateStatisticsWindow::newControls_coverNothingAtEveryScale_data()
{
    QTest::addColumn<QSize>("screen");
    // A default QSize is invalid, which the test takes as the sign not to scale, so this row
    // checks the layout at its design size.
    QTest::newRow("design") << QSize();
    QTest::newRow("800x600") << QSize(800, 600);
    QTest::newRow("1280x1024") << QSize(1280, 1024);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("2560x1440") << QSize(2560, 1440);
    QTest::newRow("3840x2160") << QSize(3840, 2160);
}

void TestEstimateStatisticsWindow::newControls_coverNothingAtEveryScale()
{
    QFETCH(QSize, screen);
    WindowFixture fixture;
    TForm1 &form = fixture.Create();
    if (screen.isValid())
        form.ScaleToScreen(screen);
    form.show();
    // Waits until the window is really on screen, so that positions and fonts are the final ones
    // when they are measured.
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // No two controls of the estimate panel overlap, and the estimation's own lie inside it.
    const QList<QWidget *> children =
        form.Panel11->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *control :
         std::initializer_list<QWidget *>{form.Label16, form.Label17, form.Button11, form.Button12})
        QVERIFY2(form.Panel11->rect().contains(control->geometry()),
                 qPrintable(control->objectName()));
    for (QWidget *a : children) {
        for (QWidget *b : children) {
            // A widget always intersects itself, so it is left out of the comparison. Comparing
            // every other pair means a control added to the panel later is checked without
            // changing the test.
            if (a != b)
                QVERIFY2(!a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + QStringLiteral(" / ") + b->objectName()));
        }
    }
    // The widest texts a statistics label shows fit it whole.
    const QStringList lines = {QStringLiteral("n = 2000  R² = 0.934  RMSE 1041  LOO 1047"),
                               QStringLiteral("falling line, R² below 0.5: check the ratings")};
    for (QLabel *label : {form.Label16, form.Label17}) {
        for (const QString &line : lines)
            QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->width(),
                     qPrintable(label->objectName() + u' ' + line));
        // The label needs height for two lines, because a warning is put below the statistics, as
        // with the falling line above.
        QVERIFY(2 * label->fontMetrics().lineSpacing() <= label->height());
    }
}

QTEST_MAIN(TestEstimateStatisticsWindow)
#include "tst_estimate_statistics_window.moc"
