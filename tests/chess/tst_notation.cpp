// SAN and UCI moves, read as test suites and engines write them, and written back.

#include "chess/Board.h"
#include "chess/EpdRecord.h"
#include "chess/Notation.h"

#include <QDir>
#include <QTest>

using namespace vrk::chess;

namespace {

const char *const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Two knights and two rooks that can reach the same squares, castling both ways, a pawn that can
// take en passant and one that can promote by moving or by taking.
const char *const Crowded = "r3k2r/1P6/8/3pP3/8/1N3N2/8/R3K2R w KQkq d6 0 1";
// White can promote on a8 by pushing, on c8 by pushing, and on b8 by taking the rook from either
// side. The king on e8 stands on the same rank, so a queen or rook on c8 gives check across the
// empty d8.
const char *const Promotions = "1r2k3/P1P5/8/8/8/8/8/4K3 w - - 0 1";

// Builds the board for a test row. A FEN that Board refuses ends the whole program through qFatal,
// so callers use the result without checking it and a mistyped row cannot pass for a parser
// failure.
Board Position(const QString &fen)
{
    const std::optional<Board> board = Board::FromFen(fen);
    if (!board)
        qFatal("bad test position %s", qPrintable(fen));
    return *board;
}

} // namespace

// Qt Test runs each slot once per row of the table filled by the slot of the same name ending in
// _data; everyLegalMoveOfTheSuites_roundTrips has no table and runs once. Moves are compared as
// UCI text or as Move values, so ParseSan, ToSan, ParseUci and ToUci check one another against
// Board::LegalMoves.
class TestNotation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseSan_readsSuiteForms_data();
    void parseSan_readsSuiteForms();
    void parseSan_refusesWrongMoves_data();
    void parseSan_refusesWrongMoves();
    void toSan_writesStandardForm_data();
    void toSan_writesStandardForm();
    void everyLegalMove_roundTripsThroughSanAndUci_data();
    void everyLegalMove_roundTripsThroughSanAndUci();
    void everyLegalMoveOfTheSuites_roundTrips();
    void parseUci_acceptsOnlyLegalMoves_data();
    void parseUci_acceptsOnlyLegalMoves();
};

// Spellings that ParseSan must accept, each with the UCI text of the one move it stands for. The
// column names and types must match the QFETCH lines of the test, and each row streams its values
// in column order.
void TestNotation::parseSan_readsSuiteForms_data()
{
    QTest::addColumn<QString>("fen");
    QTest::addColumn<QString>("san");
    QTest::addColumn<QString>("uci");
    QTest::newRow("pawn push") << StartFen << "e4"
                               << "e2e4";
    QTest::newRow("knight") << StartFen << "Nf3"
                            << "g1f3";
    // Nf3 gives no check from the start position, so the row shows that a wrong check mark does
    // not make a move fail; the same holds for the mate mark on e4 below.
    QTest::newRow("check and marks ignored") << StartFen << "Nf3+!?"
                                             << "g1f3";
    QTest::newRow("loose check mark") << StartFen << "Nf3 +"
                                      << "g1f3";
    QTest::newRow("mate mark ignored") << StartFen << "e4#"
                                       << "e2e4";
    QTest::newRow("pawn capture with x") << Crowded << "exd6"
                                         << "e5d6";
    QTest::newRow("pawn capture without x") << Crowded << "ed6"
                                            << "e5d6";
    // The pawn lands on the empty d6 and takes the pawn on d5; the suffix and the check mark after
    // it must both be dropped before the move is matched.
    QTest::newRow("en passant marked") << Crowded << "exd6 e.p.+"
                                       << "e5d6";
    // The knights on b3 and f3 both reach d4, so the file letter decides.
    QTest::newRow("disambiguation by file") << Crowded << "Nbd4"
                                            << "b3d4";
    QTest::newRow("disambiguation by square") << Crowded << "Nf3d4"
                                              << "f3d4";
    // Both rooks stand on the a-file, on a4 and a2, with a3 between them. A file letter would not
    // separate them, so the rank digit has to.
    QTest::newRow("disambiguation by rank") << "7k/8/8/8/R7/8/R7/K7 w - - 0 1"
                                            << "R4a3"
                                            << "a4a3";
    // The king on e1 keeps the h1 rook from d1, so plain Rd1 would already be clear. Naming the
    // file where it is not needed must still be accepted.
    QTest::newRow("rook by file") << Crowded << "Rad1"
                                  << "a1d1";
    QTest::newRow("piece capture without x") << Crowded << "Ra8"
                                             << "a1a8";
    QTest::newRow("piece capture with x") << Crowded << "Rxa8+"
                                          << "a1a8";
    QTest::newRow("castling king side") << Crowded << "O-O"
                                        << "e1g1";
    QTest::newRow("castling with zeros") << Crowded << "0-0"
                                         << "e1g1";
    QTest::newRow("castling queen side") << Crowded << "O-O-O"
                                         << "e1c1";
    QTest::newRow("castling with zeros queen side") << Crowded << "0-0-0+"
                                                    << "e1c1";
    // Castling text names no side: with Black to move the same O-O-O means e8c8 instead of e1c1.
    QTest::newRow("black castles") << "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"
                                   << "O-O-O"
                                   << "e8c8";
    QTest::newRow("promotion with =") << Promotions << "a8=Q"
                                      << "a7a8q";
    QTest::newRow("promotion without =") << Promotions << "a8N"
                                         << "a7a8n";
    QTest::newRow("promotion in lower case") << Promotions << "c8q"
                                             << "c7c8q";
    QTest::newRow("promotion with blanks") << Promotions << "a8 = B"
                                           << "a7a8b";
    QTest::newRow("promotion by capture") << Promotions << "axb8=R+"
                                          << "a7b8r";
    QTest::newRow("promotion by capture without x") << Promotions << "ab8R"
                                                    << "a7b8r";
    QTest::newRow("coordinates") << StartFen << "g1f3"
                                 << "g1f3";
    QTest::newRow("coordinates with hyphen") << StartFen << "Ng1-f3"
                                             << "g1f3";
    // Castling in coordinates is the king's own two-square move, accepted here although Kg1 is
    // refused as SAN in the next table.
    QTest::newRow("coordinates of castling") << Crowded << "e1g1"
                                             << "e1g1";
    QTest::newRow("pawn with its letter") << StartFen << "Pe4"
                                          << "e2e4";
}

void TestNotation::parseSan_readsSuiteForms()
{
    QFETCH(QString, fen);
    QFETCH(QString, san);
    QFETCH(QString, uci);
    const Board board = Position(fen);
    QString error;
    const std::optional<Move> move = ParseSan(board, san, &error);
    // A failed check returns from the test here and shows the parser's reason, so the dereference
    // below is reached only with a move present.
    QVERIFY2(move, qPrintable(error));
    QCOMPARE(ToUci(*move), uci);
}

// Texts that ParseSan must refuse, with a part of the reason it must give. The reasons keep apart
// text that is not a move, a move that is not legal, one that fits several pieces, and a promotion
// without its piece.
void TestNotation::parseSan_refusesWrongMoves_data()
{
    QTest::addColumn<QString>("fen");
    QTest::addColumn<QString>("san");
    QTest::addColumn<QString>("error");
    QTest::newRow("impossible") << StartFen << "Nf4"
                                << "\"Nf4\" is not legal here";
    // The message lists the candidates in the form that would have been clear, so a reader can
    // correct the text straight from it.
    QTest::newRow("ambiguous knight") << Crowded << "Nd4"
                                      << "\"Nd4\" is ambiguous here (Nbd4, Nfd4)";
    QTest::newRow("ambiguous rook") << "7k/8/8/8/R7/8/R7/K7 w - - 0 1"
                                    << "Ra3"
                                    << "is ambiguous here (R2a3, R4a3)";
    QTest::newRow("promotion piece missing") << Promotions << "c8"
                                             << "\"c8\" does not say what the pawn becomes";
    // The knight can go to f3, but nothing stands there. A written x is held to the position,
    // while a capture written without x is accepted in the table above.
    QTest::newRow("capture of an empty square") << StartFen << "Nxf3"
                                                << "\"Nxf3\" is not legal here";
    QTest::newRow("king step is not castling") << Crowded << "Kg1"
                                               << "is not legal here";
    // The rook on f2 attacks f1, the square the king crosses on its way to g1. The king is not in
    // check on e1, so only the crossing makes this illegal.
    QTest::newRow("castling through check") << "r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1"
                                            << "O-O"
                                            << "\"O-O\" is not legal here";
    // King and rooks stand on their home squares with free paths, yet the FEN grants castling to
    // Black alone.
    QTest::newRow("castling without the right") << "r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1"
                                                << "O-O-O"
                                                << "is not legal here";
    QTest::newRow("malformed") << StartFen << "Bcx3"
                               << "\"Bcx3\" is not a move";
    QTest::newRow("empty") << StartFen << " + "
                           << "is not a move";
    QTest::newRow("promotion to king") << Promotions << "a8=K"
                                       << "is not a move";
    // The text is well formed, so it is refused as illegal and not as unreadable: no pawn promotes
    // on e4.
    QTest::newRow("promotion of a non-promotion") << StartFen << "e4=Q"
                                                  << "is not legal here";
}

void TestNotation::parseSan_refusesWrongMoves()
{
    QFETCH(QString, fen);
    QFETCH(QString, san);
    QFETCH(QString, error);
    QString reason;
    QVERIFY(!ParseSan(Position(fen), san, &reason));
    // The row's text needs only to occur in the reason, which lets rows leave out the quoted move.
    // The full reason is shown when it does not.
    QVERIFY2(reason.contains(error), qPrintable(reason));
}

// The one spelling ToSan must write for each move, where ParseSan accepts several. The move is
// given in UCI so that the input does not depend on the SAN reader.
void TestNotation::toSan_writesStandardForm_data()
{
    QTest::addColumn<QString>("fen");
    QTest::addColumn<QString>("uci");
    QTest::addColumn<QString>("san");
    QTest::newRow("pawn") << StartFen << "e2e4"
                          << "e4";
    QTest::newRow("knight") << StartFen << "b1c3"
                            << "Nc3";
    QTest::newRow("file tells apart") << Crowded << "b3d4"
                                      << "Nbd4";
    QTest::newRow("rank tells apart") << "7k/8/8/8/R7/8/R7/K7 w - - 0 1"
                                      << "a2a3"
                                      << "R2a3";
    // Queens on c3, e3 and c1 all reach d2. The file c is shared with c1 and the rank 3 with e3,
    // so only the full square tells the moving queen apart.
    QTest::newRow("square tells apart") << "k7/8/8/8/8/2Q1Q3/8/K1Q5 w - - 0 1"
                                        << "c3d2"
                                        << "Qc3d2";
    QTest::newRow("capture with check") << Crowded << "a1a8"
                                        << "Rxa8+";
    QTest::newRow("en passant") << Crowded << "e5d6"
                                << "exd6";
    QTest::newRow("castling") << Crowded << "e1c1"
                              << "O-O-O";
    QTest::newRow("promotion with check") << Promotions << "c7c8q"
                                          << "c8=Q+";
    QTest::newRow("promotion by capture") << Promotions << "a7b8n"
                                          << "axb8=N";
    // The rook covers the back rank and the king on g8 is shut in by its own pawns on f7, g7 and
    // h7, so the mark is # and not +.
    QTest::newRow("mate") << "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"
                          << "a1a8"
                          << "Ra8#";
    QTest::newRow("illegal gives nothing") << StartFen << "e2e5"
                                           << "";
}

void TestNotation::toSan_writesStandardForm()
{
    QFETCH(QString, fen);
    QFETCH(QString, uci);
    QFETCH(QString, san);
    const Board board = Position(fen);
    // Both squares are dereferenced unchecked below, so the first four characters of a row's UCI
    // text must be two valid squares.
    const std::optional<int> from = ParseSquare(QStringView(uci).first(2));
    const std::optional<int> to = ParseSquare(QStringView(uci).sliced(2, 2));
    Move move{*from, *to, PieceType::None};
    // A legal move comes from ParseUci with its promotion piece filled in. Otherwise the bare from
    // and to squares remain, which lets a row hand ToSan a move such as e2e5 that ParseUci would
    // not deliver.
    if (const std::optional<Move> legal = ParseUci(board, uci))
        move = *legal;
    QCOMPARE(ToSan(board, move), san);
}

void TestNotation::everyLegalMove_roundTripsThroughSanAndUci_data()
{
    QTest::addColumn<QString>("fen");
    QTest::newRow("start") << StartFen;
    QTest::newRow("crowded") << Crowded;
    QTest::newRow("promotions") << Promotions;
    QTest::newRow("kiwipete")
        << "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    QTest::newRow("three queens") << "k7/8/8/8/8/2Q1Q3/8/K1Q5 w - - 0 1";
    // Mirrors the Promotions position with the colours exchanged, so that pawns moving down to the
    // first rank are covered as well.
    QTest::newRow("black promotes") << "4k3/8/8/8/8/8/p1p5/1R2K3 b - - 0 1";
}

// Writes each legal move as SAN and as UCI and reads both back in the same position. Any two moves
// that shared a spelling would fail, since at most one of them could come back equal to itself.
void TestNotation::everyLegalMove_roundTripsThroughSanAndUci()
{
    QFETCH(QString, fen);
    const Board board = Position(fen);
    const QList<Move> moves = board.LegalMoves();
    // Without a legal move the loop would pass having checked nothing.
    QVERIFY(!moves.isEmpty());
    for (const Move &move : moves) {
        const QString san = ToSan(board, move);
        QString error;
        const std::optional<Move> fromSan = ParseSan(board, san, &error);
        QVERIFY2(fromSan && *fromSan == move, qPrintable(san + u' ' + error));
        const std::optional<Move> fromUci = ParseUci(board, ToUci(move));
        QVERIFY2(fromUci && *fromUci == move, qPrintable(ToUci(move)));
    }
}

void TestNotation::everyLegalMoveOfTheSuites_roundTrips()
{
    // Thousands of real positions, with their pins, checks and crowded disambiguations.
    const QDir folder(QStringLiteral(VRK_TEST_DATA_DIR "/epd"));
    qsizetype moves = 0;
    for (const QString &file : folder.entryList({QStringLiteral("*.epd")}, QDir::Files)) {
        for (const EpdRecord &record : ReadEpdSuite(folder.filePath(file)).records) {
            const std::optional<Board> board = Board::FromFen(record.fen);
            // A record whose FEN cannot be read is skipped, not failed; the count at the end
            // guards against too many being lost this way.
            if (!board)
                continue;
            for (const Move &move : board->LegalMoves()) {
                const QString san = ToSan(*board, move);
                const std::optional<Move> fromSan = ParseSan(*board, san);
                const std::optional<Move> fromUci = ParseUci(*board, ToUci(move));
                // The empty results are tested before they are dereferenced. The failure names the
                // file, the record's line and both spellings, enough to find the position again.
                if (!fromSan || *fromSan != move || !fromUci || *fromUci != move)
                    QFAIL(qPrintable(QStringLiteral("%1:%2: %3 (%4)")
                                         .arg(file)
                                         .arg(record.lineNumber)
                                         .arg(san, ToUci(move))));
                ++moves;
            }
        }
    }
    // A missing or empty folder gives an empty file list and no failure in the loops, so the
    // number of moves checked is itself a condition.
    QVERIFY(moves > 100000);
}

void TestNotation::parseUci_acceptsOnlyLegalMoves_data()
{
    QTest::addColumn<QString>("fen");
    QTest::addColumn<QString>("uci");
    QTest::addColumn<QString>("expected");
    QTest::newRow("legal") << StartFen << "e2e4"
                           << "e2e4";
    QTest::newRow("with blanks") << StartFen << " g1f3\r\n"
                                 << "g1f3";
    QTest::newRow("castling") << Crowded << "e1g1"
                              << "e1g1";
    QTest::newRow("promotion") << Promotions << "a7a8q"
                               << "a7a8q";
    QTest::newRow("promotion letter upper case") << Promotions << "a7a8N"
                                                 << "a7a8n";
    // Four legal moves run from a7 to a8, one for each promotion piece, so the squares alone do
    // not single one out.
    QTest::newRow("promotion missing") << Promotions << "a7a8"
                                       << "";
    QTest::newRow("promotion where none is") << StartFen << "e2e4q"
                                             << "";
    QTest::newRow("illegal") << StartFen << "e2e5"
                             << "";
    QTest::newRow("null move") << StartFen << "0000"
                               << "";
    QTest::newRow("off the board") << StartFen << "e2e9"
                                   << "";
    QTest::newRow("san") << StartFen << "Nf3"
                         << "";
    QTest::newRow("empty") << StartFen << ""
                           << "";
}

void TestNotation::parseUci_acceptsOnlyLegalMoves()
{
    QFETCH(QString, fen);
    QFETCH(QString, uci);
    QFETCH(QString, expected);
    const std::optional<Move> move = ParseUci(Position(fen), uci);
    // A refused move becomes an empty string, so one comparison covers both outcomes. Accepted
    // moves are written back by ToUci, which gives the promotion letter in lower case whatever the
    // input had.
    QCOMPARE(move ? ToUci(*move) : QString(), expected);
}

// Supplies a main without a GUI application, so the tests need no display. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and must be known by
// then.
QTEST_GUILESS_MAIN(TestNotation)
#include "tst_notation.moc"
