/*
 * Checks how text from an engine is read and how a run's results are scored and written down,
 * without starting an engine. On the engine side, bytes are cut into lines, and info and bestmove
 * lines are parsed into values. On the run side come the points formula, the splitting of an
 * engine command into words and the journal's round trip. Apart from the line reader test, the
 * tests are pairs: a _data slot fills a table and its namesake runs once per row. The tests share
 * no state, so a row can be added without touching the others.
 */
#include "run/EngineProcess.h"
#include "run/RunJournal.h"
#include "run/RunNumbers.h"
#include "run/UciInfo.h"

#include <QTest>

using namespace vrk::run;

// Qt Test finds the private slots by name: one ending in _data is not a test itself but runs
// before its namesake to fill the table. Rename one without the other and QFETCH finds no column.
class TestUciProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void infoLine_data();
    void infoLine();
    void bestMove_data();
    void bestMove();
    void lineReader_boundsLines();
    void points_data();
    void points();
    void commandSplit_data();
    void commandSplit();
    void journalRecord_data();
    void journalRecord();
};

// An absent number is given as -1 and an absent score or move as an empty array; multipv has no
// such mark, because it is 1 when the line does not name it. The stream operator checks each value
// against its column's type, hence the qint64 and QByteArray wrappers.
void TestUciProtocol::infoLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<qint64>("time"); // -1: none
    QTest::addColumn<int>("depth");
    QTest::addColumn<qint64>("nodes");
    QTest::addColumn<QByteArray>("score");
    QTest::addColumn<QByteArray>("pvMove");
    QTest::addColumn<int>("multipv");

    QTest::newRow("stockfish")
        << QByteArray("info depth 12 seldepth 16 multipv 1 score cp 35 nodes 81043 nps 1012775 "
                      "hashfull 27 tbhits 0 time 80 pv e2e4 e7e5 g1f3")
        << qint64(80) << 12 << qint64(81043) << QByteArray("cp 35") << QByteArray("e2e4") << 1;
    // The bound word belongs to the score text and must survive with it; nodes is absent here, so
    // it fetches as -1.
    QTest::newRow("mate with bound")
        << QByteArray("info depth 5 score mate -3 upperbound time 7 pv h7h8q") << qint64(7) << 5
        << qint64(-1) << QByteArray("mate -3 upperbound") << QByteArray("h7h8q") << 1;
    // Here multipv comes before depth, the reverse of the first row: the parser may not count on a
    // fixed order of fields.
    QTest::newRow("second variation") << QByteArray("info multipv 2 depth 3 pv d2d4") << qint64(-1)
                                      << 3 << qint64(-1) << QByteArray() << QByteArray("d2d4") << 2;
    // After the word string the rest of the line is text, so neither time 5 nor a2a3 may be picked
    // up.
    QTest::newRow("string is free text") << QByteArray("info string time 5 pv a2a3") << qint64(-1)
                                         << -1 << qint64(-1) << QByteArray() << QByteArray() << 1;
    QTest::newRow("currmove only")
        << QByteArray("info currmove e2e4 currmovenumber 1") << qint64(-1) << -1 << qint64(-1)
        << QByteArray() << QByteArray() << 1;
    // A bad number leaves its field empty and does not reject the line. A time of -5 that slipped
    // through would show as -5 instead of -1, and 1e9 may not be read as 1. The closing pv has no
    // word after it, so the move stays empty.
    QTest::newRow("numbers that are not")
        << QByteArray("info depth x time -5 nodes 1e9 pv") << qint64(-1) << -1 << qint64(-1)
        << QByteArray() << QByteArray() << 1;
    // These lines skip LineReader, so the CR is still there and must not end up in the move.
    QTest::newRow("tabs and CR") << QByteArray("info\tdepth 2\ttime 9 pv g1f3\r") << qint64(9) << 2
                                 << qint64(-1) << QByteArray() << QByteArray("g1f3") << 1;
}

void TestUciProtocol::infoLine()
{
    QFETCH(QByteArray, line);
    QFETCH(qint64, time);
    QFETCH(int, depth);
    QFETCH(qint64, nodes);
    QFETCH(QByteArray, score);
    QFETCH(QByteArray, pvMove);
    QFETCH(int, multipv);
    const std::optional<UciInfo> info = ParseInfoLine(line);
    // QVERIFY leaves the function on failure, so info is dereferenced below only when it holds a
    // value.
    QVERIFY(info);
    QCOMPARE(info->timeMs.value_or(-1), time);
    QCOMPARE(info->depth.value_or(-1), depth);
    QCOMPARE(info->nodes.value_or(-1), nodes);
    QCOMPARE(info->score, score);
    QCOMPARE(info->pvMove, pvMove);
    QCOMPARE(info->multipv, multipv);
}

void TestUciProtocol::bestMove_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("isBestMove");
    QTest::addColumn<QByteArray>("move");
    QTest::newRow("with ponder") << QByteArray("bestmove e2e4 ponder e7e5") << true
                                 << QByteArray("e2e4");
    // A bestmove without a move still ends a search: the result has a value, and that value is
    // empty. The next row must give no value at all, which a mere prefix match on bestmove would
    // get wrong.
    QTest::newRow("bare") << QByteArray("bestmove") << true << QByteArray();
    QTest::newRow("glued word") << QByteArray("bestmovee2e4") << false << QByteArray();
    QTest::newRow("info") << QByteArray("info pv e2e4") << false << QByteArray();
}

void TestUciProtocol::bestMove()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, isBestMove);
    QFETCH(QByteArray, move);
    const std::optional<QByteArray> parsed = ParseBestMove(line);
    QCOMPARE(parsed.has_value(), isBestMove);
    // The rows that expect no value have nothing to dereference; their move column is unused.
    if (parsed)
        QCOMPARE(*parsed, move);
}

void TestUciProtocol::lineReader_boundsLines()
{
    // A line of 200 KiB in pieces, then CR LF lines: the long one is cut at 64 KiB, the rest
    // are whole.
    LineReader reader;
    std::vector<QByteArray> lines;
    const QByteArray chunk(50 * 1024, 'x');
    // Four chunks make 204800 bytes with no line end. The limit is passed in the second chunk, yet
    // nothing may come out before the line end arrives.
    for (int i = 0; i < 4; ++i)
        reader.Feed(chunk.constData(), chunk.size(), lines);
    QVERIFY(lines.empty());
    // The yyy closes the long line and falls beyond the cut; it must not turn into a line of its
    // own, so two lines are expected, not three. The last piece has no line end and stays in the
    // reader.
    const QByteArray rest = "yyy\r\nreadyok\r\nbestmove e2";
    reader.Feed(rest.constData(), rest.size(), lines);
    QCOMPARE(lines.size(), size_t(2));
    QCOMPARE(lines[0].size(), MaxEngineLine);
    QCOMPARE(lines[1], QByteArray("readyok"));
    QCOMPARE(reader.CutLines(), 1);
    // Flush hands over the unfinished rest, as needed when output stops in mid-line. Had it added
    // nothing, back() would still be readyok and the comparison would fail.
    reader.Flush(lines);
    QCOMPARE(lines.back(), QByteArray("bestmove e2"));
}

// The points are 1 + floor(9 * (search - found) / search), from 10 for a move found at once down
// to 1 at the end of the search. For 150 of 1000 that is 9 * 850 / 1000 = 7.65, cut to 7, plus 1 =
// 8.
void TestUciProtocol::points_data()
{
    QTest::addColumn<qint64>("found");
    QTest::addColumn<qint64>("search");
    QTest::addColumn<qint64>("points");
    QTest::newRow("at once") << qint64(0) << qint64(1000) << qint64(10);
    QTest::newRow("at the end") << qint64(1000) << qint64(1000) << qint64(1);
    QTest::newRow("floor, not round") << qint64(150) << qint64(1000) << qint64(8);  // 7.65
    QTest::newRow("just under a step") << qint64(112) << qint64(1000) << qint64(8); // 7.992
    // A search of 0 ms would divide by zero in the formula, so it needs its own answer: full
    // points.
    QTest::newRow("no time at all") << qint64(0) << qint64(0) << qint64(10);
}

void TestUciProtocol::points()
{
    QFETCH(qint64, found);
    QFETCH(qint64, search);
    QFETCH(qint64, points);
    QCOMPARE(TimePoints(found, search), points);
}

void TestUciProtocol::commandSplit_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("with an argument") << "gnuchess --uci" << QStringList{"gnuchess", "--uci"};
    // The quotes keep the blank inside one word and are themselves removed.
    QTest::newRow("quoted path") << "\"/opt/my engine/bin\" -x"
                                 << QStringList{"/opt/my engine/bin", "-x"};
    // The command is only split at blanks: the semicolon stays part of the first word and rm
    // becomes a plain argument.
    QTest::newRow("no shell") << "stockfish; rm -rf x"
                              << QStringList{"stockfish;", "rm", "-rf", "x"};
}

void TestUciProtocol::commandSplit()
{
    QFETCH(QString, command);
    QFETCH(QStringList, words);
    QCOMPARE(SplitEngineCommand(command), words);
}

void TestUciProtocol::journalRecord_data()
{
    // Names and texts come from the user or the engine: a record gives each back whole, tabs,
    // line ends and backslashes included (the run refuses such names today; the journal does
    // not rely on it).
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("played");
    QTest::addColumn<QString>("failure");
    QTest::newRow("plain") << "Fake Engine"
                           << "Nf3+"
                           << "";
    QTest::newRow("tab in the name") << "A\tB"
                                     << "e4"
                                     << "";
    // This name holds a real backslash followed by a t. If the writer escaped tabs but not
    // backslashes, reading it back would give a tab.
    QTest::newRow("escapes in the name") << "C:\\engines\\x\\t"
                                         << "O-O"
                                         << "";
    QTest::newRow("line ends in the name") << "one\r\ntwo\n"
                                           << "exd8=Q#"
                                           << "";
    QTest::newRow("not ASCII") << QString::fromUtf8("Schwäbisch Hall Ω") << "Kxé"
                               << "";
    QTest::newRow("failure with tabs") << "X"
                                       << ""
                                       << "gave no \"bestmove\"\twithin 5 s";
}

// Writes an outcome as one journal line, parses it and compares it field by field. A field added
// to PositionOutcome needs a value here and a comparison below, or its loss goes unnoticed.
void TestUciProtocol::journalRecord()
{
    QFETCH(QString, engine);
    QFETCH(QString, played);
    QFETCH(QString, failure);
    PositionOutcome outcome;
    outcome.solved = true;
    outcome.foundMs = 250;
    outcome.searchMs = 1000;
    // Agrees with the formula: 9 * 750 / 1000 = 6.75, cut to 6, plus 1 = 7.
    outcome.points = 7;
    outcome.depth = 12;
    outcome.nodes = 9000;
    outcome.score = "mate -3";
    outcome.played = played;
    outcome.failure = failure;
    const QString key = JournalKey(engine, 3, 141);
    const QByteArray line = RunJournal::RecordLine(key, outcome);
    QVERIFY(line.endsWith('\n'));
    // One record is one line, so line ends within a name must be written in another form; a raw
    // one would split the record in two.
    QCOMPARE(line.count('\n'), 1);
    QString back;
    PositionOutcome read;
    // ParseRecord takes the line without its line end, so the last byte is taken off first.
    QVERIFY(RunJournal::ParseRecord(line.chopped(1), back, read));
    QCOMPARE(back, key);
    QCOMPARE(read.solved, outcome.solved);
    QCOMPARE(read.foundMs, outcome.foundMs);
    QCOMPARE(read.searchMs, outcome.searchMs);
    QCOMPARE(read.points, outcome.points);
    // maxPoints was not set above, so this compares the default value only.
    QCOMPARE(read.maxPoints, outcome.maxPoints);
    QCOMPARE(read.depth, outcome.depth);
    QCOMPARE(read.nodes, outcome.nodes);
    QCOMPARE(read.score, outcome.score);
    QCOMPARE(read.played, outcome.played);
    QCOMPARE(read.failure, outcome.failure);
}

// The guiless main needs no display. The class is declared in a .cpp file, so the moc output has
// to be included below it.
QTEST_GUILESS_MAIN(TestUciProtocol)
#include "tst_uciprotocol.moc"
