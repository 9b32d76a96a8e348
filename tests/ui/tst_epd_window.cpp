/*
 * Checks how the window sorts the lines of EPD files into six classes by the piece of their best
 * move. A test writes input files into the fixture's folder, hands their paths to the scripted
 * open dialog, starts the run and then reads the lists, the status label and the output files.
 * ListBox1 holds the waiting files, ListBox8 the finished ones, and ListBox2 to ListBox7 the
 * classified lines. Button7Click returns only when the run is over, so whatever should happen
 * during a run must be put on the event loop beforehand.
 */
#include "WindowFixture.h"
#include "ui/StatusTexts.h"

#include <QDir>
#include <QLabel>
#include <QTimer>

using namespace vrk;
using namespace vrk::test;
using Kind = vrk::ui::ScriptedDialogs::Kind;

namespace {

// Returns an empty path if the file cannot be opened or fully written. On success the QFile is
// closed as the function returns, so the bytes are on disk before the caller uses the path.
QString WriteEpd(const WindowFixture &w, const QString &name, const QByteArray &bytes)
{
    const QString path = w.dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The id makes every line different, so a test can tell which line ended up in which row.
// KnightLines(10, 2) gives two lines with the ids 10 and 11, both with the knight move Nb3.
QByteArray KnightLines(int first, int count)
{
    QByteArray text;
    for (int i = first; i < first + count; ++i)
        text += "8/8/8/8/8/8/8/N6K w - - bm Nb3; id \"" + QByteArray::number(i) + "\";\n";
    return text;
}

int Rows(const vrk::ui::ListBox *list)
{
    return list->model()->rowCount();
}

QString Row(const vrk::ui::ListBox *list, int row)
{
    return list->model()->index(row, 0).data().toString();
}

// Goes through the same handler as the button, with the path as the dialog's answer. The window
// must exist already, so call Create() first.
void Browse(WindowFixture &w, const QString &path)
{
    w.dialogs->files.push_back(path);
    w.form->Button6Click();
}

} // namespace

class TestEpdWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void browse_setsDialogAndListsOnce();
    void classify_realSuite_fillsListsAndFiles();
    void classify_linesWithoutOperandEnd_toldAfterFinished();
    void classify_doesNothing_data();
    void classify_doesNothing();
    void delete_removesSelectedEntry();
    void deleteDuringRun_keepsOtherEntries();
    void outputFailure_showsErrorAndClearsBusy();
    void manyLines_shownWithoutCopies();
};

void TestEpdWindow::browse_setsDialogAndListsOnce()
{
    WindowFixture w;
    TForm1 &form = w.Create();
    const QString a = WriteEpd(w, QStringLiteral("VRK01.epd"), KnightLines(0, 1));
    form.Busy = true; // browsing does not look at Busy
    Browse(w, a);
    // The same path in capitals counts as the same file: the list stays at one entry and keeps the
    // spelling that came first.
    Browse(w, a.toUpper());
    form.Button6Click(); // cancelled
    form.Busy = false;
    QCOMPARE(Rows(form.ListBox1), 1);
    QCOMPARE(Row(form.ListBox1, 0), a);
    const auto opened = w.dialogs->CallsOf(Kind::OpenFiles);
    // All three calls opened a dialog, the duplicate and the cancelled one included, though only
    // one entry was added.
    QCOMPARE(opened.size(), std::size_t(3));
    QCOMPARE(opened[0].options.filter, QStringLiteral("Epd Files (*.epd)"));
    QCOMPARE(opened[0].options.defaultSuffix, QStringLiteral("epd"));
    QVERIFY(opened[0].options.fileName.isEmpty());
    QVERIFY(opened[0].options.initialFolder.isEmpty());
    QVERIFY(opened[0].options.mustExist);
    QVERIFY(opened[0].options.hideReadOnly);
    QVERIFY(w.dialogs->CallsOf(Kind::Error).empty());
}

void TestEpdWindow::classify_realSuite_fillsListsAndFiles()
{
    WindowFixture w;
    TForm1 &form = w.Create();
    const QString suite = w.dir.filePath(QStringLiteral("VRK01.epd"));
    // The macro must expand to a string literal, because it is joined with the rest of the path at
    // compile time. The suite is copied so that the run works inside the fixture's folder.
    QVERIFY(QFile::copy(QStringLiteral(VRK_TEST_DATA_DIR "/epd/bratko-kopec.epd"), suite));
    Browse(w, suite);
    form.Button7Click();
    QVERIFY(!form.Busy);
    QCOMPARE(form.Label4->text(),
             QStringLiteral("finished ! King 0, Queen 3, Rook 1, Bishop 2, Knight 6, Pawn 13 in ") +
                 ui::FolderInWords(w.dir.path()));
    QCOMPARE(Rows(form.ListBox1), 0);
    QCOMPARE(Rows(form.ListBox8), 1);
    QCOMPARE(Row(form.ListBox8, 0), suite);
    // King, queen, rook, bishop, knight, pawn.
    const QList<int> counts = {0, 3, 1, 2, 6, 13};
    // The order must be that of the class numbers, since the loop uses one index for the list, the
    // count and the output file name.
    const vrk::ui::ListBox *lists[] = {form.ListBox2, form.ListBox3, form.ListBox4,
                                       form.ListBox5, form.ListBox6, form.ListBox7};
    for (int c = 0; c < EpdClassCount; ++c) {
        QCOMPARE(Rows(lists[c]), counts[c]);
        QFile file(w.dir.filePath(EpdOutputFileName(c)));
        // The king class has no lines, yet its file must open too: an empty class still gets a
        // file, with 0 line ends.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count("\r\n"), counts[c]);
    }
    QCOMPARE(
        Row(form.ListBox3, 0),
        QStringLiteral("1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - ; bm Qd1 + ; id BK.01"));
    QVERIFY(w.dialogs->calls.size() == 1); // the open dialog only: no message
}

void TestEpdWindow::classify_linesWithoutOperandEnd_toldAfterFinished()
{
    WindowFixture w;
    TForm1 &form = w.Create();
    const QString suite = w.dir.filePath(QStringLiteral("VRK01.epd"));
    QFile file(suite);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("8/8 w - - bm Nf3\n8/8 w - - bm Nf3;\n8/8 w - - bm e4\n");
    file.close();
    Browse(w, suite);
    form.Button7Click();
    QCOMPARE(form.Label4->text(),
             QStringLiteral("finished ! King 0, Queen 0, Rook 0, Bishop 0, Knight 1, Pawn 0 in ") +
                 ui::FolderInWords(w.dir.path()) +
                 QStringLiteral("; 2 lines with \" bm \" but no \";\" after it were skipped (the "
                                "first is line 1 of %1)")
                     .arg(QDir::toNativeSeparators(suite)));
}

void TestEpdWindow::classify_doesNothing_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("listed");
    // The list is filled in this case, so the busy flag is the only thing that can stop the run.
    QTest::newRow("busy") << true << true;
    QTest::newRow("empty input list") << false << false;
}

void TestEpdWindow::classify_doesNothing()
{
    QFETCH(bool, busy);
    QFETCH(bool, listed);
    WindowFixture w;
    TForm1 &form = w.Create();
    if (listed)
        Browse(w, WriteEpd(w, QStringLiteral("VRK01.epd"), KnightLines(0, 2)));
    // A marker text: any status the run wrote would replace it, so finding it unchanged shows that
    // the handler left early.
    form.Label4->setText(QStringLiteral("before"));
    form.Busy = busy;
    form.Button7Click();
    // The refused click must leave the flag as it found it, set in one case and clear in the
    // other.
    QCOMPARE(form.Busy, busy);
    QCOMPARE(form.Label4->text(), QStringLiteral("before"));
    QCOMPARE(Rows(form.ListBox1), listed ? 1 : 0);
    QCOMPARE(Rows(form.ListBox8), 0);
    // The listed lines are knight moves, so a run that did start would have produced this file.
    QVERIFY(!QFile::exists(w.dir.filePath(EpdOutputFileName(EpdKnight))));
}

void TestEpdWindow::delete_removesSelectedEntry()
{
    WindowFixture w;
    TForm1 &form = w.Create();
    const QString a = WriteEpd(w, QStringLiteral("a.epd"), KnightLines(0, 1));
    const QString b = WriteEpd(w, QStringLiteral("b.epd"), KnightLines(1, 1));
    Browse(w, a);
    Browse(w, b);
    // Without a current row nothing may be removed, rather than the first or last entry by
    // default.
    form.Button8Click(); // nothing selected
    QCOMPARE(Rows(form.ListBox1), 2);
    form.ListBox1->setCurrentIndex(form.ListBox1->model()->index(0, 0));
    form.Busy = true; // deleting does not look at Busy
    form.Button8Click();
    form.Busy = false;
    QCOMPARE(Rows(form.ListBox1), 1);
    QCOMPARE(Row(form.ListBox1, 0), b);
}

void TestEpdWindow::deleteDuringRun_keepsOtherEntries()
{
    WindowFixture w;
    TForm1 &form = w.Create();
    for (int i = 0; i < 3; ++i)
        Browse(w, WriteEpd(w, QStringLiteral("VRK0%1.epd").arg(i + 1), KnightLines(10 * i, 2)));
    // While the first file is read, the user deletes the first entry: the one being read.
    bool deletedWhileReadingFirst = false;
    QTest::qWait(30); // so the pump processes events at its first call
    // A zero timer fires only when events are processed, and after this line that first happens
    // inside Button7Click. The captures by reference stay valid because that call ends before this
    // function does.
    QTimer::singleShot(0, &form, [&] {
        deletedWhileReadingFirst = form.Busy && form.EpdState.ProcessedCount() == 1;
        form.ListBox1->setCurrentIndex(form.ListBox1->model()->index(0, 0));
        form.Button8Click();
    });
    form.Button7Click();
    // Guards the test itself: had the timer fired before the run or in a later file, the checks
    // below would prove nothing about this case.
    QVERIFY(deletedWhileReadingFirst);
    QCOMPARE(Rows(form.ListBox1), 0);
    // All three files are finished although the first entry vanished while it was being read.
    // Removing a finished file simply by its position would have dropped an entry that was still
    // waiting.
    QCOMPARE(Rows(form.ListBox8), 3);
    // Three files of two lines make 6. The third file starts at id 20, so the last row has id 21.
    QCOMPARE(Rows(form.ListBox6), 6);
    QCOMPARE(Row(form.ListBox6, 5), QStringLiteral("8/8/8/8/8/8/8/N6K w - - bm Nb3; id \"21\";"));
    QVERIFY(form.Label4->text().startsWith(QStringLiteral("finished ! ")));
}

void TestEpdWindow::outputFailure_showsErrorAndClearsBusy()
{
    WindowFixture w;
    TForm1 &form = w.Create();
    Browse(w, WriteEpd(w, QStringLiteral("VRK01.epd"),
                       KnightLines(0, 4) + "8/8 w - - bm Rd1;\n" + "no operand\n"));
    // A folder with the name of the rook file makes that one output impossible to write, while the
    // other five names stay free.
    QVERIFY(QDir(w.dir.path()).mkdir(EpdOutputFileName(EpdRook)));
    form.Button7Click();
    QVERIFY(!form.Busy);
    const QStringList errors = w.dialogs->TextsOf(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("VRK_Rook.epd")), qPrintable(errors[0]));
    QCOMPARE(form.Label4->text(), QStringLiteral("FEN Nr. 4")); // the last line's number
    // The six files are one set: none of them is written.
    for (int c = 0; c < EpdClassCount; ++c)
        QCOMPARE(QFile::exists(w.dir.filePath(EpdOutputFileName(c))), c == EpdRook);
    QCOMPARE(Rows(form.ListBox4), 1); // the lists keep what was classified
}

void TestEpdWindow::manyLines_shownWithoutCopies()
{
    WindowFixture w;
    TForm1 &form = w.Create();
    // The ids start at 0, so the last of the 200000 rows must carry id 199999; a lost or repeated
    // line would shift it.
    const int lines = 200000;
    Browse(w, WriteEpd(w, QStringLiteral("VRK01.epd"), KnightLines(0, lines)));
    form.Button7Click();
    QCOMPARE(Rows(form.ListBox6), lines);
    QCOMPARE(Row(form.ListBox6, lines - 1),
             QStringLiteral("8/8/8/8/8/8/8/N6K w - - bm Nb3; id \"%1\";").arg(lines - 1));
}

QTEST_MAIN(TestEpdWindow)
#include "tst_epd_window.moc"
