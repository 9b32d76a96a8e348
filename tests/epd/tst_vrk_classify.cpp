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

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestVrkClassify::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("first")));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("second")));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("out")));
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("blocked/VRK_Pawn.epd"))); // no file there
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

    const QList<QByteArray> both = {"8/8 b - - bm O-O; id \"2\";\r\n",
                                    {},
                                    {},
                                    {},
                                    "8/8 w - - bm Nf3; id \"1\";\r\n",
                                    "8/8 w - - bm d4 e4;\r\n8/8 w - - bm d4 e4;\r\n"};
    const QList<QByteArray> none = {{}, {}, {}, {}, {}, {}};
    QTest::newRow("folder of the first file, duplicate once")
        << QStringList{"classify", "@/second/VRK02.epd", "@/first/VRK01.epd", "@/SECOND/vrk02.EPD"}
        << 0 << "second" << both << QString();
    QTest::newRow("--out") << QStringList{"classify", "--out", "@/out", "@/second/VRK02.epd",
                                          "@/first/VRK01.epd"}
                           << 0 << "out" << both << QString();
    QTest::newRow("missing input stops, files still written")
        << QStringList{"classify", "--out", "@/out", "@/first/nothere.epd", "@/first/VRK01.epd"}
        << 1 << "out" << none << "nothere.epd";
    // The six files are one set: with the pawn file blocked, none is written.
    const QList<QByteArray> blocked(6, "<missing>");
    QTest::newRow("output cannot be written")
        << QStringList{"classify", "--out", "@/blocked", "@/second/VRK02.epd", "@/first/VRK01.epd"}
        << 1 << "blocked" << blocked << "VRK_Pawn.epd";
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
    const VrkRun run = RunVrk(dir_->path(), args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    for (const QString &folder : QStringList{"first", "second", "out", "blocked"}) {
        for (int c = 0; c < 6; ++c) {
            const QString path = dir_->filePath(folder + u'/' + OutputNames[c]);
            if (folder == QLatin1String("blocked") && c == 5) {
                QVERIFY(QFileInfo(path).isDir()); // left as it was
            } else if (folder == outFolder) {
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

QTEST_GUILESS_MAIN(TestVrkClassify)
#include "tst_vrk_classify.moc"
