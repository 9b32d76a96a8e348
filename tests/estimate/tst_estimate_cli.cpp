/*
 * Runs the vrk program's estimate command as a child process on small engine stores in temporary
 * folders, then checks the exit code, the output and what is left on disk. StoreBytes turns a list
 * of engines into a store, a runner starts vrk on that folder, and the test reads back the store,
 * CSV, JSON or picture. Each test makes its own folder, so none depends on another. The store must
 * be closed before vrk starts reading it. Exit code 0 goes with saved estimates, 2 with refused
 * arguments, 1 with an unfitted score line or unwritten plot.
 */
#include "core/EngineStore.h"
#include "support/CsvReader.h"
#include "support/TestFiles.h"
#include "support/VrkProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using vrk::test::ReadFileBytes;

using namespace vrk;
using vrk::test::RunProgram;
using vrk::test::RunVrk;
using vrk::test::VrkExecutable;

namespace {

// One engine of the fixture store: the rating and the two totals.
struct StoredEngine
{
    QString name;
    QString rating;
    QString moves;
    QString score;
};

// The store as a save writes it (sorted names, numbered rows, 309 fields, CR LF), so the save
// that follows the load reproduces it byte for byte.
QByteArray StoreBytes(const QList<StoredEngine> &engines)
{
    QByteArray bytes;
    for (int i = 0; i < engines.size(); ++i) {
        // Starts with EngineColumnCount empty strings, so columns not set below still get their
        // separator and the later ones keep their position.
        QStringList fields(EngineColumnCount);
        fields[ColNumber] = QString::number(i + 1);
        fields[ColEngine] = engines[i].name;
        fields[ColEloRating] = engines[i].rating;
        fields[ColBestMoves] = engines[i].moves;
        fields[ColVrkScore] = engines[i].score;
        for (const QString &field : fields)
            bytes += field.toLatin1() + ';';
        bytes += "\r\n";
    }
    return bytes;
}

// Move line by hand: the rated engines average 800 moves and a rating of 2833.33, with Sxx 20000
// and Sxy 30000, so the slope is 1.5 and the intercept 2833.33 - 1200 = 1633.33. Delta has totals
// but no rating: it gets estimates without shifting either line, and vrk sorts it ahead of Gamma.
const QList<StoredEngine> WorkedExample = {{"Alpha", "3000", "900", "9000"},
                                           {"Beta", "2800", "800", "8600"},
                                           {"Gamma", "2700", "700", "8500"},
                                           {"Delta", "", "850", "8800"}};

// False also for an empty list, as zero bytes are then written. The QFile closes when the function
// returns, which flushes its buffer, so a caller can start vrk right after a true result.
bool WriteStore(const QString &path, const QList<StoredEngine> &engines)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(StoreBytes(engines)) > 0;
}

// vrk with its environment changed: `set` variables added, `unset` ones removed.
vrk::test::VrkRun RunVrkWith(const QString &dataDir, const QStringList &args,
                             const QList<std::pair<QString, QString>> &set,
                             const QStringList &unset = {})
{
    QProcess process;
    // Starting from the parent's environment keeps what the child may need to run, such as library
    // paths; one holding just `set` would drop them. Removal comes after insertion, so a name in
    // both lists ends up unset.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : set)
        environment.insert(name, value);
    for (const QString &name : unset)
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(VrkExecutable(), QStringList{QStringLiteral("--dir"), dataDir} + args);
    vrk::test::VrkRun run;
    // Also false when vrk cannot be started. The caller then gets a VrkRun with no output filled
    // in, and a process still running after 60 seconds is killed when `process` goes out of scope.
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// vrk in a German locale, whose decimal separator is a comma.
vrk::test::VrkRun RunVrkGerman(const QString &dataDir, const QStringList &args)
{
    return RunVrkWith(dataDir, args,
                      {{QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8")},
                       {QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8")}});
}

} // namespace

// Lets the engine lists travel as a test data column. The macro specialises a Qt template, so it
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<StoredEngine>)

class TestEstimateCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workedExample_printsCoefficientsAndSaves();
    void scoreLineNotFitted_savesNothing_data();
    void scoreLineNotFitted_savesNothing();
    void onlyScoreLineFitted_printsItAndSaves();
    void arguments_refused();
    void untrustworthyLine_warnsOnStderrAndSaves_data();
    void untrustworthyLine_warnsOnStderrAndSaves();
    void details_csvReadsBack();
    void json_readsBackWithCoefficientsAndStatistics();
    void detailsAndJson_refusedTogether();
    void plot_drawsWithoutDisplay_data();
    void plot_drawsWithoutDisplay();
    void plot_fails_butSavesEstimates_data();
    void plot_fails_butSavesEstimates();
};

void TestEstimateCli::workedExample_printsCoefficientsAndSaves()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    QFile file(store);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(StoreBytes({{"Alpha", "3000", "900", "9000"},
                           {"Beta", "2800", "800", "8600"},
                           {"Gamma", "2700", "700", "8500"},
                           {"Delta", "", "850", "8800"}}));
    // Closing writes out QFile's buffer; `file` stays in scope, so without this the child could
    // find an empty or partial store.
    file.close();

    const auto run = RunVrk(dir.path(), {QStringLiteral("estimate")});
    QCOMPARE(run.exitCode, 0);
    // Score line by hand: the totals average 8700, Sxx is 140000 and Sxy 80000, giving C = 4/7 and
    // D = 2833.33 - 4971.43. Three engines leave one degree of freedom, so the move line's
    // standard error is sqrt(5000/3 / 1) = 40.82, while its RMSE divides by 3 instead, 23.57.
    QCOMPARE(run.out,
             QStringLiteral("A = 1.500000\nB = 1633.333333\nC = 0.571429\nD = -2138.095238\n"
                            "Move line: n = 3, R² = 0.964286, residual standard error 40.82, "
                            "RMSE 23.57, LOO RMSE 86.60\n"
                            "Score line: n = 3, R² = 0.979592, residual standard error 30.86, "
                            "RMSE 17.82, LOO RMSE 121.24\n"));
    QCOMPARE(run.err, QString());

    EngineTable table;
    SetEngineTableHeaders(table);
    QCOMPARE(LoadEngineTable(table, store).status, LoadResult::Loaded);
    // Rows sort as Alpha, Beta, Delta, Gamma.
    const QStringList expected[] = {
        {"Alpha", "2983", "3004", "-17", "+4"},
        {"Beta", "2833", "2776", "+33", "-24"},
        {"Delta", "2908", "2890", "", ""},
        {"Gamma", "2683", "2719", "-17", "+19"},
    };
    // The estimates are cut to whole numbers, not rounded, and the differences come from the cut
    // value: Alpha's score estimate is 9000 * 4/7 - 2138.10 = 3004.76, saved as 3004 and +4. Delta
    // has no rating to compare with, so its two difference cells are empty. Table rows start at 1,
    // hence r - 1.
    for (int r = 1; r <= 4; ++r) {
        const QStringList cells = {table.Cell(ColEngine, r), table.Cell(ColMoveEstimate, r),
                                   table.Cell(ColScoreEstimate, r), table.Cell(ColMoveEloDiff, r),
                                   table.Cell(ColScoreEloDiff, r)};
        QCOMPARE(cells, expected[r - 1]);
    }
}

void TestEstimateCli::scoreLineNotFitted_savesNothing_data()
{
    QTest::addColumn<QList<StoredEngine>>("engines");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("one rating only")
        << QList<StoredEngine>{{"Alpha", "3000", "900", "9000"}, {"Beta", "", "800", "8600"}}
        << QString()
        << QStringLiteral("vrk: Move line not fitted: put in at least 2 known Elo Ratings with "
                          "Best Moves\nvrk: Score line not fitted: put in at least 2 known Elo "
                          "Ratings with VRK Score\n");
    // Two points fix the move line exactly: (3000 - 2800) / (900 - 800) = 2 and 3000 - 1800 =
    // 1200. No degree of freedom is left for a standard error, and leaving one engine out leaves a
    // single point, so both show as a dash.
    QTest::newRow("score line missing a total")
        << QList<StoredEngine>{{"Alpha", "3000", "900", "9000"}, {"Beta", "2800", "800", ""}}
        << QStringLiteral("A = 2.000000\nB = 1200.000000\nMove line: n = 2, R² = 1.000000, "
                          "residual standard error -, RMSE 0.00, LOO RMSE -\n")
        << QStringLiteral(
               "vrk: Score line not fitted: put in at least 2 known Elo Ratings with VRK Score\n");
    QTest::newRow("same VRK Score")
        << QList<StoredEngine>{{"Alpha", "3000", "900", "8600"}, {"Beta", "2800", "800", "8600"}}
        << QStringLiteral("A = 2.000000\nB = 1200.000000\nMove line: n = 2, R² = 1.000000, "
                          "residual standard error -, RMSE 0.00, LOO RMSE -\n")
        << QStringLiteral(
               "vrk: Score line not fitted: the reference engines all have the same VRK Score\n");
}

void TestEstimateCli::scoreLineNotFitted_savesNothing()
{
    QFETCH(QList<StoredEngine>, engines);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    const QByteArray bytes = StoreBytes(engines);
    QFile file(store);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const auto run = RunVrk(dir.path(), {QStringLiteral("estimate")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
    QCOMPARE(ReadFileBytes(store), bytes);
}

// A missing move line does not block the save, whereas a missing score line does. The run counts
// as a success with exit code 0, and the move line's absence is reported on stderr only.
void TestEstimateCli::onlyScoreLineFitted_printsItAndSaves()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    QFile file(store);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(StoreBytes({{"Alpha", "3000", "", "9000"}, {"Beta", "2800", "", "8600"}}));
    file.close();

    const auto run = RunVrk(dir.path(), {QStringLiteral("estimate")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("C = 0.500000\nD = -1500.000000\nScore line: n = 2, "
                                     "R² = 1.000000, residual standard error -, RMSE 0.00, "
                                     "LOO RMSE -\n"));
    QCOMPARE(
        run.err,
        QStringLiteral(
            "vrk: Move line not fitted: put in at least 2 known Elo Ratings with Best Moves\n"));
    EngineTable table;
    SetEngineTableHeaders(table);
    LoadEngineTable(table, store);
    // By hand C = 200 / 400 = 0.5 and D = 3000 - 4500 = -1500, so both engines lie on the line. A
    // zero difference is saved as +0, which tells it from the empty cell of an engine without a
    // rating.
    QCOMPARE(table.Cell(ColScoreEstimate, 1), QStringLiteral("3000"));
    QCOMPARE(table.Cell(ColScoreEloDiff, 2), QStringLiteral("+0"));
    QVERIFY(table.Cell(ColMoveEstimate, 1).isEmpty());
}

void TestEstimateCli::arguments_refused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto run = RunVrk(dir.path(), {QStringLiteral("estimate"), QStringLiteral("extra")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains(QStringLiteral("unexpected argument 'extra'")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("VRK_Tool.INI"))));
}

void TestEstimateCli::untrustworthyLine_warnsOnStderrAndSaves_data()
{
    QTest::addColumn<QList<StoredEngine>>("engines");
    QTest::addColumn<QString>("err");
    // The slope is -0.175: ratings drop from 3000 to 2650 as the totals rise from 8000 to 10000.
    // The best moves fall together with the ratings, so the move line rises and draws no warning.
    QTest::newRow("score line falls")
        << QList<StoredEngine>{{"Alpha", "3000", "900", "8000"},
                               {"Beta", "2800", "800", "9000"},
                               {"Gamma", "2650", "700", "10000"}}
        << QStringLiteral("vrk: the score line falls as the score rises: check the ratings\n");
    // Moves and scores both go up in equal steps, so the two lines have the same R²: the fit
    // explains 2000 of a total square sum of 130000, or 0.015. The slope is slightly positive,
    // which keeps the falling-line warning out.
    QTest::newRow("move line fits poorly")
        << QList<StoredEngine>{{"Alpha", "2900", "800", "8000"},
                               {"Beta", "2600", "900", "8300"},
                               {"Gamma", "3100", "1000", "8600"},
                               {"Delta", "2800", "1100", "8900"}}
        << QStringLiteral("vrk: the move line fits poorly (R² = 0.015, below 0.5): check the "
                          "ratings\nvrk: the score line fits poorly (R² = 0.015, below 0.5): "
                          "check the ratings\n");
}

void TestEstimateCli::untrustworthyLine_warnsOnStderrAndSaves()
{
    QFETCH(QList<StoredEngine>, engines);
    QFETCH(QString, err);
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    QVERIFY(WriteStore(store, engines));
    const auto run = RunVrk(dir.path(), {QStringLiteral("estimate")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, err);
    QVERIFY(ReadFileBytes(store) != StoreBytes(engines)); // the estimates were saved
}

void TestEstimateCli::details_csvReadsBack()
{
    QTemporaryDir dir;
    QVERIFY(WriteStore(dir.filePath(QStringLiteral("VRK_Tool.INI")), WorkedExample));
    const auto run =
        RunVrkGerman(dir.path(), {QStringLiteral("estimate"), QStringLiteral("--details")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    const auto records = vrk::test::ParseRfc4180(run.out);
    QVERIFY2(records, qPrintable(run.out));
    // One header, then four engines for each of two lines. Delta's move interval is 2908.33 ±
    // 626.42, printed with one decimal and a point even in this locale; a decimal comma would
    // clash with the field separator.
    QCOMPARE(records->size(), 9);
    // Rows sort as Alpha, Beta, Delta, Gamma; the move line first.
    QCOMPARE(records->at(3),
             QStringList({"Delta", "move", "850", "2908", "2281.9", "3534.8", "false"}));
    QCOMPARE(records->at(8).mid(0, 4), QStringList({"Gamma", "score", "8500", "2719"}));
}

void TestEstimateCli::json_readsBackWithCoefficientsAndStatistics()
{
    QTemporaryDir dir;
    QVERIFY(WriteStore(dir.filePath(QStringLiteral("VRK_Tool.INI")), WorkedExample));
    const auto run =
        RunVrkGerman(dir.path(), {QStringLiteral("estimate"), QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Indexing a missing key gives an undefined value that converts to an empty object, so a
    // renamed key shows up as a failed comparison below rather than a crash.
    const QJsonObject score = doc[QStringLiteral("lines")][QStringLiteral("score")].toObject();
    QCOMPARE(score[QStringLiteral("captions")].toArray().at(0).toString(),
             QStringLiteral("C = 0.571429"));
    QCOMPARE(score[QStringLiteral("referenceEngines")].toInt(), 3);
    QVERIFY(std::fabs(score[QStringLiteral("rSquared")].toDouble() - 48.0 / 49) < 1e-9);
    const QJsonArray engines = doc[QStringLiteral("engines")].toArray();
    QCOMPARE(engines.size(), 4);
    // Index 2, since Delta sorts ahead of Gamma. The estimate is the cut whole number, 2890 for
    // 2890.48, while low keeps its decimals: 2908.33 - 626.42 = 2281.91.
    const QJsonObject delta = engines.at(2).toObject();
    QCOMPARE(delta[QStringLiteral("engine")].toString(), QStringLiteral("Delta"));
    QCOMPARE(delta[QStringLiteral("score")][QStringLiteral("estimate")].toInt(), 2890);
    QVERIFY(std::fabs(delta[QStringLiteral("move")][QStringLiteral("low")].toDouble() - 2281.91) <
            0.01);
}

void TestEstimateCli::detailsAndJson_refusedTogether()
{
    QTemporaryDir dir;
    const auto run = RunVrk(dir.path(), {QStringLiteral("estimate"), QStringLiteral("--details"),
                                         QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains(QStringLiteral("exclude each other")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("VRK_Tool.INI"))));
}

void TestEstimateCli::plot_drawsWithoutDisplay_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("svg") << "plot.svg" << QByteArray("<?xml");
    QTest::newRow("png") << "plot.png" << QByteArray("\x89PNG");
}

void TestEstimateCli::plot_drawsWithoutDisplay()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    QTemporaryDir dir;
    QVERIFY(WriteStore(dir.filePath(QStringLiteral("VRK_Tool.INI")), WorkedExample));
    const QString picture = dir.filePath(name);
    // No display of any kind, and no platform chosen.
    const auto run =
        RunVrkWith(dir.path(), {QStringLiteral("estimate"), QStringLiteral("--plot"), picture}, {},
                   {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                    QStringLiteral("QT_QPA_PLATFORM")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith(QStringLiteral("A = ")));
    const QByteArray bytes = ReadFileBytes(picture);
    QVERIFY2(bytes.startsWith(start), bytes.left(20).constData());
    QVERIFY(bytes.size() > 10000);
}

void TestEstimateCli::plot_fails_butSavesEstimates_data()
{
    QTest::addColumn<bool>("withoutModule");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder missing") << false << "missing/plot.png"
                                    << "";
    // A copy of vrk without the module it draws with (a broken install).
    QTest::newRow("drawing module missing") << true << "plot.png"
                                            << "lib/vrk-tool/vrk-plot-picture.so is missing";
}

void TestEstimateCli::plot_fails_butSavesEstimates()
{
    QFETCH(bool, withoutModule);
    QFETCH(QString, picture);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    QVERIFY(WriteStore(store, WorkedExample));
    QString program = VrkExecutable();
    if (withoutModule) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("bin")));
        // The copy sits in bin of the temporary folder, which has no lib folder next to it, so the
        // drawing module is not found there. QFile::copy keeps the permissions, so the copy can be
        // run.
        program = dir.filePath(QStringLiteral("bin/vrk"));
        QVERIFY(QFile::copy(VrkExecutable(), program));
    }
    const auto run =
        RunProgram(program, {QStringLiteral("--dir"), dir.path(), QStringLiteral("estimate"),
                             QStringLiteral("--plot"), dir.filePath(picture)});
    // A failed plot sets exit code 1, yet the coefficients are printed and the store is saved. The
    // same code after an unfitted score line goes with an untouched store, so the code alone does
    // not tell whether estimates were saved.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("vrk: cannot write the plot ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(run.out.startsWith(QStringLiteral("A = ")));
    QVERIFY(!QFile::exists(dir.filePath(picture)));
    // 2983 is Alpha's cut move estimate, 1.5 * 900 + 1633.33, and occurs nowhere in the input.
    QVERIFY(ReadFileBytes(store).contains(";2983;")); // the estimates were saved
}

QTEST_GUILESS_MAIN(TestEstimateCli)
#include "tst_estimate_cli.moc"
