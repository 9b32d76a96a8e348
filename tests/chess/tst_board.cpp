// Board: FEN in and out, legal moves counted by perft against the published counts, playing moves.

#include "chess/Board.h"
#include "chess/Notation.h"

#include <QTest>

using namespace vrk::chess;

namespace {

const char *const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char *const Kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

// Reads a position the test itself relies on. A bad one ends the whole program through qFatal,
// since QVERIFY returns without a value and so cannot be used in a function that returns a Board.
Board Position(const char *fen)
{
    QString error;
    const std::optional<Board> board = Board::FromFen(QString::fromLatin1(fen), &error);
    if (!board)
        qFatal("bad test position %s: %s", fen, qPrintable(error));
    return *board;
}

} // namespace

// QTest runs the private slots as tests. A slot ending in _data is not a test itself: it fills the
// table for the slot of the same name without the suffix, which then runs once for each row and
// reads the columns with QFETCH under the same names and types.
class TestBoard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void perft_matchesPublishedCounts_data();
    void perft_matchesPublishedCounts();
    void fromFen_normalisesToSixFields_data();
    void fromFen_normalisesToSixFields();
    void fromFen_rejectsWrongPositions_data();
    void fromFen_rejectsWrongPositions();
    void play_updatesRightsSquaresAndCounters_data();
    void play_updatesRightsSquaresAndCounters();
    void play_refusesIllegalMove();
    void endings_checkMateAndStalemate_data();
    void endings_checkMateAndStalemate();
};

void TestBoard::perft_matchesPublishedCounts_data()
{
    QTest::addColumn<QString>("fen");
    QTest::addColumn<int>("depth");
    QTest::addColumn<quint64>("nodes");
    // The standard perft positions; the depths keep this test at a few seconds under sanitizers
    // (bench/perft_bench.sh goes deeper).
    struct Case
    {
        const char *name;
        const char *fen;
        // Entry 0 is for depth 1, so the length of the list sets how deep a position is searched.
        QList<quint64> counts;
    };
    // The mirrored row is position 4 with the colours swapped and the board flipped, so its counts
    // must be the same; a difference points to code that treats White and Black unequally.
    const Case cases[] = {
        {"start", StartFen, {20, 400, 8902, 197281, 4865609}},
        {"kiwipete", Kiwipete, {48, 2039, 97862, 4085603}},
        {"position 3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238, 674624}},
        {"position 4",
         "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
         {6, 264, 9467, 422333}},
        {"position 4 mirrored",
         "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
         {6, 264, 9467, 422333}},
        {"position 5",
         "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
         {44, 1486, 62379}},
        {"position 6",
         "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
         {46, 2079, 89890}},
    };
    for (const Case &c : cases) {
        // One row for each depth, so the first failing row shows the shallowest wrong depth. Row
        // "start depth 3" expects counts[2], which is 8902.
        for (int depth = 1; depth <= c.counts.size(); ++depth) {
            QTest::addRow("%s depth %d", c.name, depth)
                << QString::fromLatin1(c.fen) << depth << c.counts[depth - 1];
        }
    }
}

void TestBoard::perft_matchesPublishedCounts()
{
    QFETCH(QString, fen);
    QFETCH(int, depth);
    QFETCH(quint64, nodes);
    const std::optional<Board> board = Board::FromFen(fen);
    QVERIFY(board);
    QCOMPARE(Perft(*board, depth), nodes);
}

void TestBoard::fromFen_normalisesToSixFields_data()
{
    QTest::addColumn<QString>("fen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("six fields") << StartFen << StartFen;
    QTest::newRow("four fields get 0 1")
        << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -" << StartFen;
    QTest::newRow("five fields") << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 7"
                                 << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 7 1";
    QTest::newRow("extra blanks and tabs")
        << "  rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR \t w  KQkq  -  0  1 " << StartFen;
    QTest::newRow("move number 0 read as 1")
        << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0" << StartFen;
    // The a8 rook and the b8 knight have changed places, so only Black's queen side right goes:
    // KQkq becomes KQk.
    QTest::newRow("castling right without its rook dropped")
        << "nrbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
        << "nrbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQk - 0 1";
    QTest::newRow("castling rights without kings on their squares dropped")
        << "krr5/8/8/8/8/8/8/4K3 w kq - 0 1"
        << "krr5/8/8/8/8/8/8/4K3 w - - 0 1";
    // Black's pawn on d5 has just passed d6 and White's pawn on e5 can take it there, so the
    // square stays.
    QTest::newRow("usable en passant square kept")
        << "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"
        << "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3";
    // No black pawn stands on d5, so none can have passed d6. The square is dropped without
    // rejecting the position, and the counters 0 3 stay.
    QTest::newRow("en passant square no pawn passed dropped")
        << "rnbqkbnr/pppppppp/8/4P3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"
        << "rnbqkbnr/pppppppp/8/4P3/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3";
    QTest::newRow("many promoted pieces are still a position")
        << "rnbqkbnr/nnnnnnnn/8/8/8/8/NNNNNNNN/RNBQKBNR w KQkq - 0 1"
        << "rnbqkbnr/nnnnnnnn/8/8/8/8/NNNNNNNN/RNBQKBNR w KQkq - 0 1";
}

void TestBoard::fromFen_normalisesToSixFields()
{
    QFETCH(QString, fen);
    QFETCH(QString, expected);
    QString error;
    const std::optional<Board> board = Board::FromFen(fen, &error);
    QVERIFY2(board, qPrintable(error));
    QCOMPARE(board->Fen(), expected);
}

void TestBoard::fromFen_rejectsWrongPositions_data()
{
    QTest::addColumn<QString>("fen");
    QTest::addColumn<QString>("error");
    QTest::newRow("three fields") << "8/8/8/8/8/8/8/K6k w -"
                                  << "4 to 6 fields";
    QTest::newRow("seven fields") << "8/8/8/8/8/8/8/K6k w - - 0 1 x"
                                  << "4 to 6 fields";
    QTest::newRow("seven ranks") << "8/8/8/8/8/8/K6k w - -"
                                 << "7 ranks";
    // Ranks are written from 8 down to 1, so the fourth group is rank 5.
    QTest::newRow("rank too short") << "8/8/8/6/8/8/8/K6k w - -"
                                    << "rank 5 has 6 squares";
    QTest::newRow("rank too long") << "8/8/8/8/8/8/8/K6kp w - -"
                                   << "rank 1 has more than 8";
    QTest::newRow("digit overflow") << "8/8/8/8/8/8/8/K6k1 w - -"
                                    << "rank 1 has more than 8";
    QTest::newRow("bad piece letter") << "8/8/8/8/8/8/8/K5xk w - -"
                                      << "\"x\" is not a piece";
    QTest::newRow("slashes missing") << "rnbqkbnr.pppppppp.8.8.8.8.PPPPPPPP.RNBQKBNR w - -"
                                     << "1 ranks";
    QTest::newRow("zero") << "rnbqk0nr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -"
                          << "\"0\" is not a piece";
    QTest::newRow("no black king") << "8/8/8/8/8/8/8/K7 w - -"
                                   << "white has 1, black 0";
    QTest::newRow("three kings") << "rnkqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -"
                                 << "white has 1, black 2";
    QTest::newRow("pawn on back rank") << "pnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -"
                                       << "pawn stands on rank 8";
    QTest::newRow("bad side") << "8/8/8/8/8/8/8/K6k K - -"
                              << "\"K\" is not a side";
    QTest::newRow("bad castling") << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQAb -"
                                  << "\"KQAb\" is not a castling right";
    // Five fields, so the count is accepted; the fourth is "-1", read as the en passant square and
    // not as a clock.
    QTest::newRow("bad en passant") << "8/8/8/8/8/8/8/K6k w - -1 12"
                                    << "\"-1\" is not an en passant square";
    QTest::newRow("negative clock") << "8/8/8/8/8/8/8/K6k w - - -1 12"
                                    << "\"-1\" is not a halfmove clock";
    QTest::newRow("bad move number") << "8/8/8/8/8/8/8/K6k w - - 0 x"
                                     << "\"x\" is not a move";
    // The queen on a1 attacks the king on a8 along the open file with White to move, so Black
    // would have left the king in check.
    QTest::newRow("side not to move in check") << "k7/8/8/8/8/8/8/QK6 w - -"
                                               << "side not to move is in check";
}

void TestBoard::fromFen_rejectsWrongPositions()
{
    QFETCH(QString, fen);
    QFETCH(QString, error);
    QString reason;
    QVERIFY(!Board::FromFen(fen, &reason));
    // The table holds fragments of the messages, so the wording around them may change without
    // touching the rows; the quoted field or the rank number must still be there.
    QVERIFY2(reason.contains(error), qPrintable(reason));
}

void TestBoard::play_updatesRightsSquaresAndCounters_data()
{
    QTest::addColumn<QString>("fen");
    QTest::addColumn<QString>("uci");
    QTest::addColumn<QString>("expected");
    // The square e3 is set although no black pawn can take there.
    QTest::newRow("double push sets en passant")
        << StartFen << "e2e4"
        << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    // A quiet knight move clears e3 and raises the halfmove clock to 1; the move number goes up
    // only after Black's move, here from 1 to 2.
    QTest::newRow("black move counts the move number")
        << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"
        << "g8f6"
        << "rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2";
    // The captured pawn stands on d5, not on the target square d6, so a second square must be
    // emptied. The clock stays at 0.
    QTest::newRow("en passant takes the pawn")
        << "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"
        << "e5d6"
        << "rnbqkbnr/ppp1pppp/3P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3";
    QTest::newRow("castling king side moves the rook") << "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10"
                                                       << "e1g1"
                                                       << "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 4 10";
    QTest::newRow("castling queen side moves the rook") << "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 10"
                                                        << "e8c8"
                                                        << "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 4 11";
    QTest::newRow("rook move drops one right") << "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"
                                               << "a1a2"
                                               << "r3k2r/8/8/8/8/8/R7/4K2R b Kkq - 1 1";
    // Two rights go at once: White's K because the rook left h1, Black's k because its rook on h8
    // was taken. Q and q stay.
    QTest::newRow("capturing a rook drops its right") << "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"
                                                      << "h1h8"
                                                      << "r3k2R/8/8/8/8/8/8/R3K3 b Qq - 0 1";
    // The fifth letter of the move names the new piece. A pawn move resets the clock from 5 to 0,
    // and the number stays 40 because White moved.
    QTest::newRow("promotion") << "8/P6k/8/8/8/8/8/K7 w - - 5 40"
                               << "a7a8n"
                               << "N7/7k/8/8/8/8/8/K7 b - - 0 40";
}

void TestBoard::play_updatesRightsSquaresAndCounters()
{
    QFETCH(QString, fen);
    QFETCH(QString, uci);
    QFETCH(QString, expected);
    Board board = *Board::FromFen(fen);
    const std::optional<Move> move = ParseUci(board, uci);
    QVERIFY(move);
    QVERIFY(board.Play(*move));
    QCOMPARE(board.Fen(), expected);
}

void TestBoard::play_refusesIllegalMove()
{
    // Pinned knight, a square off the board, an empty square: none changes the board.
    Board board = Position("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    const Board before = board;
    // Squares count from a1 = 0 along the ranks, so 12 is e2 and 29 is f4. That knight move would
    // open the e file to the rook on e7; 64 and -1 lie outside 0 to 63, and 20 (e3) is empty.
    for (const Move move : {Move{12, 29}, Move{12, 64}, Move{-1, 3}, Move{20, 28}}) {
        QVERIFY(!board.Play(move));
        // Compared after every refusal, since a half-made move would leave the board changed even
        // though Play returned false.
        QCOMPARE(board, before);
    }
    // The king can go to d1, d2, f1 and f2; the knight has no move, as every knight move leaves
    // the e file.
    QCOMPARE(board.LegalMoves().size(), 4); // the king's moves only
}

void TestBoard::endings_checkMateAndStalemate_data()
{
    QTest::addColumn<QString>("fen");
    QTest::addColumn<bool>("inCheck");
    QTest::addColumn<bool>("mate");
    QTest::addColumn<bool>("stalemate");
    QTest::newRow("back rank mate") << "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1" << true << true << false;
    QTest::newRow("quiet") << "6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1" << false << false << false;
    // No legal move, as in mate, but also no check: queen and king cover a7, b7 and b8.
    QTest::newRow("stalemate") << "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1" << false << false << true;
    // In check, but a7, b7 and b8 are free, so this must not count as mate.
    QTest::newRow("check by knight") << "k7/8/1N6/8/8/8/8/K7 b - - 0 1" << true << false << false;
}

void TestBoard::endings_checkMateAndStalemate()
{
    QFETCH(QString, fen);
    QFETCH(bool, inCheck);
    QFETCH(bool, mate);
    QFETCH(bool, stalemate);
    const Board board = *Board::FromFen(fen);
    QCOMPARE(board.InCheck(), inCheck);
    QCOMPARE(board.IsCheckmate(), mate);
    QCOMPARE(board.IsStalemate(), stalemate);
}

// Creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestBoard)
#include "tst_board.moc"
