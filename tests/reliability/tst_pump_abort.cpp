// Every long operation cut short by a pump that throws, as the window's pump does when the user
// exits during the work: afterwards no temporary file, no half-written file and no changed
// store are left, nothing leaks (the sanitizer build runs this too), no engine process runs on,
// and the same objects still serve a complete run.

#include "ReliabilitySupport.h"
#include "core/EngineStore.h"
#include "core/EngineTable.h"
#include "core/StoreUpToDate.h"
#include "core/WholeFile.h"
#include "epd/EpdClassification.h"
#include "estimate/EloEstimation.h"
#include "import/ExtraMerge.h"
#include "import/IniFile.h"
#include "import/ResultImport.h"
#include "report/ReportTable.h"
#include "report/Reports.h"
#include "run/RunFixture.h"
#include "run/SuiteRunner.h"
#include "support/TableSnapshot.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <memory>
#include <string_view>

using namespace vrk;
using namespace vrk::test;

namespace {

/// What the test's pump throws, as the window's pump throws its AbortOperation.
struct PumpAbort
{
};

/// Counts its calls and throws on call number `throwAt` (0 is the first); never when negative.
/// Also takes fractions, as the window's pump does, so the operations' progress paths run.
class AbortingPump
{
public:
    explicit AbortingPump(qint64 throwAt = -1) : throwAt_(throwAt) {}

    Pump AsPump()
    {
        return Pump(
            [this] {
                if (calls_++ == throwAt_)
                    throw PumpAbort{};
            },
            [](double) {});
    }
    qint64 Calls() const { return calls_; }

private:
    qint64 throwAt_;
    qint64 calls_ = 0;
};

const QString StoreName = QStringLiteral("VRK_Tool.INI");

/// A data folder as the window's: a store of complete engines, a result file and an extra store
/// to read, two EPD files to classify, and earlier outputs of every kind that an abort must
/// leave as they were.
class AbortFixture
{
public:
    AbortFixture()
    {
        EngineTable seed;
        FillTable(seed, 12);
        for (int row = 1; row <= 12; ++row) { // totals for the estimate lines' x
            seed.SetCell(ColBestMoves, row, QString::number(900 + row * 37 % 101));
            seed.SetCell(ColVrkScore, row, QString::number(5000 + row * 53 % 211));
        }
        ready = !SaveEngineTable(seed, SuiteStartColumn, Path(StoreName)).failure;
        SetEngineTableHeaders(table);
        ready &= LoadEngineTable(table, Path(StoreName)).status == LoadResult::Loaded;

        ready &= QFile::copy(QStringLiteral(VRK_TEST_DATA_DIR "/results/ab1_t1e_Result.txt"),
                             Path(QStringLiteral("result.txt")));
        ready &=
            WriteFileBytes(Path(QStringLiteral("extra.ini")),
                           StoreLine({"1", "Engine 00001", "", "", "", "", "", "", "", "7"}) +
                               StoreLine({"2", "Newcomer A", "2400", "", "", "", "", "", "", "3"}) +
                               StoreLine({"3", "Newcomer B", "", "", "", "", "", "", "", "5"}));

        QDir().mkpath(Path(QStringLiteral("epd")));
        for (const char *name : {"bratko-kopec.epd", "kaufman.epd"}) {
            const QString path = Path(QStringLiteral("epd/") + QLatin1String(name));
            ready &= QFile::copy(QStringLiteral(VRK_TEST_DATA_DIR "/epd/") + QLatin1String(name),
                                 path) &&
                     epd.AddEpdFile(path) && streamedEpd.AddEpdFile(path);
        }
        for (int c = 0; c < EpdClassCount; ++c)
            ready &= WriteFileBytes(Path(QStringLiteral("epd/") + EpdOutputFileName(c)), "old\r\n");

        ready &=
            QDir().mkpath(Path(QStringLiteral("reports"))) &&
            WriteFileBytes(Path(QStringLiteral("reports/VRK_Tool.html")), "old compound report") &&
            WriteFileBytes(Path(QStringLiteral("reports/Engine 00003.html")),
                           "old separate report");
    }

    QString Folder() const { return dir_.path(); }
    QString Path(const QString &name) const { return dir_.filePath(name); }

    /// One more EPD file to classify, new at each call, so that every run has work to do (an
    /// abort after the reading leaves nothing listed).
    void AddFreshEpd(EpdClassification &state)
    {
        const QString path = Path(QStringLiteral("epd/more-%1.epd").arg(++freshEpds_));
        QFile::copy(QStringLiteral(VRK_TEST_DATA_DIR "/epd/prof.epd"), path);
        state.AddEpdFile(path);
    }

    /// The run's settings: two fake engines over one suite, its files in the data folder.
    run::RunSettings RunSettings() const
    {
        QMap<QByteArray, QByteArray> script;
        for (const QByteArray &fen : {P1, P2, P3, P4})
            script.insert(fen, "sleep 20; bestmove 0000");
        const QString suite = runFixture.Write(QStringLiteral("VRK01.epd"), FourPositions());
        run::RunSettings settings = runFixture.Settings(
            {runFixture.Engine(script, QStringLiteral("one"),
                               {QStringLiteral("--name"), QStringLiteral("One")}),
             runFixture.Engine(script, QStringLiteral("two"),
                               {QStringLiteral("--name"), QStringLiteral("Two")})},
            {suite});
        settings.jobs = 2;
        // As a user goes on after an interrupted run (the first run finds no journal).
        settings.resume = true;
        settings.resultPath = Path(QStringLiteral("run/run.txt"));
        QDir().mkpath(Path(QStringLiteral("run")));
        return settings;
    }

    /// False when a part of the folder could not be made.
    bool ready = true;
    EngineTable table;
    ReportTable report;
    EpdClassification epd{EpdLineStorage::Kept};
    EpdClassification streamedEpd{EpdLineStorage::Streamed};
    RunFixture runFixture;

private:
    QTemporaryDir dir_;
    int freshEpds_ = 0;
};

/// One operation as a front end calls it; true when it did all its work.
using Operation = std::function<bool(AbortFixture &, const Pump &)>;

struct OperationCase
{
    OperationCase(Operation operation = {}, bool rerunMatches = true, QStringList growing = {},
                  bool byClock = false)
        : run(std::move(operation)), rerunEndsAsClean(rerunMatches),
          growingFiles(std::move(growing)), pumpsByClock(byClock)
    {}

    Operation run;
    /// Whether running it again after an abort ends as a run that was never cut short does
    /// (false where the state it keeps, such as the class lists, holds the part already read).
    bool rerunEndsAsClean;
    /// Files the operation appends to while it works by design (the run's logs and journal),
    /// left out of the comparisons.
    QStringList growingFiles;
    /// Pumps by the clock (while it waits for engines), so a run's count of calls varies and
    /// only early calls are sure to come.
    bool pumpsByClock;
};

bool Import(AbortFixture &f, const Pump &pump)
{
    IniFile parsed;
    if (parsed.Load(f.Path(QStringLiteral("result.txt"))))
        return false; // not read
    const ImportResult result = ImportResultFile(f.table, parsed, pump);
    return result.status == ImportResult::Imported &&
           !SaveEngineTable(f.table, SuiteStartColumn, f.Path(StoreName), pump).failure;
}

const QMap<QString, OperationCase> &Operations()
{
    static const QMap<QString, OperationCase> operations = {
        {QStringLiteral("store load"), {[](AbortFixture &f, const Pump &pump) {
             // As at start: headers and no data rows.
             f.table.SetRowCount(1);
             f.table.SetRowCount(EngineTable::InitialRowCount);
             return LoadEngineTable(f.table, f.Path(StoreName), pump).status == LoadResult::Loaded;
         }}},
        {QStringLiteral("store check at start"), {[](AbortFixture &f, const Pump &pump) {
             return StoreUpToDate(f.table, SuiteStartColumn, f.Path(StoreName), pump);
         }}},
        {QStringLiteral("store save"), {[](AbortFixture &f, const Pump &pump) {
             f.table.SetCell(ColEloRating, 4, QStringLiteral("2999"));
             return !SaveEngineTable(f.table, SuiteStartColumn, f.Path(StoreName), pump).failure;
         }}},
        {QStringLiteral("import"), {Import}},
        {QStringLiteral("merge"), {[](AbortFixture &f, const Pump &pump) {
             const QString path = f.Path(QStringLiteral("extra.ini"));
             QByteArray bytes;
             if (ReadWholeFile(path, bytes))
                 return false; // not read
             const MergeResult result = MergeExtraIni(f.table, path, std::move(bytes), pump);
             return result.status == MergeResult::Merged &&
                    !SaveEngineTable(f.table, SuiteStartColumn, f.Path(StoreName), pump).failure;
         }}},
        {QStringLiteral("estimation"), {[](AbortFixture &f, const Pump &pump) {
             const EstimateResult result = CalculateEstimates(f.table, pump);
             return result.ShouldSave() &&
                    !SaveEngineTable(f.table, SuiteStartColumn, f.Path(StoreName), pump).failure;
         }}},
        {QStringLiteral("separate reports"), {[](AbortFixture &f, const Pump &pump) {
             const ReportRun run = GenerateSeparateHtmls(
                 f.table, f.report, f.Path(QStringLiteral("reports")), pump, [](int) {});
             return run.failed.isEmpty() &&
                    !SaveEngineTable(f.table, SuiteStartColumn, f.Path(StoreName), pump).failure;
         }}},
        {QStringLiteral("compound report"), {[](AbortFixture &f, const Pump &pump) {
             const ReportRun run = GenerateCompoundHtml(
                 f.table, f.report, f.Path(QStringLiteral("reports")), pump, [](int) {});
             return run.failed.isEmpty() &&
                    !SaveEngineTable(f.table, SuiteStartColumn, f.Path(StoreName), pump).failure;
         }}},
        {QStringLiteral("classification"),
         {[](AbortFixture &f, const Pump &pump) {
              f.AddFreshEpd(f.epd);
              return f.epd.ClassifyEpdFiles(pump, [](qint64) {}).status ==
                     EpdClassifyResult::Finished;
          },
          false}},
        {QStringLiteral("classification, streamed"),
         {[](AbortFixture &f, const Pump &pump) {
              f.AddFreshEpd(f.streamedEpd);
              return f.streamedEpd.ClassifyEpdFiles(pump).status == EpdClassifyResult::Finished;
          },
          false}},
        {QStringLiteral("suite runner"),
         {[](AbortFixture &f, const Pump &pump) {
              run::RunCallbacks callbacks;
              callbacks.pump = pump;
              callbacks.progress = [](const run::RunProgress &) {};
              const run::RunReport report = run::RunSuites(f.RunSettings(), callbacks);
              if (!report.error.isEmpty())
                  qWarning("%s", qPrintable(report.error));
              return report.status == run::RunReport::Finished;
          },
          true,
          {QStringLiteral("run/run.csv"), QStringLiteral("run/run.log"),
           QStringLiteral("run/run.journal")},
          true}},
    };
    return operations;
}

/// Every file of the folder by its path relative to it, with its bytes.
QMap<QString, QByteArray> FolderFiles(const QString &folder, const QStringList &leftOut)
{
    QMap<QString, QByteArray> files;
    const QMap<QString, QString> entries = FolderSnapshot(folder);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it.value().startsWith(QStringLiteral("file")) && !leftOut.contains(it.key()))
            files.insert(it.key(), ReadFileBytes(QDir(folder).filePath(it.key())));
    }
    return files;
}

/// The engine processes of the fake engine `tag` that still exist (running or not reaped).
QStringList LiveProcesses(const RunFixture &fixture, const QString &tag)
{
    QStringList live;
    if (!QFile::exists(fixture.PidFile(tag)))
        return live; // never started
    for (const QString &pid : fixture.Pids(tag)) {
        if (::kill(static_cast<pid_t>(pid.toLongLong()), 0) == 0)
            live << pid;
    }
    return live;
}

} // namespace

class TestPumpAbort : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void abortInside_leavesFilesWholeAndStateUsable_data();
    void abortInside_leavesFilesWholeAndStateUsable();
};

void TestPumpAbort::abortInside_leavesFilesWholeAndStateUsable_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("at");
    for (const QString &operation : Operations().keys()) {
        for (const char *at : {"first call", "second call", "middle", "last call"}) {
            if (Operations()[operation].pumpsByClock && at == std::string_view("last call"))
                continue;
            QTest::addRow("%s, %s", qPrintable(operation), at)
                << operation << QString::fromLatin1(at);
        }
    }
}

void TestPumpAbort::abortInside_leavesFilesWholeAndStateUsable()
{
    QFETCH(QString, operation);
    QFETCH(QString, at);
    const OperationCase &op = Operations()[operation];

    // The run that is never cut short: how often it pumps, and what it leaves.
    AbortFixture clean;
    QVERIFY(clean.ready);
    AbortingPump counter;
    QVERIFY(op.run(clean, counter.AsPump()));
    const qint64 calls = counter.Calls();
    QVERIFY2(calls >= 2, qPrintable(QStringLiteral("pumped %1 time(s)").arg(calls)));
    const QMap<QString, QByteArray> cleanFiles = FolderFiles(clean.Folder(), op.growingFiles);
    const QList<QStringList> cleanTable = Snapshot(clean.table);

    const qint64 throwAt = at == QLatin1String("first call")    ? 0
                           : at == QLatin1String("second call") ? 1
                           : at == QLatin1String("middle")      ? calls / 2
                                                                : calls - 1;
    AbortFixture cut;
    QVERIFY(cut.ready);
    const QMap<QString, QByteArray> before = FolderFiles(cut.Folder(), op.growingFiles);
    AbortingPump aborting(throwAt);
    bool threw = false;
    try {
        op.run(cut, aborting.AsPump());
    } catch (const PumpAbort &) {
        threw = true;
    }
    QVERIFY2(threw, "the pump's exception did not come out of the operation");

    QCOMPARE(LiveProcesses(cut.runFixture, QStringLiteral("one")), QStringList());
    QCOMPARE(LiveProcesses(cut.runFixture, QStringLiteral("two")), QStringList());
    QCOMPARE(ReadFileBytes(cut.Path(StoreName)), before.value(StoreName));
    // Each file is as it was or as the complete run leaves it: never a part of one, never a
    // temporary one.
    const QMap<QString, QByteArray> after = FolderFiles(cut.Folder(), op.growingFiles);
    for (auto it = after.begin(); it != after.end(); ++it) {
        const bool old = before.contains(it.key()) && before[it.key()] == it.value();
        const bool complete = cleanFiles.contains(it.key()) && cleanFiles[it.key()] == it.value();
        QVERIFY2(old || complete,
                 qPrintable(QStringLiteral("%1 is left as %2 bytes that no complete run writes")
                                .arg(it.key())
                                .arg(it.value().size())));
    }

    // The same table, lists and files serve a complete run afterwards.
    QVERIFY(op.run(cut, NoPump));
    if (op.rerunEndsAsClean) {
        QCOMPARE(Snapshot(cut.table), cleanTable);
        QCOMPARE(FolderFiles(cut.Folder(), op.growingFiles), cleanFiles);
    }
}

QTEST_GUILESS_MAIN(TestPumpAbort)
#include "tst_pump_abort.moc"
