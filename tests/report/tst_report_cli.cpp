#include "support/TestFiles.h"
#include "support/VrkProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vrk::test::ReadFileBytes;
using vrk::test::StoreLine;

using vrk::test::RunVrk;
using vrk::test::VrkRun;

namespace {

// A store line: the fields given, then empty ones up to 309.
// An engine with suite 1 filled (7/10, 65/100, 30 of 50 s), or only a name.
QByteArray EngineLine(int number, const QByteArray &name, bool withSuite)
{
    QList<QByteArray> fields{QByteArray::number(number), name, "", "", "", "", "", "", ""};
    if (withSuite)
        fields << "7"
               << "10"
               << "65"
               << "100"
               << "30"
               << "50";
    return StoreLine(fields);
}

} // namespace

class TestReportCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void report_printsEveryFileWritten_data();
    void report_printsEveryFileWritten();
    void report_fileThatCannotBeWritten_data();
    void report_fileThatCannotBeWritten();
    void report_unexpectedArgument();
    void report_namesOfOneFile_bothPrinted();
    void report_engineNamedLikeTheCompound_bothPrinted();
    void report_saveToldAfterReport_data();
    void report_saveToldAfterReport();

private:
    QString Path(const QString &name) const { return QDir(dir_->path()).filePath(name); }

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestReportCli::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QFile store(Path(QStringLiteral("VRK_Tool.INI")));
    QVERIFY(store.open(QIODevice::WriteOnly));
    store.write(EngineLine(1, "Alpha", true) + EngineLine(2, "Beta", false) +
                EngineLine(3, "Gamma/2", true));
}

void TestReportCli::report_printsEveryFileWritten_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("separate") << QStringList{QStringLiteral("report")}
                              << QStringList{QStringLiteral("Alpha.html"),
                                             QStringLiteral("Gamma_2.html")};
    QTest::newRow("compound") << QStringList{QStringLiteral("report"), QStringLiteral("--compound")}
                              << QStringList{QStringLiteral("VRK_Tool.html")};
}

void TestReportCli::report_printsEveryFileWritten()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, files);
    const VrkRun run = RunVrk(dir_->path(), args);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    QString expected;
    for (const QString &file : files)
        expected += QDir::toNativeSeparators(Path(file)) + u'\n';
    QCOMPARE(run.out, expected);
    for (const QString &file : files)
        QVERIFY(ReadFileBytes(Path(file)).startsWith("<html>\r\n<head>\r\n<title>"));
    // The totals were brought up to date and saved.
    QVERIFY(
        ReadFileBytes(Path(QStringLiteral("VRK_Tool.INI"))).startsWith("1;Alpha;;;;7;65;;;7;10;"));
}

void TestReportCli::report_fileThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QString>("written");
    QTest::newRow("separate") << QStringList{QStringLiteral("report")}
                              << QStringLiteral("Alpha.html") << QStringLiteral("Gamma_2.html");
    QTest::newRow("compound") << QStringList{QStringLiteral("report"), QStringLiteral("--compound")}
                              << QStringLiteral("VRK_Tool.html") << QString();
}

void TestReportCli::report_fileThatCannotBeWritten()
{
    QFETCH(QStringList, args);
    QFETCH(QString, blocked);
    QFETCH(QString, written);
    QVERIFY(QDir(dir_->path()).mkdir(blocked));
    const VrkRun run = RunVrk(dir_->path(), args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("vrk: cannot write the report %1: ")
                                    .arg(QDir::toNativeSeparators(Path(blocked)))),
             qPrintable(run.err));
    QCOMPARE(run.err.count(u'\n'), 1);
    QCOMPARE(run.out,
             written.isEmpty() ? QString() : QDir::toNativeSeparators(Path(written)) + u'\n');
    QVERIFY(
        ReadFileBytes(Path(QStringLiteral("VRK_Tool.INI"))).startsWith("1;Alpha;;;;7;65;;;7;10;"));
}

void TestReportCli::report_unexpectedArgument()
{
    const VrkRun run = RunVrk(dir_->path(), {QStringLiteral("report"), QStringLiteral("extra")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains(QStringLiteral("unexpected argument 'extra'")));
    QVERIFY(!QFile::exists(Path(QStringLiteral("Alpha.html"))));
}

void TestReportCli::report_namesOfOneFile_bothPrinted()
{
    QFile store(Path(QStringLiteral("VRK_Tool.INI")));
    QVERIFY(store.open(QIODevice::Append));
    store.write(EngineLine(4, "Gamma_2", true));
    store.close();
    const VrkRun run = RunVrk(dir_->path(), {QStringLiteral("report")});
    QCOMPARE(run.exitCode, 0);
    // Which of the two takes " (2)" follows the order of the rows.
    QStringList printed = run.out.split(u'\n', Qt::SkipEmptyParts);
    printed.sort();
    QStringList expected;
    for (const char *file : {"Alpha.html", "Gamma_2 (2).html", "Gamma_2.html"})
        expected.append(QDir::toNativeSeparators(Path(QString::fromLatin1(file))));
    QCOMPARE(printed, expected);
    QVERIFY(ReadFileBytes(Path(QStringLiteral("Gamma_2.html"))) !=
            ReadFileBytes(Path(QStringLiteral("Gamma_2 (2).html"))));
}

void TestReportCli::report_engineNamedLikeTheCompound_bothPrinted()
{
    QFile store(Path(QStringLiteral("VRK_Tool.INI")));
    QVERIFY(store.open(QIODevice::Append));
    store.write(EngineLine(4, "vrk_tool", true));
    store.close();
    const VrkRun separate = RunVrk(dir_->path(), {QStringLiteral("report")});
    const VrkRun compound =
        RunVrk(dir_->path(), {QStringLiteral("report"), QStringLiteral("--compound")});
    QCOMPARE(separate.exitCode, 0);
    QCOMPARE(compound.exitCode, 0);
    const QString engineReport =
        QDir::toNativeSeparators(Path(QStringLiteral("vrk_tool (2).html")));
    QVERIFY2(separate.out.split(u'\n').contains(engineReport), qPrintable(separate.out));
    QCOMPARE(compound.out, QDir::toNativeSeparators(Path(QStringLiteral("VRK_Tool.html"))) + u'\n');
    QVERIFY(ReadFileBytes(Path(QStringLiteral("vrk_tool (2).html")))
                .contains("<title>vrk_tool</title>"));
    QVERIFY(
        ReadFileBytes(Path(QStringLiteral("VRK_Tool.html"))).contains("<title>VRK_Tool</title>"));
}

void TestReportCli::report_saveToldAfterReport_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("blocked"); // a folder in the way of this report, or none
    QTest::addColumn<bool>("backupBlocked");
    const QStringList separate{QStringLiteral("report")};
    const QStringList compound{QStringLiteral("report"), QStringLiteral("--compound")};
    QTest::newRow("separate, written") << separate << QString() << false;
    QTest::newRow("separate, a report fails") << separate << QStringLiteral("Alpha.html") << false;
    QTest::newRow("compound, written") << compound << QString() << false;
    QTest::newRow("compound, the report fails")
        << compound << QStringLiteral("VRK_Tool.html") << false;
    QTest::newRow("compound, the report and the save fail")
        << compound << QStringLiteral("VRK_Tool.html") << true;
    QTest::newRow("compound, the save fails") << compound << QString() << true;
}

// The compound report's store is saved while the report goes to the disk; what the save says
// (lines set aside, its failure) still comes after the report's paths and failures, and the
// store holds the totals.
void TestReportCli::report_saveToldAfterReport()
{
    QFETCH(QStringList, args);
    QFETCH(QString, blocked);
    QFETCH(bool, backupBlocked);
    const QByteArray before = ReadFileBytes(Path(QStringLiteral("VRK_Tool.INI"))) + "a note\r\n";
    {
        QFile store(Path(QStringLiteral("VRK_Tool.INI")));
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write(before);
    }
    if (!blocked.isEmpty())
        QVERIFY(QDir(dir_->path()).mkdir(blocked));
    if (backupBlocked)
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("VRK_Tool.INI.bak")));
    const VrkRun run = RunVrk(dir_->path(), args);
    QCOMPARE(run.exitCode, blocked.isEmpty() && !backupBlocked ? 0 : 1);
    const QStringList copies =
        QDir(dir_->path()).entryList({QStringLiteral("VRK_Tool.INI.set-aside-*")});
    QCOMPARE(copies.size(), 1);
    QStringList expected;
    if (!blocked.isEmpty())
        expected << QStringLiteral("vrk: cannot write the report %1: ")
                        .arg(QDir::toNativeSeparators(Path(blocked)));
    expected << QStringLiteral("vrk: 1 line of the store was not kept as it is (line 4): ");
    if (backupBlocked)
        expected << QStringLiteral("vrk: cannot save the store cannot keep the backup ");
    const QStringList err = run.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(err.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(err[i].startsWith(expected[i]), qPrintable(run.err));
    QVERIFY(err[blocked.isEmpty() ? 0 : 1].endsWith(QDir::toNativeSeparators(Path(copies.first())) +
                                                    u'.'));
    const QStringList out = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(out.isEmpty(), args.contains(QStringLiteral("--compound")) && !blocked.isEmpty());
    const QByteArray store = ReadFileBytes(Path(QStringLiteral("VRK_Tool.INI")));
    if (backupBlocked)
        QCOMPARE(store, before);
    else
        QVERIFY(store.startsWith("1;Alpha;;;;7;65;;;7;10;"));
}

QTEST_GUILESS_MAIN(TestReportCli)
#include "tst_report_cli.moc"
