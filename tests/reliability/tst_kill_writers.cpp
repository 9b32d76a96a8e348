// Every `vrk` command that replaces files, killed at random moments: `report` (one file per
// engine), `report --compound`, `classify` (the six outputs, one set), `merge` and `import` (the
// store). After each kill every file the command replaces must be its old bytes or its new ones,
// whole, never missing, the six EPD outputs all old or all new once the next run has started;
// after the next, complete run every file is new and no temporary file is left.
//
// By default 8 kills a command and signal, fewer when a slow (sanitizer) build needs more than
// 15 s for them (at least 3). VRK_KILL_ITERATIONS asks for an exact number, as
// bench/kill_bench.sh does for the figures (100 and more); VRK_KILL_SEED fixes the random seed.

#include "ReliabilitySupport.h"
#include "core/ReplacedFile.h"
#include "core/StoreLock.h"
#include "epd/EpdClassification.h"
#include "import/ResultImport.h"
#include "support/VrkProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <random>

using namespace vrk;
using namespace vrk::test;

namespace {

using Files = QMap<QString, QByteArray>; // file name in the folder -> bytes

Files ReadAll(const QString &folder, const QStringList &names)
{
    Files files;
    for (const QString &name : names)
        files.insert(name, ReadFileBytes(QDir(folder).filePath(name)));
    return files;
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray ResultFileText(int engines)
{
    QByteArray text = "[MaxValues]\r\nnEngines=" + QByteArray::number(engines) + "\r\n";
    for (int j = 1; j <= engines; ++j) {
        for (int i = 1; i <= 3; ++i) {
            text += "[" + ResultSectionName(j, i).toLatin1() + "]\r\nEngine=Imported " +
                    QByteArray::number(j) + "\r\nEPD=VRK0" + QByteArray::number(i) +
                    ".epd\r\nScore=" + QByteArray::number(j % 90) +
                    "/100\r\nPts=" + QByteArray::number(j % 900) +
                    "/1000\r\nTimeNeeded=" + QByteArray::number(j % 50) + "/60\r\n";
        }
    }
    return text;
}

QByteArray EpdText(int lines)
{
    static const char *moves[] = {"Kd2", "Qd2", "Rd2", "Bd2", "Nd2", "d4 e4", "O-O"};
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "8/8/8/8/8/8/8/8 w - - bm " + QByteArray(moves[i % 7]) + "; id \"" +
                QByteArray::number(i) + "\";\n";
    return text;
}

// One command over one folder: what it reads, what it replaces, and how to start it afresh.
struct Writer
{
    QString name;
    QStringList args;    // after --dir FOLDER
    QStringList targets; // file names the command replaces
    bool asSet = false;  // the targets are replaced together
    Files old;           // the targets before the run
    Files inputs;        // files the command reads (written once)
};

Writer MakeWriter(const QString &name, const QString &folder)
{
    Writer w;
    w.name = name;
    const bool reports = name.startsWith(QLatin1String("report"));
    EngineTable table;
    FillTable(table, reports ? (name == QLatin1String("report") ? 300 : 2000) : 2000);
    // The store as a save writes it, so a report run that changes no total leaves it alone.
    const QString store = StorePath(folder);
    SaveEngineTable(table, SuiteStartColumn, store);
    w.inputs.insert(QLatin1String(StoreFileName), ReadFileBytes(store));
    if (name == QLatin1String("report")) {
        w.args = {QStringLiteral("report")};
        for (int r = 1; r < table.RowCount(); ++r) {
            if (table.IsEngineRow(r)) {
                const QString file = table.TrimmedCell(ColEngine, r) + QStringLiteral(".html");
                w.targets << file;
                w.old.insert(file, "old report of " + file.toUtf8());
            }
        }
    } else if (name == QLatin1String("compound")) {
        w.args = {QStringLiteral("report"), QStringLiteral("--compound")};
        w.targets << QStringLiteral("VRK_Tool.html");
        w.old.insert(w.targets.first(), "old compound report");
    } else if (name == QLatin1String("classify")) {
        w.args = {QStringLiteral("classify"), QDir(folder).filePath(QStringLiteral("in.epd"))};
        w.inputs.insert(QStringLiteral("in.epd"), EpdText(60000));
        w.asSet = true;
        for (int c = 0; c < EpdClassCount; ++c) {
            w.targets << EpdOutputFileName(c);
            w.old.insert(EpdOutputFileName(c), "old " + EpdOutputFileName(c).toUtf8() + "\r\n");
        }
    } else {
        // merge and import replace the store: it is their target, written afresh each time.
        w.old.insert(QLatin1String(StoreFileName), w.inputs.take(QLatin1String(StoreFileName)));
        w.targets << QLatin1String(StoreFileName);
        if (name == QLatin1String("merge")) {
            QByteArray extra;
            for (int e = 0; e < 2000; ++e)
                extra += StoreLine({"1", "Extra " + QByteArray::number(e), "2500"});
            w.inputs.insert(QStringLiteral("extra.ini"), extra);
            w.args = {QStringLiteral("merge"), QDir(folder).filePath(QStringLiteral("extra.ini"))};
        } else {
            w.inputs.insert(QStringLiteral("result.txt"), ResultFileText(1000));
            w.args = {QStringLiteral("import"),
                      QDir(folder).filePath(QStringLiteral("result.txt"))};
        }
    }
    return w;
}

// Writes the files as new files: another link to an old one (the store's backup is one) keeps
// its bytes.
bool PutBack(const Files &files, const QString &folder)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = QDir(folder).filePath(it.key());
        QFile::remove(path);
        if (!WriteFileBytes(path, it.value()))
            return false;
    }
    return true;
}

// Puts the inputs and the old targets in place and removes everything else.
bool Reset(const Writer &w, const QString &folder)
{
    for (const QString &entry : Entries(folder)) {
        if (!w.inputs.contains(entry) && !QFile::remove(QDir(folder).filePath(entry)))
            return false;
    }
    for (auto it = w.inputs.cbegin(); it != w.inputs.cend(); ++it) {
        if (ReadFileBytes(QDir(folder).filePath(it.key())) != it.value() &&
            !WriteFileBytes(QDir(folder).filePath(it.key()), it.value()))
            return false;
    }
    return PutBack(w.old, folder);
}

int Run(const Writer &w, const QString &folder)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(VrkExecutable(), QStringList{QStringLiteral("--dir"), folder} + w.args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

} // namespace

class TestKillWriters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killed_filesOldOrNewAndNoTemporaryLeft_data();
    void killed_filesOldOrNewAndNoTemporaryLeft();
};

void TestKillWriters::killed_filesOldOrNewAndNoTemporaryLeft_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("signal");
    for (const char *writer : {"report", "compound", "classify", "merge", "import"}) {
        QTest::addRow("%s, SIGKILL", writer) << QString::fromLatin1(writer) << int(SIGKILL);
        // Ctrl-C and SIGTERM: the temporaries go at once, not only at the next run.
        if (QByteArray(writer) == "report" || QByteArray(writer) == "classify") {
            QTest::addRow("%s, SIGTERM", writer) << QString::fromLatin1(writer) << int(SIGTERM);
            QTest::addRow("%s, SIGINT", writer) << QString::fromLatin1(writer) << int(SIGINT);
        }
    }
}

void TestKillWriters::killed_filesOldOrNewAndNoTemporaryLeft()
{
    QFETCH(QString, writer);
    QFETCH(int, signal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    const Writer w = MakeWriter(writer, folder);

    // One uninterrupted run gives the new bytes, the files a finished run leaves, and the time
    // scale of the kills.
    QVERIFY(Reset(w, folder));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Run(w, folder), 0);
    const qint64 runMicros = clock.nsecsElapsed() / 1000;
    const Files fresh = ReadAll(folder, w.targets);
    const QStringList finished = Entries(folder);
    for (const QString &target : w.targets)
        QVERIFY2(fresh[target] != w.old[target], qPrintable(target));

    // Started here, so the budget counts only the kills.
    const KillRounds rounds(8, 3, 15000);
    const unsigned seed = rounds.Seed();
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> delay(0, runMicros + runMicros / 5);
    int allOld = 0, allNew = 0, someNew = 0, torn = 0, missing = 0, mixedSets = 0;
    int leftAfterKill = 0, leftAfterNextRun = 0, nextRunWrong = 0;
    QString firstFault;
    const auto fault = [&](const QString &text) {
        if (firstFault.isEmpty())
            firstFault = text;
    };
    int done = 0;
    for (int i = 0; rounds.More(i); ++i, ++done) {
        QVERIFY(Reset(w, folder));
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(VrkExecutable(), QStringList{QStringLiteral("--dir"), folder} + w.args);
        QVERIFY2(process.waitForStarted(),
                 qPrintable(QStringLiteral("kill %1: %2").arg(i).arg(process.errorString())));
        QThread::usleep(static_cast<unsigned long>(delay(random)));
        // No event loop has run since the start, so a finished process is not yet reaped and its
        // id still names it; an id of 0 would signal this whole process group.
        const qint64 pid = process.processId();
        QVERIFY(pid > 0);
        ::kill(static_cast<pid_t>(pid), signal);
        QVERIFY(process.waitForFinished(60000));

        int oldCount = 0, newCount = 0;
        for (const QString &target : w.targets) {
            const QByteArray bytes = ReadFileBytes(QDir(folder).filePath(target));
            if (bytes == w.old[target]) {
                ++oldCount;
            } else if (bytes == fresh[target]) {
                ++newCount;
            } else if (!QFile::exists(QDir(folder).filePath(target))) {
                ++missing;
                fault(QStringLiteral("kill %1: %2 missing").arg(i).arg(target));
            } else {
                ++torn;
                fault(QStringLiteral("kill %1: %2 torn (%3 bytes)")
                          .arg(i)
                          .arg(target)
                          .arg(bytes.size()));
            }
        }
        if (newCount == 0)
            ++allOld;
        else if (oldCount == 0)
            ++allNew;
        else
            ++someNew;
        for (const QString &entry : Entries(folder)) {
            // A lock whose holder is gone is taken over by the next run, which removes it.
            if (!finished.contains(entry) && !w.old.contains(entry) &&
                entry != StoreLockPath(QLatin1String(StoreFileName))) {
                ++leftAfterKill;
                if (signal != SIGKILL)
                    fault(QStringLiteral("kill %1: %2 left by the kill").arg(i).arg(entry));
            }
        }
        // A set half renamed when the kill came is completed by the next run, before it writes.
        if (w.asSet && newCount > 0 && oldCount > 0) {
            ++mixedSets;
            SweepStaleTemporaries(folder);
            const Files after = ReadAll(folder, w.targets);
            if (after != fresh)
                fault(QStringLiteral("kill %1: a mixed set was not completed").arg(i));
        }

        // The next run, uninterrupted, from the old targets (a merge run twice differs from one
        // run): every file new and nothing else left behind.
        QVERIFY(PutBack(w.old, folder));
        const int status = Run(w, folder);
        if (status != 0 || ReadAll(folder, w.targets) != fresh) {
            ++nextRunWrong;
            fault(QStringLiteral("kill %1: the next run (exit %2) did not write every file; "
                                 "the folder holds %3")
                      .arg(i)
                      .arg(status)
                      .arg(Entries(folder).join(QStringLiteral(", "))));
        }
        for (const QString &entry : Entries(folder)) {
            if (!finished.contains(entry)) {
                ++leftAfterNextRun;
                fault(QStringLiteral("kill %1: %2 left after the next run").arg(i).arg(entry));
            }
        }
    }
    qInfo("kill %s with signal %d: %d kills (seed %u, run %lld ms, %lld files): %d left every "
          "file old, %d every file new, %d some new; %d torn, %d missing; %d sets mixed until "
          "the next run; %d files left by the kill, %d after the next run; %d next runs wrong",
          qPrintable(writer), signal, done, seed, runMicros / 1000,
          static_cast<long long>(w.targets.size()), allOld, allNew, someNew, torn, missing,
          mixedSets, leftAfterKill, leftAfterNextRun, nextRunWrong);
    QVERIFY2(torn == 0 && missing == 0 && leftAfterNextRun == 0 && nextRunWrong == 0,
             qPrintable(firstFault));
    if (signal != SIGKILL)
        QVERIFY2(leftAfterKill == 0, qPrintable(firstFault));
    QVERIFY2(firstFault.isEmpty(), qPrintable(firstFault));
}

QTEST_GUILESS_MAIN(TestKillWriters)
#include "tst_kill_writers.moc"
