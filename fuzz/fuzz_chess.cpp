// Fuzz target: every line of arbitrary bytes read as an EPD line. What a record holds must hold
// together: its FEN reads back to itself, its moves are legal there, and in every position read,
// every legal move survives SAN and UCI both ways and playing it gives a position whose FEN reads
// back to the same board.

#include "FuzzSupport.h"
#include "chess/EpdRecord.h"
#include "chess/Notation.h"

using namespace vrk::chess;

namespace {

void CheckPosition(const Board &board)
{
    quint64 replies = 0;
    for (const Move &move : board.LegalMoves()) {
        const QString san = ToSan(board, move);
        const std::optional<Move> fromSan = ParseSan(board, san);
        FUZZ_CHECK(fromSan && *fromSan == move);
        const std::optional<Move> fromUci = ParseUci(board, ToUci(move));
        FUZZ_CHECK(fromUci && *fromUci == move);
        Board next = board;
        FUZZ_CHECK(next.Play(move));
        const std::optional<Board> again = Board::FromFen(next.Fen());
        FUZZ_CHECK(again && *again == next);
        replies += quint64(next.LegalMoves().size());
    }
    FUZZ_CHECK(Perft(board, 2) == replies);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = vrk::fuzz::Bytes(data, size);
    int lineNumber = 0, positionsChecked = 0;
    for (const QByteArray &line : bytes.split('\n')) {
        const EpdRecord record = ParseEpdLine(line, ++lineNumber);
        FUZZ_CHECK(record.lineNumber == lineNumber);
        if (record.fen.isEmpty()) {
            FUZZ_CHECK(!record.problem.isEmpty());
            continue;
        }
        const std::optional<Board> board = Board::FromFen(record.fen);
        FUZZ_CHECK(board && board->Fen() == record.fen);
        for (const Move &move : record.bestMoves + record.avoidMoves)
            FUZZ_CHECK(board->IsLegal(move));
        for (const auto &[move, points] : record.points)
            FUZZ_CHECK(board->IsLegal(move) && points >= 0);
        // The move checks cost far more than reading; a few positions per input keep runs fast.
        if (++positionsChecked <= 4)
            CheckPosition(*board);
    }
    return 0;
}
