/*
 * Drives the "Run Suites..." dialog from the main window with a scripted engine, and checks what a
 * finished and a stopped run leave behind. WithRunDialog clicks the button and hands the modal
 * dialog to a callback, which fills it in and presses Start. The tests then look at the form, the
 * store and the run's own files. A last test checks at several screen sizes that the button fits
 * its panel without touching its neighbours.
 */
#include "WindowFixture.h"
#include "run/RunFixture.h"
#include "ui/RunSuitesDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

using namespace vrk;
using namespace vrk::test;

class TestRunWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runSuites_importsAsBrowseDoes();
    void stop_keepsJournal_importsNothing();
    void button_coversNothing_data();
    void button_coversNothing();
};

namespace {

// Clicks "Run Suites..." and lets `drive` work the dialog while it is shown.
void WithRunDialog(TForm1 &form, const std::function<void(ui::RunSuitesDialog &)> &drive)
{
    bool driven = false;
    // Queued before the click because the click does not return while the modal dialog is open.
    // The timer fires inside the dialog's event loop.
    QTimer::singleShot(0, &form, [&] {
        auto *dialog = qobject_cast<ui::RunSuitesDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        driven = true;
        drive(*dialog);
        // Closes a dialog that drive left open; otherwise the click below would not return.
        if (dialog->isVisible())
            dialog->reject();
    });
    form.RunSuitesButton->click();
    // A failed QVERIFY inside the lambda leaves only the lambda, so the caller checks here that
    // the dialog was really reached.
    QVERIFY(driven);
}

} // namespace

void TestRunWindow::runSuites_importsAsBrowseDoes()
{
    WindowFixture w;
    TForm1 &form = w.Show();
    RunFixture run;
    const QString suite = run.Write(QStringLiteral("wacnew.epd"), FourPositions());
    const QString command = run.Engine(SolvingScript(), QStringLiteral("a")).command;
    const QString result = run.Path(QStringLiteral("run.txt"));

    WithRunDialog(form, [&](ui::RunSuitesDialog &dialog) {
        dialog.AddEngine(command, QStringLiteral("Alpha"));
        dialog.AddSuites({suite});
        dialog.LimitValue->setValue(1000);
        dialog.ResultFile->setText(result);
        // The click returns when the run is over. A successful run closes the dialog, and its
        // status text explains a failure.
        dialog.StartButton->click();
        QVERIFY2(!dialog.isVisible(), qPrintable(dialog.Status->text()));
    });

    // Shown and imported as "Browse ..." beside "VRK Result File" does it.
    QCOMPARE(form.Edit1->text(), QDir::toNativeSeparators(result));
    QVERIFY(form.ListBox9->model()->rowCount() > 5);
    QCOMPARE(form.EngineTable.Cell(ColEngine, 1), QStringLiteral("Alpha"));
    QCOMPARE(form.EngineTable.Cell(SuiteColumn(1, SuiteBestMoves), 1), QStringLiteral("4"));
    // Fields follow the table's columns from 0: number 1, name Alpha, then an empty Elo rating in
    // field 2. All four positions were solved, hence the 4s.
    QVERIFY(w.ReadStore().startsWith("1;Alpha;;;;4;40;;;4;4;40;40;0;4;"));
    QVERIFY(!form.Busy);

    // The settings are remembered beside the store, never in it.
    QVERIFY(QFile::exists(form.RunSettingsPath()));
    QVERIFY(!w.ReadStore().contains("fake_uci_engine"));
    WithRunDialog(form, [&](ui::RunSuitesDialog &dialog) {
        QCOMPARE(dialog.Engines->topLevelItemCount(), 1);
        QCOMPARE(dialog.Engines->topLevelItem(0)->text(0), command);
        QCOMPARE(dialog.Engines->topLevelItem(0)->text(1), QStringLiteral("Alpha"));
        QCOMPARE(dialog.Suites->count(), 1);
        QCOMPARE(dialog.ResultFile->text(), result);
        // A completed run leaves nothing to resume, unlike the stopped run in the next test.
        QVERIFY(!dialog.Resume->isChecked());
    });
}

void TestRunWindow::stop_keepsJournal_importsNothing()
{
    WindowFixture w;
    TForm1 &form = w.Show();
    RunFixture run;
    const QString suite = run.Write(QStringLiteral("VRK01.epd"), FourPositions());
    QMap<QByteArray, QByteArray> script = SolvingScript();
    // Three of the four positions answer only after 30 seconds, so a stop at 300 ms finds exactly
    // one finished.
    for (const QByteArray &fen : {P2, P3, P4})
        script[fen] = "sleep 30000; bestmove 0000";
    const QString command = run.Engine(script, QStringLiteral("a")).command;
    const QString result = run.Path(QStringLiteral("run.txt"));

    WithRunDialog(form, [&](ui::RunSuitesDialog &dialog) {
        dialog.AddEngine(command);
        dialog.AddSuites({suite});
        dialog.ResultFile->setText(result);
        // With one job the positions run one after another. More jobs would start the slow ones
        // beside the first.
        dialog.Jobs->setValue(1);
        // Pressed while the run goes on: the dialog keeps taking events.
        QTimer::singleShot(300, &dialog, [&dialog] {
            QVERIFY(dialog.Running());
            dialog.CancelButton->click();
        });
        // Returns after the timer above has stopped the run, so the checks below see the final
        // state.
        dialog.StartButton->click();
        QVERIFY(!dialog.Running());
        QVERIFY(dialog.isVisible());
        QVERIFY2(dialog.Status->text().contains(QStringLiteral("1 of 4 positions are kept")),
                 qPrintable(dialog.Status->text()));
        QVERIFY(dialog.Resume->isChecked());
    });
    QVERIFY(form.Edit1->text().isEmpty());
    // The journal takes the result file's base name: run.txt gives run.journal.
    QVERIFY(QFile::exists(run.Path(QStringLiteral("run.journal"))));
    QVERIFY(!QFile::exists(result));
    // No engine process may survive the stop. A process that has ended but is not yet reaped still
    // has its /proc entry, with state Z after the bracketed name, and counts as ended.
    for (const QString &pid : run.Pids(QStringLiteral("a")))
        QVERIFY(!QFile::exists(QStringLiteral("/proc/%1/cmdline").arg(pid)) ||
                ReadFileBytes(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z "));
}

void TestRunWindow::button_coversNothing_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1280x1024") << QSize(1280, 1024);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("2560x1440") << QSize(2560, 1440);
    QTest::newRow("3840x2160") << QSize(3840, 2160);
}

void TestRunWindow::button_coversNothing()
{
    QFETCH(QSize, screen);
    WindowFixture w;
    TForm1 &form = w.Create();
    form.ScaleToScreen(screen);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QPushButton *button = form.RunSuitesButton;
    QCOMPARE(button->parentWidget(), form.Panel7);
    // A widget's geometry is in its parent's coordinates, so it is held against the panel's rect,
    // which starts at 0,0.
    QVERIFY(form.Panel7->rect().contains(button->geometry()));
    QVERIFY(button->width() >= button->sizeHint().width());
    // Direct children share the button's coordinate system; deeper widgets do not, and their
    // geometry could not be compared with it.
    for (QWidget *other : form.Panel7->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != button)
            QVERIFY2(!other->geometry().intersects(button->geometry()),
                     qPrintable(other->objectName()));
    }
}

QTEST_MAIN(TestRunWindow)
#include "tst_run_window.moc"
