/*
 * Clicks the two report buttons of a real TForm1 over a temporary data folder, then checks the
 * label, the grid, the files and the saved store. init builds the window before every data row,
 * with two engines that have suite results and one that has none, and cleanup takes it down again.
 * The bool column compound picks the button, so both buttons go through the same checks. Dialogs
 * are scripted: the tests count the recorded calls instead of waiting for an answer.
 */
#include "core/EngineStore.h"
#include "support/TestFiles.h"
#include "ui/StatusTexts.h"
#include "ui/VRK_Tool1.h"
#include "ui/testsupport/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using vrk::test::ReadFileBytes;
using vrk::test::WriteFileBytes;

using namespace vrk;

namespace {

// Without a suite the row holds a name and nothing to total, which lets the tests tell such an
// engine from the others.
void SetEngine(EngineTable &table, int row, const QString &name, bool withSuite)
{
    table.SetCell(ColEngine, row, name);
    if (!withSuite)
        return;
    // One suite block in column order. It is the engine's single block, so the totals equal its
    // values: the first, 7, comes back in ColBestMoves and the third, 65, in ColVrkScore.
    const int values[SuiteBlockWidth] = {7, 10, 65, 100, 30, 50};
    for (int k = 0; k < SuiteBlockWidth; ++k)
        table.SetCell(SuiteColumn(1, k), row, QString::number(values[k]));
}

} // namespace

class TestReportWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void click_writesReportsShowingRowsThenFinished_data();
    void click_writesReportsShowingRowsThenFinished();
    void clickWhileBusy_onlyClearsLabel_data();
    void clickWhileBusy_onlyClearsLabel();
    void reportThatCannotBeWritten_oneErrorBox_data();
    void reportThatCannotBeWritten_oneErrorBox();

private:
    QPushButton *Button(bool compound) const { return compound ? form_->Button10 : form_->Button4; }
    QString DataPath(const QString &name) const { return QDir(dir_->path()).filePath(name); }

    // Declared before form_, so it is destroyed after it and the window does not outlive its data
    // folder.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TForm1> form_;
    ui::ScriptedDialogs *dialogs_ = nullptr;
};

// Qt Test calls this before each data row, so no row sees files or cells left by the one before.
void TestReportWindow::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    form_ = std::make_unique<TForm1>(dir_->path());
    dialogs_ = &vrk::ui::UseScriptedDialogs(*form_);
    SetEngineTableHeaders(form_->EngineTable);
    SetEngine(form_->EngineTable, 1, QStringLiteral("Alpha"), true);
    SetEngine(form_->EngineTable, 2, QStringLiteral("NoSuite"), false);
    // Row 3 stays empty, so the run has a gap to pass over: label 4 must follow label 2 directly.
    SetEngine(form_->EngineTable, 4, QStringLiteral("Delta"), true);
}

void TestReportWindow::cleanup()
{
    form_.reset();
    dir_.reset();
}

void TestReportWindow::click_writesReportsShowingRowsThenFinished_data()
{
    QTest::addColumn<bool>("compound");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("separate") << false
                              << QStringList{QStringLiteral("Alpha.html"),
                                             QStringLiteral("Delta.html"),
                                             QStringLiteral("VRK_Tool.INI")};
    QTest::newRow("compound") << true
                              << QStringList{QStringLiteral("VRK_Tool.INI"),
                                             QStringLiteral("VRK_Tool.html")};
}

void TestReportWindow::click_writesReportsShowingRowsThenFinished()
{
    QFETCH(bool, compound);
    QFETCH(QStringList, files);
    // A leftover text: the first label seen by the pump must already be empty, which proves that
    // the click clears it before any row starts.
    form_->Label15->setText(QStringLiteral("old"));
    QStringList labels;
    QStringList gridNames;
    bool busyInside = true;
    // Takes the place of the window's own pump and samples the state at each call. Only changes
    // are appended, so several calls during one row leave a single entry.
    form_->WindowPump = [&] {
        if (labels.isEmpty() || labels.last() != form_->Label15->text())
            labels.append(form_->Label15->text());
        // StringGrid1 shows what the report table holds at this moment.
        const QString shown =
            form_->ReportModel()->data(form_->ReportModel()->index(0, 0)).toString();
        if (!shown.isEmpty() && (gridNames.isEmpty() || gridNames.last() != shown))
            gridNames.append(shown);
        busyInside = busyInside && form_->Busy;
    };
    Button(compound)->click();

    // Row 2 gets its number although it has no suite and yields no report.
    QCOMPARE(labels, (QStringList{QString(), QStringLiteral("1"), QStringLiteral("2"),
                                  QStringLiteral("4")}));
    QVERIFY(gridNames.contains(QStringLiteral("Alpha")));
    QVERIFY(gridNames.contains(QStringLiteral("Delta")));
    QVERIFY(busyInside);
    QCOMPARE(form_->Label15->text(),
             compound
                 ? QStringLiteral("finished: VRK_Tool.html in ") + ui::FolderInWords(dir_->path())
                 : QStringLiteral("finished: 2 reports in ") + ui::FolderInWords(dir_->path()));
    QVERIFY(!form_->Busy);
    QVERIFY(dialogs_->calls.empty());
    // The Hidden filter brings dot files into the list too, so a temporary file left in the folder
    // would fail the comparison.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    QCOMPARE(form_->ReportTable.UsedColumns(), 0);
    QCOMPARE(form_->EngineTable.Cell(ColBestMoves, 4), QStringLiteral("7"));
    // The totals reached the store.
    EngineTable stored;
    SetEngineTableHeaders(stored);
    // A fresh table filled from disk shows what was saved, not what the window still holds in
    // memory.
    LoadEngineTable(stored, StorePath(dir_->path()));
    QCOMPARE(stored.Cell(ColBestMoves, 1), QStringLiteral("7"));
    // Loading sorts by name: Alpha, Delta, NoSuite.
    QCOMPARE(stored.Cell(ColVrkScore, 2), QStringLiteral("65"));
    QVERIFY(stored.Cell(ColBestMoves, 3).isEmpty());
    if (compound)
        QVERIFY(ReadFileBytes(DataPath(QStringLiteral("VRK_Tool.html")))
                    .contains("<title>VRK_Tool</title>"));

    // The grid follows the table after the run as well.
    form_->ReportTable.SetCell(2, 3, QStringLiteral("x"));
    form_->RefreshViews();
    // SetCell took column 2 and row 3, while index takes the row first, so this is the same cell.
    // The report grid has no offset between table and model.
    QCOMPARE(form_->ReportModel()->data(form_->ReportModel()->index(3, 2)).toString(),
             QStringLiteral("x"));
}

void TestReportWindow::clickWhileBusy_onlyClearsLabel_data()
{
    QTest::addColumn<bool>("compound");
    QTest::newRow("separate") << false;
    QTest::newRow("compound") << true;
}

void TestReportWindow::clickWhileBusy_onlyClearsLabel()
{
    QFETCH(bool, compound);
    QVERIFY(
        WriteFileBytes(DataPath(QStringLiteral("VRK_Tool.html")), "an earlier compound report"));
    QVERIFY(WriteFileBytes(DataPath(QStringLiteral("Alpha.html")), "an earlier report"));
    // Set by hand to act as a running operation. The click must leave it set, since it belongs to
    // that operation.
    form_->Busy = true;
    form_->Label15->setText(QStringLiteral("3"));
    Button(compound)->click();
    QVERIFY(form_->Label15->text().isEmpty());
    QVERIFY(form_->Busy);
    QCOMPARE(ReadFileBytes(DataPath(QStringLiteral("VRK_Tool.html"))),
             QByteArray("an earlier compound report"));
    QCOMPARE(ReadFileBytes(DataPath(QStringLiteral("Alpha.html"))),
             QByteArray("an earlier report"));
    // No VRK_Tool.INI in the list: the refused click did not save the store either.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("Alpha.html"), QStringLiteral("VRK_Tool.html")}));
    QVERIFY(form_->EngineTable.Cell(ColBestMoves, 1).isEmpty());
    QVERIFY(dialogs_->calls.empty());
}

void TestReportWindow::reportThatCannotBeWritten_oneErrorBox_data()
{
    QTest::addColumn<bool>("compound");
    QTest::addColumn<QString>("blocked");
    QTest::newRow("separate") << false << QStringLiteral("Alpha.html");
    QTest::newRow("compound") << true << QStringLiteral("VRK_Tool.html");
}

// One failed report must not end the run. With Alpha blocked, Delta is still written, giving 1 of
// 2; the compound run has a single file to write, giving 0 of 1.
void TestReportWindow::reportThatCannotBeWritten_oneErrorBox()
{
    QFETCH(bool, compound);
    QFETCH(QString, blocked);
    // A folder of the report's name cannot be replaced by the report.
    QVERIFY(QDir(dir_->path()).mkdir(blocked));
    Button(compound)->click();
    // Never "finished" alone: how many of how many were written.
    QCOMPARE(form_->Label15->text(), (compound ? QStringLiteral("0 of 1 report written in ")
                                               : QStringLiteral("1 of 2 reports written in ")) +
                                         ui::FolderInWords(dir_->path()));
    QVERIFY(!form_->Busy);
    const QStringList errors = dialogs_->TextsOf(ui::ScriptedDialogs::Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QDir::toNativeSeparators(DataPath(blocked))),
             qPrintable(errors.first()));
    // The store is saved even when a report fails, so the totals are not lost with it.
    QVERIFY(QFile::exists(StorePath(dir_->path())));
    if (!compound)
        QVERIFY(
            ReadFileBytes(DataPath(QStringLiteral("Delta.html"))).contains("<title>Delta</title>"));
}

// Supplies main with a QApplication. The moc include after it is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(TestReportWindow)
#include "tst_report_window.moc"
