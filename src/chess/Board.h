#pragma once

// The rules of chess: a position read from FEN, its legal moves, and playing them.

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <array>
#include <optional>

namespace vrk::chess {

enum class Color : quint8
{
    White,
    Black
};

enum class PieceType : quint8
{
    None,
    Pawn,
    Knight,
    Bishop,
    Rook,
    Queen,
    King
};

constexpr Color Opposite(Color color)
{
    return color == Color::White ? Color::Black : Color::White;
}

/// The piece type of a FEN or SAN letter in either case ("N", "n": knight), None for any other.
PieceType PieceTypeFromLetter(QChar letter);

/// Squares are numbered 0 = a1, 1 = b1, ..., 7 = h1, 8 = a2, ..., 63 = h8.
constexpr int FileOf(int square)
{
    return square & 7;
}
constexpr int RankOf(int square)
{
    return square >> 3;
}
constexpr int SquareAt(int file, int rank)
{
    return rank * 8 + file;
}

/// "e4" for square 28.
QString SquareName(int square);
/// The square named by two characters such as "e4", or nothing.
std::optional<int> ParseSquare(QStringView name);

/// One move: its squares and, for a pawn reaching the last rank, the piece it becomes. Castling is
/// the king's move of two squares (e1g1).
struct Move
{
    int from = 0;
    int to = 0;
    PieceType promotion = PieceType::None;

    bool operator==(const Move &) const = default;
};

/// A chess position: pieces, side to move, castling rights, en passant square and move counters.
class Board
{
public:
    /// The position of a FEN of 4 to 6 fields (missing counters read as "0 1"), or nothing with
    /// the reason in `error`. Castling rights whose king or rook is not on its square, and an en
    /// passant square no pawn can have just passed, are dropped, as they cannot matter.
    static std::optional<Board> FromFen(QStringView fen, QString *error = nullptr);
    /// The initial position of a game.
    static Board StartPosition();

    /// The position as a FEN of six fields.
    QString Fen() const;

    /// Every legal move, in no particular order.
    QList<Move> LegalMoves() const;
    /// Whether `move` is one of LegalMoves().
    bool IsLegal(Move move) const;
    /// Plays a legal move and returns true; any other move leaves the board unchanged (false).
    bool Play(Move move);

    /// Whether the side to move is in check.
    bool InCheck() const;
    /// In check with no legal move.
    bool IsCheckmate() const;
    /// Not in check with no legal move.
    bool IsStalemate() const;
    /// Whether a legal or pseudo-legal `move` takes a piece (en passant included).
    bool IsCapture(Move move) const;

    Color SideToMove() const { return m_side; }
    /// The kind of piece on a square, None when it is empty or the number is not a square.
    PieceType PieceAt(int square) const;
    /// The colour of the piece on a square, nothing when it is empty.
    std::optional<Color> ColorAt(int square) const;
    /// The square behind a pawn that has just moved two squares, or -1.
    int EnPassantSquare() const { return m_enPassant; }
    int HalfmoveClock() const { return m_halfmoves; }
    int FullmoveNumber() const { return m_fullmoves; }

    bool operator==(const Board &) const = default;

private:
    friend struct MoveGenerator;

    std::array<quint8, 64> m_squares{};
    Color m_side = Color::White;
    quint8 m_castling = 0;
    qint8 m_enPassant = -1;
    std::array<qint8, 2> m_kings{};
    int m_halfmoves = 0;
    int m_fullmoves = 1;
};

/// The number of leaf positions `depth` plies below `board` (1 at depth 0).
quint64 Perft(const Board &board, int depth);

} // namespace vrk::chess
