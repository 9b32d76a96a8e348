/*
 * Runs the real vrk program as a child process against scripted engines and judges it from
 * outside: by exit code, output, files left behind and processes still alive. The tests go from
 * refused arguments and the help text to a complete run with import, and end with runs broken off
 * by a signal. A test that needs files makes its own RunFixture, so runs do not see each other's
 * journal or store. The signal test depends on order: it waits for a known state, notes the engine
 * processes, and only then sends the signal.
 */
#include "RunFixture.h"
#include "support/VrkProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <csignal>

using namespace vrk;
using namespace vrk::test;

class TestVrkRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void usageErrors_data();
    void usageErrors();
    void help_statesTheNumbers();
    void run_importsIntoStore();
    void signals_endEnginesKeepJournal_data();
    void signals_endEnginesKeepJournal();
};

namespace {

// The tag ties an engine to its traces: the signal test passes the same tag to Sent and Pids to
// find what this engine received and which processes ran it.
QString FakeCommand(const RunFixture &fixture, const QMap<QByteArray, QByteArray> &script,
                    const QString &tag)
{
    return fixture.Engine(script, tag).command;
}

// Gone, or a zombie waiting for a parent that no longer exists to collect it.
bool ProcessGone(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process can be signalled.
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    // In /proc the state letter follows the process name, which stands in parentheses and may
    // itself contain blanks or a closing one. Hence the search from the end: in "42 (a) b) Z 1"
    // the last parenthesis is the right one, and two characters on stands Z. Without a parenthesis
    // the answer is false, and the caller polls again.
    const QByteArray stat = ReadFileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) == "Z";
}

// Polls until the condition holds or the time is up. The condition is tested before the clock, so
// it gets at least one try even with a limit of 0, and a late success still counts.
bool WaitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        // Unlike a plain sleep, qWait keeps the event loop running, so events for a QProcess are
        // still handled between two polls.
        QTest::qWait(20);
    }
    return true;
}

} // namespace

// Each row has one mistake and a piece of the message it must cause. The pieces are short on
// purpose of matching: the test looks for them anywhere in the error output, so the rest of the
// wording may change.
void TestVrkRun::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString e = QStringLiteral("--engine");
    QTest::newRow("no engine") << QStringList{"--movetime", "100", "a.epd"} << "no --engine given";
    QTest::newRow("no limit") << QStringList{e, "x", "a.epd"} << "exactly one of";
    QTest::newRow("two limits") << QStringList{e, "x", "--movetime", "100", "--depth", "5", "a.epd"}
                                << "exactly one of";
    QTest::newRow("limit not a number")
        << QStringList{e, "x", "--nodes", "lots", "a.epd"} << "--nodes needs a positive";
    // A name belongs to the engine given before it, so the order of arguments matters; here there
    // is no engine yet.
    QTest::newRow("name before engine")
        << QStringList{"--name", "A", e, "x", "--movetime", "100", "a.epd"} << "must follow";
    QTest::newRow("option without value")
        << QStringList{e, "x", "--option", "Hash", "--movetime", "100", "a.epd"} << "NAME=VALUE";
    // The two names use both spellings, "--name A" and "--name=B", which must count as the same
    // option.
    QTest::newRow("two names") << QStringList{e,          "x",          "--name", "A",
                                              "--name=B", "--movetime", "100",    "a.epd"}
                               << "two names";
    QTest::newRow("jobs zero") << QStringList{e, "x", "--movetime", "100", "--jobs", "0", "a.epd"}
                               << "--jobs needs";
    QTest::newRow("no suite") << QStringList{e, "x", "--movetime", "100"} << "no suite file";
}

void TestVrkRun::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    RunFixture fixture;
    // The test creates neither the suite a.epd nor an engine x: the arguments have to be refused
    // on their own account, with exit code 2.
    const VrkRun run = RunVrk(fixture.Path(QString()), QStringList{QStringLiteral("run")} + args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

void TestVrkRun::help_statesTheNumbers()
{
    const VrkRun run = RunVrk(QString(), {QStringLiteral("run"), QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    // The help has to state the scoring rule as the program applies it; if the formula changes,
    // this text and the points table in the protocol test change with it.
    for (const char *text : {"t_found", "1 + floor(9 * (T - t_found) / T)", "TimeNeeded",
                             "rounded half up", "--resume", "--import"})
        QVERIFY2(run.out.contains(QLatin1String(text)), text);
}

void TestVrkRun::run_importsIntoStore()
{
    RunFixture fixture;
    // The file is deliberately not called VRK01.epd: the output below must show that the suite was
    // matched to that name all the same.
    const QString suite = fixture.Write(QStringLiteral("wacnew.epd"), FourPositions());
    const QString result = fixture.Path(QStringLiteral("r.txt"));
    const VrkRun run = RunVrk(fixture.Path(QString()),
                              {QStringLiteral("run"), QStringLiteral("--engine"),
                               FakeCommand(fixture, SolvingScript(), QStringLiteral("a")),
                               QStringLiteral("--name"), QStringLiteral("Alpha"),
                               QStringLiteral("--movetime"), QStringLiteral("1000"),
                               QStringLiteral("--out"), result, QStringLiteral("--import"), suite});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("wacnew.epd -> VRK01.epd")), qPrintable(run.out));
    // 40 of 40 means ten points for each of the four positions. By the formula that takes a found
    // time of 0: even 1 ms of 1000 gives 9 * 999 / 1000 = 8.991, cut to 8, plus 1 = 9.
    QVERIFY2(
        run.out.contains(QStringLiteral("Alpha  VRK01.epd  Score 4/4  Pts 40/40  TimeNeeded 0/4")),
        qPrintable(run.out));
    // Not a terminal: no progress line.
    QVERIFY2(!run.err.contains(u'\r') && !run.err.contains(QStringLiteral("positions,")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("imported 1 section(s) of 1 engine(s)")),
             qPrintable(run.err));
    const QByteArray store = ReadFileBytes(fixture.Path(QStringLiteral("VRK_Tool.INI")));
    // Only the start of the store is compared; on failure its first 80 bytes are printed.
    QVERIFY2(store.startsWith("1;Alpha;;;;4;40;;;4;4;40;40;0;4;"), store.left(80).constData());
    QVERIFY(QFile::exists(fixture.Path(QStringLiteral("r.csv"))));
    // The journal's name comes from the --out file. It must be gone after a complete run, while
    // the signal test expects it to stay.
    QVERIFY(!QFile::exists(fixture.Path(QStringLiteral("r.journal"))));
}

void TestVrkRun::signals_endEnginesKeepJournal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

// Breaks off a run with one position done and two engines searching. The engines must end in every
// row; the message, the exit code and the journal are checked only for signals a program can
// catch.
void TestVrkRun::signals_endEnginesKeepJournal()
{
    QFETCH(int, signal);
    RunFixture fixture;
    const QString suite = fixture.Write(QStringLiteral("VRK01.epd"), FourPositions());
    QMap<QByteArray, QByteArray> script = SolvingScript();
    // These three positions keep an engine busy, so just one can be finished when the signal
    // comes. The "1 of 4" below rests on that.
    for (const QByteArray &fen : {P2, P3, P4})
        script[fen] = "sleep 30000; bestmove 0000";
    // Declared after the fixture and so destroyed before it: if a check fails early, the QProcess
    // destructor kills a vrk that is still running.
    QProcess vrk;
    vrk.start(VrkExecutable(),
              {QStringLiteral("--dir"), fixture.Path(QString()), QStringLiteral("run"),
               QStringLiteral("--engine"), FakeCommand(fixture, script, QStringLiteral("a")),
               QStringLiteral("--movetime"), QStringLiteral("1000"), QStringLiteral("--timeout"),
               QStringLiteral("60"), QStringLiteral("--jobs"), QStringLiteral("2"),
               QStringLiteral("--out"), fixture.Path(QStringLiteral("r.txt")), suite});
    QVERIFY(vrk.waitForStarted());
    // Both engines searching, the first position in the journal.
    QVERIFY(WaitFor(
        [&] {
            // With two jobs, a third go can be sent only after one search has ended: one engine
            // has solved its position and moved on, the other is still at its first. The record is
            // awaited as well, since the go alone does not prove that it is in the file.
            return fixture.Sent(QStringLiteral("a"), QStringLiteral("go")).size() >= 3 &&
                   ReadFileBytes(fixture.Path(QStringLiteral("r.journal"))).contains("\nP\t");
        },
        10000));
    // The process numbers are taken while the engines run. The count matters: with an empty list
    // the loop below would check nothing and pass.
    const QStringList engines = fixture.Pids(QStringLiteral("a"));
    QCOMPARE(engines.size(), 2);
    ::kill(pid_t(vrk.processId()), signal);
    // vrk has to end within 5 s, without waiting for the searches to finish.
    QVERIFY(vrk.waitForFinished(5000));
    for (const QString &pid : engines)
        QVERIFY2(WaitFor([&] { return ProcessGone(pid.toLongLong()); }, 3000), qPrintable(pid));
    if (signal == SIGKILL)
        return; // nothing more to say: the engines went with it
    // A normal exit shows that vrk handled the signal and ended by itself. The code follows the
    // shell's convention, 128 plus the signal number: 130 for SIGINT, 143 for SIGTERM.
    QCOMPARE(vrk.exitStatus(), QProcess::NormalExit);
    QCOMPARE(vrk.exitCode(), 128 + signal);
    const QString err = QString::fromUtf8(vrk.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("1 of 4 position(s) done are kept")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("--resume")), qPrintable(err));
    QVERIFY(ReadFileBytes(fixture.Path(QStringLiteral("r.journal"))).contains("\nP\t"));
}

QTEST_GUILESS_MAIN(TestVrkRun)
#include "tst_vrk_run.moc"
