/*
 * Runs the suite runner inside the test process against the scripted fake engine and checks what
 * it leaves behind: the report, the result file, the CSV log, the journal and the engine
 * processes. Apart from suiteNames, a test writes suites and scripts into a temporary folder
 * through RunFixture, lets run::RunSuites play them and reads the files back while the fixture,
 * which owns the folder, is still alive. The times in the scores come from the scripts' info lines
 * or the search limit and not from the clock, so exact points can be expected; real time matters
 * only for timeouts, sleeps and the order in which jobs end.
 */
#include "RunFixture.h"
#include "core/EngineTable.h"
#include "import/IniFile.h"
#include "import/ResultImport.h"
#include "run/SuiteRunner.h"

#include <QTest>
#include <QThread>
#include <csignal>

using namespace vrk;
using namespace vrk::test;

// Qt Test runs the private slots one by one. A slot whose name ends in _data fills the table for
// the slot of the same name, which then runs once per row, so the two must agree on column names
// and types.
class TestSuiteRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void position_numbers_data();
    void position_numbers();
    void suite_threePairs();
    void misbehaviour_restartsEngine_data();
    void misbehaviour_restartsEngine();
    void failuresInRow_stopEngine_data();
    void failuresInRow_stopEngine();
    void refusals_runNothing_data();
    void refusals_runNothing();
    void jobs_reuseProcesses_resultIndependent();
    void defaultJobs_followThreads_data();
    void defaultJobs_followThreads();
    void interrupted_resumeGivesSameFiles();
    void resume_refusedForOtherRun();
    void result_importRoundTrip();
    void suiteNames_data();
    void suiteNames();
};

namespace {

// Plays a suite of one position with one engine and one job. `epd` needs a " bm " or " am "
// operation, since the text before it becomes the script's key. The report holds paths into the
// fixture's folder, so the fixture must outlive every read of them.
run::RunReport RunOne(const RunFixture &fixture, const QByteArray &epd, const QByteArray &steps,
                      run::SearchLimit limit = {run::SearchLimit::MoveTime, 1000})
{
    const QString suite = fixture.Write(QStringLiteral("VRK01.epd"), epd + "\n");
    // " bm " is looked for first: "... bm e4 d4; am d4;" is cut before "bm". The key has to be the
    // bare four fields, as the fake engine looks up nothing longer.
    const QByteArray fen4 =
        epd.left(epd.indexOf(" bm ") >= 0 ? epd.indexOf(" bm ") : epd.indexOf(" am "));
    run::RunSettings settings =
        fixture.Settings({fixture.Engine({{fen4, steps}}, QStringLiteral("fake"))}, {suite});
    settings.limit = limit;
    return run::RunSuites(settings);
}

} // namespace

// With T the whole time and t the time the move was found, the expected points of solved rows
// without c0 agree with 1 + floor(9 * (T - t) / T): 10 at t = 0, 1 at t = T. Unsolved rows without
// c0 get 0 points and count the whole time.
void TestSuiteRunner::position_numbers_data()
{
    QTest::addColumn<QByteArray>("epd");
    QTest::addColumn<QByteArray>("steps");
    QTest::addColumn<int>("depthLimit"); // 0: movetime 1000
    QTest::addColumn<QString>("played");
    QTest::addColumn<bool>("solved");
    QTest::addColumn<int>("foundMs");
    QTest::addColumn<QString>("pts");

    const QByteArray e4 = P1 + " bm e4;";
    // The move is in the pv from 300 on and stays there: 1 + floor(9 * 700 / 1000) = 7.
    QTest::newRow("pv settles on the best move")
        << e4
        << QByteArray("info depth 1 time 100 pv d2d4; info depth 2 time 300 pv e2e4; "
                      "info depth 3 time 600 pv e2e4 e7e5; bestmove e2e4")
        << 0 << "e4" << true << 300 << "7/10";
    // The time of the last return counts. The first sight at 100 is lost when the pv turns to
    // d2d4, so t is 400 and the points are 6.
    QTest::newRow("pv leaves and comes back")
        << e4
        << QByteArray("info time 100 pv e2e4; info time 200 pv d2d4; info time 400 pv e2e4; "
                      "bestmove e2e4")
        << 0 << "e4" << true << 400 << "6/10";
    // Without a pv nothing tells when the move was found, so t is the limit of 1000, which still
    // leaves the one point for solving.
    QTest::newRow("solved without pv: the whole time")
        << e4 << QByteArray("bestmove e2e4") << 0 << "e4" << true << 1000 << "1/10";
    QTest::newRow("found at once") << e4 << QByteArray("info time 0 pv e2e4; bestmove e2e4") << 0
                                   << "e4" << true << 0 << "10/10";
    // The d2d4 of multipv 2 comes later but must not undo the find at 50: 1 + floor(8.55) = 9.
    QTest::newRow("second variation does not count")
        << e4
        << QByteArray("info multipv 1 time 50 pv e2e4; info multipv 2 time 60 pv d2d4; "
                      "bestmove e2e4")
        << 0 << "e4" << true << 50 << "9/10";
    // An info time of 1500 is held to the limit of 1000, so the points do not fall below 1.
    QTest::newRow("time past the movetime")
        << e4 << QByteArray("info time 1500 pv e2e4; bestmove e2e4") << 0 << "e4" << true << 1000
        << "1/10";
    // The move played decides, even though the pv showed the best move at 100.
    QTest::newRow("unsolved") << e4 << QByteArray("info time 100 pv e2e4; bestmove d2d4") << 0
                              << "d4" << false << 1000 << "0/10";
    // e7e5 moves a black pawn with White to move. Such text has no short notation and is logged as
    // the engine wrote it.
    QTest::newRow("move not legal")
        << e4 << QByteArray("bestmove e7e5") << 0 << "e7e5" << false << 1000 << "0/10";
    QTest::newRow("no move") << e4 << QByteArray("bestmove (none)") << 0 << "(none)" << false
                             << 1000 << "0/10";
    // With "am", another legal move than the named one solves the position, and its time counts as
    // for a best move: 1 + floor(8.91) = 9.
    QTest::newRow("am avoided") << P3 + " am Qh4;"
                                << QByteArray("info time 10 pv b8c6; bestmove b8c6") << 0 << "Nc6"
                                << true << 10 << "9/10";
    QTest::newRow("am played") << P3 + " am Qh4;"
                               << QByteArray("info time 10 pv d8h4; bestmove d8h4") << 0 << "Qh4"
                               << false << 1000 << "0/10";
    // d4 is listed under both operations; the move to avoid wins.
    QTest::newRow("bm and am") << P1 + " bm e4 d4; am d4;" << QByteArray("bestmove d2d4") << 0
                               << "d4" << false << 1000 << "0/10";
    // With c0 the points come from the list and not from the time: Bb5 found at 200 still gives
    // 10.
    const QByteArray c0 = P4 + " bm Bb5; c0 \"Bb5=10, Bc4=8, d4=6\";";
    QTest::newRow("c0: best") << c0 << QByteArray("info time 200 pv f1b5; bestmove f1b5") << 0
                              << "Bb5" << true << 200 << "10/10";
    // A listed move earns its points without solving the position, so "no" goes together with
    // 8/10.
    QTest::newRow("c0: listed, not best")
        << c0 << QByteArray("bestmove f1c4") << 0 << "Bc4" << false << 1000 << "8/10";
    QTest::newRow("c0: not listed")
        << c0 << QByteArray("bestmove a2a3") << 0 << "a3" << false << 1000 << "0/10";
    // There is no fixed time here, so T is the last info time, 400. Found at 300 gives 1 + floor(9
    // * 100 / 400) = 3.
    QTest::newRow("depth limit: T is the search's own time")
        << e4
        << QByteArray("info depth 4 time 100 pv d2d4; info depth 5 time 300 pv e2e4; "
                      "info depth 5 time 400 pv e2e4; bestmove e2e4")
        << 5 << "e4" << true << 300 << "3/10";
}

// Plays the row's position in a fresh folder and compares three things: the line in the CSV log,
// the tally in the report and the command the engine received.
void TestSuiteRunner::position_numbers()
{
    QFETCH(QByteArray, epd);
    QFETCH(QByteArray, steps);
    QFETCH(int, depthLimit);
    QFETCH(QString, played);
    QFETCH(bool, solved);
    QFETCH(int, foundMs);
    QFETCH(QString, pts);

    RunFixture fixture;
    const run::SearchLimit limit = depthLimit
                                       ? run::SearchLimit{run::SearchLimit::Depth, depthLimit}
                                       : run::SearchLimit{run::SearchLimit::MoveTime, 1000};
    const run::RunReport report = RunOne(fixture, epd, steps, limit);
    QCOMPARE(report.status, run::RunReport::Finished);
    const QList<QStringList> rows = CsvRows(report.files.positions);
    // A failed QCOMPARE returns from the slot, so rows[0] below is not reached with an empty list.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][5], played);
    QCOMPARE(rows[0][6], QString::fromLatin1(solved ? "yes" : "no"));
    QCOMPARE(rows[0][7].toInt(), foundMs);
    QCOMPARE(report.sections.size(), 1);
    QCOMPARE(report.sections[0].tally.PtsText(), pts);
    QCOMPARE(report.sections[0].tally.ScoreText(), QString::fromLatin1(solved ? "1/1" : "0/1"));
    // The whole list is compared, so a second search of the position would fail here too.
    QCOMPARE(fixture.Sent(QStringLiteral("fake"), QStringLiteral("go")),
             QStringList{depthLimit ? QStringLiteral("go depth 5")
                                    : QStringLiteral("go movetime 1000")});
}

// Checks the three pairs of a suite, score, points and time needed, over solved and unsolved
// positions together.
void TestSuiteRunner::suite_threePairs()
{
    // Found at 500, unsolved, found at 0, c0 second choice: t_found sums to 2500 ms of 4000.
    RunFixture fixture;
    // The fifth line has neither "bm" nor "am". It is counted as skipped and stays out of the
    // totals, which remain at 4 positions and 40 points.
    const QString suite = fixture.Write(QStringLiteral("VRK07.epd"),
                                        FourPositions() + "8/8/8/8/8/8/8/K6k w - - id \"none\";\n");
    // P2 shows g1f3 in its pv but plays b1c3, so it counts 1000 ms. P4 plays the c0 second choice
    // Bc4: 8 points, unsolved, and 1000 ms as well.
    const QMap<QByteArray, QByteArray> script = {{P1, "info time 500 pv e2e4; bestmove e2e4"},
                                                 {P2, "info time 100 pv g1f3; bestmove b1c3"},
                                                 {P3, "info time 0 pv b8c6; bestmove b8c6"},
                                                 {P4, "info time 100 pv f1b5; bestmove f1c4"}};
    const run::RunReport report =
        run::RunSuites(fixture.Settings({fixture.Engine(script, QStringLiteral("fake"))}, {suite}));
    QCOMPARE(report.status, run::RunReport::Finished);
    QCOMPARE(report.skipped, 1);
    QCOMPARE(report.sections.size(), 1);
    const run::SuiteTally &tally = report.sections[0].tally;
    QCOMPARE(tally.ScoreText(), QStringLiteral("2/4"));
    QCOMPARE(tally.PtsText(), QStringLiteral("23/40"));      // 5 + 0 + 10 + 8
    QCOMPARE(tally.TimeNeededText(), QStringLiteral("3/4")); // 2.5 s rounds up
    // A file name that already carries a suite number is kept.
    QCOMPARE(report.sections[0].suite.epdName, QStringLiteral("VRK07.epd"));
}

// `processes` is the number of engine starts over the run: 2 when the engine had to be replaced
// after the second position, 1 when it was only noisy. `note` is a part of the text expected in
// the log.
void TestSuiteRunner::misbehaviour_restartsEngine_data()
{
    QTest::addColumn<QByteArray>("steps"); // of the second position
    QTest::addColumn<QString>("note");     // empty: an ordinary answer
    QTest::addColumn<bool>("solved");
    QTest::addColumn<int>("processes");

    QTest::newRow("hang") << QByteArray("info time 5 pv g1f3; hang") << "bestmove" << false << 2;
    QTest::newRow("crash") << QByteArray("crash") << "ended" << false << 2;
    QTest::newRow("exit") << QByteArray("exit") << "ended" << false << 2;
    // The sleep of 900 ms runs past the fixture's timeoutMs of 400. The right move that would
    // follow must not be credited to this or a later position.
    QTest::newRow("late answer") << QByteArray("sleep 900; bestmove g1f3") << "bestmove" << false
                                 << 2;
    // The garbage line contains "bestmovex", "readyok?" and a "bestmove" in its middle; none of
    // them may pass for an answer.
    QTest::newRow("garbage") << QByteArray("garbage; info time 5 pv g1f3; garbage; bestmove g1f3")
                             << "" << true << 1;
    QTest::newRow("flood") << QByteArray("flood 20000; info time 5 pv g1f3; bestmove g1f3") << ""
                           << true << 1;
    // 300000 bytes without a newline are well over 64 KiB (65536 bytes). The rest of the line has
    // to be dropped so that the next one is read from its start.
    QTest::newRow("line over 64 KiB")
        << QByteArray("longline 300000; info time 5 pv g1f3; bestmove g1f3") << "" << true << 1;
    QTest::newRow("stderr") << QByteArray("stderr thinking hard; bestmove g1f3") << "" << true << 1;
    QTest::newRow("stderr flood") << QByteArray("stderrflood 5000; bestmove g1f3") << "" << true
                                  << 1;
}

// Only the second position misbehaves; the other three keep their solving answers and show whether
// the engine is usable afterwards.
void TestSuiteRunner::misbehaviour_restartsEngine()
{
    QFETCH(QByteArray, steps);
    QFETCH(QString, note);
    QFETCH(bool, solved);
    QFETCH(int, processes);

    RunFixture fixture;
    const QString suite = fixture.Write(QStringLiteral("VRK01.epd"), FourPositions());
    QMap<QByteArray, QByteArray> script = SolvingScript();
    script[P2] = steps;
    QStringList notices;
    run::RunCallbacks callbacks;
    // The list is captured by reference and must live until RunSuites returns.
    callbacks.notice = [&notices](const QString &text) { notices << text; };
    const run::RunReport report = run::RunSuites(
        fixture.Settings({fixture.Engine(script, QStringLiteral("fake"))}, {suite}), callbacks);
    QCOMPARE(report.status, run::RunReport::Finished);
    const QList<QStringList> rows = CsvRows(report.files.positions);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[1][6], QString::fromLatin1(solved ? "yes" : "no"));
    // Demands an empty note for an ordinary answer. For the other rows it compares the cell with
    // itself, and the check below does the work; that one in turn holds for an empty `note`.
    QCOMPARE(rows[1][11], note.isEmpty() ? QString() : rows[1][11]);
    QVERIFY2(rows[1][11].contains(note), qPrintable(rows[1][11]));
    // The engine goes on after its restart.
    for (int i : {0, 2, 3})
        QCOMPARE(rows[i][6], QStringLiteral("yes"));
    QCOMPARE(report.sections[0].tally.ScoreText(), QStringLiteral("%1/4").arg(solved ? 4 : 3));
    // There is one job, so a second process id can only come from a restart.
    QCOMPARE(fixture.Pids(QStringLiteral("fake")).size(), processes);
    QCOMPARE(report.failures, solved ? 0 : 1);
    // The notice names the position by its line in the suite file and its id.
    if (!note.isEmpty())
        QVERIFY2(notices.join(u'\n').contains(QStringLiteral("line 2 (p2)")),
                 qPrintable(notices.join(u'\n')));
    const QByteArray log = ReadFileBytes(report.files.log);
    // currentDataTag() returns a char pointer; with a QByteArray on the other side the text is
    // compared and not the address.
    if (QTest::currentDataTag() == QByteArray("stderr"))
        QVERIFY(log.contains("stderr: thinking hard"));
    if (QTest::currentDataTag() == QByteArray("stderr flood")) {
        // The script writes 5000 lines. The log keeps 1000 and one remark about the rest, which
        // bounds its size, while the engine's answer still counts.
        QCOMPARE(log.count("stderr: noise"), 1000);
        QVERIFY(log.contains("more standard error output is not logged"));
    }
    if (QTest::currentDataTag() == QByteArray("line over 64 KiB"))
        QVERIFY(log.contains("longer than 64 KiB were cut"));
}

// Both rows have three failures. In the second the answer to position 3 breaks the row, so the
// count starts again and the engine stays in the run.
void TestSuiteRunner::failuresInRow_stopEngine_data()
{
    QTest::addColumn<QList<int>>("hanging"); // positions 1 to 4 of the bad engine that hang
    QTest::addColumn<bool>("stopped");
    QTest::newRow("three in a row") << QList<int>{1, 2, 3} << true;
    QTest::newRow("an answer between") << QList<int>{1, 2, 4} << false;
}

// Runs a failing engine before a good one and checks that giving up the first leaves the second
// with its full result.
void TestSuiteRunner::failuresInRow_stopEngine()
{
    QFETCH(QList<int>, hanging);
    QFETCH(bool, stopped);

    RunFixture fixture;
    const QString suite = fixture.Write(QStringLiteral("VRK01.epd"), FourPositions());
    QMap<QByteArray, QByteArray> bad = SolvingScript();
    const QByteArray fens[] = {P1, P2, P3, P4};
    // The table counts positions from 1, the array from 0.
    for (int position : hanging)
        bad[fens[position - 1]] = "hang";
    run::RunSettings settings =
        fixture.Settings({fixture.Engine(bad, QStringLiteral("bad"),
                                         {QStringLiteral("--name"), QStringLiteral("Bad")}),
                          fixture.Engine(SolvingScript(), QStringLiteral("good"),
                                         {QStringLiteral("--name"), QStringLiteral("Good")})},
                         {suite});
    settings.timeoutMs = 200; // one job: the bad engine's failures come in its order
    const run::RunReport report = run::RunSuites(settings);
    QCOMPARE(report.status, run::RunReport::Finished);
    QCOMPARE(report.stoppedEngines, stopped ? QStringList{QStringLiteral("Bad")} : QStringList{});
    // A stopped engine's unfinished suite is left out; the journal keeps the run resumable.
    QCOMPARE(report.sections.size(), stopped ? 1 : 2);
    QCOMPARE(report.sections.last().engineName, QStringLiteral("Good"));
    QCOMPARE(report.sections.last().tally.ScoreText(), QStringLiteral("4/4"));
    QCOMPARE(QFile::exists(report.files.journal), stopped);
    // The transcript is shared by the restarted processes, so it has the searches of all of them.
    // A stopped engine gets no "go" for the fourth position.
    QCOMPARE(fixture.Sent(QStringLiteral("bad"), QStringLiteral("go")).size(), stopped ? 3 : 4);
}

// `situation` is the keyword on which the test changes its settings; `message` is a part of the
// error expected for it.
void TestSuiteRunner::refusals_runNothing_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    // The 0.4 s are the fixture's handshakeMs of 400.
    QTest::newRow("no uciok") << "no-uciok"
                              << "no \"uciok\" within 0.4 s";
    QTest::newRow("no readyok") << "no-readyok"
                                << "no \"readyok\"";
    QTest::newRow("unknown option") << "option"
                                    << "has no option 'Hash'";
    QTest::newRow("missing program") << "missing"
                                     << "cannot be started";
    QTest::newRow("same id name") << "same-name"
                                  << "two engines are named 'Fake Engine'";
    // Names are compared without regard to case, and the message quotes the second of the two.
    QTest::newRow("names differ in case only") << "case-name"
                                               << "two engines are named 'alpha'";
    QTest::newRow("suite without moves") << "no-moves"
                                         << "has no position with a \"bm\" or \"am\"";
    QTest::newRow("suite missing") << "no-suite"
                                   << "nowhere.epd";
    QTest::newRow("suite twice") << "suite-twice"
                                 << "is given twice";
}

// Starts from settings that would run, changes one thing for the situation and expects a refusal
// before the first search, with no file written and no process left.
void TestSuiteRunner::refusals_runNothing()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);

    RunFixture fixture;
    QString suite = fixture.Write(QStringLiteral("VRK01.epd"), FourPositions());
    QList<run::EngineSpec> engines = {fixture.Engine(SolvingScript(), QStringLiteral("a"))};
    QStringList suites = {suite};
    // The list is replaced and not extended, so the only engine is the one that fails its
    // handshake.
    if (situation == QStringLiteral("no-uciok"))
        engines = {fixture.Engine({}, QStringLiteral("a"), {QStringLiteral("--no-uciok")})};
    if (situation == QStringLiteral("no-readyok"))
        engines = {fixture.Engine({}, QStringLiteral("a"), {QStringLiteral("--no-readyok")})};
    if (situation == QStringLiteral("option"))
        engines[0].options = {{QStringLiteral("Hash"), QStringLiteral("16")}};
    // The engine "a" in front is in order and may be running when the second one cannot be
    // started, so it has to be ended by the refusal.
    if (situation == QStringLiteral("missing"))
        engines << run::EngineSpec{fixture.Path(QStringLiteral("no-such-engine")), {}, {}};
    // Neither engine is given a name, so both go by the "Fake Engine" they report themselves.
    if (situation == QStringLiteral("same-name"))
        engines << fixture.Engine(SolvingScript(), QStringLiteral("b"));
    // Names set here take the place of the reported ones, which are equal for both engines.
    if (situation == QStringLiteral("case-name")) {
        engines[0].name = QStringLiteral("Alpha");
        engines << fixture.Engine(SolvingScript(), QStringLiteral("b"));
        engines[1].name = QStringLiteral("alpha");
    }
    if (situation == QStringLiteral("no-moves"))
        suites << fixture.Write(QStringLiteral("VRK02.epd"), P1 + " id \"x\";\n");
    // The path is only named; no file is written there.
    if (situation == QStringLiteral("no-suite"))
        suites << fixture.Path(QStringLiteral("nowhere.epd"));
    if (situation == QStringLiteral("suite-twice"))
        suites << suite;

    // With more jobs, the other jobs' processes start during the check as well.
    for (const int jobs : {1, 3}) {
        run::RunSettings settings = fixture.Settings(engines, suites);
        settings.jobs = jobs;
        const run::RunReport report = run::RunSuites(settings);
        QCOMPARE(report.status, run::RunReport::Refused);
        QVERIFY2(report.error.contains(message), qPrintable(report.error));
        QVERIFY(!QFile::exists(settings.resultPath));
        QVERIFY(!QFile::exists(report.files.journal));
        QCOMPARE(fixture.Sent(QStringLiteral("a"), QStringLiteral("go")).size(), 0);
        // The file is missing when the run was refused before "a" was started. It is appended to,
        // so the second pass checks the processes of the first as well.
        if (QFile::exists(fixture.PidFile(QStringLiteral("a")))) { // started: none is left
            // Signal 0 sends nothing and only asks whether the process exists. A process that has
            // ended but was not waited for still exists in this sense, so the check also shows
            // that the runner collected it.
            for (const QString &pid : fixture.Pids(QStringLiteral("a")))
                QVERIFY2(::kill(pid.toInt(), 0) != 0, qPrintable(pid));
        }
    }
}

// Plays two engines over two suites with one job and then with three, and expects byte for byte
// the same result file and CSV log.
void TestSuiteRunner::jobs_reuseProcesses_resultIndependent()
{
    // Answers that take different times, so positions end out of order with several jobs.
    RunFixture fixture;
    QByteArray epd;
    QMap<QByteArray, QByteArray> script = SolvingScript();
    script[P1] = "sleep 60; info time 300 pv e2e4; bestmove e2e4";
    // P3 avoids Qh4 in its pv but plays it, so it is unsolved and takes the whole 1000 ms.
    script[P3] = "sleep 30; info time 700 pv b8c6; bestmove d8h4";
    const QStringList suites = {fixture.Write(QStringLiteral("VRK01.epd"), FourPositions()),
                                fixture.Write(QStringLiteral("VRK02.epd"), FourPositions())};
    QByteArray results[2], logs[2];
    for (int jobs : {1, 3}) {
        // The tag keeps script, pid and transcript files of the two passes apart. The engine names
        // below stay the same, as they appear in the files that are compared.
        const QString tag = QStringLiteral("jobs%1").arg(jobs);
        run::RunSettings settings = fixture.Settings(
            {fixture.Engine(script, tag, {QStringLiteral("--name"), QStringLiteral("One")}),
             fixture.Engine(script, tag + QStringLiteral("b"),
                            {QStringLiteral("--name"), QStringLiteral("Two")})},
            suites);
        settings.jobs = jobs;
        settings.resultPath = fixture.Path(tag + QStringLiteral(".txt"));
        const run::RunReport report = run::RunSuites(settings);
        QCOMPARE(report.status, run::RunReport::Finished);
        // jobs / 3 turns 1 and 3 into the indexes 0 and 1.
        results[jobs / 3] = ReadFileBytes(report.files.result);
        logs[jobs / 3] = ReadFileBytes(report.files.positions);
        // Every process is started once and plays many positions (one more for the engine
        // whose process from the start-up check waited for a free job).
        for (const QString &engine : {tag, tag + u'b'}) {
            // Without reuse there would be a process for each of the engine's 8 searches.
            QVERIFY(fixture.Pids(engine).size() <= jobs + 1);
            // Processes that ran out of work early were ended and collected with the rest.
            for (const QString &pid : fixture.Pids(engine))
                QVERIFY2(::kill(pid.toInt(), 0) != 0, qPrintable(pid));
        }
        // Four positions in two suites make 8 searches, so none is left out or played twice.
        QCOMPARE(fixture.Sent(tag, QStringLiteral("go")).size(), 8);
    }
    QCOMPARE(results[1], results[0]);
    QCOMPARE(logs[1], logs[0]);
    // 7 (found at 300) + 10 + 0 + 10 = 27 points. The times 300 + 0 + 1000 + 0 make 1.3 s, rounded
    // to 1.
    QVERIFY(results[0].contains("[Engine0002.Epd0000002]\r\nEngine=Two\r\nEPD=VRK02.epd\r\n"
                                "Score=3/4\r\nPts=27/40\r\nTimeNeeded=1/4\r\n"));
}

// `threads` is what one engine process is taken to use: the option's set value, else the default
// the engine offers, else 1.
void TestSuiteRunner::defaultJobs_followThreads_data()
{
    QTest::addColumn<QString>("engineOptions"); // what the engine offers, with defaults
    QTest::addColumn<QString>("threadsSet");    // --option Threads=..., empty for none
    QTest::addColumn<int>("threads");
    QTest::newRow("no Threads option") << "Hash"
                                       << "" << 1;
    QTest::newRow("the engine's default") << "Threads=4"
                                          << "" << 4;
    QTest::newRow("set by the user") << "Threads=4"
                                     << "2" << 2;
}

// Lets the runner choose the number of jobs and reads its choice from the progress callback.
void TestSuiteRunner::defaultJobs_followThreads()
{
    QFETCH(QString, engineOptions);
    QFETCH(QString, threadsSet);
    QFETCH(int, threads);
    RunFixture fixture;
    const QString suite = fixture.Write(QStringLiteral("VRK01.epd"), FourPositions());
    run::RunSettings settings =
        fixture.Settings({fixture.Engine(SolvingScript(), QStringLiteral("a"),
                                         {QStringLiteral("--options"), engineOptions})},
                         {suite});
    // 0 leaves the number of jobs to the runner.
    settings.jobs = 0;
    if (!threadsSet.isEmpty())
        settings.engines[0].options = {{QStringLiteral("Threads"), threadsSet}};
    int jobs = 0;
    run::RunCallbacks callbacks;
    callbacks.progress = [&jobs](const run::RunProgress &progress) { jobs = progress.jobs; };
    QCOMPARE(run::RunSuites(settings, callbacks).status, run::RunReport::Finished);
    // The machine's threads are shared out among the engines: with 8 threads and Threads=4 that is
    // 2 jobs. With 2 threads the division gives 0, and one job is still run.
    QCOMPARE(jobs, std::max(1, QThread::idealThreadCount() / threads));
}

// Compares a run that was cut off and resumed with one that went through: the result file and the
// CSV log must be equal byte for byte, and finished positions must not be searched again.
void TestSuiteRunner::interrupted_resumeGivesSameFiles()
{
    RunFixture fixture;
    QMap<QByteArray, QByteArray> script = SolvingScript();
    script[P2] = "info time 250 pv g1f3; bestmove g1f3";
    const QStringList suites = {fixture.Write(QStringLiteral("VRK01.epd"), FourPositions()),
                                fixture.Write(QStringLiteral("sub/VRK02.epd"), FourPositions())};
    // The name gives a run its own script, transcript and result path. The two "cut" calls thus
    // meet the same files, while everything else matches the "whole" run.
    const auto settingsFor = [&](const QString &name, bool resume) {
        run::RunSettings settings = fixture.Settings({fixture.Engine(script, name)}, suites);
        settings.resultPath = fixture.Path(name + QStringLiteral(".txt"));
        settings.resume = resume;
        settings.jobs = 2;
        return settings;
    };
    const run::RunReport whole = run::RunSuites(settingsFor(QStringLiteral("whole"), false));
    QCOMPARE(whole.status, run::RunReport::Finished);
    QVERIFY(!QFile::exists(whole.files.journal));

    run::RunCallbacks stopAfterThree;
    int done = 0;
    stopAfterThree.progress = [&done](const run::RunProgress &progress) { done = progress.done; };
    // The stop is asked for once three positions are done. With two jobs another search may still
    // finish, so the test below allows 3 to 7 of the 8.
    stopAfterThree.stopRequested = [&done] { return done >= 3; };
    const run::RunReport first =
        run::RunSuites(settingsFor(QStringLiteral("cut"), false), stopAfterThree);
    QCOMPARE(first.status, run::RunReport::Interrupted);
    QVERIFY(first.played >= 3 && first.played < 8);
    // The result file is written only by a run that finishes; until then the journal holds the
    // played positions.
    QVERIFY(!QFile::exists(first.files.result));
    // A record cut short by the kill.
    QFile journal(first.files.journal);
    QVERIFY(journal.open(QIODevice::Append));
    // The record stops in the middle and has no newline. Resuming must drop it and count only the
    // complete records, as the fromJournal check below shows.
    journal.write("P\tFake Engine\t1\t");
    journal.close();

    // A journal left in place blocks a new run without resume, so finished work is not overwritten
    // unnoticed.
    const run::RunReport again = run::RunSuites(settingsFor(QStringLiteral("cut"), false));
    QCOMPARE(again.status, run::RunReport::Refused);
    QVERIFY2(again.error.contains(QStringLiteral("--resume")), qPrintable(again.error));

    // The transcript grows over all runs of this tag; the difference gives the searches of the
    // resumed run alone.
    const qsizetype searchesBefore =
        fixture.Sent(QStringLiteral("cut"), QStringLiteral("go")).size();
    const run::RunReport resumed = run::RunSuites(settingsFor(QStringLiteral("cut"), true));
    QCOMPARE(resumed.status, run::RunReport::Finished);
    QCOMPARE(resumed.fromJournal, first.played);
    // Journal and new searches together make up the 8 positions, with no overlap.
    QCOMPARE(resumed.played, 8 - first.played);
    QCOMPARE(fixture.Sent(QStringLiteral("cut"), QStringLiteral("go")).size() - searchesBefore,
             8 - first.played);
    QCOMPARE(ReadFileBytes(resumed.files.result), ReadFileBytes(whole.files.result));
    QCOMPARE(ReadFileBytes(resumed.files.positions), ReadFileBytes(whole.files.positions));
    QVERIFY(!QFile::exists(resumed.files.journal));
}

// Leaves a journal behind, changes the limit from 1000 to 500 ms and asks to resume. Results under
// two limits cannot be compared, so the run has to be refused.
void TestSuiteRunner::resume_refusedForOtherRun()
{
    RunFixture fixture;
    const QString suite = fixture.Write(QStringLiteral("VRK01.epd"), FourPositions());
    run::RunSettings settings =
        fixture.Settings({fixture.Engine(SolvingScript(), QStringLiteral("a"))}, {suite});
    run::RunCallbacks stop;
    int done = 0;
    stop.progress = [&done](const run::RunProgress &progress) { done = progress.done; };
    stop.stopRequested = [&done] { return done >= 1; };
    QCOMPARE(run::RunSuites(settings, stop).status, run::RunReport::Interrupted);
    settings.limit.value = 500;
    settings.resume = true;
    const run::RunReport other = run::RunSuites(settings);
    QCOMPARE(other.status, run::RunReport::Refused);
    QVERIFY2(other.error.contains(QStringLiteral("same arguments")), qPrintable(other.error));
}

// Writes a result file, reads it with the importer and expects the numbers of the report in the
// engine table, which ties the writer's format to the reader's.
void TestSuiteRunner::result_importRoundTrip()
{
    RunFixture fixture;
    QMap<QByteArray, QByteArray> script = SolvingScript();
    script[P1] = "info time 700 pv e2e4; bestmove e2e4";
    script[P4] = "bestmove d2d4";
    const QStringList suites = {fixture.Write(QStringLiteral("VRK03.epd"), FourPositions()),
                                fixture.Write(QStringLiteral("wacnew.epd"), FourPositions())};
    const run::RunReport report = run::RunSuites(
        fixture.Settings({fixture.Engine(script, QStringLiteral("a"),
                                         {QStringLiteral("--name"), QStringLiteral("Alpha")}),
                          fixture.Engine(SolvingScript(), QStringLiteral("b"),
                                         {QStringLiteral("--name"), QStringLiteral("Beta 2.0")})},
                         suites));
    QCOMPARE(report.status, run::RunReport::Finished);
    QCOMPARE(report.sections.size(), 4);
    // wacnew.epd has no suite number and becomes VRK01.epd, as 1 is free beside 3. The Source line
    // keeps the path it came from.
    QVERIFY(ReadFileBytes(report.files.result)
                .contains("EPD=VRK01.epd\r\nSource=" +
                          QDir::toNativeSeparators(suites[1]).toUtf8() + "\r\n"));

    IniFile parsed;
    QVERIFY(!parsed.Load(report.files.result));
    EngineTable table;
    SetEngineTableHeaders(table);
    const ImportResult imported = ImportResultFile(table, parsed);
    // Two engines over two suites give four sections.
    QCOMPARE(imported.sections, 4);
    for (const run::ResultSection &section : report.sections) {
        const int suite = section.suite.epdName == QStringLiteral("VRK03.epd") ? 3 : 1;
        // Engines are numbered from 1 in the order given, and the table was empty, so the number
        // is also the row.
        const int row = section.engine;
        QCOMPARE(table.Cell(ColEngine, row), section.engineName);
        const run::SuiteTally &t = section.tally;
        // The order is that of the columns in a suite's block. For Alpha the found times are 700 +
        // 0 + 0 + 1000 = 1700 ms, which gives 2 s.
        const QStringList expected = {QString::number(t.solved),
                                      QString::number(t.positions),
                                      QString::number(t.points),
                                      QString::number(t.maxPoints),
                                      QString::number(run::WholeSecondsHalfUp(t.foundMs)),
                                      QString::number(run::WholeSecondsHalfUp(t.searchMs))};
        QStringList cells;
        for (int k = 0; k < SuiteBlockWidth; ++k)
            cells << table.Cell(SuiteColumn(suite, k), row);
        QCOMPARE(cells, expected);
    }
    QCOMPARE(table.Cell(SuiteColumn(3, SuiteScore), 1), QStringLiteral("29")); // 3 + 10 + 10 + 6
}

// `names` holds the expected name for each entry of `files`, in the same order.
void TestSuiteRunner::suiteNames_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("suite names kept")
        << QStringList{"a/VRK01.epd", "VRK12.epd"} << QStringList{"VRK01.epd", "VRK12.epd"};
    // Numbers in the given names are reserved first, even when they come later in the list. So
    // wacnew.epd gets 2 and not 1, and ecm.epd passes over 3 to 4.
    QTest::newRow("others take the next free numbers")
        << QStringList{"wacnew.epd", "VRK01.epd", "ecm.epd", "VRK03.epd"}
        << QStringList{"VRK02.epd", "VRK01.epd", "VRK04.epd", "VRK03.epd"};
    // The first file keeps 5; the second takes the lowest free number, which is 1.
    QTest::newRow("a number taken twice")
        << QStringList{"x/VRK05.epd", "y/VRK05.epd"} << QStringList{"VRK05.epd", "VRK01.epd"};
    // 77 and 0 are no valid suite numbers, so both files are treated like files without one.
    QTest::newRow("outside 1 to 50")
        << QStringList{"VRK77.epd", "VRK00.epd"} << QStringList{"VRK01.epd", "VRK02.epd"};
    // The letters need not be VRK: sts12.epd is suite 12 for the importer and keeps its name.
    // STS.epd has no number and gets one.
    QTest::newRow("import's rule: number after three letters")
        << QStringList{"sts12.epd", "STS.epd"} << QStringList{"sts12.epd", "VRK01.epd"};
}

// Works on names alone, so the listed files need not exist.
void TestSuiteRunner::suiteNames()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, names);
    const QList<run::SuiteFileName> assigned = run::AssignSuiteNames(files);
    QStringList got;
    for (qsizetype i = 0; i < assigned.size(); ++i) {
        got << assigned[i].epdName;
        // `renamed` must be set exactly when the assigned name differs from the file's own, with
        // its folder left aside.
        QCOMPARE(assigned[i].renamed, assigned[i].epdName != QFileInfo(files[i]).fileName());
        // The importer must be able to read a suite number from each assigned name.
        QCOMPARE(SuiteNumberOfName(assigned[i].epdName) > 0, true);
    }
    // Comparing whole lists also catches a missing or surplus entry, which the loop would not
    // notice.
    QCOMPARE(got, names);
}

QTEST_GUILESS_MAIN(TestSuiteRunner)
#include "tst_suiterunner.moc"
