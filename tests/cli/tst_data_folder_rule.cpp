// The data-folder rule as users meet it: copies of vrk and VRK_Tool in a folder of their own,
// the user's data folder redirected into a temporary one (no test writes into the real one).

#include "support/TestFiles.h"
#include "support/VrkProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using vrk::test::ReadFileBytes;
using vrk::test::StoreLine;
using vrk::test::WriteFileBytes;

using vrk::test::VrkRun;

// Each test copies a program into bin/ under a fresh temporary root, starts it with the data
// folder pointed into that root, and judges it by its exit code, its output and the files it
// leaves. Programs that end by themselves go through Start; the window tests that must watch a
// running program use QProcess directly.
class TestDataFolderRule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test and again before every data row, so a store or folder
    // left by one row cannot change the rule's answer in the next.
    void init();

    void vrk_storesWhereTheRuleSays_data();
    void vrk_storesWhereTheRuleSays();
    void vrk_userFolderThatCannotBeCreated_isAFailure();
    void vrkHelp_showsTheRuleAndTheFolderInUse();
    void window_usesTheFolderTheRuleSays_data();
    void window_usesTheFolderTheRuleSays();
    void window_helpShowsTheRule();
    void window_userFolderThatCannotBeCreated_isRefused();

private:
    QString Path(const QString &relative) const { return root_->filePath(relative); }
    QString CopyProgram(const QString &name);
    QProcessEnvironment Environment(const QString &dataHome) const;
    // Runs a program to its end and hands back its exit code and output. It suits vrk and the
    // --help runs, not a window that stays open.
    VrkRun Start(const QString &program, const QStringList &args, const QString &dataHome) const
    {
        return vrk::test::RunProgram(program, args, Environment(dataHome));
    }

    // Owns the folder that all paths of a test lie in. Assigning a new one removes the previous
    // folder and its contents.
    std::unique_ptr<QTemporaryDir> root_;
};

void TestDataFolderRule::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    // Only these three folders are made beforehand. data/ is left out on purpose, since several
    // tests check whether the program created it.
    QVERIFY(QDir(root_->path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(root_->path()).mkpath(QStringLiteral("given")));
    QVERIFY(QDir(root_->path()).mkpath(QStringLiteral("home")));
}

// A copy of one of this build's programs in bin/, where no store lies unless a test puts one.
QString TestDataFolderRule::CopyProgram(const QString &name)
{
    const QString copy = Path(QStringLiteral("bin/") + name);
    // QFile::copy does not overwrite, so a copy already present is used as it is. A failed copy is
    // reported as an empty path.
    if (!QFile::exists(copy) && !QFile::copy(QStringLiteral(VRK_BIN_DIR "/") + name, copy))
        return {};
    return copy;
}

// The user's home and data folder inside the temporary root; the window offscreen.
QProcessEnvironment TestDataFolderRule::Environment(const QString &dataHome) const
{
    // Starts from the caller's environment, so that whatever the programs need to run is kept, and
    // replaces only the entries that matter here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), Path(QStringLiteral("home")));
    // On freedesktop systems this variable names the base of the user's data and ~/.local/share
    // applies without it; with HOME redirected too, both lie inside the root.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The rows pair a store beside the program with --dir and so fix the order: --dir first, then the
// program's own folder if a store lies there, then the user's data folder.
void TestDataFolderRule::vrk_storesWhereTheRuleSays_data()
{
    QTest::addColumn<bool>("portableStore"); // an empty VRK_Tool.INI beside the program
    QTest::addColumn<bool>("dirOption");     // --dir given/
    QTest::addColumn<QString>("expected");   // where the store is written

    QTest::newRow("fresh copy: the user's data folder, created")
        << false << false << "data/VRK_Tool";
    QTest::newRow("store beside the program: portable") << true << false << "bin";
    QTest::newRow("--dir wins over a portable store") << true << true << "given";
    QTest::newRow("--dir wins over the user's folder") << false << true << "given";
}

void TestDataFolderRule::vrk_storesWhereTheRuleSays()
{
    QFETCH(bool, portableStore);
    QFETCH(bool, dirOption);
    QFETCH(QString, expected);

    const QString vrk = CopyProgram(QStringLiteral("vrk"));
    QVERIFY(!vrk.isEmpty());
    // The file holds no engines; that it exists is what makes the copy portable.
    if (portableStore)
        QVERIFY(WriteFileBytes(Path(QStringLiteral("bin/VRK_Tool.INI")), QByteArray()));
    // The same line is the merge input and the expected store: merging a single engine where there
    // was none must give back exactly these bytes.
    const QByteArray engine = StoreLine({"1", "Stockfish 16", "3500"});
    QVERIFY(WriteFileBytes(Path(QStringLiteral("extra.ini")), engine));

    QStringList args;
    if (dirOption)
        args << QStringLiteral("--dir") << Path(QStringLiteral("given"));
    args << QStringLiteral("merge") << Path(QStringLiteral("extra.ini"));
    const VrkRun run = Start(vrk, args, Path(QStringLiteral("data")));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    const QStringList folders = {QStringLiteral("bin"), QStringLiteral("given"),
                                 QStringLiteral("data/VRK_Tool")};
    // Looks at every candidate folder, not just the expected one, so a second store written
    // elsewhere fails too. The expected folder must be tested first: in the portable row it is bin
    // itself, whose store is then meant to change.
    for (const QString &folder : folders) {
        const QString store = Path(folder + QStringLiteral("/VRK_Tool.INI"));
        if (folder == expected)
            QCOMPARE(ReadFileBytes(store), engine);
        else if (folder == QLatin1String("bin") && portableStore)
            QCOMPARE(ReadFileBytes(store), QByteArray()); // left as it was
        else
            QVERIFY2(!QFile::exists(store), qPrintable(store));
    }
    // Only the rule's last step creates the user's folder.
    QCOMPARE(QFileInfo::exists(Path(QStringLiteral("data/VRK_Tool"))),
             expected == QLatin1String("data/VRK_Tool"));
}

void TestDataFolderRule::vrk_userFolderThatCannotBeCreated_isAFailure()
{
    const QString vrk = CopyProgram(QStringLiteral("vrk"));
    // A regular file stands where the base folder should be. Nothing can be created below it
    // whatever rights the user has, so the failure does not depend on permissions.
    QVERIFY(WriteFileBytes(Path(QStringLiteral("not-a-folder")), "x"));
    const VrkRun run = Start(vrk, {QStringLiteral("show")}, Path(QStringLiteral("not-a-folder")));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("vrk: cannot create the data folder ") +
                              Path(QStringLiteral("not-a-folder/VRK_Tool"))),
             qPrintable(run.err));
    // The program must not fall back to its own folder when the user's cannot be made.
    QVERIFY(!QFileInfo::exists(Path(QStringLiteral("bin/VRK_Tool.INI"))));
}

void TestDataFolderRule::vrkHelp_showsTheRuleAndTheFolderInUse()
{
    const QString vrk = CopyProgram(QStringLiteral("vrk"));
    // With neither --dir nor a store in bin/, the last step of the rule applies, so the help must
    // name data/VRK_Tool.
    const VrkRun run = Start(vrk, {QStringLiteral("--help")}, Path(QStringLiteral("data")));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("- the folder given with --dir DIR, if given;")),
             qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("Without --dir, this copy uses: ") +
                             Path(QStringLiteral("data/VRK_Tool"))));
    // Help only tells: it creates nothing.
    QVERIFY(!QFileInfo::exists(Path(QStringLiteral("data"))));
}

// The same four cases as for vrk, which holds both programs to one rule.
void TestDataFolderRule::window_usesTheFolderTheRuleSays_data()
{
    QTest::addColumn<bool>("portableStore"); // a store beside the program
    QTest::addColumn<bool>("dirOption");     // --dir given/
    QTest::addColumn<QString>("expected");   // the folder whose store the window re-saves

    QTest::newRow("no store beside it: the user's data folder")
        << false << false << "data/VRK_Tool";
    QTest::newRow("store beside it: portable") << true << false << "bin";
    QTest::newRow("--dir wins over a portable store") << true << true << "given";
    QTest::newRow("--dir wins over the user's folder") << false << true << "given";
}

void TestDataFolderRule::window_usesTheFolderTheRuleSays()
{
    QFETCH(bool, portableStore);
    QFETCH(bool, dirOption);
    QFETCH(QString, expected);

    // Unsorted stores in every candidate folder: the window sorts and re-saves the one it
    // loads at start and leaves the others as they are.
    const QString window = CopyProgram(QStringLiteral("VRK_Tool"));
    QVERIFY(!window.isEmpty());
    // Sorting changes the first field as well as the order: Zeta goes from 1 to 2 and Alpha from 2
    // to 1. The bytes therefore differ clearly before and after the save.
    const QByteArray unsorted = StoreLine({"1", "Zeta"}) + StoreLine({"2", "Alpha"});
    const QByteArray sorted = StoreLine({"1", "Alpha"}) + StoreLine({"2", "Zeta"});
    QStringList folders = {QStringLiteral("given"), QStringLiteral("data/VRK_Tool")};
    // A store in bin/ would itself make the copy portable, so it is added only in the rows that
    // ask for that.
    if (portableStore)
        folders << QStringLiteral("bin");
    QVERIFY(QDir(root_->path()).mkpath(QStringLiteral("data/VRK_Tool")));
    for (const QString &folder : folders)
        QVERIFY(WriteFileBytes(Path(folder + QStringLiteral("/VRK_Tool.INI")), unsorted));

    QStringList args;
    if (dirOption)
        args << QStringLiteral("--dir") << Path(QStringLiteral("given"));
    QProcess process;
    process.setProcessEnvironment(Environment(Path(QStringLiteral("data"))));
    process.start(window, args);
    const QString store = Path(expected + QStringLiteral("/VRK_Tool.INI"));
    QDeadlineTimer deadline(30000);
    // The window does not end by itself, so its store is polled until it is sorted, 30 seconds
    // have passed or the program has quit. qWait runs the event loop, which also lets QProcess
    // notice that the program ended.
    while (ReadFileBytes(store) != sorted && !deadline.hasExpired() &&
           process.state() != QProcess::NotRunning)
        QTest::qWait(50);
    process.kill();
    // The program must be gone before the files are compared, so that it cannot write to them in
    // between.
    process.waitForFinished(10000);

    // Read again because the loop may also have ended by timeout or by the program quitting.
    QCOMPARE(ReadFileBytes(store), sorted);
    for (const QString &folder : folders) {
        if (folder != expected)
            QCOMPARE(ReadFileBytes(Path(folder + QStringLiteral("/VRK_Tool.INI"))), unsorted);
    }
    if (!portableStore)
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("bin/VRK_Tool.INI"))));
}

void TestDataFolderRule::window_helpShowsTheRule()
{
    const QString window = CopyProgram(QStringLiteral("VRK_Tool"));
    QVERIFY(!window.isEmpty());
    // Start waits for the program to end, so this also requires that --help does not leave a
    // window open.
    const VrkRun run = Start(window, {QStringLiteral("--help")}, Path(QStringLiteral("data")));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("--dir <DIR>")), qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("- else the user's data folder (") +
                             Path(QStringLiteral("data/VRK_Tool"))));
    QVERIFY(!QFileInfo::exists(Path(QStringLiteral("data"))));
}

void TestDataFolderRule::window_userFolderThatCannotBeCreated_isRefused()
{
    // The window names the reason on stderr, then in a message box; the test reads the first
    // and ends the program, which waits for the box to be closed.
    const QString window = CopyProgram(QStringLiteral("VRK_Tool"));
    QVERIFY(WriteFileBytes(Path(QStringLiteral("not-a-folder")), "x"));
    QProcess process;
    process.setProcessEnvironment(Environment(Path(QStringLiteral("not-a-folder"))));
    process.start(window, {});
    QByteArray err;
    QDeadlineTimer deadline(30000);
    // Output can arrive in pieces, so it is gathered until a whole line is there. The time limit
    // and the state check keep a silent or ended program from hanging the test.
    while (!err.contains('\n') && !deadline.hasExpired() &&
           process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(500);
        err += process.readAllStandardError();
    }
    process.kill();
    process.waitForFinished(10000);
    // Collects what arrived between the last read and the end, so that a failure shows the full
    // text.
    err += process.readAllStandardError();
    QVERIFY2(err.contains("VRK_Tool: cannot create the data folder"), err.constData());
    QVERIFY(!QFileInfo::exists(Path(QStringLiteral("bin/VRK_Tool.INI"))));
}

// The windows live in child processes, so the test itself needs no GUI application.
QTEST_GUILESS_MAIN(TestDataFolderRule)
#include "tst_data_folder_rule.moc"
