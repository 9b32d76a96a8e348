// `vrk` when its input files vanish or cannot be read and when its output cannot be written:
// exit 1 with the reason naming the file, and a store that was whole stays whole (unchanged when
// the operation never got to change the table).

#include "ReliabilitySupport.h"
#include "support/VrkProcess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vrk;
using namespace vrk::test;

class TestVrkFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failure_toldAndStoreWhole_data();
    void failure_toldAndStoreWhole();
};

void TestVrkFaults::failure_toldAndStoreWhole_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("storeUnchanged");
    const auto row = [](const char *name, QStringList args, const char *message, bool unchanged) {
        QTest::newRow(name) << args << QString::fromUtf8(message) << unchanged;
    };
    // $DIR: the data folder. In it: "gone.*" does not exist, "folder" is a folder, "eio" reads
    // with an I/O error, "good.epd" is an EPD file.
    row("import: result file gone", {"import", "$DIR/gone.txt"}, "gone.txt", true);
    row("import: result file is a folder", {"import", "$DIR/folder"}, "folder", true);
    row("import: result file read fails", {"import", "$DIR/eio"}, "eio", true);
    row("merge: extra file gone", {"merge", "$DIR/gone.ini"}, "gone.ini", true);
    row("merge: extra file is a folder", {"merge", "$DIR/folder"}, "folder", true);
    row("merge: extra file read fails", {"merge", "$DIR/eio"}, "eio", true);
    row("classify: EPD file gone", {"classify", "--out", "$DIR/out", "$DIR/gone.epd"}, "gone.epd",
        true);
    row("classify: EPD file is a folder", {"classify", "--out", "$DIR/out", "$DIR/folder"},
        "folder", true);
    row("classify: EPD file read fails", {"classify", "--out", "$DIR/out", "$DIR/eio"}, "eio",
        true);
    row("classify: output folder is /proc", {"classify", "--out", "/proc", "$DIR/good.epd"},
        "/proc/VRK_King.epd", true);
    row("classify: output file is a folder", {"classify", "--out", "$DIR/blocked", "$DIR/good.epd"},
        "VRK_Queen.epd", true);
    row("report: one report file is a folder", {"report"}, "Zeta.html", false);
    row("report: compound file is a folder", {"report", "--compound"}, "VRK_Tool.html", false);
}

void TestVrkFaults::failure_toldAndStoreWhole()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFETCH(bool, storeUnchanged);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = StorePath(dir.path());
    {
        EngineTable table;
        FillTable(table, 2);
        table.SetCell(ColEngine, 2, QStringLiteral("Zeta"));
        QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store).failure);
    }
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("folder"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("blocked/VRK_Queen.epd"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Zeta.html"))));
    if (args.contains(QStringLiteral("--compound")))
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("VRK_Tool.html"))));
    // Offset 0 of a process's memory is never mapped: the open works, the read fails.
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), dir.filePath(QStringLiteral("eio"))));
    QVERIFY(
        WriteFileBytes(dir.filePath(QStringLiteral("good.epd")),
                       "8/8/8/8/8/8/8/K6k w - - bm Kb2;\r\n8/8/8/8/8/8/8/K6k w - - bm Qd1;\r\n"));
    const QByteArray before = ReadFileBytes(store);

    for (QString &arg : args)
        arg.replace(QStringLiteral("$DIR"), dir.path());
    const VrkRun run = RunVrk(dir.path(), args);
    QCOMPARE(run.exitCode, 1);
    const QStringList err = run.err.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(!err.isEmpty() && err.first().startsWith(QStringLiteral("vrk: ")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    for (const QString &line : err)
        QVERIFY2(line.startsWith(QStringLiteral("vrk: ")), qPrintable(line));
    if (storeUnchanged)
        QCOMPARE(ReadFileBytes(store), before);
    EngineTable reloaded;
    SetEngineTableHeaders(reloaded);
    const LoadResult loaded = LoadEngineTable(reloaded, store);
    QCOMPARE(loaded.status, LoadResult::Loaded);
    QCOMPARE(loaded.engines, 2);
    // The folder that stood in the way is still a folder.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Zeta.html"))).isDir());
}

QTEST_GUILESS_MAIN(TestVrkFaults)
#include "tst_vrk_faults.moc"
