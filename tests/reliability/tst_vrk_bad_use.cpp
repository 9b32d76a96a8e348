// `vrk` used wrongly: each case must end with one error line naming the problem (a usage error may
// add the hint to the help), exit 2 for a wrong command line or 1 for an operation that cannot be
// done, print nothing on stdout and leave every file as it was.

#include "ReliabilitySupport.h"
#include "support/VrkProcess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vrk;
using namespace vrk::test;

namespace {

// "$DIR" stands for the data folder, "$FILE" for a plain file beside it.
QStringList Expand(QStringList args, const QString &dir, const QString &file)
{
    // Replaces inside each argument too, so "$DIR/nowhere" becomes a path below the data folder.
    // The rows need placeholders because they are built before the test makes its temporary
    // folder. The list is a copy, so the row's own arguments stay as they are.
    for (QString &arg : args) {
        arg.replace(QStringLiteral("$DIR"), dir);
        arg.replace(QStringLiteral("$FILE"), file);
    }
    return args;
}

} // namespace

// Starts the real vrk program once per row with a wrong command line or an impossible request,
// then checks its exit code, both output streams and the folder. The data function holds only the
// arguments and expectations; the test function builds the folder they refer to, fills in the
// paths and judges the result.
class TestVrkBadUse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void badUse_oneLineErrorAndNoChange_data();
    void badUse_oneLineErrorAndNoChange();
};

void TestVrkBadUse::badUse_oneLineErrorAndNoChange_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // Only a part of the first error line, so the wording around it may change without breaking
    // the row.
    QTest::addColumn<QString>("message");
    const auto row = [](const char *name, QStringList args, int exitCode, const char *message) {
        QTest::newRow(name) << args << exitCode << QString::fromUtf8(message);
    };
    row("no command", {"--dir", "$DIR"}, 2, "no command given");
    row("unknown command", {"--dir", "$DIR", "frobnicate"}, 2, "unknown command 'frobnicate'");
    row("command in capitals", {"--dir", "$DIR", "SHOW"}, 2, "unknown command 'SHOW'");
    // An empty argument still counts as a command, so this must not end like the row without one.
    row("empty command", {"--dir", "$DIR", ""}, 2, "unknown command ''");
    // The expected text stops after four letters, so the row holds whether the name is printed
    // whole or cut.
    row("very long command", {"--dir", "$DIR", QString(10000, u'x')}, 2, "unknown command 'xxxx");
    row("unknown option", {"--dir", "$DIR", "--frobnicate", "show"}, 2, "frobnicate");
    row("unknown short option", {"--dir", "$DIR", "-z", "show"}, 2, "'z'");
    row("--dir without value", {"--dir"}, 2, "--dir");
    row("--dir does not exist", {"--dir", "$DIR/nowhere", "show"}, 2, "nowhere: no such folder");
    row("--dir is a file", {"--dir", "$FILE", "show"}, 2, "not a folder");
    // An empty value must be refused, not taken as the current folder.
    row("--dir is empty", {"--dir", "", "show"}, 2, "no such folder");
    row("show: unknown option", {"--dir", "$DIR", "show", "--tsv"}, 2, "tsv");
    row("show: extra argument", {"--dir", "$DIR", "show", "Zeta"}, 2, "unexpected argument 'Zeta'");
    row("set: no arguments", {"--dir", "$DIR", "set"}, 2, "expected ENGINE COLUMN TEXT, got 0");
    row("set: two arguments", {"--dir", "$DIR", "set", "Zeta", "2"}, 2, "got 2");
    row("set: four arguments", {"--dir", "$DIR", "set", "Zeta", "2", "1", "9"}, 2, "got 4");
    row("set: unknown option", {"--dir", "$DIR", "set", "--force", "Zeta", "2", "1"}, 2, "force");
    // The value starts with a dash, yet the expected message is about its range: it has to be read
    // as a column number, not as an unknown option.
    row("set: column -1", {"--dir", "$DIR", "set", "Zeta", "-1", "1"}, 2,
        "column -1 is out of range");
    // Larger than a 32-bit int can hold (2147483647), so the error must show the number as typed,
    // not a wrapped one.
    row("set: column 99999999999", {"--dir", "$DIR", "set", "Zeta", "99999999999", "1"}, 2,
        "99999999999");
    row("set: column 0", {"--dir", "$DIR", "set", "Zeta", "0", "1"}, 2, "out of range");
    row("set: text with ;", {"--dir", "$DIR", "set", "Zeta", "2", "a;b"}, 2, "\";\"");
    row("delete: no engine", {"--dir", "$DIR", "delete"}, 2, "expected ENGINE, got 0");
    row("delete: two engines", {"--dir", "$DIR", "delete", "Zeta", "Zeta"}, 2, "got 2");
    row("delete: unknown option", {"--dir", "$DIR", "delete", "--yes", "Zeta"}, 2, "yes");
    // Exit 1, not 2: the command line is well formed, and only a look into the store shows that
    // the engine is missing.
    row("delete: unknown engine", {"--dir", "$DIR", "delete", "Nobody"}, 1,
        "no engine named 'Nobody'");
    row("import: no file", {"--dir", "$DIR", "import"}, 2, "expected RESULT_FILE, got 0");
    // Neither file exists, so the count has to be checked before any file is opened. The same goes
    // for the two files of merge below.
    row("import: two files", {"--dir", "$DIR", "import", "a.txt", "b.txt"}, 2, "got 2");
    row("import: unknown option", {"--dir", "$DIR", "import", "--all", "a.txt"}, 2, "all");
    row("merge: no file", {"--dir", "$DIR", "merge"}, 2, "expected EXTRA_FILE, got 0");
    row("merge: two files", {"--dir", "$DIR", "merge", "a.ini", "b.ini"}, 2, "got 2");
    row("merge: unknown option", {"--dir", "$DIR", "merge", "--force", "a.ini"}, 2, "force");
    row("estimate: an argument", {"--dir", "$DIR", "estimate", "now"}, 2,
        "unexpected argument 'now'");
    row("estimate: unknown option", {"--dir", "$DIR", "estimate", "--dry-run"}, 2, "dry-run");
    row("report: an argument", {"--dir", "$DIR", "report", "Zeta"}, 2,
        "unexpected argument 'Zeta'");
    row("report: unknown option", {"--dir", "$DIR", "report", "--all"}, 2, "all");
    row("classify: no file", {"--dir", "$DIR", "classify"}, 2, "no EPD file given");
    row("classify: --out without value", {"--dir", "$DIR", "classify", "--out"}, 2, "--out");
    // An input file is given as well, so that the missing output folder is the only thing wrong.
    row("classify: --out does not exist",
        {"--dir", "$DIR", "classify", "--out", "$DIR/nowhere", "$FILE"}, 2, "nowhere");
    row("classify: --out is a file", {"--dir", "$DIR", "classify", "--out", "$FILE", "$FILE"}, 2,
        "plain.txt");
    row("classify: unknown option", {"--dir", "$DIR", "classify", "--all", "$FILE"}, 2, "all");
    row("set: unknown engine", {"--dir", "$DIR", "set", "Nobody", "2", "1"}, 1,
        "no engine named 'Nobody'");
    row("set: empty engine", {"--dir", "$DIR", "set", "", "2", "1"}, 1, "no engine named ''");
    // There is no engine Zeta in /proc either, so the expected message also fixes the order: the
    // read-only folder is reported before the engine is looked up.
    row("set: store folder is /proc", {"--dir", "/proc", "set", "Zeta", "2", "1"}, 1,
        "the data folder /proc is read-only: nothing could be saved");
}

void TestVrkBadUse::badUse_oneLineErrorAndNoChange()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // Holds the data folder and the plain file side by side, so one snapshot of it covers both.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dir = root.filePath(QStringLiteral("data"));
    const QString file = root.filePath(QStringLiteral("plain.txt"));
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(WriteFileBytes(file, "not a folder\n"));
    {
        EngineTable table;
        FillTable(table, 2);
        // Renaming the first row puts Zeta above the other engine, which gives the store the wrong
        // order that the last check relies on.
        table.SetCell(ColEngine, 1, QStringLiteral("Zeta"));
        QVERIFY(!SaveEngineTable(table, SuiteStartColumn, StorePath(dir)).failure);
    }
    const auto before = FolderSnapshot(root.path());

    QProcess process;
    // The arguments go to the program as a list without a shell, so empty strings and ";" arrive
    // unchanged.
    process.start(VrkExecutable(), Expand(args, dir, file));
    // False after 60 seconds or when the program could not be started, so a hanging command fails
    // its row instead of blocking the run.
    QVERIFY(process.waitForFinished(60000));
    // Must come before the exit code is compared, since that code means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Dropping empty parts removes the piece after the final line break, so "vrk: text\n" counts
    // as one line and not two.
    const QStringList err =
        QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(out.isEmpty(), qPrintable(out));
    // Guards the calls to first() below, which need a list that is not empty.
    QVERIFY(!err.isEmpty());
    QVERIFY2(err.first().startsWith(QStringLiteral("vrk")), qPrintable(err.first()));
    // Prints at most 200 characters on failure, since the row with the very long command may echo
    // 10,000.
    QVERIFY2(err.first().contains(message), qPrintable(err.first().left(200)));
    // A second line is accepted only with exit 2 and only as the help hint. Two lines with exit 1,
    // or three with either code, reach the else branch and fail there.
    if (exitCode == 2 && err.size() == 2)
        QVERIFY2(err.last().startsWith(QStringLiteral("Try 'vrk")), qPrintable(err.last()));
    else
        QCOMPARE(err.size(), 1);
    // A command that fails writes nothing at all: not even the sorting save of a store whose
    // lines are out of order (Zeta stands before Engine 00001), no lock file left behind.
    QCOMPARE(FolderSnapshot(root.path()), before);
}

QTEST_GUILESS_MAIN(TestVrkBadUse)
#include "tst_vrk_bad_use.moc"
