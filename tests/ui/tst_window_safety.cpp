// The window's side of data safety: unsaved typed edits, Exit, Ctrl+S, a store changed by
// another program (a file written meanwhile, vrk meanwhile, vrk waiting for the window's
// save), the store's lock, a second window, a read-only data folder, lines set aside at start,
// a save asked for inside a save.

#include "WindowFixture.h"
#include "core/StoreLock.h"
#include "ui/DropTarget.h"
#include "ui/StatusTexts.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>

using vrk::test::WindowFixture;
using Kind = vrk::ui::ScriptedDialogs::Kind;

namespace {

// Stands for a file that cannot be opened. An empty array would not do, as it equals the bytes of
// a file that exists but is empty, and "no backup was made" could then not be told from "an empty
// backup was made".
const QByteArray Missing("<missing>");

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : Missing;
}

// Builds both the store a test starts with and the bytes it expects afterwards, so the store
// comparisons are byte for byte and also cover line numbers and line ends.
QByteArray Line(int number, const QByteArray &name, const QByteArray &rating = {})
{
    return WindowFixture::StoreLine(number, name, rating);
}

// Types a text into table cell (col, row) as the grid's editor does.
bool Type(TForm1 &form, int col, int row, const QString &text)
{
    // Goes through the model's setData, not EngineTable.SetCell, because the tests need what
    // follows an edit as well: HasUnsavedEdits, the cell's mark and the note in Label15. Columns
    // and rows are the table's own, with row 1 the first engine. The result is the model's answer,
    // so callers wrap the call in QVERIFY.
    return form.EngineModel()->setData(form.EngineModel()->IndexOfCell(col, row), text);
}

// Asks the model the grid shows, not the engine model, so a mark lost on the way to the view is
// noticed. The index comes from GridIndexOfCell because an index is good only for the model that
// made it. Any valid background counts as a mark; the colour is not checked.
bool ShownMarked(TForm1 &form, int col, int row)
{
    return form.StringGrid2->model()
        ->data(form.GridIndexOfCell(col, row), Qt::BackgroundRole)
        .isValid();
}

const QString UnsavedNote = QStringLiteral("Typed edits are not saved yet (Ctrl+S saves)");
// Begins with a space because the store's path is put in front of it when the question's text is
// compared.
const QString ChangedText = QStringLiteral(
    " was changed by another program since this window loaded or last saved it.\n\nReload: load "
    "the table again from the file; what this window changed since its last save is "
    "lost.\nOverwrite: save this window's table; the other program's changes are lost.\nCancel: "
    "save nothing now; the table stays as it is.");

// A result file of one engine and one suite, for vrk import.
QString WriteResultFile(const QTemporaryDir &dir, const QByteArray &engine)
{
    // The file is named after its engine, so "Gamma" gives Gamma.txt in the fixture's folder. When
    // it cannot be opened the result is an empty path.
    const QString path = dir.filePath(QString::fromLatin1(engine) + QStringLiteral(".txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("[MaxValues]\r\nnEngines=1\r\n[Engine0001.Epd0000001]\r\nEngine=" + engine +
               "\r\nEPD=VRK01.epd\r\nScore=3/10\r\nPts=30/100\r\nTimeNeeded=5/60\r\n");
    // The QFile closes as it goes out of scope, so the bytes are written out before the caller
    // hands the path to another process.
    return path;
}

// Points vrk at the fixture's folder, so it works on the very store the window has open.
QStringList VrkArgs(const WindowFixture &fixture, const QStringList &command)
{
    return QStringList{QStringLiteral("--dir"), fixture.dir.path()} + command;
}

// Blocks until vrk has ended, and the window handles no events meanwhile. A vrk that cannot be
// started or takes longer than 30 seconds gives -1, which no caller takes for success.
int RunVrk(const WindowFixture &fixture, const QStringList &command)
{
    QProcess vrk;
    vrk.start(QStringLiteral(VRK_BIN_DIR "/vrk"), VrkArgs(fixture, command));
    if (!vrk.waitForFinished(30000))
        return -1;
    return vrk.exitCode();
}

} // namespace

// Each test builds its own fixture. Answers are queued on its scripted dialogs before the action
// that asks: "choices" takes the index of a button in a question with several, "answers" takes yes
// or no. A choice question that finds its queue empty is answered like Escape, and several tests
// use this on purpose.
class TestWindowSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exit_withUnsavedEdits_asks_data();
    void exit_withUnsavedEdits_asks();
    void ctrlS_savesAndClearsTheMarks();
    void ctrlS_duringAnOperation_savesAfterIt();
    void storeChangedOnDisk_asks_data();
    void storeChangedOnDisk_asks();
    void vrkMeanwhile_bothKeptOrAsked_data();
    void vrkMeanwhile_bothKeptOrAsked();
    void vrkWaitingForTheWindowsSave_keepsBoth();
    void lockHeld_saveWaits_data();
    void lockHeld_saveWaits();
    void secondWindow_isTold();
    void windowLockOfNoWindow_noNotice_data();
    void windowLockOfNoWindow_noNotice();
    void readOnlyFolder_operationsAsk_data();
    void readOnlyFolder_operationsAsk();
    void unreadableStore_operationsAsk();
    void linesSetAside_atStart_copiedAndToldOnce();
    void deleteDuringSave_savedAfterIt();
    void importDuringSave_savedAfterItAndTold();
};

// The answer is an index into Yes, No, Cancel. Only a Yes writes: the store then holds the rating
// 2800 and the store from before becomes the .bak file. In every other row the store keeps its
// bytes and no backup may appear, which also catches a save that writes the same content again.
void TestWindowSafety::exit_withUnsavedEdits_asks_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("exitButton"); // else the window's close button
    QTest::addColumn<int>("answer");      // -1: no question expected; 3: Escape
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("storeAfter");
    QTest::addColumn<QByteArray>("backupAfter");
    const QByteArray before = Line(1, "Alpha");
    const QByteArray saved = Line(1, "Alpha", "2800");
    QTest::newRow("no edits, Exit: immediate") << false << true << -1 << true << before << Missing;
    QTest::newRow("no edits, close: immediate")
        << false << false << -1 << true << before << Missing;
    QTest::newRow("Exit, Yes: saved, closed") << true << true << 0 << true << saved << before;
    QTest::newRow("close, Yes: saved, closed") << true << false << 0 << true << saved << before;
    QTest::newRow("Exit, No: closed unsaved") << true << true << 1 << true << before << Missing;
    QTest::newRow("Exit, Cancel: stays") << true << true << 2 << false << before << Missing;
    QTest::newRow("close, Escape: stays") << true << false << 3 << false << before << Missing;
}

void TestWindowSafety::exit_withUnsavedEdits_asks()
{
    QFETCH(bool, typed);
    QFETCH(bool, exitButton);
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(QByteArray, storeAfter);
    QFETCH(QByteArray, backupAfter);
    WindowFixture fixture;
    fixture.WriteStore(Line(1, "Alpha"));
    TForm1 &form = fixture.Show();
    if (typed) {
        QVERIFY(Type(form, vrk::ColEloRating, 1, QStringLiteral("2800")));
        QVERIFY(form.HasUnsavedEdits());
        // Nothing is queued for 3, so the question is dismissed as by Escape and must count as
        // Cancel.
        if (answer < 3)
            fixture.dialogs->choices.push_back(answer);
    }
    if (exitButton)
        form.Button1->click();
    else
        form.close();
    // A close may need a turn of the event loop, so the test waits for it. Where the window must
    // stay there is no event to wait for; the 50 ms give a late close time to show itself before
    // the check.
    if (closed)
        QTRY_VERIFY(!form.isVisible());
    else
        QTest::qWait(50);
    QCOMPARE(form.isVisible(), !closed);
    const auto questions = fixture.dialogs->CallsOf(Kind::Choice);
    QCOMPARE(questions.size(), std::size_t(answer < 0 ? 0 : 1));
    if (answer >= 0) {
        QCOMPARE(questions[0].text, QStringLiteral("Save changes to VRK_Tool.INI?"));
        QCOMPARE(questions[0].caption, QStringLiteral("VRK Tool 1.1"));
        QCOMPARE(questions[0].buttons, (QStringList{"Yes", "No", "Cancel"}));
    }
    QCOMPARE(fixture.ReadStore(), storeAfter);
    QCOMPARE(ReadBytes(fixture.StorePath() + QStringLiteral(".bak")), backupAfter);
    if (!closed) {
        // Still the window's: nothing lost, still marked, and asked again on the next Exit.
        QVERIFY(form.HasUnsavedEdits());
        QVERIFY(ShownMarked(form, vrk::ColEloRating, 1));
        // A refused exit must not stay pending, or the window could close later without a
        // question.
        QVERIFY(!form.ExitRequested());
        // Answers No this time, which lets the window go. The count of two questions shows that
        // the second Exit asked afresh and did not reuse the first answer.
        fixture.dialogs->choices.push_back(1);
        form.Button1->click();
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(fixture.dialogs->CallsOf(Kind::Choice).size(), std::size_t(2));
    }
}

void TestWindowSafety::ctrlS_savesAndClearsTheMarks()
{
    WindowFixture fixture;
    fixture.WriteStore(Line(1, "Alpha") + Line(2, "Beta"));
    TForm1 &form = fixture.Show();
    QVERIFY(!ShownMarked(form, vrk::ColEloRating, 1));
    QVERIFY(Type(form, vrk::ColEloRating, 1, QStringLiteral("2800")));
    QVERIFY(form.IsMarkedUnsaved(vrk::ColEloRating, 1));
    QVERIFY(ShownMarked(form, vrk::ColEloRating, 1));
    // Marks belong to single cells: the same column one row down stays plain.
    QVERIFY(!ShownMarked(form, vrk::ColEloRating, 2));
    QCOMPARE(form.Label15->text(), UnsavedNote);

    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fixture.ReadStore(), Line(1, "Alpha", "2800") + Line(2, "Beta"));
    // The backup is the store as it was just before this save, without the typed rating.
    QCOMPARE(ReadBytes(fixture.StorePath() + QStringLiteral(".bak")),
             Line(1, "Alpha") + Line(2, "Beta"));
    QVERIFY(!form.HasUnsavedEdits());
    QVERIFY(!ShownMarked(form, vrk::ColEloRating, 1));
    QCOMPARE(form.Label15->text(),
             QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(fixture.StorePath())));
    QVERIFY(fixture.dialogs->calls.empty());

    // Saved by another operation's save, the note goes too.
    QVERIFY(Type(form, vrk::ColEloRating, 2, QStringLiteral("2500")));
    QCOMPARE(form.Label15->text(), UnsavedNote);
    // Deletes Alpha while the typed rating is in Beta's row. The delete saves the whole table, so
    // the edit goes to the store with it, although no save was asked for by hand. The queued
    // answer is for the delete's own confirmation.
    form.SelectCell(vrk::ColEngine, 1);
    fixture.dialogs->answers.push_back(true);
    form.Button9->click();
    // Beta keeps its number 2 in the store although it is now the only line: a delete leaves a gap
    // and does not renumber.
    QCOMPARE(fixture.ReadStore(), Line(2, "Beta", "2500"));
    QVERIFY(!form.HasUnsavedEdits());
    // The note is cleared, not replaced by the "Saved" text that Ctrl+S shows.
    QVERIFY(form.Label15->text().isEmpty());

    form.Button1->click(); // nothing to ask now
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(fixture.dialogs->CallsOf(Kind::Choice).empty());
}

void TestWindowSafety::ctrlS_duringAnOperation_savesAfterIt()
{
    WindowFixture fixture;
    fixture.WriteStore(Line(1, "Alpha") + Line(2, "Beta"));
    TForm1 &form = fixture.Show();
    const QByteArray before = fixture.ReadStore();
    // Plays an operation by hand: Busy is set for its length and the table is changed directly,
    // past the model. Ctrl+S comes between the two changes, when a save would store 1111 without
    // 2222.
    form.RunGuarded([&] {
        // An operation half way: it has changed row 1 and will change row 2.
        form.Busy = true;
        form.EngineTable.SetCell(vrk::ColEloRating, 1, QStringLiteral("1111"));
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
        // Gives a postponed save every chance to run too early: five rounds, about 125 ms in all,
        // in which both the event loop and the window's own event handling get their turn.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(25);
            form.ProcessPendingEvents();
        }
        QCOMPARE(fixture.ReadStore(), before); // not saved half done
        form.EngineTable.SetCell(vrk::ColEloRating, 2, QStringLiteral("2222"));
        form.Busy = false;
    });
    // The one key press is not lost: the save follows without another, once the operation has
    // ended, and holds both ratings. It is waited for because it may come from a later event.
    QTRY_COMPARE(fixture.ReadStore(), Line(1, "Alpha", "1111") + Line(2, "Beta", "2222"));
    QVERIFY(fixture.dialogs->calls.empty());
}

// Each row says where the two versions end up. With Reload the typed 2800 is dropped and Beta
// appears; nothing is written, so there is no backup. With Escape the file and the table both stay
// as they are and go on differing.
void TestWindowSafety::storeChangedOnDisk_asks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QByteArray>("storeAfter");
    QTest::addColumn<QByteArray>("backupAfter");
    QTest::addColumn<QString>("alphaRating"); // in the window's table afterwards
    QTest::addColumn<bool>("betaShown");
    const QByteArray other = Line(1, "Alpha") + Line(2, "Beta", "2500");
    QTest::newRow("Reload") << 0 << other << Missing << QString() << true;
    // The other program's store is the backup then: it can still be copied back.
    QTest::newRow("Overwrite") << 1 << Line(1, "Alpha", "2800") << other << QStringLiteral("2800")
                               << false;
    QTest::newRow("Escape") << 2 << other << Missing << QStringLiteral("2800") << false;
}

void TestWindowSafety::storeChangedOnDisk_asks()
{
    QFETCH(int, answer);
    QFETCH(QByteArray, storeAfter);
    QFETCH(QByteArray, backupAfter);
    QFETCH(QString, alphaRating);
    QFETCH(bool, betaShown);
    WindowFixture fixture;
    fixture.WriteStore(Line(1, "Alpha"));
    TForm1 &form = fixture.Show();
    // The edit must come before the other program's write, so that both sides hold a change the
    // other does not know.
    QVERIFY(Type(form, vrk::ColEloRating, 1, QStringLiteral("2800")));
    // Another program adds an engine meanwhile.
    fixture.WriteStore(Line(1, "Alpha") + Line(2, "Beta", "2500"));
    if (answer != 2)
        fixture.dialogs->choices.push_back(answer);
    // SaveTable is true only if this window's table was written. Reload gives false as well,
    // although window and file agree afterwards, so a caller must not read false as "edits still
    // unsaved".
    QCOMPARE(form.SaveTable(), answer == 1);

    const auto questions = fixture.dialogs->CallsOf(Kind::Choice);
    QCOMPARE(questions.size(), std::size_t(1));
    QCOMPARE(questions[0].caption, QStringLiteral("VRK Tool 1.1"));
    QCOMPARE(questions[0].text, QDir::toNativeSeparators(fixture.StorePath()) + ChangedText);
    QCOMPARE(questions[0].buttons, (QStringList{"Reload", "Overwrite", "Cancel"}));
    QCOMPARE(fixture.ReadStore(), storeAfter);
    QCOMPARE(ReadBytes(fixture.StorePath() + QStringLiteral(".bak")), backupAfter);
    QCOMPARE(form.EngineTable.Cell(vrk::ColEloRating, 1), alphaRating);
    // A row past the last engine reads as empty text, which is how Beta's absence is seen.
    QCOMPARE(form.EngineTable.Cell(vrk::ColEngine, 2), betaShown ? QStringLiteral("Beta") : "");
    QCOMPARE(form.HasUnsavedEdits(), answer == 2);
    QCOMPARE(ShownMarked(form, vrk::ColEloRating, 1), answer == 2);
    // Once reloaded or overwritten, the window knows the file again: no more question.
    if (answer != 2) {
        // Reload and Overwrite must both renew what the window remembers of the file. If one did
        // not, this save would take the window's own state for a foreign change and ask a second
        // time.
        QVERIFY(form.SaveTable());
        QCOMPARE(fixture.dialogs->CallsOf(Kind::Choice).size(), std::size_t(1));
    } else {
        // Cancelled, it asks again at the next save.
        fixture.dialogs->choices.push_back(1);
        QVERIFY(form.SaveTable());
        QCOMPARE(fixture.dialogs->CallsOf(Kind::Choice).size(), std::size_t(2));
        // Overwrite now replaces the other program's store, so Beta's line is gone from it.
        QCOMPARE(fixture.ReadStore(), Line(1, "Alpha", "2800"));
    }
}

void TestWindowSafety::vrkMeanwhile_bothKeptOrAsked_data()
{
    QTest::addColumn<int>("answer"); // 0 Reload, 1 Overwrite, 2 Escape
    QTest::newRow("Reload, then type again: both") << 0;
    QTest::newRow("Overwrite: the window's, vrk's in the backup") << 1;
    QTest::newRow("Escape: vrk's, the window's still unsaved") << 2;
}

// The window has a typed rating; vrk imports an engine meanwhile. The window's save asks, and
// every answer keeps each side's work in the store, its backup or the window.
void TestWindowSafety::vrkMeanwhile_bothKeptOrAsked()
{
    QFETCH(int, answer);
    WindowFixture fixture;
    fixture.WriteStore(Line(1, "Alpha"));
    TForm1 &form = fixture.Show();
    QVERIFY(Type(form, vrk::ColEloRating, 1, QStringLiteral("2800")));
    QCOMPARE(RunVrk(fixture, {QStringLiteral("import"), WriteResultFile(fixture.dir, "Gamma")}), 0);
    // Taken as bytes from the file, since the test does not build vrk's line for Gamma itself. The
    // later comparisons then cover everything vrk wrote, not only the name.
    const QByteArray vrkStore = fixture.ReadStore();
    QVERIFY(vrkStore.contains(";Gamma;"));

    if (answer != 2)
        fixture.dialogs->choices.push_back(answer);
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fixture.dialogs->CallsOf(Kind::Choice).size(), std::size_t(1));
    const QByteArray windowStore = Line(1, "Alpha", "2800");
    switch (answer) {
    case 0:
        QCOMPARE(fixture.ReadStore(), vrkStore);
        QCOMPARE(form.EngineTable.Cell(vrk::ColEngine, 2), QStringLiteral("Gamma"));
        QVERIFY(!form.HasUnsavedEdits());
        // Reload dropped the typed rating, so it is typed again, now on top of vrk's table. This
        // save must pass without a question, because the window has loaded vrk's store.
        QVERIFY(Type(form, vrk::ColEloRating, 1, QStringLiteral("2800")));
        QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(fixture.dialogs->CallsOf(Kind::Choice).size(), std::size_t(1));
        QVERIFY(fixture.ReadStore().startsWith(windowStore));
        // Compares what follows Alpha's line on both sides. Each side is cut by the length of its
        // own first line, as the one with 2800 is not as long as the one without a rating. Gamma's
        // line must come through the window's load and save unchanged.
        QCOMPARE(fixture.ReadStore().mid(windowStore.size()),
                 vrkStore.mid(Line(1, "Alpha").size()));
        break;
    // The import is not lost: vrk's whole store, Gamma included, is now the backup.
    case 1:
        QCOMPARE(fixture.ReadStore(), windowStore);
        QCOMPARE(ReadBytes(fixture.StorePath() + QStringLiteral(".bak")), vrkStore);
        break;
    default:
        QCOMPARE(fixture.ReadStore(), vrkStore);
        QVERIFY(form.HasUnsavedEdits());
        QCOMPARE(form.EngineTable.Cell(vrk::ColEloRating, 1), QStringLiteral("2800"));
    }
}

// vrk starts while the window is saving: it waits for the window's lock, then imports into
// the store the window wrote; the window's next save sees vrk's change.
void TestWindowSafety::vrkWaitingForTheWindowsSave_keepsBoth()
{
    WindowFixture fixture;
    fixture.WriteStore(Line(1, "Alpha"));
    TForm1 &form = fixture.Show();
    QVERIFY(Type(form, vrk::ColEloRating, 1, QStringLiteral("2800")));
    QProcess vrk;
    bool started = false;
    // SaveTable calls WindowPump again and again while it writes, which lets a test act in the
    // middle of a save.
    form.WindowPump = [&] {
        // Only the first call starts vrk; the later ones of the same save return at once.
        if (std::exchange(started, true))
            return;
        vrk.start(
            QStringLiteral(VRK_BIN_DIR "/vrk"),
            VrkArgs(fixture, {QStringLiteral("import"), WriteResultFile(fixture.dir, "Gamma")}));
        QVERIFY(vrk.waitForStarted());
        QThread::msleep(500); // vrk loads nothing until the window's save has ended
    };
    QVERIFY(form.SaveTable());
    QVERIFY(vrk.waitForFinished(30000));
    QCOMPARE(vrk.exitCode(), 0);
    const QByteArray store = fixture.ReadStore();
    QVERIFY(store.startsWith(Line(1, "Alpha", "2800")));
    QVERIFY(store.contains(";Gamma;"));
    // Shows the order of the two writes. The backup is the store vrk replaced, and it already has
    // 2800, so vrk read the file after the window's save. Had it loaded earlier, its import would
    // have been built on the store without the rating.
    QCOMPARE(ReadBytes(fixture.StorePath() + QStringLiteral(".bak")), Line(1, "Alpha", "2800"));
    // The window did not see the import: its next save asks (Escape here) and writes nothing.
    form.WindowPump = [&form] { form.ProcessPendingEvents(); };
    QVERIFY(!form.SaveTable());
    QCOMPARE(fixture.dialogs->CallsOf(Kind::Choice).size(), std::size_t(1));
    QCOMPARE(fixture.ReadStore(), store);
}

void TestWindowSafety::lockHeld_saveWaits_data()
{
    QTest::addColumn<int>("releaseAfterMs"); // -1: held longer than a save waits
    QTest::newRow("released after 300 ms: saved") << 300;
    QTest::newRow("held on: nothing saved, told") << -1;
}

void TestWindowSafety::lockHeld_saveWaits()
{
    QFETCH(int, releaseAfterMs);
    WindowFixture fixture;
    fixture.WriteStore(Line(1, "Alpha"));
    TForm1 &form = fixture.Show();
    QVERIFY(Type(form, vrk::ColEloRating, 1, QStringLiteral("2800")));
    vrk::StoreLock other(vrk::StoreLockPath(fixture.StorePath()));
    QString error;
    // A wait of 0 is enough, as nobody else holds the lock yet. It must be taken before SaveTable
    // is called, and the test stays its holder through the save.
    QVERIFY(other.Acquire(0, error));
    // The timer fires only if events are handled while SaveTable waits for the lock. The row with
    // 300 ms therefore also shows that the waiting window stays alive: a wait that blocked the
    // event loop would never see the release.
    if (releaseAfterMs >= 0)
        QTimer::singleShot(releaseAfterMs, [&other] { other.Release(); });
    const bool saved = form.SaveTable();
    QCOMPARE(saved, releaseAfterMs >= 0);
    if (saved) {
        QCOMPARE(fixture.ReadStore(), Line(1, "Alpha", "2800"));
        // A short wait that ends well is not worth a message.
        QVERIFY(fixture.dialogs->calls.empty());
        return;
    }
    QCOMPARE(fixture.ReadStore(), Line(1, "Alpha"));
    QVERIFY(form.HasUnsavedEdits());
    const QString lock = QDir::toNativeSeparators(vrk::StoreLockPath(fixture.StorePath()));
    // The holder named here is this test itself, hence its own application name, process number
    // and host. The first three texts go in with one arg() call, so a percent sign inside a path
    // is not taken for a later placeholder.
    QCOMPARE(fixture.dialogs->TextsOf(Kind::Error),
             QStringList{QStringLiteral("Cannot save the store %1: %2 is held by %3 (process %4 "
                                        "on %5).\n\nNothing was saved; try again when the other "
                                        "program has finished.")
                             .arg(QDir::toNativeSeparators(fixture.StorePath()), lock,
                                  QCoreApplication::applicationName())
                             .arg(QCoreApplication::applicationPid())
                             .arg(QSysInfo::machineHostName())});
}

void TestWindowSafety::secondWindow_isTold()
{
    WindowFixture first;
    first.WriteStore(Line(1, "Alpha"));
    first.Show();
    QVERIFY(first.dialogs->TextsOf(Kind::Message).isEmpty());
    auto second = std::make_unique<TForm1>(first.dir.path());
    // Set before show(), since the notice comes while the window opens and a real message box
    // would wait for a user.
    vrk::ui::ScriptedDialogs &dialogs = vrk::ui::UseScriptedDialogs(*second);
    second->ScaledToScreen = true;
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    QCOMPARE(dialogs.TextsOf(Kind::Message),
             QStringList{QStringLiteral("%1 is already open in another window: %2 (process %3 on "
                                        "%4).\n\nBoth windows can go on: before each save, a "
                                        "window checks whether another program changed the "
                                        "file, and asks.")
                             .arg(QDir::toNativeSeparators(first.StorePath()),
                                  QCoreApplication::applicationName())
                             .arg(QCoreApplication::applicationPid())
                             .arg(QSysInfo::machineHostName())});
    // It goes on: its table is there and can be saved; the first window's next save asks.
    QCOMPARE(second->EngineTable.Cell(vrk::ColEngine, 1), QStringLiteral("Alpha"));
    QVERIFY(Type(*second, vrk::ColEloRating, 1, QStringLiteral("2800")));
    QVERIFY(second->SaveTable());
    // No choice is queued, so the first window's question is answered like Escape: it saves
    // nothing and the second window's 2800 stays in the store.
    QVERIFY(!first.form->SaveTable());
    QCOMPARE(first.dialogs->CallsOf(Kind::Choice).size(), std::size_t(1));
    QCOMPARE(first.ReadStore(), Line(1, "Alpha", "2800"));

    // Once the first window is gone, a new one is told nothing.
    second.reset();
    // Both windows must be destroyed before the third opens on the same folder, or it would meet a
    // lock still held. The fixture "first" itself lives on, because the folder with the store is
    // its own.
    first.form.reset();
    WindowFixture third;
    third.Show(first.dir.path());
    QVERIFY(third.dialogs->TextsOf(Kind::Message).isEmpty());
}

void TestWindowSafety::windowLockOfNoWindow_noNotice_data()
{
    QTest::addColumn<bool>("deadProcess"); // else a folder in the lock's place
    QTest::newRow("left by a window that died") << true;
    QTest::newRow("a folder in its place") << false;
}

void TestWindowSafety::windowLockOfNoWindow_noNotice()
{
    QFETCH(bool, deadProcess);
    WindowFixture fixture;
    fixture.WriteStore(Line(1, "Alpha"));
    const QString lock = vrk::WindowLockPath(fixture.StorePath());
    if (deadProcess) {
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForFinished());
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(gone.processId()) + "\nVRK_Tool\n" +
                   QSysInfo::machineHostName().toUtf8() + "\n");
    } else {
        // Making a child folder makes the lock's path a folder that is not empty, so it can
        // neither be opened as a file nor be removed as an empty folder.
        QVERIFY(QDir().mkpath(lock + QStringLiteral("/x")));
    }
    TForm1 &form = fixture.Show();
    QVERIFY(fixture.dialogs->calls.empty());
    QVERIFY(Type(form, vrk::ColEloRating, 1, QStringLiteral("2800")));
    // The window lock serves only the notice. A window that finds something else in its place must
    // still be able to save.
    QVERIFY(form.SaveTable());
    QCOMPARE(fixture.ReadStore(), Line(1, "Alpha", "2800"));
}

void TestWindowSafety::readOnlyFolder_operationsAsk_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("runAnyway");
    const std::pair<const char *, const char *> buttons[] = {
        {"Button2", "Browse result file"},      {"Button3", "Browse extra file"},
        {"Button4", "Generate Separate Htmls"}, {"Button5", "Calculate Estimates"},
        {"Button9", "Delete Engine Data"},      {"Button10", "Generate Compound Html"},
        {"Button11", "Load Ratings"},           {"drop", "a result file dropped"}};
    // Gives two rows for each of the eight entries, such as "Delete Engine Data, No" and "Delete
    // Engine Data, Yes"; with the row for Run Suites that makes 17. "drop" is no button's name:
    // the test drops a file for it.
    for (const auto &[button, caption] : buttons) {
        for (const bool yes : {false, true})
            QTest::addRow("%s, %s", caption, yes ? "Yes" : "No")
                << QString::fromLatin1(button) << yes;
    }
    // Yes would open the run dialog itself.
    QTest::newRow("Run Suites, No") << QStringLiteral("RunSuitesButton") << false;
}

void TestWindowSafety::readOnlyFolder_operationsAsk()
{
    QFETCH(QString, button);
    QFETCH(bool, runAnyway);
    WindowFixture fixture;
    // Files cannot be created in /proc even by root, so the test holds whatever user runs it. A
    // folder with its write permission removed would still be writable for root.
    TForm1 &form = fixture.Show(QStringLiteral("/proc"));
    QVERIFY(form.StoreIsReadOnly());
    QCOMPARE(form.StringGrid2->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QString note = QStringLiteral("Read-only: nothing is saved in this run");
    QCOMPARE(form.Label15->text(), note);
    QCOMPARE(form.StringGrid2->model()->headerData(0, Qt::Vertical).toString(), "1");
    // Drops what was said while the window opened, so that calls[0] below is the first thing the
    // operation itself asks.
    fixture.dialogs->calls.clear();

    // Answers are used in the order they are queued: this one goes to the read-only question,
    // which has to come before any question of the operation's own. After a No the second stays
    // unused.
    fixture.dialogs->answers.push_back(runAnyway);
    fixture.dialogs->answers.push_back(true); // "Delete Engine Data"'s own question
    if (button == QLatin1String("drop"))
        vrk::ui::DropFiles(form, vrk::ui::DropKind::ResultFile,
                           {WriteResultFile(fixture.dir, "Gamma")});
    else
        form.findChild<QPushButton *>(button)->click();
    const auto calls = fixture.dialogs->calls;
    QVERIFY(!calls.empty());
    QCOMPARE(calls[0].kind, Kind::Question);
    QCOMPARE(calls[0].caption, QStringLiteral("VRK Tool 1.1"));
    QCOMPARE(calls[0].text,
             QStringLiteral("The data folder /proc is read-only: what this operation changes in "
                            "the table is not saved.\n\nRun it anyway?"));
    // Ran: it asked for a file or a confirmation, or wrote its status.
    const bool ran = calls.size() > 1 || form.Label15->text() != note;
    // After a No the question is the only call and Label15 still has its note, so "ran" is false.
    // After a Yes, a file dialog makes it two calls, or an estimate changes the label.
    QCOMPARE(ran, runAnyway);
    // Its save says nothing more: the user was told before.
    for (const QString &error : fixture.dialogs->TextsOf(Kind::Error))
        QVERIFY2(!error.contains(QStringLiteral("Nothing was saved")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/VRK_Tool.INI")));

    // A save asked for on its own says why nothing is saved.
    const auto errorsBefore = fixture.dialogs->TextsOf(Kind::Error).size();
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    const QStringList errors = fixture.dialogs->TextsOf(Kind::Error);
    QCOMPARE(errors.size(), errorsBefore + 1);
    QCOMPARE(errors.last(),
             QStringLiteral("The data folder /proc is read-only. Nothing was saved."));
}

// A store of text with no store line is not saved over: marked like a read-only folder, and the
// question says why.
void TestWindowSafety::unreadableStore_operationsAsk()
{
    WindowFixture fixture;
    const QByteArray notes("my notes\r\nnot a store\r\n");
    fixture.WriteStore(notes);
    TForm1 &form = fixture.Show();
    QVERIFY(form.StoreIsReadOnly());
    QCOMPARE(form.StringGrid2->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(form.Label15->text(), QStringLiteral("Read-only: nothing is saved in this run"));
    fixture.dialogs->calls.clear();
    const QString store = QDir::toNativeSeparators(fixture.StorePath());

    // One answer is enough here: "Calculate Estimates" asks for no confirmation of its own after
    // the question about the store.
    fixture.dialogs->answers.push_back(true);
    form.Button5->click();
    QCOMPARE(fixture.dialogs->TextsOf(Kind::Question),
             QStringList{QStringLiteral("The store %1 could not be read when the program "
                                        "started, so it is not saved over: what this operation "
                                        "changes in the table is not saved.\n\nRun it anyway?")
                             .arg(store)});
    // Checked before Ctrl+S, because only a save the user asks for may report that nothing was
    // saved. The one that follows the estimate stays silent.
    QVERIFY(fixture.dialogs->TextsOf(Kind::Error).isEmpty());
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fixture.dialogs->TextsOf(Kind::Error),
             QStringList{QStringLiteral("The store %1 could not be read when the program started, "
                                        "so it is not saved over. Nothing was saved.")
                             .arg(store)});
    QCOMPARE(fixture.ReadStore(), notes);
    // With no backup and the same bytes, the file was not written at all, not even with its own
    // content.
    QVERIFY(!QFileInfo::exists(fixture.StorePath() + QStringLiteral(".bak")));
}

void TestWindowSafety::linesSetAside_atStart_copiedAndToldOnce()
{
    WindowFixture fixture;
    const QByteArray before = Line(1, "Alpha") + "written by hand\r\n" + Line(2, "ALPHA", "1");
    fixture.WriteStore(before);
    TForm1 &form = fixture.Show();
    const QStringList copies =
        QDir(fixture.dir.path()).entryList({QStringLiteral("VRK_Tool.INI.set-aside-*")});
    QCOMPARE(copies.size(), 1);
    QCOMPARE(ReadBytes(fixture.dir.filePath(copies[0])), before);
    const QStringList messages = fixture.dialogs->TextsOf(Kind::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0],
             QStringLiteral("2 lines of the store were not kept as they are (the first is line "
                            "2): a line that gives no engine, a second line of an engine's name "
                            "(letter case ignored), or a character the store cannot hold. The "
                            "store as it was is kept in %1.")
                 .arg(QDir::toNativeSeparators(fixture.dir.filePath(copies[0]))));
    // The store was already cleaned at start, with no save asked for. Of the two Alphas the later
    // line's name and rating stay, under the number 1. The backup has the old bytes too, but a
    // later save can replace it, while the set-aside copy has a name of its own.
    QCOMPARE(fixture.ReadStore(), Line(1, "ALPHA", "1"));
    QCOMPARE(ReadBytes(fixture.StorePath() + QStringLiteral(".bak")), before);
    // Later saves have nothing more to set aside.
    QVERIFY(form.SaveTable());
    QCOMPARE(fixture.dialogs->TextsOf(Kind::Message).size(), 1);
}

void TestWindowSafety::deleteDuringSave_savedAfterIt()
{
    WindowFixture fixture;
    QByteArray store;
    for (int i = 1; i <= 3; ++i)
        store += Line(i, "Engine " + QByteArray::number(i));
    fixture.WriteStore(store);
    TForm1 &form = fixture.Show();
    QVERIFY(Type(form, vrk::ColEloRating, 3, QStringLiteral("2900")));
    // "Delete Engine Data" clicked while the save lets events through, after it wrote row 2.
    int rows = 0;
    fixture.dialogs->answers.push_back(true);
    form.WindowPump = [&] {
        // The third call comes after rows 1 and 2 were written, so the running save already holds
        // the engine that is now deleted. Without a second round the store would keep Engine 2.
        if (++rows == 3) {
            form.SelectCell(vrk::ColEngine, 2);
            form.DeleteEngineData();
            // The delete has returned with its save only noted. The advice to restart must wait
            // for that save, or a user who followed it at once would find the engine back.
            QVERIFY(form.SaveDeferred());
            QVERIFY(fixture.dialogs->TextsOf(Kind::Message).isEmpty()); // not saved yet
        }
    };
    // Returns only after the second round as well, so the store and the message can be checked
    // without waiting.
    QVERIFY(form.SaveTable());
    QCOMPARE(fixture.ReadStore(), Line(1, "Engine 1") + Line(3, "Engine 3", "2900"));
    QCOMPARE(fixture.dialogs->TextsOf(Kind::Message),
             QStringList{QStringLiteral("You need to close and restart VRK_Tool.exe")});
    QVERIFY(!form.HasUnsavedEdits());
    // After a restart the deleted engine stays gone.
    form.WindowPump = [&form] { form.ProcessPendingEvents(); };
    // Destroys the window before another opens on its folder, as a restart would. The fixture
    // stays, because it owns the folder.
    fixture.form.reset();
    WindowFixture restarted;
    TForm1 &again = restarted.Show(fixture.dir.path());
    QCOMPARE(again.EngineTable.Cell(vrk::ColEngine, 1), QStringLiteral("Engine 1"));
    // The store has the numbers 1 and 3, but loading fills the table without a gap, so Engine 3 is
    // in row 2.
    QCOMPARE(again.EngineTable.Cell(vrk::ColEngine, 2), QStringLiteral("Engine 3"));
    QVERIFY(again.EngineTable.Cell(vrk::ColEngine, 3).isEmpty());
}

// An import started while a save lets events through: its save is the running one's second
// round, and it reports its import as any other.
void TestWindowSafety::importDuringSave_savedAfterItAndTold()
{
    WindowFixture fixture;
    fixture.WriteStore(Line(1, "Alpha") + Line(2, "Beta"));
    TForm1 &form = fixture.Show();
    const QString result = WriteResultFile(fixture.dir, "Gamma");
    bool started = false;
    form.WindowPump = [&] {
        // The pump is called in the second round too; without the flag it would start the import
        // again from there.
        if (!std::exchange(started, true))
            form.ImportResultPath(result);
    };
    QVERIFY(form.SaveTable());
    QVERIFY(started);
    QCOMPARE(form.Label15->text(), vrk::ui::ImportedText(1, 1));
    const QByteArray store = fixture.ReadStore();
    QVERIFY(store.startsWith(Line(1, "Alpha") + Line(2, "Beta")));
    // The line end in front makes sure that 3 is the whole number at the start of a line, and not
    // the last digit of a longer one.
    QVERIFY(store.contains("\r\n3;Gamma;"));
    QVERIFY(fixture.dialogs->CallsOf(Kind::Error).empty());
}

QTEST_MAIN(TestWindowSafety)
#include "tst_window_safety.moc"
