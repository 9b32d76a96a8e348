/*
 * Drives the estimate button, Button5, on a real window whose store file lies in a temporary
 * folder. Start writes the store, opens TForm1 on that folder and puts scripted dialogs in place;
 * the click then fits one line of rating against moves and one of rating against score. A complete
 * fit must reach the labels, the grid and the file. A fit that fails in part or in whole, or a
 * click while Busy is set, must leave the file as it was. init and cleanup give each test a folder
 * and a window of its own.
 */
#include "core/EngineStore.h"
#include "support/TestFiles.h"
#include "ui/VRK_Tool1.h"
#include "ui/testsupport/ScriptedDialogs.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using vrk::test::ReadFileBytes;

using namespace vrk;

namespace {

// One engine of the store: the rating and the two totals.
struct StoredEngine
{
    QByteArray name;
    QByteArray rating;
    QByteArray moves;
    QByteArray score;
};

// The store as a save writes it (sorted names, numbered rows, 309 fields), so the save at
// start-up reproduces it byte for byte.
QByteArray StoreBytes(const QList<StoredEngine> &engines)
{
    QByteArray bytes;
    for (int i = 0; i < engines.size(); ++i) {
        const StoredEngine &e = engines[i];
        // Seven fields are written, each closed by ';', and the rest are bare separators: 7 + 302
        // = 309, so the last field is closed as well.
        bytes += QByteArray::number(i + 1) + ';' + e.name + ';' + e.rating + ";;;" + e.moves + ';' +
                 e.score + ';' + QByteArray(EngineColumnCount - 7, ';') + "\r\n";
    }
    return bytes;
}

// Least squares over the three rated engines: the moves average 800 and the ratings 2833.33, the
// slope is (100 * 166.67 + 100 * 133.33) / 20000 = 1.5 and the intercept 2833.33 - 1.5 * 800 =
// 1633.33. Delta has no rating, so it takes no part in the fit but still gets estimates.
const QList<StoredEngine> WorkedExample = {
    {"Alpha", "3000", "900", "9000"},
    {"Beta", "2800", "800", "8600"},
    {"Delta", "", "850", "8800"},
    {"Gamma", "2700", "700", "8500"},
};

} // namespace

// Lets the list travel through addColumn and QFETCH. The macro specializes a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<StoredEngine>)

class TestEstimateWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void click_workedExample_showsLabelsWritesColumnsAndSaves();
    void click_scoreLineNotFitted_neitherResizesNorSaves_data();
    void click_scoreLineNotFitted_neitherResizesNorSaves();
    void clickWhileBusy_doesNothing();

private:
    void Start(const QList<StoredEngine> &engines);
    // Ordered A, B, C, D: the move line comes first, so mid(2) picks out the score line.
    QStringList Labels() const
    {
        return {form_->Label12->text(), form_->Label13->text(), form_->Label10->text(),
                form_->Label11->text()};
    }
    QString StorePath() const { return dir_->filePath(QStringLiteral("VRK_Tool.INI")); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TForm1> form_;
    // Not owned; Start sets it anew for each window.
    ui::ScriptedDialogs *dialogs_ = nullptr;
};

void TestEstimateWindow::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestEstimateWindow::cleanup()
{
    // The window works on files in the folder, so it goes before QTemporaryDir deletes that
    // folder.
    form_.reset();
    dir_.reset();
}

// Writes the store and shows the window, which loads it and saves it straight back.
void TestEstimateWindow::Start(const QList<StoredEngine> &engines)
{
    QFile file(StorePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(StoreBytes(engines));
    // Closing flushes the buffer, so the window reads the complete store.
    file.close();
    form_ = std::make_unique<TForm1>(dir_->path());
    // Has to happen before show(), since loading and saving at start-up could already open a
    // dialog.
    dialogs_ = &vrk::ui::UseScriptedDialogs(*form_);
    form_->ScaledToScreen = true;
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestEstimateWindow::click_workedExample_showsLabelsWritesColumnsAndSaves()
{
    Start(WorkedExample);
    form_->Label15->setText(QStringLiteral("finished"));

    // click() runs the connected slot before it returns, so the results can be checked without
    // waiting.
    form_->Button5->click();

    QCOMPARE(Labels(),
             (QStringList{"A = 1.500000", "B = 1633.333333", "C = 0.571429", "D = -2138.095238"}));
    QCOMPARE(form_->Label15->text(), QStringLiteral("estimated from 3 rated engines"));
    QVERIFY(!form_->Busy);
    QVERIFY(dialogs_->calls.empty());
    // Rows sort as Alpha, Beta, Delta, Gamma; Delta has no rating, so no differences.
    const QStringList expected[] = {
        {"2983", "3004", "-17", "+4"},
        {"2833", "2776", "+33", "-24"},
        {"2908", "2890", "", ""},
        {"2683", "2719", "-17", "+19"},
    };
    EngineTable saved;
    SetEngineTableHeaders(saved);
    QCOMPARE(LoadEngineTable(saved, StorePath()).status, LoadResult::Loaded);
    // Estimates are cut, not rounded: Alpha's score gives 3004.76 and shows 3004. Differences use
    // the cut value: Gamma's moves give 2683.33, so 2683 - 2700 = -17.
    for (int r = 1; r <= 4; ++r) {
        // The same cells are checked in the grid and in the file read back, which proves that the
        // save came after the columns were filled.
        for (const EngineTable *table : {&form_->EngineTable, &saved}) {
            const QStringList cells = {
                table->Cell(ColMoveEstimate, r), table->Cell(ColScoreEstimate, r),
                table->Cell(ColMoveEloDiff, r), table->Cell(ColScoreEloDiff, r)};
            QCOMPARE(cells, expected[r - 1]);
        }
    }
}

void TestEstimateWindow::click_scoreLineNotFitted_neitherResizesNorSaves_data()
{
    QTest::addColumn<QList<StoredEngine>>("engines");
    // True where the move line alone succeeds: its label and cells change, yet nothing is saved.
    QTest::addColumn<bool>("moveFitted");
    QTest::addColumn<QString>("status");
    // Totals so large that the estimates are wider than the "Move Estimate" header: a resize
    // would widen the column.
    QTest::newRow("score line missing a total")
        << QList<StoredEngine>{{"Alpha", "1000000000000000000", "1000000000000000000", "9000"},
                               {"Beta", "2000000000000000000", "2000000000000000000", ""}}
        << true
        // Such ratings are pointed out before the fit.
        << QStringLiteral("Check Elo Rating of Alpha (1000000000000000000), Beta "
                          "(2000000000000000000); Score line not fitted: put in at least 2 known "
                          "Elo Ratings with VRK Score");
    QTest::newRow("one rating only")
        << QList<StoredEngine>{{"Alpha", "3000", "900", "9000"}, {"Beta", "", "800", "8600"}}
        << false << QStringLiteral("Neither line fitted: put in at least 2 known Elo Ratings");
    // Two ratings are enough in number, but the slope divides by the spread of the totals, which
    // is 0 here.
    QTest::newRow("degenerate: the same totals")
        << QList<StoredEngine>{{"Alpha", "3000", "800", "8600"}, {"Beta", "2800", "800", "8600"}}
        << false
        << QStringLiteral(
               "Move line not fitted: the reference engines all have the same Best Moves; Score "
               "line not fitted: the reference engines all have the same VRK Score");
}

void TestEstimateWindow::click_scoreLineNotFitted_neitherResizesNorSaves()
{
    QFETCH(QList<StoredEngine>, engines);
    QFETCH(bool, moveFitted);
    QFETCH(QString, status);
    Start(engines);
    const QByteArray storeBefore = ReadFileBytes(StorePath());
    QCOMPARE(storeBefore, StoreBytes(engines));
    // Marker values that no fit in the data table yields, so an overwritten label shows up.
    const QStringList oldLabels = {"A = 9.000000", "B = 9.000000", "C = 9.000000", "D = 9.000000"};
    form_->Label12->setText(oldLabels[0]);
    form_->Label13->setText(oldLabels[1]);
    form_->Label10->setText(oldLabels[2]);
    form_->Label11->setText(oldLabels[3]);
    const int moveEstimateWidth = form_->EngineColumnWidth(ColMoveEstimate);

    form_->Button5->click();

    QCOMPARE(form_->Label15->text(), status);
    QCOMPARE(Labels().mid(2), oldLabels.mid(2));
    QCOMPARE(Labels().first() != oldLabels.first(), moveFitted);
    QCOMPARE(form_->EngineTable.Cell(ColMoveEstimate, 1).isEmpty(), !moveFitted);
    QCOMPARE(form_->EngineColumnWidth(ColMoveEstimate), moveEstimateWidth);
    QCOMPARE(ReadFileBytes(StorePath()), storeBefore);
    QVERIFY(!form_->Busy);
    QVERIFY(dialogs_->calls.empty());
}

void TestEstimateWindow::clickWhileBusy_doesNothing()
{
    Start(WorkedExample);
    const QByteArray storeBefore = ReadFileBytes(StorePath());
    form_->Label15->setText(QStringLiteral("3"));
    // Set by hand to stand for another operation in progress; the click must neither start work
    // nor clear the flag.
    form_->Busy = true;

    form_->Button5->click();

    QVERIFY(form_->Busy);
    QCOMPARE(Labels(), QStringList(4, QString()));
    QCOMPARE(form_->Label15->text(), QStringLiteral("3"));
    QVERIFY(form_->EngineTable.Cell(ColMoveEstimate, 1).isEmpty());
    QCOMPARE(ReadFileBytes(StorePath()), storeBefore);
    // Cleared so that the window is not torn down while marked busy.
    form_->Busy = false;
}

QTEST_MAIN(TestEstimateWindow)
#include "tst_estimate_window.moc"
