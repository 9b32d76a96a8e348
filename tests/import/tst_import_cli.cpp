/*
 * Runs the import and merge commands in a fresh temporary folder and judges them mainly by exit
 * code, stderr and the bytes of the VRK_Tool.INI found there afterwards. A test writes its input,
 * and a starting store where it needs one, before RunVrk starts the command; the store is read
 * back once the run has returned. Two of the tests take their cases from tables, so a new failing
 * input or name clash is a new row. Nothing is shared between tests except one constant input.
 */
#include "support/TestFiles.h"
#include "support/VrkProcess.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vrk::test;

namespace {

// nEngines matches the two engine sections below it. Every number differs between Alpha and Beta
// except the maxima, so values that land in the wrong row show up.
const QByteArray ResultFile = "[MaxValues]\r\nnEngines=2\r\n"
                              "[Engine0001.Epd0000001]\r\nEngine=Alpha\r\nEPD=VRK01.epd\r\nScore=3/"
                              "10\r\nPts=30/100\r\nTimeNeeded=5/60\r\n"
                              "[Engine0002.Epd0000001]\r\nEngine=Beta\r\nEPD=VRK01.epd\r\nScore=4/"
                              "10\r\nPts=40/100\r\nTimeNeeded=6/60\r\n";

} // namespace

class TestImportCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs these slots by name: a slot ending in _data fills the table for the slot it is
    // named after, which then runs once per row.
    void import_writesStore();
    void importHelp_layoutImportsAsShown();
    void failures_leaveStore_data();
    void failures_leaveStore();
    void merge_fillsAndAppends();
    void names_toldOnStderr_data();
    void names_toldOnStderr();
};

void TestImportCli::import_writesStore()
{
    QTemporaryDir dir;
    const QString result = dir.filePath(QStringLiteral("result.txt"));
    QVERIFY(WriteFileBytes(result, ResultFile));
    const VrkRun run = RunVrk(dir.path(), {QStringLiteral("import"), result});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains(QStringLiteral("imported 2 section(s) of 2 engine(s)")),
             qPrintable(run.err));
    const QByteArray store = ReadFileBytes(dir.filePath(QStringLiteral("VRK_Tool.INI")));
    // Score=3/10, Pts=30/100 and TimeNeeded=5/60 are split at the slash. The 3 and the 30 appear
    // twice: alone in the sixth and seventh cells, then with their maxima as 3;10;30;100, followed
    // by 5;60.
    QVERIFY(store.startsWith("1;Alpha;;;;3;30;;;3;10;30;100;5;60;"));
    // The leading line end ties the row number to the start of a line, so the match cannot begin
    // inside another cell.
    QVERIFY(store.contains("\r\n2;Beta;;;;4;40;;;4;10;40;100;6;60;"));
}

void TestImportCli::importHelp_layoutImportsAsShown()
{
    // The layout that `vrk import --help` shows, taken as a file, imports as it explains.
    QTemporaryDir dir;
    const VrkRun help = RunVrk(dir.path(), {QStringLiteral("import"), QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QByteArray file;
    const QStringList lines = help.out.split(u'\n');
    for (const QString &line : lines) {
        // Keeps indented section headers and indented lines with an equals sign; the rest of the
        // help is prose and must stay out of the file.
        const bool layout = line.startsWith(QStringLiteral("  [")) ||
                            (line.startsWith(QStringLiteral("  ")) && line.contains(u'='));
        if (!layout)
            continue;
        // "  Key=value      explanation": the explanation starts after a run of blanks.
        file +=
            line.trimmed().split(QRegularExpression(QStringLiteral("\\s{2,}"))).first().toUtf8() +
            "\r\n";
    }
    // Checks the collected text before it is imported: if the help changes its indentation and the
    // filter takes too little, the test stops here and prints what it collected.
    QVERIFY2(file.contains("[MaxValues]\r\nnEngines=5\r\n"), file.constData());
    const QString result = dir.filePath(QStringLiteral("result.txt"));
    QVERIFY(WriteFileBytes(result, file));
    QCOMPARE(RunVrk(dir.path(), {QStringLiteral("import"), result}).exitCode, 0);
    // The example's score of 44 out of 50, points of 431 out of 500 and time of 402 out of 1500
    // have to come back in the same cells as in import_writesStore.
    QVERIFY(ReadFileBytes(dir.filePath(QStringLiteral("VRK_Tool.INI")))
                .startsWith("1;Stockfish 15.1;;;;44;431;;;44;50;431;500;402;1500;"));
}

void TestImportCli::failures_leaveStore_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("file"); // empty: the file does not exist
    QTest::addColumn<QString>("message");
    QTest::newRow("import: missing file")
        << "import" << QByteArray() << "cannot read the result file";
    // nEpds alone is not enough. The expected text is just the key's name, so the rest of the
    // message may be reworded.
    QTest::newRow("import: no nEngines")
        << "import" << QByteArray("[MaxValues]\r\nnEpds=50\r\n") << "nEngines";
    // A file that gives nothing says why (the message checked word for word).
    QTest::newRow("import: EPD value with a folder")
        << "import"
        << QByteArray("[MaxValues]\r\nnEngines=1\r\n[Engine0001.Epd0000001]\r\nEngine=Alpha\r\n"
                      "EPD=C:\\VRK01.epd\r\nScore=3/10\r\n")
        << "input.txt: no \"EPD\" value gives a suite number (the first is \"C:\\VRK01.epd\"; "
           "a suite is named like \"VRK01.epd\", without a folder): nothing imported";
    // The header lacks the zero padding, so Engine1.Epd1 is not taken for Engine0001.Epd0000001.
    // The range in the message ends at engine 12 because of nEngines=12, and at Epd0000050
    // although the file gives no nEpds.
    QTest::newRow("import: no section")
        << "import" << QByteArray("[MaxValues]\r\nnEngines=12\r\n[Engine1.Epd1]\r\nEngine=A\r\n")
        << "input.txt: no section \"Engine0001.Epd0000001\" to \"Engine0012.Epd0000050\" was "
           "found: nothing imported";
    QTest::newRow("merge: missing file") << "merge" << QByteArray() << "cannot read the extra file";
    // Not a store: nothing merged (an EPD file once added 300 junk engines).
    const QString notAStore = QStringLiteral(
        "input.txt: no line of the file is a store line (a row number, then the engine's name, "
        "each ended by \";\"): nothing merged");
    // These lines do contain semicolons, but the text before the first one is a chess position,
    // not a row number.
    QTest::newRow("merge: EPD file")
        << "merge"
        << QByteArray("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id \"1\";\r\n"
                      "8/8/8/8/8/8/8/K6k w - - bm Kb1; id \"2\";\r\n")
        << notAStore;
    // Row number and name are both there; only the separator is wrong.
    QTest::newRow("merge: comma-separated")
        << "merge" << QByteArray("1,Alpha,2800,,\n2,Beta,2700,,\n") << notAStore;
    // Sized from the literal: its NUL bytes are part of the file.
    static constexpr char elf[] = "\x7f"
                                  "ELF\x02\x01\x01\0\0\0;\x01;";
    // Subtracting one drops the terminating NUL and keeps the three inside; without a size the
    // copy would end at the first of them. The literal is split after \x7f because E is a hex
    // digit and would otherwise join the escape.
    QTest::newRow("merge: binary") << "merge" << QByteArray(elf, sizeof elf - 1) << notAStore;
}

void TestImportCli::failures_leaveStore()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    // Unsorted on purpose: a load and save would rewrite it.
    const QByteArray before = StoreLine({"1", "Zeta", "2000"}) + StoreLine({"1", "Alpha"});
    QVERIFY(WriteFileBytes(store, before));
    const QString input = dir.filePath(QStringLiteral("input.txt"));
    // Empty bytes leave the path without a file, so this table cannot express a file that exists
    // but is empty.
    if (!file.isEmpty())
        QVERIFY(WriteFileBytes(input, file));
    const VrkRun run = RunVrk(dir.path(), {command, input});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("input.txt")), qPrintable(run.err));
    // Compared byte for byte. Both rows carry the number 1, so renumbering alone would fail this
    // too, as would adding an engine from the input.
    QCOMPARE(ReadFileBytes(store), before);
}

void TestImportCli::merge_fillsAndAppends()
{
    QTemporaryDir dir;
    QVERIFY(WriteFileBytes(dir.filePath(QStringLiteral("VRK_Tool.INI")),
                           StoreLine({"1", "Alpha"}) + StoreLine({"1", "Beta", "2500"})));
    const QString extra = dir.filePath(QStringLiteral("extra.ini"));
    // One line for each outcome: ALPHA matches Alpha despite its case and fills an empty cell,
    // Beta brings a 1 that must not replace 2500, and Gamma is unknown and gets appended.
    QVERIFY(WriteFileBytes(extra, StoreLine({"1", "ALPHA", "2700"}) +
                                      StoreLine({"1", "Beta", "1"}) +
                                      StoreLine({"1", "Gamma", "2600"})));
    const VrkRun run = RunVrk(dir.path(), {QStringLiteral("merge"), extra});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains(QStringLiteral("1 new engine(s)")), qPrintable(run.err));
    const QByteArray store = ReadFileBytes(dir.filePath(QStringLiteral("VRK_Tool.INI")));
    // Alpha keeps the store's spelling. The rows are renumbered 1, 2, 3: mid(1) cuts the single
    // digit that StoreLine was given so that the new number can take its place.
    QCOMPARE(store, StoreLine({"1", "Alpha", "2700"}) + "2" +
                        StoreLine({"1", "Beta", "2500"}).mid(1) + "3" +
                        StoreLine({"1", "Gamma", "2600"}).mid(1));
}

void TestImportCli::names_toldOnStderr_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("input"); // UTF-8
    QTest::addColumn<QString>("err");      // %1: the input's path
    QTest::addColumn<QByteArray>("store");
    const QString told =
        QStringLiteral("vrk: \"中文 X\" was skipped: it would be stored as \"?? X\", the name "
                       "of \"日本 X\"\n"
                       "vrk: \"日本 X\" is stored as \"?? X\" (the store holds no character above "
                       "U+00FF)\n");
    // Only the first section counts as imported, so 4/10 appears nowhere. Without a Pts line the
    // sixth and seventh cells stay empty, and 3 and 10 stand in the tenth and eleventh.
    QTest::newRow("import") << QStringLiteral("import")
                            << QStringLiteral(
                                   "[MaxValues]\r\nnEngines=2\r\n"
                                   "[Engine0001.Epd0000001]\r\nEngine=日本 X\r\nEPD=VRK01.epd\r\n"
                                   "Score=3/10\r\n"
                                   "[Engine0002.Epd0000001]\r\nEngine=中文 X\r\nEPD=VRK01.epd\r\n"
                                   "Score=4/10\r\n")
                                   .toUtf8()
                            << QStringLiteral("imported 1 section(s) of 1 engine(s) from %1\n") +
                                   told
                            << StoreLine({"1", "?? X", "", "", "", "", "", "", "", "3", "10"});
    // The skipped line still counts among the 2 merged lines, but its 2800 does not reach the
    // store.
    QTest::newRow("merge") << QStringLiteral("merge")
                           << StoreLine({"1", QStringLiteral("日本 X").toUtf8(), "2700"}) +
                                  StoreLine({"2", QStringLiteral("中文 X").toUtf8(), "2800"})
                           << QStringLiteral("merged 2 line(s) from %1: 1 new engine(s), 0 "
                                             "line(s) for known engines, 2 cell(s) written\n") +
                                  told
                           << StoreLine({"1", "?? X", "2700"});
}

void TestImportCli::names_toldOnStderr()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, input);
    QFETCH(QString, err);
    QFETCH(QByteArray, store);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.txt"));
    QVERIFY(WriteFileBytes(path, input));
    const VrkRun run = RunVrk(dir.path(), {command, path});
    QCOMPARE(run.exitCode, 0);
    // The whole of stderr is compared, so an extra, missing or reordered message fails. The path
    // is filled in here because the temporary folder is known only at run time.
    QCOMPARE(run.err, err.arg(path));
    // The folder held no store before the run, so the command has to create it as well.
    QCOMPARE(ReadFileBytes(dir.filePath(QStringLiteral("VRK_Tool.INI"))), store);
}

QTEST_GUILESS_MAIN(TestImportCli)
#include "tst_import_cli.moc"
