/*
 * Tests the sorting of chess test lines into six output files by the piece that the moves after
 * "bm" name. A test writes suites into a temporary folder, lists them with AddEpdFile, runs
 * ClassifyEpdFiles and compares the six files, the counts in the result and the lists the object
 * holds. ClassifyLine is the rule for one line; it is tested by itself and then serves as the
 * reference for large inputs read in pieces. The first callback passed to a run lets a test act
 * meanwhile: remove or add rows, or throw.
 */
#include "core/EngineTable.h"
#include "core/FileFaults.h"
#include "core/StoreEncoding.h"
#include "epd/EpdClassification.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vrk::test::ReadFileBytes;
using vrk::test::WriteFileBytes;

using namespace vrk;

namespace {

using Counts = QList<int>;

// What an output file holds for these entries: each followed by CR LF.
QByteArray Entries(const QList<QByteArray> &lines)
{
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + "\r\n";
    return out;
}

// The index is the class number, so outputs[EpdKing] names the king file and outputs[c] the one
// that linesWritten[c] counts.
QStringList OutputFiles(const QString &folder)
{
    QStringList paths;
    for (int c = 0; c < EpdClassCount; ++c)
        paths << QDir(folder).filePath(EpdOutputFileName(c));
    return paths;
}

// The one move, Nb3, makes one knight entry, and n in the id makes the line unique, so a test can
// tell from an output file which input lines came through and in which order.
QByteArray KnightLine(int n)
{
    return "8/8/8/8/8/8/8/N6K w - - bm Nb3; id \"N." + QByteArray::number(n) + "\";";
}

// Lines of many kinds (operands of every class, lines without ";", tabs, CR LF and stray CR,
// empty lines, now and then one longer than a part) up to `size` bytes, the last one without
// its line feed.
QByteArray ManyLines(qsizetype size)
{
    const QList<QByteArray> tails = {
        " bm Nf3; id \"n\";", " bm O-O-O;", " bm d4 e4;",       " bm Qd2 Rd1 Bb2;",
        " bm 0-0;",           " bm Kg2",    "\tbm Nf3;",        " bm exd5; c0 \"K\";",
        " bm h8=Q;\r",        "",           " bm Bxe5 Ra1 ;  ", " bm a3 b4; "};
    QByteArray text;
    // The size is looked at before a round, so the text ends a little past `size`, not below it.
    for (int i = 0; text.size() < size; ++i) {
        // True for i = 7, 50007, 100007 and so on: the first long line comes early, even in a
        // smaller text, and its 614400 bytes of x stand before the "bm".
        if (i % 50000 == 7)
            text += QByteArray(600 << 10, 'x') + " bm Nc3;\n"; // longer than a part
        text += "  rnbqkbnr/8/8/8/8/8/8/RNBQKBNR w KQkq - " + QByteArray::number(i);
        // 7 and 12 share no factor, so twelve rounds in a row with the same i / 13 go through all
        // twelve tails. The i / 13 shifts the cycle: i = 13 takes tail (91 + 1) % 12 = 8 instead
        // of 7. Without it a tail would meet the same line end each time, as i % 3 follows from i
        // % 12.
        text += tails[(i * 7 + i / 13) % tails.size()] + QByteArray(i % 3 == 0 ? "\r\n" : "\n");
    }
    text += "8/8 w - - bm Nf3;"; // the last line without its line feed
    return text;
}

} // namespace

class TestEpdClassification : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classifyLine_data();
    void classifyLine();

    void emptyInputList_doesNothing();
    void realSuite_linesSortedByteForByte();
    void everyRun_writesAllSixFiles();
    void bytesKept_wholeLongLines();
    void addEpdFile_refusesListedAndClassified();
    void counter_restartsPerFile();
    void secondRun_accumulatesIntoFirstFolder();
    void removeDuringRun_data();
    void removeDuringRun();
    void addDuringRun_readInSameRun();
    void unreadableInput_stopsAndStaysListed();
    void outputFailure_replacesNoneOfTheSix();
    void writeFault_keepsPreviousFile();
    void writeFault_anyWriteKeepsTheWholeSet();
    void listener_reportsInStepWithCounts();
    void streamed_writesWhatKeptWrites_data();
    void streamed_writesWhatKeptWrites();
    void largeInput_sameAsLineByLine_data();
    void largeInput_sameAsLineByLine();
    void largeInput_abortKeepsEarlierFiles_data();
    void largeInput_abortKeepsEarlierFiles();
};

void TestEpdClassification::classifyLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("hasOperand");
    // King, queen, rook, bishop, knight, pawn.
    QTest::addColumn<Counts>("times");

    // Ends without a blank, so that a row decides by itself what stands before "bm": a blank or a
    // tab.
    const QByteArray fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -";
    QTest::newRow("knight") << fen + " bm Nf3; id \"1\";" << true << Counts{0, 0, 0, 0, 1, 0};
    QTest::newRow("long castling is king")
        << fen + " bm O-O-O;" << true << Counts{1, 0, 0, 0, 0, 0};
    QTest::newRow("king move") << fen + " bm Kg2;" << true << Counts{1, 0, 0, 0, 0, 0};
    QTest::newRow("pawn capture once") << fen + " bm exd5;" << true << Counts{0, 0, 0, 0, 0, 1};
    QTest::newRow("bishop capture only") << fen + " bm Bxe5;" << true << Counts{0, 0, 0, 1, 0, 0};
    QTest::newRow("knight and queen") << fen + " bm Nf3 Qd2;" << true << Counts{0, 1, 0, 0, 1, 0};
    // Pawn moves count once for each half of the board, files a to d and e to h: d4 and e4 give 2,
    // a3 and b4 below give 1. exd5 above gives 1 although it names a file of either half.
    QTest::newRow("pawn on both halves twice")
        << fen + " bm d4 e4;" << true << Counts{0, 0, 0, 0, 0, 2};
    QTest::newRow("pawns on one half once")
        << fen + " bm a3 b4;" << true << Counts{0, 0, 0, 0, 0, 1};
    // Has an operand, so the line is counted, yet it adds no entry: castling is recognised by the
    // letter O, not by the digit.
    QTest::newRow("castling with zeros counted, no class")
        << fen + " bm 0-0;" << true << Counts{0, 0, 0, 0, 0, 0};
    QTest::newRow("king twice is one entry")
        << fen + " bm Kf1 O-O;" << true << Counts{1, 0, 0, 0, 0, 0};
    QTest::newRow("rook") << fen + " bm Rxe4;" << true << Counts{0, 0, 1, 0, 0, 0};
    QTest::newRow("promotion is a pawn move")
        << fen + " bm f8=Q;" << true << Counts{0, 0, 0, 0, 0, 1};
    QTest::newRow("blank before check and ;")
        << fen + " bm Qd1 + ;" << true << Counts{0, 1, 0, 0, 0, 0};
    QTest::newRow("letters are case-sensitive")
        << fen + " bm nf3 qd2;" << true << Counts{0, 0, 0, 0, 0, 0};
    // Without a ";" after it the operand has no end and the line gives no result. The empty Counts
    // is a filler: the test returns before comparing it.
    QTest::newRow("no ; after bm") << fen + " bm Nf3" << false << Counts{};
    QTest::newRow("tab before bm") << fen + "\tbm Nf3;" << false << Counts{};
    QTest::newRow("bm at line start") << QByteArray("bm Nf3;") << false << Counts{};
    // The blank before "bm" is part of what is searched for, and it counts even at the line start.
    // The line handed back is trimmed to "bm Nf3;", which by itself would not match, as the row
    // above shows.
    QTest::newRow("blank and bm at line start")
        << QByteArray(" bm Nf3;") << true << Counts{0, 0, 0, 0, 1, 0};
    QTest::newRow("no bm") << fen + " am Nf3; id \"x\";" << false << Counts{};
    QTest::newRow("text after the first ; ignored")
        << fen + " bm Nf3; id \"K Q R B\"; c0 \"e4\";" << true << Counts{0, 0, 0, 0, 1, 0};
    QTest::newRow("only the first bm")
        << fen + " bm Nf3; bm Qd2;" << true << Counts{0, 0, 0, 0, 1, 0};
    // The ";" that ends the operand is the first one after "bm", not the first of the line.
    QTest::newRow("; before bm does not end it")
        << fen + " ; bm Bf5; id \"2\";" << true << Counts{0, 0, 0, 1, 0, 0};
    QTest::newRow("O without its - is no class")
        << fen + " bm O O;" << true << Counts{0, 0, 0, 0, 0, 0};
    QTest::newRow("O- just before the ;") << fen + " bm O-;" << true << Counts{1, 0, 0, 0, 0, 0};
    // O is the last letter of the line here, so the look at the byte after it, needed to tell O-
    // from a lone O, finds nothing but the blanks and the NUL that the test adds.
    QTest::newRow("O at the line end, no ;") << fen + " bm Nf3 O" << false << Counts{};
}

void TestEpdClassification::classifyLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, hasOperand);
    QFETCH(Counts, times);

    // As read from a file: blanks and a NUL at the end, which the lists never receive.
    const QByteArray asRead = line + QByteArray(" \t\0", 3);
    const std::optional<EpdLineClasses> found = ClassifyLine(asRead);
    QCOMPARE(found.has_value(), hasOperand);
    if (!found)
        return;
    QCOMPARE(found->line.toByteArray(), TrimBytes(asRead));
    // trimmed() takes the blanks off both ends of the line as the row gives it, so the bytes added
    // above must be gone as well, the NUL included.
    QCOMPARE(found->line.toByteArray(), line.trimmed());
    QCOMPARE(Counts(found->times.begin(), found->times.end()), times);
}

void TestEpdClassification::emptyInputList_doesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    EpdClassification state;
    int pumps = 0;
    // With nothing listed the run returns before the first pump, and no output folder is chosen,
    // since that comes from the first file classified.
    const EpdClassifyResult result = state.ClassifyEpdFiles([&] { ++pumps; });
    QCOMPARE(result.status, EpdClassifyResult::NothingToDo);
    QCOMPARE(pumps, 0);
    QVERIFY(state.EpdOutputFolder().isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{});
    QCOMPARE(state.ProcessedCount(), 0);
}

void TestEpdClassification::realSuite_linesSortedByteForByte()
{
    // Bratko-Kopec: NUL bytes at the line ends, "bm Qd1 + ;" spacing, two-move operands.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString suite = dir.filePath(QStringLiteral("VRK01.epd"));
    QVERIFY(QFile::copy(QStringLiteral(VRK_TEST_DATA_DIR "/epd/bratko-kopec.epd"), suite));
    QList<QByteArray> input;
    for (QByteArray line : ReadFileBytes(suite).split('\n')) {
        // NULs and CRs are taken off in one loop, so their order at the end of a line does not
        // matter.
        while (!line.isEmpty() && (line.back() == '\0' || line.back() == '\r'))
            line.chop(1);
        input << line;
    }
    // Positions count from 1, the list from 0; hence n - 1. An empty class gives empty bytes, not
    // a lone CR LF.
    const auto pick = [&](std::initializer_list<int> positions) {
        QList<QByteArray> lines;
        for (int n : positions)
            lines << input[n - 1];
        return Entries(lines);
    };
    // By hand from the suite's "bm" operations, positions 1 to 24.
    const QList<QByteArray> expected = {
        {},
        pick({1, 14, 15}),
        pick({19}),
        pick({12, 22}),
        pick({5, 7, 10, 16, 18, 21}),
        pick({2, 3, 4, 5, 6, 8, 9, 11, 13, 17, 20, 23, 24}),
    };

    EpdClassification state;
    QVERIFY(state.AddEpdFile(suite));
    const EpdClassifyResult result = state.ClassifyEpdFiles();
    QCOMPARE(result.status, EpdClassifyResult::Finished);
    QCOMPARE(result.filesRead, 1);
    QCOMPARE(result.linesCounted, 24);
    QCOMPARE(state.EpdOutputFolder(), dir.path() + u'/');
    const QStringList outputs = OutputFiles(dir.path());
    // Position 5 names a knight and a pawn move and stands in both files, so 3 + 1 + 2 + 6 + 13 =
    // 25 entries come from 24 counted lines.
    for (int c = 0; c < EpdClassCount; ++c) {
        QCOMPARE(ReadFileBytes(outputs[c]), expected[c]);
        QCOMPARE(result.linesWritten[c], expected[c].count("\r\n"));
    }
    QCOMPARE(state.InputCount(), 0);
    QCOMPARE(state.ProcessedCount(), 1);
    QCOMPARE(state.ProcessedFile(0), suite);
    QCOMPARE(state.Text(EpdList::Queen, 0), QString::fromLatin1(input[0]));
}

void TestEpdClassification::everyRun_writesAllSixFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList outputs = OutputFiles(dir.path());
    QVERIFY(WriteFileBytes(outputs[EpdQueen], "stale content\r\n"));
    const QString a = dir.filePath(QStringLiteral("VRK01.epd"));
    const QString b = dir.filePath(QStringLiteral("VRK02.epd"));
    QVERIFY(WriteFileBytes(a, KnightLine(1) + "\n"));
    QVERIFY(WriteFileBytes(b, "no best move here\n"));

    EpdClassification state;
    for (const QString &file : {a, b}) {
        QVERIFY(state.AddEpdFile(file));
        QCOMPARE(state.ClassifyEpdFiles().status, EpdClassifyResult::Finished);
        for (int c = 0; c < EpdClassCount; ++c)
            QCOMPARE(ReadFileBytes(outputs[c]),
                     c == EpdKnight ? Entries({KnightLine(1)}) : QByteArray());
    }
}

void TestEpdClassification::bytesKept_wholeLongLines()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Longer than any read piece, a Latin-1 byte, a tab inside, CR LF and bare LF line ends,
    // and a 0x1A that ends the file.
    const QByteArray longLine =
        "8/8/8/8/8/8/8/K6k w - - c1 \"" + QByteArray(5000, 'x') + "\"; bm Kb2;";
    const QByteArray latin = "8/8/8/8/8/8/8/K6k w - - bm Ka2; id \"Caf\xe9\tN\";";
    const QByteArray after = "8/8/8/8/8/8/8/K6k w - - bm Kb1;";
    const QString suite = dir.filePath(QStringLiteral("VRK01.epd"));
    // The 0x1A stands after the line feed, so the two lines before it are complete, and `after` is
    // dropped though it has a king move of its own.
    QVERIFY(WriteFileBytes(suite, longLine + "\r\n" + latin + "\n\x1a" + after + "\n"));

    EpdClassification state;
    QVERIFY(state.AddEpdFile(suite));
    QCOMPARE(state.ClassifyEpdFiles().status, EpdClassifyResult::Finished);
    QCOMPARE(ReadFileBytes(OutputFiles(dir.path())[EpdKing]), Entries({longLine, latin}));
    // Row 1 is the second king entry. The byte 0xE9 becomes one Latin-1 character here; read as
    // UTF-8 it would be malformed.
    QCOMPARE(state.Text(EpdList::King, 1), QString::fromLatin1(latin));
}

void TestEpdClassification::addEpdFile_refusesListedAndClassified()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("VRK01.epd"));
    QVERIFY(WriteFileBytes(a, KnightLine(1) + "\n"));

    EpdClassification state;
    QVERIFY(!state.AddEpdFile(QString()));
    QVERIFY(state.AddEpdFile(a));
    QVERIFY(!state.AddEpdFile(a));
    // Paths are compared without regard to case, here over the whole path, folders included.
    QVERIFY(!state.AddEpdFile(a.toUpper()));
    QCOMPARE(state.InputCount(), 1);
    QCOMPARE(state.ClassifyEpdFiles().status, EpdClassifyResult::Finished);
    // The input list is empty by now; the refusal comes from the files already classified.
    QVERIFY(!state.AddEpdFile(a));
    QVERIFY(!state.AddEpdFile(dir.filePath(QStringLiteral("vrk01.EPD"))));
    QCOMPARE(state.InputCount(), 0);
    // VRK02.epd was not written: adding takes the path without looking for the file. With this one
    // entry in the list, rows 1 and -1 are both out of range.
    QVERIFY(state.AddEpdFile(dir.filePath(QStringLiteral("VRK02.epd"))));
    QVERIFY(!state.RemoveEpdFile(1));
    QVERIFY(!state.RemoveEpdFile(-1));
    QVERIFY(state.RemoveEpdFile(0));
    QCOMPARE(state.InputCount(), 0);
}

void TestEpdClassification::counter_restartsPerFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("VRK01.epd"));
    const QString b = dir.filePath(QStringLiteral("VRK02.epd"));
    QVERIFY(
        WriteFileBytes(a, KnightLine(1) + "\nno operand\n" + KnightLine(2) + "\n" + KnightLine(3)));
    QVERIFY(WriteFileBytes(b, "\n" + KnightLine(4) + "\n8/8 bm 0-0;\n"));

    EpdClassification state;
    QVERIFY(state.AddEpdFile(a));
    QVERIFY(state.AddEpdFile(b));
    QList<qint64> counters;
    int pumps = 0;
    const EpdClassifyResult result =
        state.ClassifyEpdFiles([&] { ++pumps; }, [&](qint64 counter) { counters << counter; });
    // The call carries the number of operands found earlier in the same file: the first file gives
    // 0, 1, 2 and the second starts at 0 again. "no operand" and the empty line cause no call,
    // while "0-0" does, which makes 5 counted lines but 4 knight entries.
    QCOMPARE(counters, (QList<qint64>{0, 1, 2, 0, 1}));
    QCOMPARE(result.linesCounted, 5);
    // Four lines in the first file, the last one without a line feed, and three in the second.
    QVERIFY(pumps >= 7); // once per line read
    QCOMPARE(result.filesRead, 2);
    QCOMPARE(result.linesAdded[EpdKnight], 4);
}

void TestEpdClassification::secondRun_accumulatesIntoFirstFolder()
{
    QTemporaryDir first, second;
    QVERIFY(first.isValid() && second.isValid());
    const QString a = first.filePath(QStringLiteral("VRK01.epd"));
    const QString b = second.filePath(QStringLiteral("VRK02.epd"));
    QVERIFY(WriteFileBytes(a, KnightLine(1) + "\n"));
    QVERIFY(WriteFileBytes(b, KnightLine(2) + "\n8/8 w - - bm e4;\n"));

    EpdClassification state;
    QVERIFY(state.AddEpdFile(a));
    QCOMPARE(state.ClassifyEpdFiles().status, EpdClassifyResult::Finished);
    QVERIFY(state.AddEpdFile(b));
    const EpdClassifyResult result = state.ClassifyEpdFiles();
    QCOMPARE(result.status, EpdClassifyResult::Finished);
    // linesAdded counts this run alone, linesWritten the whole file, with the line of the first
    // run.
    QCOMPARE(result.linesAdded[EpdKnight], 1);
    QCOMPARE(result.linesWritten[EpdKnight], 2);
    // Settled by the first run and kept, so nothing is written beside the second suite.
    QCOMPARE(state.EpdOutputFolder(), first.path() + u'/');
    const QStringList outputs = OutputFiles(first.path());
    QCOMPARE(ReadFileBytes(outputs[EpdKnight]), Entries({KnightLine(1), KnightLine(2)}));
    QCOMPARE(ReadFileBytes(outputs[EpdPawn]), Entries({"8/8 w - - bm e4;"}));
    QCOMPARE(QDir(second.path()).entryList(QDir::Files), QStringList{QStringLiteral("VRK02.epd")});
    QCOMPARE(state.ProcessedCount(), 2);
}

void TestEpdClassification::removeDuringRun_data()
{
    // While the first file is read (at its second line), the user deletes input rows.
    QTest::addColumn<QList<int>>("removeRows");
    QTest::addColumn<QStringList>("classified");
    QTest::addColumn<QStringList>("left");
    // Row 0 leaves the list while its file is read. The file is still read to its end, and the run
    // must then not take off row 0 once more, which would lose b.
    QTest::newRow("the entry being read")
        << QList<int>{0} << QStringList{"a", "b", "c"} << QStringList{};
    QTest::newRow("a later entry") << QList<int>{1} << QStringList{"a", "c"} << QStringList{};
    // Three times row 0, because the rows behind move up: this deletes a, b and c in turn.
    QTest::newRow("every entry") << QList<int>{0, 0, 0} << QStringList{"a"} << QStringList{};
    QTest::newRow("no row") << QList<int>{7} << QStringList{"a", "b", "c"} << QStringList{};
}

void TestEpdClassification::removeDuringRun()
{
    QFETCH(QList<int>, removeRows);
    QFETCH(QStringList, classified);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    EpdClassification state;
    QHash<QByteArray, QString> fileOfLine;
    int n = 0;
    for (const char *name : {"a", "b", "c"}) {
        const QString path = dir.filePath(QLatin1String(name) + QStringLiteral(".epd"));
        QVERIFY(WriteFileBytes(path, KnightLine(n) + "\n" + KnightLine(n + 1) + "\n"));
        fileOfLine.insert(KnightLine(n), QLatin1String(name));
        n += 2;
        QVERIFY(state.AddEpdFile(path));
    }

    int lines = 0;
    const EpdClassifyResult result = state.ClassifyEpdFiles([&] {
        // The counter runs on over all files, so the rows are deleted once, at the second line of
        // the first file.
        if (++lines == 2) {
            for (int row : removeRows)
                state.RemoveEpdFile(row);
        }
    });
    QCOMPARE(result.status, EpdClassifyResult::Finished);
    QStringList read;
    const EpdLineList &knights = state.ClassLines(EpdKnight);
    for (qsizetype i = 0; i < knights.Count(); i += 2)
        read << fileOfLine.value(knights.Line(i).toByteArray());
    QCOMPARE(read, classified);
    // A file removed from the input list while being read counts as processed too.
    QCOMPARE(state.ProcessedCount(), classified.size());
    QCOMPARE(state.InputCount(), left.size());
    QCOMPARE(ReadFileBytes(OutputFiles(dir.path())[EpdKnight]).count("\r\n"),
             2 * classified.size());
}

void TestEpdClassification::addDuringRun_readInSameRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.epd"));
    const QString b = dir.filePath(QStringLiteral("b.epd"));
    QVERIFY(WriteFileBytes(a, KnightLine(1) + "\n"));
    QVERIFY(WriteFileBytes(b, KnightLine(2) + "\n"));
    EpdClassification state;
    QVERIFY(state.AddEpdFile(a));
    bool addedAgain = true;
    const EpdClassifyResult result = state.ClassifyEpdFiles([&] {
        // True at the one line of a, and no more once b is listed: then there are two entries, and
        // after a is done the one left is b.
        if (state.InputCount() == 1 && state.InputFile(0) == a) {
            addedAgain = state.AddEpdFile(a.toUpper()); // already being classified
            state.AddEpdFile(b);
        }
    });
    QVERIFY(!addedAgain);
    QCOMPARE(result.filesRead, 2);
    QCOMPARE(ReadFileBytes(OutputFiles(dir.path())[EpdKnight]),
             Entries({KnightLine(1), KnightLine(2)}));
}

void TestEpdClassification::unreadableInput_stopsAndStaysListed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("VRK01.epd"));
    const QString missing = dir.filePath(QStringLiteral("VRK02.epd"));
    const QString c = dir.filePath(QStringLiteral("VRK03.epd"));
    QVERIFY(WriteFileBytes(a, KnightLine(1) + "\n"));
    QVERIFY(WriteFileBytes(c, KnightLine(3) + "\n"));
    EpdClassification state;
    for (const QString &file : {a, missing, c})
        QVERIFY(state.AddEpdFile(file));

    // Run 1 reads a and stops at the missing file, so the third stays unread behind it; run 2
    // starts at the missing file and reads none. Both write the knight file from the one line kept
    // from a.
    for (int run = 1; run <= 2; ++run) {
        const EpdClassifyResult result = state.ClassifyEpdFiles();
        QCOMPARE(result.status, EpdClassifyResult::InputUnreadable);
        QCOMPARE(result.input.path, missing);
        QVERIFY(!result.input.reason.isEmpty());
        QCOMPARE(result.filesRead, run == 1 ? 1 : 0);
        // The six files are written from what the lists hold.
        QCOMPARE(result.linesWritten[EpdKnight], 1);
        QCOMPARE(ReadFileBytes(OutputFiles(dir.path())[EpdKnight]), Entries({KnightLine(1)}));
        QCOMPARE(state.InputCount(), 2);
        QCOMPARE(state.InputFile(0), missing);
        // After run 1 the processed list is a, missing; after run 2 it is a, missing, missing: the
        // failed path is entered although it also stays in the input list.
        QCOMPARE(state.ProcessedCount(), 1 + run); // taken up again by every run
        QCOMPARE(state.ProcessedFile(run), missing);
    }
}

void TestEpdClassification::outputFailure_replacesNoneOfTheSix()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString suite = dir.filePath(QStringLiteral("VRK01.epd"));
    QVERIFY(WriteFileBytes(suite, KnightLine(1) + "\n8/8 w - - bm Kd2 Rd1 Bb2;\n"));
    const QStringList outputs = OutputFiles(dir.path());
    QVERIFY(WriteFileBytes(outputs[EpdKing], "earlier run\r\n"));
    QVERIFY(QDir(dir.path()).mkdir(EpdOutputFileName(EpdRook))); // cannot become a file

    EpdClassification state;
    QVERIFY(state.AddEpdFile(suite));
    const EpdClassifyResult result = state.ClassifyEpdFiles();
    QCOMPARE(result.status, EpdClassifyResult::OutputFailed);
    QCOMPARE(result.output.path, outputs[EpdRook]);
    QVERIFY(!result.output.reason.isEmpty());
    // The six are one set: the king file keeps the earlier run, no other file appears.
    QCOMPARE(ReadFileBytes(outputs[EpdKing]), QByteArray("earlier run\r\n"));
    for (int c = EpdQueen; c < EpdClassCount; ++c)
        QVERIFY(c == EpdRook ? QFileInfo(outputs[c]).isDir() : !QFile::exists(outputs[c]));
    // -1 stands for a file that was not written, apart from 0, which is a file written empty.
    for (int c = 0; c < EpdClassCount; ++c)
        QCOMPARE(result.linesWritten[c], -1);
    QCOMPARE(state.InputCount(), 0); // the input was read whole
}

void TestEpdClassification::writeFault_keepsPreviousFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString suite = dir.filePath(QStringLiteral("VRK01.epd"));
    QVERIFY(WriteFileBytes(suite, "8/8 w - - bm Kd2;\n"));
    const QStringList outputs = OutputFiles(dir.path());
    QVERIFY(WriteFileBytes(outputs[EpdKing], "earlier run\r\n"));

    EpdClassification state;
    QVERIFY(state.AddEpdFile(suite));
    ArmWriteFault(1, 4);
    const EpdClassifyResult result = state.ClassifyEpdFiles();
    // Disarmed before the first check: a failing QCOMPARE returns from the test and would leave
    // the fault armed for the tests after it.
    DisarmWriteFault();
    QCOMPARE(result.status, EpdClassifyResult::OutputFailed);
    QCOMPARE(result.output.reason, QLatin1String(WriteFaultMessage));
    QCOMPARE(ReadFileBytes(outputs[EpdKing]), QByteArray("earlier run\r\n"));
    // The suite and the earlier king file. The other five classes get no file, not even an empty
    // one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary file left
}

// A full disk at any write of any of the six files: all six keep the earlier run, the reason is
// the system's, and no temporary file is left.
void TestEpdClassification::writeFault_anyWriteKeepsTheWholeSet()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString suite = dir.filePath(QStringLiteral("VRK01.epd"));
    QByteArray text;
    // One move for each class, so that all six files have bytes to write and a fault can hit any
    // of them.
    for (const char *move : {"Kd2", "Qd2", "Rd2", "Bd2", "Nd2", "d4"})
        text += QByteArray("8/8 w - - bm ") + move + ";\n";
    QVERIFY(WriteFileBytes(suite, text));
    const QStringList outputs = OutputFiles(dir.path());
    const auto writeEarlier = [&] {
        for (const QString &output : outputs)
            QVERIFY(WriteFileBytes(output, "earlier " + output.toUtf8() + "\r\n"));
    };
    // `failing` is the number of the write that breaks: 1, 2, 3 and so on until a run gets
    // through. That run ends the loop, so the test need not know how many writes a file takes.
    for (int failing = 1;; ++failing) {
        // A round starts from known files and a new object, since AddEpdFile would refuse a suite
        // that the old one had already classified.
        writeEarlier();
        EpdClassification state;
        QVERIFY(state.AddEpdFile(suite));
        ArmWriteFault(failing, 2);
        const EpdClassifyResult result = state.ClassifyEpdFiles();
        DisarmWriteFault();
        if (result.status == EpdClassifyResult::Finished) {
            QVERIFY2(failing > EpdClassCount, "each of the six files takes one write at least");
            break; // past the last write
        }
        QCOMPARE(result.status, EpdClassifyResult::OutputFailed);
        QVERIFY2(result.output.reason == QLatin1String(WriteFaultMessage),
                 qPrintable(result.output.reason));
        for (const QString &output : outputs)
            QCOMPARE(ReadFileBytes(output), "earlier " + output.toUtf8() + "\r\n");
        // The suite and the six outputs make 7. Hidden files are listed too, as a temporary file's
        // name may start with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1 + EpdClassCount);
    }
}

void TestEpdClassification::listener_reportsInStepWithCounts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString suite = dir.filePath(QStringLiteral("VRK01.epd"));
    QByteArray text;
    // Three full batches and 5 lines more: the rest that fills no batch must be announced as well
    // by the end of the run.
    const int lines = 3 * int(EpdClassification::PublishBatch) + 5;
    for (int i = 0; i < lines; ++i)
        text += KnightLine(i) + "\n";
    QVERIFY(WriteFileBytes(suite, text));

    EpdClassification state;
    QHash<int, qsizetype> shown; // what a view would show, kept by the notifications alone
    QString fault;
    EpdList pending = EpdList::Input;
    qsizetype pendingCount = 0;
    EpdClassification::Listener listener;
    // Called before the list changes: the reported count must still equal `first`, so rows are
    // added at the end and not in between. The range is inclusive, hence last - first + 1.
    listener.aboutToInsert = [&](EpdList list, qsizetype first, qsizetype last) {
        if (first != shown.value(int(list)) || state.Count(list) != first || last < first)
            fault = QStringLiteral("insert out of step");
        pending = list;
        pendingCount = last - first + 1;
    };
    // Called after the change. `shown` moves by the announced number alone, so a difference from
    // Count() means that rows came or went unannounced.
    listener.inserted = [&](EpdList list) {
        shown[int(list)] += pendingCount;
        if (list != pending || state.Count(list) != shown[int(list)])
            fault = QStringLiteral("insert count wrong");
    };
    listener.aboutToRemove = [&](EpdList list, qsizetype first, qsizetype last) {
        if (last >= state.Count(list) || first > last)
            fault = QStringLiteral("remove out of range");
        pendingCount = last - first + 1;
    };
    listener.removed = [&](EpdList list) {
        shown[int(list)] -= pendingCount;
        if (state.Count(list) != shown[int(list)])
            fault = QStringLiteral("remove count wrong");
    };
    // Set before AddEpdFile, so that `shown` also counts the input row; set later, it would be one
    // short when that row is removed.
    state.SetListener(listener);
    QVERIFY(state.AddEpdFile(suite));
    qsizetype largestLag = 0;
    state.ClassifyEpdFiles([&] {
        // ClassLines() can hold entries that Count() does not include until they are announced.
        // The difference is what a view does not know yet, and it must stay below one batch.
        largestLag = std::max(largestLag,
                              state.ClassLines(EpdKnight).Count() - state.Count(EpdList::Knight));
    });
    QCOMPARE(fault, QString());
    QCOMPARE(shown.value(int(EpdList::Knight)), lines);
    QCOMPARE(state.Count(EpdList::Knight), lines);
    QCOMPARE(shown.value(int(EpdList::Processed)), 1);
    QCOMPARE(shown.value(int(EpdList::Input)), 0);
    QVERIFY(largestLag < EpdClassification::PublishBatch);
}

void TestEpdClassification::streamed_writesWhatKeptWrites_data()
{
    QTest::addColumn<QStringList>("suites");
    QTest::addColumn<QString>("blocker"); // an output name taken by a folder, or none
    QTest::addColumn<bool>("missingInput");
    const QStringList all = {QStringLiteral("bratko-kopec.epd"), QStringLiteral("sts-v3.epd"),
                             QStringLiteral("destructive.epd")};
    QTest::newRow("three real suites") << all << QString() << false;
    QTest::newRow("output fails at the bishop file")
        << all << EpdOutputFileName(EpdBishop) << false;
    QTest::newRow("output fails at the first file") << all << EpdOutputFileName(EpdKing) << false;
    QTest::newRow("second input missing") << all << QString() << true;
}

void TestEpdClassification::streamed_writesWhatKeptWrites()
{
    QFETCH(QStringList, suites);
    QFETCH(QString, blocker);
    QFETCH(bool, missingInput);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList inputs;
    for (int i = 0; i < suites.size(); ++i) {
        inputs << dir.filePath(QStringLiteral("VRK%1.epd").arg(i + 1, 2, 10, QChar(u'0')));
        // The path of the missing suite is still listed below. As it is the second, one file has
        // been read before the run fails.
        if (!(missingInput && i == 1))
            QVERIFY(
                QFile::copy(QStringLiteral(VRK_TEST_DATA_DIR "/epd/") + suites[i], inputs.last()));
    }
    std::array<QList<QByteArray>, 2> files;
    std::array<EpdClassifyResult, 2> results;
    for (int mode = 0; mode < 2; ++mode) {
        const QString out =
            dir.filePath(mode == 0 ? QStringLiteral("kept") : QStringLiteral("streamed"));
        QVERIFY(QDir().mkpath(out));
        const QStringList outputs = OutputFiles(out);
        for (const QString &path : outputs)
            QVERIFY(WriteFileBytes(path, "previous\r\n"));
        if (!blocker.isEmpty()) {
            QVERIFY(QFile::remove(QDir(out).filePath(blocker)));
            QVERIFY(QDir(out).mkdir(blocker));
        }
        EpdClassification state(mode == 0 ? EpdLineStorage::Kept : EpdLineStorage::Streamed);
        // Without this both modes would write to the folder of the first input, which is the same
        // for both, and the second would replace the files of the first.
        state.FixEpdOutputFolder(out);
        for (const QString &input : std::as_const(inputs))
            QVERIFY(state.AddEpdFile(input));
        results[mode] = state.ClassifyEpdFiles();
        for (const QString &path : outputs)
            files[mode] << ReadFileBytes(path);
        QCOMPARE(QDir(out).entryList(QDir::Files).size(),
                 blocker.isEmpty() ? 6 : 5); // no temporary file left
        if (mode == 1)
            QCOMPARE(state.ClassLines(EpdPawn).Count(), 0); // nothing kept
    }
    QCOMPARE(files[1], files[0]);
    QCOMPARE(results[1].status, results[0].status);
    QCOMPARE(results[1].linesWritten, results[0].linesWritten);
    QCOMPARE(results[1].linesAdded, results[0].linesAdded);
    QCOMPARE(results[1].linesCounted, results[0].linesCounted);
    QCOMPARE(results[1].filesRead, results[0].filesRead);
    // The output paths differ by mode, as the folders do, so they are compared by being empty or
    // not.
    QCOMPARE(results[1].output.path.isEmpty(), blocker.isEmpty());
    QCOMPARE(results[1].input.path.isEmpty(), !missingInput);
    // 1540 lines with an operand, in the order of the three suites. A fixed number is needed
    // because two modes that both miss the same lines would still agree.
    if (blocker.isEmpty() && !missingInput)
        QCOMPARE(results[0].linesCounted, 24 + 1500 + 16);
}

void TestEpdClassification::largeInput_sameAsLineByLine_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("kept") << true;
    QTest::newRow("streamed") << false;
}

// Some megabytes, read and classified in pieces: every entry, count, pump and counter call as
// ClassifyLine gives them line by line, in the order of the lines, across the pieces' borders.
void TestEpdClassification::largeInput_sameAsLineByLine()
{
    QFETCH(bool, kept);
    const QByteArray text = ManyLines(14 << 20);

    // What a line-by-line reading gives.
    std::array<QByteArray, EpdClassCount> expected;
    std::array<qint64, EpdClassCount> added{};
    qint64 lines = 0;
    qint64 counted = 0;
    qint64 withoutEnd = 0;
    qint64 firstWithoutEnd = 0;
    // PrepareStoreText works on the array itself, so it gets a copy; the suite must be written
    // from the raw text.
    QByteArray prepared = text;
    PrepareStoreText(prepared);
    StoreTextLines reader(prepared);
    for (QByteArrayView line; reader.ReadLine(line);) {
        ++lines;
        const std::optional<EpdLineClasses> found = ClassifyLine(line);
        if (!found) {
            if (line.contains(" bm ") && withoutEnd++ == 0)
                firstWithoutEnd = lines;
            continue;
        }
        ++counted;
        for (int c = 0; c < EpdClassCount; ++c) {
            // times[c] can be 2, as for "d4 e4": the line then goes in twice in a row.
            for (int t = 0; t < found->times[c]; ++t)
                expected[c] += found->line.toByteArray() + "\r\n";
            added[c] += found->times[c];
        }
    }
    // Without such lines in the text the counts compared below would be 0 on both sides and show
    // nothing.
    QVERIFY(withoutEnd > 0);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString suite = dir.filePath(QStringLiteral("VRK01.epd"));
    QVERIFY(WriteFileBytes(suite, text));
    EpdClassification state(kept ? EpdLineStorage::Kept : EpdLineStorage::Streamed);
    QVERIFY(state.AddEpdFile(suite));
    qint64 pumps = 0;
    qint64 nextCounter = 0;
    bool countersInOrder = true;
    // nextCounter goes up with each call, in step or not, so it ends as the number of calls, while
    // a single wrong value leaves the flag false for good.
    const EpdClassifyResult result = state.ClassifyEpdFiles(
        [&] { ++pumps; }, [&](qint64 counter) { countersInOrder &= counter == nextCounter++; });

    QCOMPARE(result.status, EpdClassifyResult::Finished);
    QCOMPARE(pumps, lines);
    QVERIFY(countersInOrder);
    QCOMPARE(nextCounter, counted);
    QCOMPARE(result.linesCounted, counted);
    QCOMPARE(result.linesWithoutOperandEnd, withoutEnd);
    QCOMPARE(result.firstWithoutOperandEndLine, firstWithoutEnd);
    QCOMPARE(result.linesAdded, added);
    const QStringList outputs = OutputFiles(dir.path());
    for (int c = 0; c < EpdClassCount; ++c) {
        QCOMPARE(result.linesWritten[c], added[c]);
        QVERIFY2(ReadFileBytes(outputs[c]) == expected[c], qPrintable(outputs[c]));
        const EpdLineList &list = state.ClassLines(c);
        QCOMPARE(list.Count(), kept ? added[c] : 0);
        if (kept) {
            QByteArray bytes;
            // Entries lie in the blocks with their CR LF, so the blocks put together are the bytes
            // of the output file.
            for (qsizetype b = 0; b < list.BlockCount(); ++b)
                bytes += list.Block(b).toByteArray();
            QVERIFY(bytes == expected[c]);
            QCOMPARE(state.Count(EpdClassList(c)), added[c]);
            // Line() gives an entry without its CR LF, hence the + 2 in the comparison. `last` is
            // not -1, as ManyLines has moves of all six classes.
            const qsizetype last = list.Count() - 1;
            QCOMPARE(list.Line(last).toByteArray() + "\r\n",
                     expected[c].right(list.Line(last).size() + 2));
        }
    }
}

void TestEpdClassification::largeInput_abortKeepsEarlierFiles_data()
{
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("abortAt"); // the pump call that throws
    for (const bool kept : {true, false}) {
        const QByteArray storage = kept ? "kept, " : "streamed, ";
        QTest::newRow((storage + "first line").constData()) << kept << 1;
        QTest::newRow((storage + "while pieces are written").constData()) << kept << 60000;
        // The text must have this many lines, or nothing is thrown. 110000 ordinary lines of at
        // most 66 bytes and the three long ones met by then come to about 9.1 million bytes, less
        // than the 10485760 asked for.
        QTest::newRow((storage + "late").constData()) << kept << 110000;
    }
}

// The window's pump throws to abort: with the threads at work, the earlier six files stay, no
// temporary file is left, and the next classification runs whole.
void TestEpdClassification::largeInput_abortKeepsEarlierFiles()
{
    QFETCH(bool, kept);
    QFETCH(int, abortAt);
    // A type of its own, so that the handler below takes the pump's throw and no other exception.
    struct Abort
    {
    };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString suite = dir.filePath(QStringLiteral("VRK01.epd"));
    QVERIFY(WriteFileBytes(suite, ManyLines(10 << 20)));
    const QStringList outputs = OutputFiles(dir.path());
    for (const QString &output : outputs)
        QVERIFY(WriteFileBytes(output, "earlier\r\n"));

    EpdClassification state(kept ? EpdLineStorage::Kept : EpdLineStorage::Streamed);
    QVERIFY(state.AddEpdFile(suite));
    int pumps = 0;
    bool aborted = false;
    try {
        state.ClassifyEpdFiles([&] {
            if (++pumps == abortAt)
                throw Abort();
        });
    } catch (const Abort &) {
        aborted = true;
    }
    QVERIFY(aborted);
    for (const QString &output : outputs)
        QCOMPARE(ReadFileBytes(output), QByteArray("earlier\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1 + EpdClassCount);

    // No AddEpdFile before this run: Finished, and not NothingToDo, shows that the aborted suite
    // is still listed.
    const EpdClassifyResult again = state.ClassifyEpdFiles();
    QCOMPARE(again.status, EpdClassifyResult::Finished);
    QVERIFY(ReadFileBytes(outputs[EpdPawn]).size() > (1 << 20));
}

QTEST_GUILESS_MAIN(TestEpdClassification)
#include "tst_epdclassification.moc"
