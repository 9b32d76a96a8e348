// EPD lines as real suites write them, and every best and avoid move of the repository's suites.

#include "chess/EpdRecord.h"
#include "chess/Notation.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace vrk::chess;

namespace {

const char *const Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const QString StartFen = QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");

// Lists are compared as text, so a failure prints readable moves. The order counts: moves must
// come out as they stand in the line, and an empty list gives an empty string.
QString UciList(const QList<Move> &moves)
{
    QStringList texts;
    for (const Move &move : moves)
        texts.append(ToUci(move));
    return texts.join(u' ');
}

QString PointList(const QList<QPair<Move, int>> &points)
{
    QStringList texts;
    for (const auto &[move, value] : points)
        texts.append(QStringLiteral("%1=%2").arg(ToUci(move)).arg(value));
    return texts.join(u' ');
}

// An empty name gives the folder with its closing slash, which the test of the real suites uses to
// cut the path from the problem texts. VRK_TEST_DATA_DIR must be a string literal, as it is joined
// to "/epd/" at compile time.
QString SuitePath(const QString &name)
{
    return QStringLiteral(VRK_TEST_DATA_DIR "/epd/") + name;
}

} // namespace

class TestEpdRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseLine_readsSuiteForms_data();
    void parseLine_readsSuiteForms();
    void parseLine_reportsWrongLines_data();
    void parseLine_reportsWrongLines();
    void readSuite_skipsMarkBlankAndCommentLines();
    void readSuite_missingFile_givesError();
    void realSuites_everyMoveLegalExceptKnownProblems();
};

void TestEpdRecord::parseLine_readsSuiteForms_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("fen");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("best");
    QTest::addColumn<QString>("avoid");
    QTest::addColumn<QString>("points");
    // The line column is QByteArray, while QTest stores a bare C string as QString; building the
    // rows from a QByteArray keeps the types equal.
    const QByteArray start(Start);
    QTest::newRow("plain") << start + " bm e4; id \"x.1\";" << StartFen << "x.1"
                           << "e2e4"
                           << ""
                           << "";
    QTest::newRow("several best moves") << start + " bm e4 d4 Nf3; id x;" << StartFen << "x"
                                        << "e2e4 d2d4 g1f3"
                                        << ""
                                        << "";
    QTest::newRow("avoid move only") << start + " am f3;" << StartFen << ""
                                     << ""
                                     << "f2f3"
                                     << "";
    // An earlier semicolon separates the operations here, so the last one may be missing; a line
    // with operations but no semicolon at all is reported as wrong.
    QTest::newRow("last operation without ;") << start + " bm e4; id \"x.2\"" << StartFen << "x.2"
                                              << "e2e4"
                                              << ""
                                              << "";
    // The position has its four fields already, yet 3 and 17 are read as clock and move number and
    // do not become an operation.
    QTest::newRow("move counters after the fields")
        << start + " 3 17 ; bm e4; am a3"
        << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 3 17"
        << ""
        << "e2e4"
        << "a2a3"
        << "";
    QTest::newRow("halfmove clock alone after the fields")
        << start + " 5 bm e4;"
        << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5 1"
        << ""
        << "e2e4"
        << ""
        << "";
    // The unknown operation `epd` is passed over without a problem, and its words are not taken as
    // moves.
    QTest::newRow("counters with ; attached")
        << start + " 0 1; bm b1c3; epd should be OK" << StartFen << ""
        << "b1c3"
        << ""
        << "";
    // The operations replace the numbers after the fields: 3 17 would give clock 3 and move 17,
    // but the record has 5 and 40.
    QTest::newRow("hmvc and fmvn operations win")
        << start + " 3 17 bm e4; hmvc 5; fmvn 40;"
        << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5 40"
        << ""
        << "e2e4"
        << ""
        << "";
    // The lone "+" belongs to Qd1; taken as a word of its own it would be reported as a wrong
    // move.
    QTest::newRow("check mark standing alone")
        << QByteArray("1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - ; bm Qd1 + ; id BK.01")
        << "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1"
        << "BK.01"
        << "d6d1"
        << ""
        << "";
    QTest::newRow("promotion with blanks")
        << QByteArray("4k3/P7/8/8/8/8/8/4K3 w - - bm a8 = B;") << "4k3/P7/8/8/8/8/8/4K3 w - - 0 1"
        << ""
        << "a7a8b"
        << ""
        << "";
    QTest::newRow("promotion written f8q")
        << QByteArray("k7/5P2/8/8/8/8/8/K7 w - - bm f8q;") << "k7/5P2/8/8/8/8/8/K7 w - - 0 1"
        << ""
        << "f7f8q"
        << ""
        << "";
    // The _qba literal keeps its full length; as a plain C string it would end at the first NUL,
    // and the CR LF after the NULs would never reach the parser.
    QTest::newRow("NUL bytes, tabs and CR LF")
        << start + "\t;\tbm\te4;\tid\tBK.02\0\0\r\n"_qba << StartFen << "BK.02"
        << "e2e4"
        << ""
        << "";
    QTest::newRow("leading blanks") << "   " + start + " bm e4;" << StartFen << ""
                                    << "e2e4"
                                    << ""
                                    << "";
    // Inside quotes a semicolon does not end the operation and bm does not start one, so e4 is the
    // only best move.
    QTest::newRow("quoted id with ; and bm inside")
        << start + " id \"a; bm Nf3\"; bm e4;" << StartFen << "a; bm Nf3"
        << "e2e4"
        << ""
        << "";
    // Points are given as move=number. The check mark in "Be5+=2" is no part of the move, and the
    // points keep the order of the list.
    QTest::newRow("STS points")
        << QByteArray("1kr5/3n4/q3p2p/p2n2p1/PppB1P2/5BP1/1P2Q2P/3R2K1 w - - bm f5; "
                      "c0 \"f5=10, Be5+=2, Bf2=3, Bg4=2\";")
        << "1kr5/3n4/q3p2p/p2n2p1/PppB1P2/5BP1/1P2Q2P/3R2K1 w - - 0 1"
        << ""
        << "f4f5"
        << ""
        << "f4f5=10 d4e5=2 d4f2=3 f3g4=2";
    // Only the last "=" separates the points: "a8=Q=10" is the move a8=Q with 10.
    QTest::newRow("STS points of a promotion")
        << QByteArray("4k3/P7/8/8/8/8/8/4K3 w - - bm a8=Q; c0 \"a8=Q=10, a8=R=7\";")
        << "4k3/P7/8/8/8/8/8/4K3 w - - 0 1"
        << ""
        << "a7a8q"
        << ""
        << "a7a8q=10 a7a8r=7";
    // An "=" alone does not make a points list: this text must yield no points and no problem
    // either.
    QTest::newRow("c0 comment with = is no points")
        << start + " bm e4; c0 \"see http://x.org/t.pl?tid=18253\";" << StartFen << ""
        << "e2e4"
        << ""
        << "";
    QTest::newRow("castling") << QByteArray("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - bm O-O-O; am 0-0;")
                              << "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"
                              << ""
                              << "e8c8"
                              << "e8g8"
                              << "";
    QTest::newRow("position without operations") << start << StartFen << ""
                                                 << ""
                                                 << ""
                                                 << "";
    QTest::newRow("repeated move kept once") << start + " bm e4 e2e4;" << StartFen << ""
                                             << "e2e4"
                                             << ""
                                             << "";
}

void TestEpdRecord::parseLine_readsSuiteForms()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, fen);
    QFETCH(QString, id);
    QFETCH(QString, best);
    QFETCH(QString, avoid);
    QFETCH(QString, points);
    const EpdRecord record = ParseEpdLine(line, 7);
    QCOMPARE(record.problem, QString());
    QCOMPARE(record.lineNumber, 7);
    QCOMPARE(record.fen, fen);
    QCOMPARE(record.id, id);
    QCOMPARE(UciList(record.bestMoves), best);
    QCOMPARE(UciList(record.avoidMoves), avoid);
    QCOMPARE(PointList(record.points), points);
}

void TestEpdRecord::parseLine_reportsWrongLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("problem");
    // Tells two kinds of failure apart: with wrong operations the position is still given, with a
    // wrong position `fen` stays empty.
    QTest::addColumn<bool>("hasFen");
    const QByteArray start(Start);
    QTest::newRow("impossible move") << start + " bm e5;"
                                     << "bm: \"e5\" is not legal here" << true;
    // Both knights, on b1 and f1, reach d2; the message offers the spellings that tell them apart.
    QTest::newRow("ambiguous move") << QByteArray("4k3/8/8/8/8/8/8/1N2KN2 w - - bm Nd2;")
                                    << "bm: \"Nd2\" is ambiguous here (Nbd2, Nfd2)" << true;
    QTest::newRow("one wrong among right ones") << start + " bm e4 Bcx3 +;"
                                                << "bm: \"Bcx3 +\" is not a move" << true;
    // With no semicolon at all it is unclear where the moves of bm end and id begins, so the line
    // is reported and not guessed at.
    QTest::newRow("operations without any ;") << start + " bm e4 id x"
                                              << "operations without any \";\"" << true;
    QTest::newRow("bm without moves") << start + " bm ; id x;"
                                      << "bm: no move" << true;
    // A c0 text that is a points list is checked like bm: the illegal e5 is reported, though e4 is
    // fine.
    QTest::newRow("wrong STS points") << start + " bm e4; c0 \"e4=10, e5=3\";"
                                      << "c0: \"e5\" is not legal here" << true;
    QTest::newRow("wrong position")
        << QByteArray("8/8/8/8/8/8/8/K6k w - -1 12 ; bm Ka2")
        << "wrong position: \"-1\" is not an en passant square" << false;
    QTest::newRow("too few fields")
        << QByteArray("hello w ;") << "no position of four fields" << false;
}

void TestEpdRecord::parseLine_reportsWrongLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, problem);
    QFETCH(bool, hasFen);
    const EpdRecord record = ParseEpdLine(line, 1);
    QCOMPARE(record.problem, problem);
    QCOMPARE(!record.fen.isEmpty(), hasFen);
}

void TestEpdRecord::readSuite_skipsMarkBlankAndCommentLines()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("suite.epd"));
    // Six lines: a record after a byte-order mark, an empty line, a comment, a line of blanks with
    // a NUL, a record with an illegal move, and a last record without a line end. The _qba suffix
    // covers the whole run of adjacent literals before it, so the NUL is written to the file and
    // does not cut the text short.
    QVERIFY(vrk::test::WriteFileBytes(path, "\xEF\xBB\xBF" + QByteArray(Start) +
                                                " bm e4;\r\n"
                                                "\r\n"
                                                "# a comment bm e5;\n"
                                                " \t\0\n"_qba +
                                                QByteArray(Start) + " bm e5;\n" +
                                                QByteArray(Start) + " id \"z\"; bm d4"));
    const EpdSuite suite = ReadEpdSuite(path);
    QCOMPARE(suite.error, QString());
    QCOMPARE(suite.records.size(), 3);
    QCOMPARE(suite.records[0].lineNumber, 1);
    QCOMPARE(suite.records[0].problem, QString()); // the byte-order mark is not part of the FEN
    QCOMPARE(suite.records[1].lineNumber, 5);
    QCOMPARE(suite.records[2].lineNumber, 6);
    QCOMPARE(UciList(suite.records[2].bestMoves), QStringLiteral("d2d4"));
    QCOMPARE(suite.problems,
             QStringList{path + QStringLiteral(":5: bm: \"e5\" is not legal here")});
}

void TestEpdRecord::readSuite_missingFile_givesError()
{
    QTemporaryDir dir;
    const EpdSuite suite = ReadEpdSuite(dir.filePath(QStringLiteral("none.epd")));
    QVERIFY(!suite.error.isEmpty());
    QVERIFY(suite.records.isEmpty());
    QVERIFY(!ReadEpdSuite(dir.path()).error.isEmpty());
}

// Reads the *.epd files of the data folder and demands exactly the problems listed below. A new
// problem fails the test, and so does one that vanishes, so a change to the reader or to a suite
// must bring `known` and the totals along.
void TestEpdRecord::realSuites_everyMoveLegalExceptKnownProblems()
{
    // The lines that are wrong in the files themselves; everything else must read.
    QStringList known = {
        "kaufman.epd:3: am: \"Ne5\" is ambiguous here (Ngxe5, Ncxe5)",
        "kaufman.epd:4: wrong position: \"-1\" is not an en passant square",
        "kaufman.epd:6: bm: \"Bcx3 +\" is not a move",
        "kaufman.epd:7: wrong position: \"-1\" is not an en passant square",
        "kaufman.epd:10: wrong position: \"-1\" is not an en passant square",
        "kaufman.epd:15: wrong position: \"-1\" is not an en passant square",
        // destructive.epd is a collection of broken positions for engine authors.
        "destructive.epd:17: wrong position: the board has 1 ranks instead of 8",
        "destructive.epd:18: wrong position: rank 7 has more than 8 squares instead of 8",
        "destructive.epd:19: wrong position: \"K\" is not a side to move (w or b)",
        "destructive.epd:20: wrong position: \"KQAb\" is not a castling right",
        "destructive.epd:21: wrong position: the board has 1 ranks instead of 8",
        "destructive.epd:22: wrong position: \"i\" is not a piece",
        "destructive.epd:23: wrong position: \"0\" is not a piece",
        "destructive.epd:24: wrong position: rank 5 has 6 squares instead of 8",
        "destructive.epd:25: wrong position: rank 4 has more than 8 squares instead of 8",
        "destructive.epd:26: wrong position: each side needs one king (white has 1, black 2)",
        "destructive.epd:27: wrong position: each side needs one king (white has 1, black 0)",
        "destructive.epd:28: wrong position: a pawn stands on rank 8",
        "destructive.epd:29: wrong position: \"l\" is not a piece",
        "destructive.epd:30: wrong position: the board has 1 ranks instead of 8",
    };
    // Lines 31 to 90: "bad EPD, Dann Corbitt", each with the side not to move in check.
    for (int line = 31; line <= 90; ++line)
        known.append(
            QStringLiteral("destructive.epd:%1: wrong position: the side not to move is in "
                           "check")
                .arg(line));

    const QDir folder(QStringLiteral(VRK_TEST_DATA_DIR "/epd"));
    const QStringList files = folder.entryList({QStringLiteral("*.epd")}, QDir::Files);
    // Adding or removing a suite must be noticed here, as it can also shift the totals at the end.
    QCOMPARE(files.size(), 15);
    QStringList problems;
    qsizetype moves = 0, points = 0;
    for (const QString &file : files) {
        const EpdSuite suite = ReadEpdSuite(SuitePath(file));
        QCOMPARE(suite.error, QString());
        // Cuts the folder off, so that a text starts with the file name as in `known`, for example
        // "kaufman.epd:3:".
        for (const QString &problem : suite.problems)
            problems.append(problem.mid(SuitePath(QString()).size()));
        for (const EpdRecord &record : suite.records) {
            // Records with a problem are left out of the totals, even if some of their moves are
            // right.
            if (!record.problem.isEmpty())
                continue;
            // Whatever was read is legal in the position sent to an engine.
            const std::optional<Board> board = Board::FromFen(record.fen);
            QVERIFY2(board, qPrintable(file + u':' + QString::number(record.lineNumber)));
            for (const Move &move : record.bestMoves + record.avoidMoves)
                QVERIFY(board->IsLegal(move));
            // The totals catch moves that are lost without a problem text, which the comparison of
            // problems cannot see.
            moves += record.bestMoves.size() + record.avoidMoves.size();
            points += record.points.size();
        }
    }
    // As text ":10:" sorts before ":3:", so both lists are sorted the same way and the order of
    // files and lines does not matter. `known` holds 80 texts: 6 of kaufman.epd and 14 + 60 of
    // destructive.epd.
    problems.sort();
    known.sort();
    QCOMPARE(problems, known);
    // Every bm and am written in the files (outside quotes), less those of the known lines.
    QCOMPARE(moves, 2910);
    // Every item of the c0 lists of sts-v3.epd; the other suites' c0 are comments.
    QCOMPARE(points, 5397);
}

QTEST_GUILESS_MAIN(TestEpdRecord)
#include "tst_epdrecord.moc"
