// Deleting an engine's data: "Delete Engine Data" in the window and `vrk delete`.

#include "WindowFixture.h"
#include "support/VrkProcess.h"

#include <QPushButton>
#include <QTableView>
#include <QTest>

using vrk::test::WindowFixture;
using Kind = vrk::ui::ScriptedDialogs::Kind;

namespace {
// These bytes serve both as the store the tests start from and as the expected result where
// nothing may change. They must therefore be exactly what the program itself would write back, or
// the start-up save alone would make the comparisons fail.
QByteArray ThreeEngines()
{
    return WindowFixture::StoreLine(1, "Crafty", "2600") + WindowFixture::StoreLine(2, "Fruit") +
           WindowFixture::StoreLine(3, "Glaurung");
}
} // namespace

class TestDeleteEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the function with the _data suffix first, then runs the function of the same
    // name once for each row it added. Renaming one of a pair without the other breaks the link.
    void window_deleteEngineData_data();
    void window_deleteEngineData();
    void window_saveFails_showsErrorInsteadOfRestartMessage();
    void window_runsWhileBusy();
    void cli_delete_data();
    void cli_delete();
};

// Rows are grid rows counted from 1. The column storeAfter is the whole file expected after the
// click, and restartMessages is how often the restart message must appear.
void TestDeleteEngine::window_deleteEngineData_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QByteArray>("storeAfter");
    QTest::addColumn<int>("restartMessages");
    const QByteArray unchanged = ThreeEngines();
    // The surviving lines keep their numbers 1 and 3: the deletion saves the gap as it is, and
    // numbers close up only at the next start.
    QTest::newRow("Yes on the middle engine")
        << 2 << true << QStringLiteral("Do you really want to delete all data of Fruit ?")
        << QByteArray(WindowFixture::StoreLine(1, "Crafty", "2600") +
                      WindowFixture::StoreLine(3, "Glaurung"))
        << 1;
    QTest::newRow("No changes nothing")
        << 2 << false << QStringLiteral("Do you really want to delete all data of Fruit ?")
        << unchanged << 0;
    QTest::newRow("Yes on the first engine")
        << 1 << true << QStringLiteral("Do you really want to delete all data of Crafty ?")
        << QByteArray(WindowFixture::StoreLine(2, "Fruit") +
                      WindowFixture::StoreLine(3, "Glaurung"))
        << 1;
    // Two blanks between "of" and "?": the name is empty.
    QTest::newRow("row without an engine")
        << 4 << true << QStringLiteral("Do you really want to delete all data of  ?") << unchanged
        << 1;
}

void TestDeleteEngine::window_deleteEngineData()
{
    // The names and types fetched here must match the columns added in the data function, or the
    // test fails at run time.
    QFETCH(int, row);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QByteArray, storeAfter);
    QFETCH(int, restartMessages);
    WindowFixture fixture;
    fixture.WriteStore(ThreeEngines());
    TForm1 &form = fixture.Show();
    QCOMPARE(fixture.ReadStore(), ThreeEngines()); // the start-up save changed nothing
    // Read before the click for the No branch below, which can use a fixed row 2 because the only
    // No case selects that row.
    const QString rowTwoName = form.EngineTable.Cell(vrk::ColEngine, 2);
    form.SelectCell(vrk::ColEloRating, row);
    // The answer has to be queued before the click, since click() runs the handler, its question
    // included, before it returns.
    fixture.dialogs->answers.push_back(yes);
    form.Button9->click();

    const auto questions = fixture.dialogs->CallsOf(Kind::Question);
    QCOMPARE(questions.size(), std::size_t(1));
    QCOMPARE(questions[0].caption, QStringLiteral("Confirmation"));
    QCOMPARE(questions[0].text, question);
    QCOMPARE(fixture.ReadStore(), storeAfter);
    // QStringList(n, text) holds n copies of the text, so 0 stands for an empty list and one
    // comparison covers both the Yes and the No cases.
    QCOMPARE(
        fixture.dialogs->TextsOf(Kind::Message),
        QStringList(restartMessages, QStringLiteral("You need to close and restart VRK_Tool.exe")));
    QVERIFY(fixture.dialogs->TextsOf(Kind::Error).isEmpty());

    // The row stays in the grid, empty but for its number, until a restart; RowCount holds
    // (2 to 21 engines load into 25 rows).
    QCOMPARE(form.EngineTable.RowCount(), 25);
    if (yes) {
        // Column 0 is left out because it holds the row number, which must survive the deletion
        // and is checked after the loop.
        for (int col = 1; col < form.EngineTable.ColCount(); ++col)
            QVERIFY(form.EngineTable.Cell(col, row).isEmpty());
        QCOMPARE(form.EngineTable.Cell(vrk::ColNumber, row), QString::number(row));
        // The model has no row for the grid's heading, so grid row 2 is model row 1. The row
        // number is served as the vertical header, not as cell data.
        const QAbstractItemModel *model = form.StringGrid2->model();
        QCOMPARE(model->data(model->index(row - 1, 0)).toString(), QString());
        QCOMPARE(model->headerData(row - 1, Qt::Vertical).toString(), QString::number(row));
    } else {
        QCOMPARE(form.EngineTable.Cell(vrk::ColEngine, 2), rowTwoName);
    }

    // After a restart the rows close up.
    TForm1 restarted(fixture.dir.path());
    // This second window is built by hand on the same folder, so it needs its own scripted dialogs
    // before FormShow loads the store; a real dialog would wait for a user.
    vrk::ui::UseScriptedDialogs(restarted);
    restarted.ScaledToScreen = true;
    restarted.FormShow();
    int engines = 0;
    for (int r = 1; r < restarted.EngineTable.RowCount(); ++r)
        engines += restarted.EngineTable.IsEngineRow(r) ? 1 : 0;
    // Each stored engine ends in one line break, so the line ends give the expected count. With
    // Fruit deleted that is 2: row 2, empty before the restart, must hold an engine again and row
    // 3 must not.
    QCOMPARE(engines, storeAfter.count("\r\n"));
    QVERIFY(restarted.EngineTable.IsEngineRow(engines));
    QVERIFY(!restarted.EngineTable.IsEngineRow(engines + 1));
}

void TestDeleteEngine::window_saveFails_showsErrorInsteadOfRestartMessage()
{
    // The window must load a good store first; only then is the file swapped for a folder, so that
    // the save after the deletion is the step that fails.
    WindowFixture fixture;
    fixture.WriteStore(ThreeEngines());
    TForm1 &form = fixture.Show();
    // Make the store impossible to replace: a folder in its place.
    QVERIFY(QFile::remove(fixture.StorePath()));
    QVERIFY(QDir().mkpath(fixture.StorePath()));
    form.SelectCell(vrk::ColEngine, 1);
    // Two dialogs come up in this run and each reads its own queue: answers serves the yes/no
    // question, choices the one about the changed file.
    fixture.dialogs->answers.push_back(true);
    // The file on disk changed (it is a folder now): the window asks, and is told to overwrite.
    fixture.dialogs->choices.push_back(1);
    form.Button9->click();
    QCOMPARE(fixture.dialogs->CallsOf(Kind::Choice).size(), std::size_t(1));
    // The row is cleared in the grid even though the save failed, so at this point the window and
    // the disk differ.
    QVERIFY(form.EngineTable.Cell(vrk::ColEngine, 1).isEmpty());
    const QStringList errors = fixture.dialogs->TextsOf(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("VRK_Tool.INI")), qPrintable(errors[0]));
    QVERIFY(fixture.dialogs->TextsOf(Kind::Message).isEmpty());
}

void TestDeleteEngine::window_runsWhileBusy()
{
    WindowFixture fixture;
    fixture.WriteStore(ThreeEngines());
    TForm1 &form = fixture.Show();
    form.Busy = true; // a long operation is pumping
    form.SelectCell(vrk::ColEngine, 3);
    fixture.dialogs->answers.push_back(true);
    form.Button9->click();
    QCOMPARE(fixture.ReadStore(), QByteArray(WindowFixture::StoreLine(1, "Crafty", "2600") +
                                             WindowFixture::StoreLine(2, "Fruit")));
    // The flag belongs to the operation that set it. A deletion that cleared it on its way out
    // would make that operation look finished while it still runs.
    QVERIFY(form.Busy);
}

// In these rows exit code 0 means the engine was deleted, 1 that no engine has that name, and 2
// that the number of names was not exactly one.
void TestDeleteEngine::cli_delete_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("storeAfter");
    QTest::newRow("engine in the middle")
        << QStringList{QStringLiteral("delete"), QStringLiteral("Fruit")} << 0
        << QByteArray(WindowFixture::StoreLine(1, "Crafty", "2600") +
                      WindowFixture::StoreLine(3, "Glaurung"));
    // Blanks around the name are ignored when it is matched, so this finds Glaurung, while the
    // letter case is not ignored, as a later row shows.
    QTest::newRow("name with blanks around it")
        << QStringList{QStringLiteral("delete"), QStringLiteral(" Glaurung ")} << 0
        << QByteArray(WindowFixture::StoreLine(1, "Crafty", "2600") +
                      WindowFixture::StoreLine(2, "Fruit"));
    // The store is loaded and saved back (renumbered) before the engine is looked up.
    QTest::newRow("unknown engine")
        << QStringList{QStringLiteral("delete"), QStringLiteral("Rybka")} << 1 << ThreeEngines();
    QTest::newRow("letter case counts")
        << QStringList{QStringLiteral("delete"), QStringLiteral("fruit")} << 1 << ThreeEngines();
    QTest::newRow("no engine given")
        << QStringList{QStringLiteral("delete")} << 2 << ThreeEngines();
    QTest::newRow("two engines given")
        << QStringList{QStringLiteral("delete"), QStringLiteral("Fruit"), QStringLiteral("Crafty")}
        << 2 << ThreeEngines();
}

void TestDeleteEngine::cli_delete()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, storeAfter);
    WindowFixture fixture;
    fixture.WriteStore(ThreeEngines());
    // No window is created here: the command works on the fixture's folder alone, and the store is
    // read back after it has ended.
    const vrk::test::VrkRun run = vrk::test::RunVrk(fixture.dir.path(), args);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(fixture.ReadStore(), storeAfter);
    // A failing run must also say something in its error output; the wording is left open.
    if (exitCode != 0)
        QVERIFY(!run.err.isEmpty());
}

// The macro supplies main() with a QApplication, which widgets need. The .moc file has to be
// included at the end because the Q_OBJECT class is defined in a .cpp file, not in a header.
QTEST_MAIN(TestDeleteEngine)
#include "tst_delete_engine.moc"
