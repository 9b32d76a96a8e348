/*
 * Tests how the window takes in outside files: Button2Click imports a result file and Button3Click
 * merges a second store. A test usually writes a store through WindowFixture, shows the window,
 * queues a path in the scripted dialogs and calls the handler directly. It then compares labels,
 * list, grid, recorded dialogs and the bytes of the store. Paths and answers must be queued before
 * the handler runs, because an empty file queue counts as a cancelled dialog. Where a test expects
 * no change, it takes its copy of the store after Show, since the window may rewrite the file at
 * start-up.
 */
#include "WindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace vrk;
using namespace vrk::test;
using Kind = vrk::ui::ScriptedDialogs::Kind;

namespace {

// Eight lines with one section for Beta in suite 2. The three pairs end up in the store as six
// fields in a row: 3;10;30;100;5;60.
const QByteArray ResultFile = "[MaxValues]\r\nnEngines=1\r\n"
                              "[Engine0001.Epd0000001]\r\nEngine=Beta\r\nEPD=VRK02.epd\r\n"
                              "Score=3/10\r\nPts=30/100\r\nTimeNeeded=5/60\r\n";

// Counts the rows the model has handed out so far, which for a long file is fewer than the file
// has lines.
int ListedLines(const TForm1 &form)
{
    return form.ListBox9->model()->rowCount();
}

// Rows count from 0 here, unlike the engine rows of the grid, which start at 1.
QString ListedLine(const TForm1 &form, int row)
{
    return form.ListBox9->model()->index(row, 0).data().toString();
}

// Puts an input file into the fixture's folder and returns its path, or a null string if opening
// or writing in full fails. The QFile closes on return, so the bytes are on disk before the window
// opens the file.
QString WriteInput(const WindowFixture &w, const QString &name, const QByteArray &bytes)
{
    const QString path = w.dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

class TestImportWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void import_cancel_clearsLabelAndList();
    void import_writesTableAndStore();
    void import_withoutEngineCount_showsFileOnly();
    void import_unreadableFile_showsError();
    void import_longFile_everyLineReachableByScrolling();
    void busy_ignoresClicks_data();
    void busy_ignoresClicks();
    void merge_showsRestartMessage();
    void merge_failure_noRestartMessage();
    void merge_cancel_changesNothing();
    void import_tellsWhatBecameOfIt_data();
    void import_tellsWhatBecameOfIt();
    void merge_skippedLinesAndNamesTold();
    void import_afterRowAboveDeleted_intoTheEnginesOwnRow();
};

// A cancelled import must clear the label and the list but leave the grid and the store alone. A
// real import runs first, so that there is something to clear and a folder to remember.
void TestImportWindow::import_cancel_clearsLabelAndList()
{
    WindowFixture w;
    w.WriteStore(WindowFixture::StoreLine(1, "Alpha"));
    TForm1 &form = w.Show();
    w.dialogs->files.push_back(WriteInput(w, QStringLiteral("result.txt"), ResultFile));
    form.Button2Click();
    QCOMPARE(ListedLines(form), 8);
    const QByteArray store = w.ReadStore();
    // Row 1 is Alpha from the store and row 2 is Beta from the import; neither may change on
    // cancel.
    const QList<QStringList> before = {
        {form.EngineTable.Cell(ColEngine, 1), form.EngineTable.Cell(ColEngine, 2)}};
    form.Label15->setText(QStringLiteral("finished"));
    form.Button2Click(); // no file queued: cancelled
    QCOMPARE(form.Label15->text(), QString());
    QCOMPARE(ListedLines(form), 0);
    const auto opened = w.dialogs->CallsOf(Kind::OpenFile);
    QCOMPARE(opened.size(), std::size_t(2));
    QCOMPARE(opened[1].options.filter, QStringLiteral("VRK Result Files (*.txt)"));
    QCOMPARE(opened[1].options.defaultSuffix, QStringLiteral("txt"));
    // The first use starts in the current folder, the next where it found the file.
    QCOMPARE(opened[0].options.initialFolder, QStringLiteral("."));
    QCOMPARE(opened[1].options.initialFolder, w.dir.path());
    // Only the folder is carried over to the second dialog, not the name of the file chosen
    // before.
    QVERIFY(opened[1].options.fileName.isEmpty());
    QVERIFY(opened[1].options.mustExist);
    QCOMPARE(w.ReadStore(), store);
    const QList<QStringList> after = {
        {form.EngineTable.Cell(ColEngine, 1), form.EngineTable.Cell(ColEngine, 2)}};
    QCOMPARE(after, before);
}

void TestImportWindow::import_longFile_everyLineReachableByScrolling()
{
    // More lines than the list is handed at once: scrolling down brings the rest, up to the last.
    constexpr int comments = 123456;
    // ResultFile ends with a line break, so the first comment starts a row of its own, row 8
    // counted from 0.
    QByteArray file = ResultFile;
    for (int i = 0; i < comments; ++i)
        file += "; comment " + QByteArray::number(i) + "\r\n";
    // Has no line break after it, so the test also covers a last line that is not closed.
    file += "last line";
    WindowFixture w;
    TForm1 &form = w.Show();
    w.dialogs->files.push_back(WriteInput(w, QStringLiteral("result.txt"), file));
    form.Button2Click();
    // 8 + 123456 + 1 = 123465 rows, the last of them at index 123464.
    const int total = 8 + comments + 1;
    // Secures the premise of the test: if all lines were listed at once, the scrolling below would
    // prove nothing.
    QVERIFY(ListedLines(form) < total);
    QCOMPARE(ListedLine(form, 2), QStringLiteral("[Engine0001.Epd0000001]"));
    QCOMPARE(form.EngineTable.Cell(ColEngine, 1), QStringLiteral("Beta")); // imported all the same
    // The limit of 100 rounds makes a list that stops growing fail at the comparison below instead
    // of looping forever.
    for (int round = 0; round < 100 && ListedLines(form) < total; ++round) {
        form.ListBox9->scrollToBottom();
        // Lets the view do its pending work, so that newly fetched rows count in the next round.
        QCoreApplication::processEvents();
    }
    QCOMPARE(ListedLines(form), total);
    QCOMPARE(ListedLine(form, 8), QStringLiteral("; comment 0"));
    QCOMPARE(ListedLine(form, total - 1), QStringLiteral("last line"));
}

// The normal import: Beta is not in the store yet, so it gets row 2 below Alpha, and the change is
// saved without a further click.
void TestImportWindow::import_writesTableAndStore()
{
    WindowFixture w;
    w.WriteStore(WindowFixture::StoreLine(1, "Alpha"));
    TForm1 &form = w.Show();
    const QString path = WriteInput(w, QStringLiteral("result.txt"), ResultFile);
    w.dialogs->files.push_back(path);
    form.Button2Click();
    QCOMPARE(form.Edit1->text(), QDir::toNativeSeparators(path));
    QCOMPARE(ListedLines(form), 8);
    QCOMPARE(ListedLine(form, 2), QStringLiteral("[Engine0001.Epd0000001]"));
    QCOMPARE(form.EngineTable.Cell(ColEngine, 2), QStringLiteral("Beta"));
    // SuiteScore holds the first number of "Pts=30/100", not that of "Score=3/10", which is stored
    // two fields earlier.
    QCOMPARE(form.EngineTable.Cell(SuiteColumn(2, SuiteScore), 2), QStringLiteral("30"));
    QCOMPARE(form.EngineTable.Cell(ColNumber, 1), QStringLiteral("1"));
    QVERIFY(!form.Busy);
    QVERIFY(w.dialogs->CallsOf(Kind::Error).empty());
    // No complete suite in front of suite 2: no totals.
    QVERIFY(w.ReadStore().contains("\r\n2;Beta;" + QByteArray(13, ';') + "3;10;30;100;5;60;"));
}

// Without "nEngines" the file is still shown, path and all four lines, but nothing is imported and
// no error dialog appears.
void TestImportWindow::import_withoutEngineCount_showsFileOnly()
{
    WindowFixture w;
    w.WriteStore(WindowFixture::StoreLine(1, "Alpha"));
    TForm1 &form = w.Show();
    // Read after Show, so that a save at start-up cannot pass for a change made by the import.
    const QByteArray store = w.ReadStore();
    const QString path =
        WriteInput(w, QStringLiteral("other.txt"),
                   "[MaxValues]\r\nnEpds=50\r\n[Engine0001.Epd0000001]\r\nEngine=Beta\r\n");
    w.dialogs->files.push_back(path);
    form.Button2Click();
    QCOMPARE(form.Edit1->text(), QDir::toNativeSeparators(path));
    QCOMPARE(ListedLines(form), 4);
    QCOMPARE(form.EngineTable.Cell(ColEngine, 2), QString());
    QCOMPARE(w.ReadStore(), store);
    QVERIFY(w.dialogs->CallsOf(Kind::Error).empty());
}

void TestImportWindow::import_unreadableFile_showsError()
{
    WindowFixture w;
    w.WriteStore(WindowFixture::StoreLine(1, "Alpha"));
    TForm1 &form = w.Show();
    const QByteArray store = w.ReadStore();
    // This file is never created; the scripted dialog hands out the path all the same, so the
    // failure comes when the window tries to read it.
    w.dialogs->files.push_back(w.dir.filePath(QStringLiteral("gone.txt")));
    form.Button2Click();
    const QStringList errors = w.dialogs->TextsOf(Kind::Error);
    QCOMPARE(errors.size(), 1);
    // Only the file name is checked, as the rest of the text may depend on the system.
    QVERIFY2(errors[0].contains(QStringLiteral("gone.txt")), qPrintable(errors[0]));
    QCOMPARE(ListedLines(form), 0);
    QCOMPARE(w.ReadStore(), store);
    QVERIFY(!form.Busy);
}

void TestImportWindow::busy_ignoresClicks_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("Button2") << 2;
    QTest::newRow("Button3") << 3;
}

// While Busy is set, both handlers must return before they open a dialog or touch the label.
void TestImportWindow::busy_ignoresClicks()
{
    QFETCH(int, button);
    WindowFixture w;
    TForm1 &form = w.Show();
    form.Label15->setText(QStringLiteral("running"));
    // With a file queued, a handler that ignored Busy would have something to import and would not
    // merely look cancelled.
    w.dialogs->files.push_back(WriteInput(w, QStringLiteral("result.txt"), ResultFile));
    form.Busy = true;
    if (button == 2)
        form.Button2Click();
    else
        form.Button3Click();
    // The record of dialogs stays empty, so not even the file dialog was opened.
    QVERIFY(w.dialogs->calls.empty());
    QCOMPARE(form.Label15->text(), QStringLiteral("running"));
    QVERIFY(form.Busy);
}

// The extra store holds "beta" and "Gamma". The first matches the existing Beta regardless of case
// and fills its empty rating; the second becomes a new engine in row 3.
void TestImportWindow::merge_showsRestartMessage()
{
    WindowFixture w;
    w.WriteStore(WindowFixture::StoreLine(1, "Alpha") + WindowFixture::StoreLine(2, "Beta"));
    TForm1 &form = w.Show();
    const QString path = WriteInput(w, QStringLiteral("extra"),
                                    WindowFixture::StoreLine(1, "beta", "2700") +
                                        WindowFixture::StoreLine(2, "Gamma", "2600"));
    w.dialogs->files.push_back(path);
    form.Label15->setText(QStringLiteral("finished"));
    form.Button3Click();
    // The 3 cells are Beta's rating plus Gamma's name and rating.
    QCOMPARE(form.Label15->text(), QStringLiteral("merged 2 lines: 1 new engine, 3 cells filled"));
    QCOMPARE(form.Edit2->text(), QDir::toNativeSeparators(path));
    const auto opened = w.dialogs->CallsOf(Kind::OpenFile);
    QCOMPARE(opened.size(), std::size_t(1));
    QCOMPARE(opened[0].options.filter, QStringLiteral("Extra VRK_Tool.ini (*.*)"));
    QCOMPARE(opened[0].options.initialFolder, QStringLiteral("."));
    QCOMPARE(w.dialogs->TextsOf(Kind::Message),
             QStringList{QStringLiteral("You need to close and restart VRK_Tool.exe")});
    QCOMPARE(form.EngineTable.Cell(ColEloRating, 2), QStringLiteral("2700"));
    QCOMPARE(form.EngineTable.Cell(ColEngine, 3), QStringLiteral("Gamma"));
    QVERIFY(w.ReadStore().contains("\r\n3;Gamma;2600;"));
    QVERIFY(!form.Busy);
}

// A merge that cannot read its file reports one error, leaves the store untouched, releases Busy
// and must not ask for a restart.
void TestImportWindow::merge_failure_noRestartMessage()
{
    WindowFixture w;
    w.WriteStore(WindowFixture::StoreLine(1, "Alpha"));
    TForm1 &form = w.Show();
    const QByteArray store = w.ReadStore();
    w.dialogs->files.push_back(w.dir.filePath(QStringLiteral("missing.ini")));
    form.Button3Click();
    QVERIFY(w.dialogs->TextsOf(Kind::Message).isEmpty());
    const QStringList errors = w.dialogs->TextsOf(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("missing.ini")), qPrintable(errors[0]));
    QCOMPARE(w.ReadStore(), store);
    QVERIFY(!form.Busy);
}

// Cancelling clears the status label, as it does for the import, but keeps the path already in
// Edit2.
void TestImportWindow::merge_cancel_changesNothing()
{
    WindowFixture w;
    w.WriteStore(WindowFixture::StoreLine(1, "Alpha"));
    TForm1 &form = w.Show();
    const QByteArray store = w.ReadStore();
    form.Edit2->setText(QStringLiteral("before"));
    form.Label15->setText(QStringLiteral("finished"));
    form.Button3Click();
    QCOMPARE(form.Label15->text(), QString());
    QCOMPARE(form.Edit2->text(), QStringLiteral("before"));
    QVERIFY(w.dialogs->TextsOf(Kind::Message).isEmpty());
    QCOMPARE(w.ReadStore(), store);
}

void TestImportWindow::import_tellsWhatBecameOfIt_data()
{
    QTest::addColumn<QByteArray>("file"); // UTF-8, "result.txt"
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("messages");
    // The full line has to add up to 309 separators. For Beta that is 2 + 13 + 6 + 288: a suite
    // takes six fields and suite 1 starts at the tenth, so suite 2 starts at the sixteenth.
    QTest::addColumn<QByteArray>("betaLine"); // the store's line after Alpha's; empty: none
    QTest::newRow("imported") << ResultFile << QStringLiteral("imported 1 section of 1 engine")
                              << QStringList{}
                              << "2;Beta;" + QByteArray(13, ';') + "3;10;30;100;5;60;" +
                                     QByteArray(288, ';') + "\r\n";
    // The section itself is found, but its "EPD" value carries a folder and so gives no suite
    // number. The label quotes that value and nothing is stored.
    QTest::newRow("nothing imported: a folder in front of the suite")
        << QByteArray("[MaxValues]\r\nnEngines=1\r\n[Engine0001.Epd0000001]\r\nEngine=Beta\r\n"
                      "EPD=C:\\VRK01.epd\r\nScore=3/10\r\n")
        << QStringLiteral("result.txt: no \"EPD\" value gives a suite number (the first is "
                          "\"C:\\VRK01.epd\"; a suite is named like \"VRK01.epd\", without a "
                          "folder): nothing imported")
        << QStringList{} << QByteArray();
    // The range in the message follows from the file: nEngines=2 makes Engine0002 the last engine
    // looked for.
    QTest::newRow("nothing imported: no section")
        << QByteArray("[MaxValues]\r\nnEngines=2\r\n")
        << QStringLiteral("result.txt: no section \"Engine0001.Epd0000001\" to "
                          "\"Engine0002.Epd0000050\" was found: nothing imported")
        << QStringList{} << QByteArray();
    QTest::newRow("names the store cannot tell apart")
        << QStringLiteral("[MaxValues]\r\nnEngines=2\r\n"
                          "[Engine0001.Epd0000001]\r\nEngine=日本 X\r\nEPD=VRK01.epd\r\n"
                          "Score=3/10\r\n"
                          "[Engine0002.Epd0000001]\r\nEngine=中文 X\r\nEPD=VRK01.epd\r\n"
                          "Score=4/10\r\n")
               .toUtf8()
        << QStringLiteral("imported 1 section of 1 engine")
        << QStringList{QStringLiteral(
               "\"中文 X\" was skipped: it would be stored as \"?? X\", the name of \"日本 X\"\n"
               "\"日本 X\" is stored as \"?? X\" (the store holds no character above U+00FF)")}
        << "2;?? X;" + QByteArray(7, ';') + "3;10;" + QByteArray(298, ';') + "\r\n";
}

void TestImportWindow::import_tellsWhatBecameOfIt()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, label);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, betaLine);
    WindowFixture w;
    const QByteArray alpha = WindowFixture::StoreLine(1, "Alpha");
    w.WriteStore(alpha);
    TForm1 &form = w.Show();
    w.dialogs->files.push_back(WriteInput(w, QStringLiteral("result.txt"), file));
    form.Button2Click();
    QCOMPARE(form.Label15->text(), label);
    QCOMPARE(w.dialogs->TextsOf(Kind::Message), messages);
    QVERIFY(w.dialogs->CallsOf(Kind::Error).empty());
    // Compares the whole file, so Alpha's line must come through unchanged and no extra line may
    // appear.
    QCOMPARE(w.ReadStore(), alpha + betaLine);
    QVERIFY(!form.Busy);
}

void TestImportWindow::merge_skippedLinesAndNamesTold()
{
    WindowFixture w;
    const QByteArray alpha = WindowFixture::StoreLine(1, "Alpha");
    w.WriteStore(alpha);
    TForm1 &form = w.Show();
    const QString path =
        WriteInput(w, QStringLiteral("extra"),
                   WindowFixture::StoreLine(1, "Gamma", "2600") + "a note, not a store line\r\n" +
                       WindowFixture::StoreLine(2, "日本 X", "2700") + "1,Delta,2500\r\n");
    w.dialogs->files.push_back(path);
    form.Button3Click();
    // "merged 4 lines" includes the two skipped ones. The 4 cells are the name and rating of the
    // two new engines.
    QCOMPARE(form.Label15->text(),
             QStringLiteral("merged 4 lines: 2 new engines, 4 cells filled; 2 lines of the extra "
                            "file are not store lines and were skipped (the first is line 2)"));
    // The note about the changed name comes in its own dialog, ahead of the restart message.
    QCOMPARE(w.dialogs->TextsOf(Kind::Message),
             (QStringList{QStringLiteral("\"日本 X\" is stored as \"?? X\" (the store holds no "
                                         "character above U+00FF)"),
                          QStringLiteral("You need to close and restart VRK_Tool.exe")}));
    QCOMPARE(w.ReadStore(), alpha + WindowFixture::StoreLine(2, "Gamma", "2600") +
                                WindowFixture::StoreLine(3, "?? X", "2700"));
}

void TestImportWindow::import_afterRowAboveDeleted_intoTheEnginesOwnRow()
{
    // "Delete Engine Data" leaves the emptied row in the grid until a restart; Beta's new
    // results must go into Beta's row, not into the empty row above it (two lines of Beta
    // would be folded by the next start, the old line winning).
    const auto betaLine = [](const QByteArray &suite2) {
        return "2;Beta;" + QByteArray(13, ';') + suite2 + QByteArray(288, ';') + "\r\n";
    };
    WindowFixture w;
    w.WriteStore(WindowFixture::StoreLine(1, "Alpha") + betaLine("1;10;10;100;2;60;"));
    TForm1 &form = w.Show();
    form.SelectCell(ColEngine, 1);
    // Answers yes to the question the delete button asks; it has to be queued before the click.
    w.dialogs->answers.push_back(true);
    form.Button9->click();
    // Alpha's line is gone, yet Beta keeps number 2, because the emptied row still takes up row 1
    // of the grid.
    QCOMPARE(w.ReadStore(), betaLine("1;10;10;100;2;60;"));
    w.dialogs->files.push_back(WriteInput(w, QStringLiteral("result.txt"), ResultFile));
    form.Button2Click();
    QCOMPARE(form.EngineTable.Cell(ColEngine, 1), QString());
    // A single line of Beta remains, with the old 1;10;10;100;2;60 replaced by the imported
    // values.
    QCOMPARE(w.ReadStore(), betaLine("3;10;30;100;5;60;"));
    QVERIFY(w.dialogs->CallsOf(Kind::Error).empty());
}

QTEST_MAIN(TestImportWindow)
#include "tst_import_window.moc"
