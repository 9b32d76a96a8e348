// What `vrk` does to a store that is not what it expects, to its backup, and when two programs
// change one store at once.

#include "core/StoreLock.h"
#include "support/TestFiles.h"
#include "support/VrkProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace vrk::test;

namespace {

// Stands for no file. For backupBefore the test then writes no backup; for backupAfter the
// comparison relies on ReadFileBytes giving these same bytes for an absent file.
const QByteArray Missing("<missing>");

// A ";"-separated spreadsheet's copy of a store line: LF, the final ";" dropped.
QByteArray SpreadsheetLine(const QList<QByteArray> &fields)
{
    // The three bytes cut off are the last semicolon, CR and LF. The 7 then fills the last cell
    // with no semicolon behind it, so a loader that needs one there would lose a value the test
    // looks for.
    return StoreLine(fields).chopped(3) + "7\n";
}

// A result file of two engines, each with suite 1.
QByteArray ResultFile(const QByteArray &first, const QByteArray &second, int score)
{
    // The score is the given number plus the engine's position: with score 3 the first engine gets
    // 4/10 and the second 5/10. Points and time are the same for both.
    // tenConcurrentImports_keepEveryEngine rebuilds these values to find each engine's cells.
    QByteArray text = "[MaxValues]\r\nnEngines=2\r\n";
    int engine = 0;
    for (const QByteArray &name : {first, second}) {
        ++engine;
        text += "[Engine000" + QByteArray::number(engine) + ".Epd0000001]\r\nEngine=" + name +
                "\r\nEPD=VRK01.epd\r\nScore=" + QByteArray::number(score + engine) +
                "/10\r\nPts=30/100\r\nTimeNeeded=5/60\r\n";
    }
    return text;
}

} // namespace

// Each test writes its own store into an empty folder, runs vrk on it and compares bytes. The
// files beside the store, .bak, .lock and the set-aside copies, are part of what is checked.
class TestVrkStoreSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void changingCommand_storeBytes_data();
    void changingCommand_storeBytes();
    void setAside_copyKeepsOldBytes_andIsNeverOverwritten();
    void lock_heldByLiveProgram_waitsThenFails();
    void lock_releasedWhileWaiting_commandGoesOn();
    void lock_ofDeadProcess_isTakenOver();
    void tenConcurrentImports_keepEveryEngine();

private:
    QString Store() const { return dir_->filePath(QStringLiteral("VRK_Tool.INI")); }
    QStringList SetAsideFiles() const
    {
        return QDir(dir_->path()).entryList({QStringLiteral("VRK_Tool.INI.set-aside-*")});
    }

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestVrkStoreSafety::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// Each row gives both files before the run and their whole contents after it, so a refusal is
// proved by unchanged bytes and not just by its exit code.
void TestVrkStoreSafety::changingCommand_storeBytes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("backupBefore");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("backupAfter");
    QTest::addColumn<bool>("setAside");
    QTest::addColumn<QString>("message"); // the last line of stderr, "$STORE" for the store path

    // The second line has a semicolon and even the engine name asked for, but it does not start
    // with a row number, so it is no store line and the file is refused whole.
    const QByteArray notes =
        "Meeting with the team\r\nAlpha; Beta and Gamma\r\n" + QByteArray(4000, 'x') + "\r\n";
    const QString refused = QStringLiteral(
        "vrk: cannot read the store $STORE: no line of the file is a store line (a row number, "
        "then the engine's name, each ended by \";\")");
    QTest::newRow("notes: refused, not wiped")
        << notes << Missing << QStringList{"set", "Alpha", "2", "2800"} << 1 << notes << Missing
        << false << refused;
    QTest::newRow("comma-separated: refused, not wiped")
        << QByteArray("1,Alpha,2800,,\n2,Beta,,\n") << Missing << QStringList{"delete", "Alpha"}
        << 1 << QByteArray("1,Alpha,2800,,\n2,Beta,,\n") << Missing << false << refused;

    // A ";"-separated spreadsheet copy (LF, UTF-8, no final ";") loads whole and is saved in
    // the store's own form; the previous bytes become the backup.
    const QByteArray spreadsheet =
        SpreadsheetLine({"1", "Zeta", "2700"}) + SpreadsheetLine({"2", "Caf\xC3\xA9"});
    // Café moves to row 1 and its two UTF-8 bytes C3 A9 become the one byte E9; the 7 in the last
    // cell of both lines survives. No text was lost, so the only copy of the old bytes is the
    // backup.
    QTest::newRow("spreadsheet copy loads whole")
        << spreadsheet << QByteArray("older") << QStringList{"set", "Zeta", "Elo Rating", "2800"}
        << 0
        << QByteArray(StoreLine({"1", "Caf\xE9"}).chopped(3) + "7;\r\n" +
                      StoreLine({"2", "Zeta", "2800"}).chopped(3) + "7;\r\n")
        << spreadsheet << false << QString();

    // A failing command writes nothing, also on a store that the start-up save would change.
    const QByteArray unsorted = StoreLine({"1", "Zeta"}) + "a note\r\n" + StoreLine({"2", "alpha"});
    // A save here would put alpha first and drop the note line, so equal bytes afterwards show
    // that none took place.
    QTest::newRow("unknown engine: nothing written")
        << unsorted << Missing << QStringList{"set", "Nobody", "2", "1"} << 1 << unsorted << Missing
        << false << "vrk: no engine named 'Nobody' in $STORE";
    QTest::newRow("bad column: nothing written")
        << unsorted << Missing << QStringList{"set", "Zeta", "Nowhere", "1"} << 2 << unsorted
        << Missing << false << "Try 'vrk set --help'.";

    // Lines that are not kept: copied aside before the save, and said.
    QTest::newRow("lines set aside")
        << QByteArray(StoreLine({"1", "Zeta", "1"}) + "a note\r\n" + StoreLine({"2", "alpha"}) +
                      StoreLine({"3", "ZETA", "", "5"}))
        << Missing << QStringList{"set", "alpha", "2", "2600"} << 0
        << QByteArray(StoreLine({"1", "alpha", "2600"}) + StoreLine({"2", "ZETA", "", "5"}))
        << QByteArray(StoreLine({"1", "Zeta", "1"}) + "a note\r\n" + StoreLine({"2", "alpha"}) +
                      StoreLine({"3", "ZETA", "", "5"}))
        << true
        << "vrk: 2 lines of the store were not kept as they are (the first is line 2): a line "
           "that gives no engine, a second line of an engine's name (letter case ignored), or a "
           "character the store cannot hold. The store as it was is kept in $SETASIDE.";

    // A UTF-8 store: a decomposed accent is composed ("e" + U+0301 is saved as "\xE9", not
    // "e?", and is no change worth setting aside); a name above U+00FF, which becomes "?", is.
    const QByteArray utf8 = StoreLine({"1", "Alpha"}) + StoreLine({"2", "Cafe\xCC\x81"}) +
                            StoreLine({"3", "\xE6\x97\xA5\xE6\x9C\xAC X", "2700"});
    // The third name has two characters above U+00FF in six bytes, and they become two question
    // marks, not six. A question mark sorts before letters, so row 3 becomes row 1.
    QTest::newRow("UTF-8 store: names composed, those above U+00FF set aside")
        << utf8 << Missing << QStringList{"set", "Alpha", "2", "2600"} << 0
        << QByteArray(StoreLine({"1", "?? X", "2700"}) + StoreLine({"2", "Alpha", "2600"}) +
                      StoreLine({"3", "Caf\xE9"}))
        << utf8 << true
        << "vrk: 1 line of the store was not kept as it is (line 3): a line that gives no "
           "engine, a second line of an engine's name (letter case ignored), or a character the "
           "store cannot hold. The store as it was is kept in $SETASIDE.";

    // A save that writes the same bytes keeps the one backup generation.
    const QByteArray sorted = StoreLine({"1", "Alpha", "2800"}) + StoreLine({"2", "Zeta"});
    // The cell already holds 2800 and the rows are in order, so the save would write what is
    // there; replacing the backup then would throw away the last differing store.
    QTest::newRow("same bytes: backup kept")
        << sorted << QByteArray("older") << QStringList{"set", "Alpha", "2", "2800"} << 0 << sorted
        << QByteArray("older") << false << QString();
    QTest::newRow("change: backup is the previous store")
        << sorted << QByteArray("older") << QStringList{"delete", "Zeta"} << 0
        << StoreLine({"1", "Alpha", "2800"}) << sorted << false << QString();
}

void TestVrkStoreSafety::changingCommand_storeBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, backupBefore);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, backupAfter);
    QFETCH(bool, setAside);
    QFETCH(QString, message);
    const QString backup = Store() + QStringLiteral(".bak");
    QVERIFY(WriteFileBytes(Store(), before));
    if (backupBefore != Missing)
        QVERIFY(WriteFileBytes(backup, backupBefore));

    const VrkRun run = RunVrk(dir_->path(), args);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(ReadFileBytes(Store()), after);
    QCOMPARE(ReadFileBytes(backup), backupAfter);
    const QStringList copies = SetAsideFiles();
    QCOMPARE(copies.size(), setAside ? 1 : 0);
    if (setAside) {
        // The name ends in a time stamp that no row can know beforehand, so the pattern checks its
        // form and the message gets the real name afterwards.
        QVERIFY(QRegularExpression(QStringLiteral("^VRK_Tool\\.INI\\.set-aside-\\d{8}-\\d{6}$"))
                    .match(copies.first())
                    .hasMatch());
        QCOMPARE(ReadFileBytes(dir_->filePath(copies.first())), before);
        message.replace(QStringLiteral("$SETASIDE"),
                        QDir::toNativeSeparators(dir_->filePath(copies.first())));
    }
    message.replace(QStringLiteral("$STORE"), QDir::toNativeSeparators(Store()));
    // Empty parts are skipped, so the last entry is the last line and not the blank after its
    // newline. With no output at all, value(-1) below gives an empty string and the comparison
    // fails without reading out of range.
    const QStringList err = run.err.split(u'\n', Qt::SkipEmptyParts);
    if (message.isEmpty())
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    else
        QCOMPARE(err.value(err.size() - 1), message);
    // The lock must be gone after failures as well as successes.
    QVERIFY(!QFileInfo::exists(Store() + QStringLiteral(".lock")));
}

void TestVrkStoreSafety::setAside_copyKeepsOldBytes_andIsNeverOverwritten()
{
    // Two runs within one second both set lines aside: the second copy gets its own name.
    const QByteArray store = StoreLine({"1", "Alpha"}) + "note\r\n";
    QVERIFY(WriteFileBytes(Store(), store));
    QCOMPARE(RunVrk(dir_->path(), {"set", "Alpha", "2", "1"}).exitCode, 0);
    const QByteArray second = StoreLine({"1", "Alpha"}) + "other note\r\n";
    // The first run saved the store without its note, so a new stray line is needed for the second
    // run to set anything aside.
    QVERIFY(WriteFileBytes(Store(), second));
    QCOMPARE(RunVrk(dir_->path(), {"set", "Alpha", "2", "2"}).exitCode, 0);
    const QStringList copies = SetAsideFiles();
    QCOMPARE(copies.size(), 2);
    QList<QByteArray> contents;
    for (const QString &copy : copies)
        contents.append(ReadFileBytes(dir_->filePath(copy)));
    // The copies are looked up by content, so the test holds whatever their names and order, also
    // when the clock passes into the next second between the runs.
    QVERIFY(contents.contains(store));
    QVERIFY(contents.contains(second));
}

void TestVrkStoreSafety::lock_heldByLiveProgram_waitsThenFails()
{
    const QByteArray before = StoreLine({"1", "Alpha"});
    QVERIFY(WriteFileBytes(Store(), before));
    QLockFile held(Store() + QStringLiteral(".lock"));
    // The test program itself is the live holder, so the message below must carry its own name,
    // process number and host.
    QVERIFY(held.tryLock());
    QElapsedTimer clock;
    clock.start();
    const VrkRun run = RunVrk(dir_->path(), {"set", "Alpha", "2", "2800"});
    QCOMPARE(run.exitCode, 1);
    // Only a lower bound: the time includes starting vrk, and 9500 ms leaves half a second of
    // slack under the 10 s wait.
    QVERIFY2(clock.elapsed() >= 9500, qPrintable(QString::number(clock.elapsed())));
    const QString expected =
        QStringLiteral("vrk: the store is in use: %1.lock is held by %2 (process %3 on %4) "
                       "(waited 10 s); nothing was changed\n")
            .arg(QDir::toNativeSeparators(Store()), QCoreApplication::applicationName())
            .arg(QCoreApplication::applicationPid())
            .arg(QSysInfo::machineHostName());
    QCOMPARE(run.err, expected);
    QCOMPARE(ReadFileBytes(Store()), before);
}

void TestVrkStoreSafety::lock_releasedWhileWaiting_commandGoesOn()
{
    QVERIFY(WriteFileBytes(Store(), StoreLine({"1", "Alpha"})));
    auto held = std::make_unique<QLockFile>(Store() + QStringLiteral(".lock"));
    QVERIFY(held->tryLock());
    QProcess process;
    // Started directly because RunVrk comes back only with a finished run, and the lock has to be
    // released while this one waits.
    process.start(VrkExecutable(), {"--dir", dir_->path(), "set", "Alpha", "2", "2800"});
    QVERIFY(process.waitForStarted());
    QTest::qWait(700);
    QCOMPARE(process.state(), QProcess::Running); // it waits
    held.reset();
    // 15 s is longer than the 10 s vrk waits for a lock, so a run that gives up shows as a wrong
    // exit code and not as a timeout here.
    QVERIFY(process.waitForFinished(15000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(ReadFileBytes(Store()), StoreLine({"1", "Alpha", "2800"}));
}

void TestVrkStoreSafety::lock_ofDeadProcess_isTakenOver()
{
    QVERIFY(WriteFileBytes(Store(), StoreLine({"1", "Alpha"})));
    // The lock of a process that has ended (a vrk that was killed).
    QProcess ended;
    ended.start(QStringLiteral("true"));
    QVERIFY(ended.waitForFinished());
    const qint64 deadPid = ended.processId() > 0 ? ended.processId() : 999999;
    // A QLockFile holds the process number, program name and host name, one to a line. The host
    // must be this one, since whether a process still lives can be told only on its own machine.
    QVERIFY(WriteFileBytes(Store() + QStringLiteral(".lock"),
                           QByteArray::number(deadPid > 1 ? deadPid : 999999) + "\nvrk\n" +
                               QSysInfo::machineHostName().toUtf8() + "\n"));
    QElapsedTimer clock;
    clock.start();
    const VrkRun run = RunVrk(dir_->path(), {"set", "Alpha", "2", "2800"});
    QCOMPARE(run.exitCode, 0);
    // Well under the 10 s wait: the lock is taken over, not waited out.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(ReadFileBytes(Store()), StoreLine({"1", "Alpha", "2800"}));
}

void TestVrkStoreSafety::tenConcurrentImports_keepEveryEngine()
{
    constexpr int Imports = 10;
    QVERIFY(WriteFileBytes(Store(), StoreLine({"1", "Typed"})));
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < Imports; ++i) {
        const QString result = dir_->filePath(QStringLiteral("result%1.txt").arg(i));
        const QByteArray tag = QByteArray::number(i);
        QVERIFY(WriteFileBytes(result, ResultFile("E" + tag + "a", "E" + tag + "b", i)));
        processes.push_back(std::make_unique<QProcess>());
        // start does not wait for the program to end, so the runs compete for the one lock.
        processes.back()->start(VrkExecutable(), {"--dir", dir_->path(), "import", result});
    }
    // A set between the imports, on the engine that was there before.
    processes.push_back(std::make_unique<QProcess>());
    processes.back()->start(VrkExecutable(),
                            {"--dir", dir_->path(), "set", "Typed", "Elo Rating", "2500"});
    for (const auto &process : processes) {
        // A run may spend time waiting for the others, but each must end with exit code 0, so none
        // may give up on the lock.
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitCode(), 0);
    }
    const QByteArray store = ReadFileBytes(Store());
    // Two engines from each of ten imports and Typed make 21 lines. A run that read the store
    // before another's save and wrote after it would leave fewer.
    QCOMPARE(store.count('\n'), 2 * Imports + 1);
    for (int i = 0; i < Imports; ++i) {
        for (int engine = 1; engine <= 2; ++engine) {
            const QByteArray name = "E" + QByteArray::number(i) + (engine == 1 ? "a" : "b");
            // For i = 3 and the first engine this is ;E3a;;;;4;30;;;4;10;30;100;5;60; where 4;10
            // is the score, 30;100 the points and 5;60 the time, in columns 9 to 14. Columns 5 and
            // 6 repeat 4 and 30, as there is one suite. The semicolons around the name keep it
            // from matching part of another.
            const QByteArray cells = ';' + name + ";;;;" + QByteArray::number(i + engine) +
                                     ";30;;;" + QByteArray::number(i + engine) + ";10;30;100;5;60;";
            QVERIFY2(store.contains(cells), name.constData());
        }
    }
    // The rating set among the imports must not be undone by one that had read the store earlier.
    QVERIFY(store.contains(";Typed;2500;"));
}

QTEST_GUILESS_MAIN(TestVrkStoreSafety)
#include "tst_vrk_store_safety.moc"
