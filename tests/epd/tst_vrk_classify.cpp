/*
 * Runs the vrk program's classify command on small EPD files in a temporary folder and checks its
 * exit code, its messages and the bytes it writes. The command sorts lines by the piece that the
 * bm operand moves, into six files that go to the folder of the first input or to the one named by
 * --out. init lays out the folder before each test row, the _data slots supply the rows, and the
 * slots named without that suffix run the program and read the results back.
 */
#include "support/TestFiles.h"
#include "support/VrkProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using vrk::test::ReadFileBytes;
using vrk::test::WriteFileBytes;

using vrk::test::RunVrk;
using vrk::test::VrkRun;

namespace {

// The order king to pawn is relied on below: expected byte lists are indexed alike, and index 5
// must stay the pawn file, which the "blocked" folder obstructs.
const QStringList OutputNames = {"VRK_King.epd",   "VRK_Queen.epd",  "VRK_Rook.epd",
                                 "VRK_Bishop.epd", "VRK_Knight.epd", "VRK_Pawn.epd"};

} // namespace

class TestVrkClassify : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void classify_data();
    void classify();
    void classify_ownOutputsSkipped();
    void classify_operandWithoutEnd_told_data();
    void classify_operandWithoutEnd_told();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestVrkClassify::init()
{
    // Qt Test calls init before each data row. Assigning a new QTemporaryDir destroys the previous
    // one, which removes its folder, so no row sees outputs of an earlier row.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("first")));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("second")));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("out")));
    // A directory bearing the pawn file's name makes that one output impossible to create, while
    // the other five names in this folder remain free.
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("blocked/VRK_Pawn.epd"))); // no file there
    // One knight line, one pawn line with two moves, and one line without bm that must reach no
    // output. The lines end in LF here and in CRLF in the second file, yet the expected outputs
    // all use CRLF.
    QVERIFY(WriteFileBytes(dir_->filePath(QStringLiteral("first/VRK01.epd")),
                           "8/8 w - - bm Nf3; id \"1\";\n8/8 w - - bm d4 e4;\nno operand\n"));
    QVERIFY(WriteFileBytes(dir_->filePath(QStringLiteral("second/VRK02.epd")),
                           "8/8 b - - bm O-O; id \"2\";\r\n"));
}

void TestVrkClassify::classify_data()
{
    // Arguments ("@" stands for the temporary folder), exit code, where the six files go
    // ("" for nowhere), their bytes king to pawn, and a text stderr must hold.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outFolder");
    QTest::addColumn<QList<QByteArray>>("files");
    QTest::addColumn<QString>("err");

    // O-O counts as a king move, so the line from VRK02.epd lands at index 0, and Nf3 goes to
    // index 4. "bm d4 e4" names two pawn moves and is written once for each, hence the doubled
    // line at index 5.
    const QList<QByteArray> both = {"8/8 b - - bm O-O; id \"2\";\r\n",
                                    {},
                                    {},
                                    {},
                                    "8/8 w - - bm Nf3; id \"1\";\r\n",
                                    "8/8 w - - bm d4 e4;\r\n8/8 w - - bm d4 e4;\r\n"};
    const QList<QByteArray> none = {{}, {}, {}, {}, {}, {}};
    // The third argument is the first one in different letter case. If it were read as another
    // file, the king output would hold the O-O line twice.
    QTest::newRow("folder of the first file, duplicate once")
        << QStringList{"classify", "@/second/VRK02.epd", "@/first/VRK01.epd", "@/SECOND/vrk02.EPD"}
        << 0 << "second" << both << QString();
    QTest::newRow("--out") << QStringList{"classify", "--out", "@/out", "@/second/VRK02.epd",
                                          "@/first/VRK01.epd"}
                           << 0 << "out" << both << QString();
    // Every input is checked before anything is written: a misspelt name costs no output.
    const QList<QByteArray> blocked(6, "<missing>");
    QTest::newRow("missing input: nothing written")
        << QStringList{"classify", "--out", "@/out", "@/first/VRK01.epd", "@/first/nothere.epd"}
        << 1 << "out" << blocked
        << "vrk: cannot read @/first/nothere.epd: No such file or directory: nothing written\n";
    // The six files are one set: with the pawn file blocked, none is written.
    QTest::newRow("output cannot be written")
        << QStringList{"classify", "--out", "@/blocked", "@/second/VRK02.epd", "@/first/VRK01.epd"}
        << 1 << "blocked" << blocked << "VRK_Pawn.epd";
    // Bad arguments give exit code 2, while files that cannot be read or written give 1. The empty
    // byte list is never indexed, because the empty folder name matches none of the folders that
    // are checked.
    QTest::newRow("--out is a file")
        << QStringList{"classify", "--out", "@/first/VRK01.epd", "@/first/VRK01.epd"} << 2 << ""
        << QList<QByteArray>{} << "VRK01.epd: not a folder";
    QTest::newRow("no file") << QStringList{"classify"} << 2 << "" << QList<QByteArray>{}
                             << "no EPD file";
    QTest::newRow("--out folder missing")
        << QStringList{"classify", "--out", "@/nothere", "@/first/VRK01.epd"} << 2 << ""
        << QList<QByteArray>{} << "no such folder";
}

void TestVrkClassify::classify()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, outFolder);
    QFETCH(QList<QByteArray>, files);
    QFETCH(QString, err);
    for (QString &arg : args)
        arg.replace(u'@', dir_->path());
    err.replace(u'@', dir_->path());
    const VrkRun run = RunVrk(dir_->path(), args);
    QCOMPARE(run.exitCode, exitCode);
    // An empty expected text is contained in any output, so the successful rows do not check
    // stderr here.
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    // All four folders are inspected, not just the expected one, so an output that strays into an
    // input folder fails the row.
    for (const QString &folder : QStringList{"first", "second", "out", "blocked"}) {
        for (int c = 0; c < 6; ++c) {
            const QString path = dir_->filePath(folder + u'/' + OutputNames[c]);
            if (folder == QLatin1String("blocked") && c == 5) {
                QVERIFY(QFileInfo(path).isDir()); // left as it was
            } else if (folder == outFolder) {
                // For an absent file ReadFileBytes has to return the marker "<missing>", which
                // keeps it apart from an output that exists but is empty. Empty classes still get
                // a file and a report line with count 0.
                QCOMPARE(ReadFileBytes(path), files[c]);
                if (files[c] == "<missing>")
                    continue;
                // One line per class with the count and the file.
                QVERIFY2(run.out.contains(QStringLiteral("%1 line(s)  %2")
                                              .arg(files[c].count("\r\n"), 9)
                                              .arg(QDir::toNativeSeparators(path))),
                         qPrintable(run.out));
            } else {
                QVERIFY2(!QFile::exists(path), qPrintable(path));
            }
        }
    }
}

void TestVrkClassify::classify_ownOutputsSkipped()
{
    const QString second = dir_->filePath(QStringLiteral("second"));
    const QStringList inputs = {dir_->filePath(QStringLiteral("second/VRK02.epd")),
                                dir_->filePath(QStringLiteral("first/VRK01.epd"))};
    // The first run has no --out, so its six files land in "second" beside VRK02.epd, just where
    // the next run's wildcard would pick them up.
    QCOMPARE(RunVrk(dir_->path(), QStringList{QStringLiteral("classify")} + inputs).exitCode, 0);
    QList<QByteArray> outputs;
    for (const QString &name : OutputNames)
        outputs.append(ReadFileBytes(QDir(second).filePath(name)));
    // As a second "vrk classify second/*.epd first/VRK01.epd" names them, in the shell's order.
    QStringList again = {inputs[0]};
    QString err;
    // Sorting gives Bishop, King, Knight, Pawn, Queen, Rook, and the skip messages must come in
    // this argument order. OutputNames itself stays unsorted for the index comparison below.
    QStringList sorted = OutputNames;
    sorted.sort();
    for (const QString &name : sorted) {
        again.append(QDir(second).filePath(name));
        err += QStringLiteral("vrk: skipped %1: it is one of the six files this run writes\n")
                   .arg(QDir::toNativeSeparators(QDir(second).filePath(name)));
    }
    again.append(inputs[1]);
    const VrkRun run = RunVrk(dir_->path(), QStringList{QStringLiteral("classify")} + again);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, err);
    // Reading an own output back in would double its lines, for example the Nf3 line in the knight
    // file, so equal bytes show that the skipping worked.
    for (int c = 0; c < 6; ++c)
        QCOMPARE(ReadFileBytes(QDir(second).filePath(OutputNames[c])), outputs[c]);
    // Eight files are named, but the six skipped ones count neither as read nor in the total.
    QVERIFY2(run.out.startsWith(QStringLiteral("Read 2 of 2 EPD file(s)")), qPrintable(run.out));
}

void TestVrkClassify::classify_operandWithoutEnd_told_data()
{
    QTest::addColumn<QByteArray>("epd");
    QTest::addColumn<QString>("err"); // %1: the file
    // Neither the "am" line nor the one without an operand contains " bm ", so both are dropped
    // without a message, although they lack a semicolon too.
    QTest::newRow("none") << QByteArray("8/8 w - - bm Nf3;\nno operand\n8/8 w - - am Nf3\n")
                          << QString();
    QTest::newRow("one") << QByteArray("8/8 w - - bm Nf3;\n8/8 w - - bm Nf3 id 2\n")
                         << QStringLiteral("vrk: 1 line with \" bm \" but no \";\" after it was "
                                           "skipped (line 2 of %1)\n");
    QTest::newRow("several")
        << QByteArray("8/8 w - - bm Nf3\n8/8 w - - bm Nf3;\n8/8 w - - bm e4\r\n")
        << QStringLiteral("vrk: 2 lines with \" bm \" but no \";\" after it were skipped (the "
                          "first is line 1 of %1)\n");
}

void TestVrkClassify::classify_operandWithoutEnd_told()
{
    QFETCH(QByteArray, epd);
    QFETCH(QString, err);
    const QString path = dir_->filePath(QStringLiteral("out/suite.epd"));
    QVERIFY(WriteFileBytes(path, epd));
    const VrkRun run = RunVrk(dir_->path(), {QStringLiteral("classify"), path});
    QCOMPARE(run.exitCode, 0);
    // The row without a message has no %1, and QString::arg would print a warning for it, so it is
    // compared as it is.
    QCOMPARE(run.err, err.isEmpty() ? err : err.arg(QDir::toNativeSeparators(path)));
    QCOMPARE(ReadFileBytes(dir_->filePath(QStringLiteral("out/VRK_Knight.epd"))),
             QByteArray("8/8 w - - bm Nf3;\r\n"));
}

QTEST_GUILESS_MAIN(TestVrkClassify)
#include "tst_vrk_classify.moc"
