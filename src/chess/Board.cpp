/*
 * Reads chess positions from FEN text, generates the legal moves of the side to move and plays
 * them on an array of 64 squares. PseudoLegal first collects moves by how the pieces walk; Legal
 * then plays each on a copy of the board and keeps those that leave the mover's king unattacked.
 * Attacked is the shared test behind check, castling and that filter. Read establishes what the
 * generator relies on without testing it again: one king a side, no pawn on an end rank, castling
 * rights that match the pieces. Make keeps these true as long as it gets a move the generator
 * produced.
 */
#include "Board.h"

#include <QList>
#include <cstdlib>

namespace vrk::chess {

namespace {

// A square holds 0 when empty, else the piece type (1..6) plus 8 for a black piece.
constexpr quint8 BlackBit = 8;

// A black knight is 2 | 8 = 10. The type must not be None for Black: the result would be 8, which
// the tests against 0 take for an occupied square.
constexpr quint8 Piece(Color color, PieceType type)
{
    return quint8(quint8(type) | (color == Color::Black ? BlackBit : 0));
}
constexpr PieceType TypeOf(quint8 piece)
{
    return PieceType(piece & 7);
}
// An empty square comes out as White, so callers test for 0 before they ask for the colour.
constexpr Color ColorOf(quint8 piece)
{
    return (piece & BlackBit) ? Color::Black : Color::White;
}

// One bit per right, so that a set of rights fits in a mask of 0 to 15 and can be cut down with a
// single AND.
constexpr quint8 WhiteKingSide = 1, WhiteQueenSide = 2, BlackKingSide = 4, BlackQueenSide = 8;

// Targets of a knight or king jump from each square, with their count.
struct JumpTable
{
    std::array<std::array<qint8, 8>, 64> targets{};
    std::array<quint8, 64> count{};
};

// The count of a square doubles as the next free slot while its row fills. A knight on a1 (0)
// keeps the steps {1, 2} and {2, 1}, giving targets 17 and 10 and a count of 2. Entries past the
// count stay 0, which is also a1, so readers must stop at the count.
constexpr JumpTable MakeJumps(const int (&steps)[8][2])
{
    JumpTable table;
    for (int square = 0; square < 64; ++square) {
        for (const auto &step : steps) {
            const int file = FileOf(square) + step[0], rank = RankOf(square) + step[1];
            // File and rank are tested apart because a step over the edge can still give a valid
            // number: one to the right of h1 (7) is 8, which is a2.
            if (file >= 0 && file < 8 && rank >= 0 && rank < 8)
                table.targets[square][table.count[square]++] = qint8(SquareAt(file, rank));
        }
    }
    return table;
}

constexpr int KnightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                   {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int KingSteps[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                 {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr JumpTable KnightJumps = MakeJumps(KnightSteps);
constexpr JumpTable KingJumps = MakeJumps(KingSteps);

// Ray directions: the first four are straight (rook), the last four diagonal (bishop).
constexpr int RayFile[8] = {1, -1, 0, 0, 1, 1, -1, -1};
constexpr int RayRank[8] = {0, 0, 1, -1, 1, -1, 1, -1};
// Each entry is RayFile + 8 * RayRank of the same index, for example 1 - 8 = -7 for direction 5.
// The three tables must stay in the same order, as the lengths come from the first two and the
// walking uses this one.
constexpr int RayStep[8] = {1, -1, 8, -8, 9, -7, 7, -9};

// How many squares each ray runs from each square before it leaves the board.
constexpr std::array<std::array<quint8, 8>, 64> MakeRayLengths()
{
    std::array<std::array<quint8, 8>, 64> lengths{};
    for (int square = 0; square < 64; ++square) {
        for (int dir = 0; dir < 8; ++dir) {
            int file = FileOf(square) + RayFile[dir], rank = RankOf(square) + RayRank[dir], n = 0;
            while (file >= 0 && file < 8 && rank >= 0 && rank < 8) {
                ++n;
                file += RayFile[dir];
                rank += RayRank[dir];
            }
            lengths[square][dir] = quint8(n);
        }
    }
    return lengths;
}
constexpr auto RayLengths = MakeRayLengths();

// Castling rights kept after a move touches a square (from or to).
constexpr std::array<quint8, 64> MakeCastlingMasks()
{
    std::array<quint8, 64> masks{};
    for (auto &mask : masks)
        mask = 15;
    masks[0] = quint8(15 & ~WhiteQueenSide);
    masks[7] = quint8(15 & ~WhiteKingSide);
    masks[4] = quint8(15 & ~(WhiteKingSide | WhiteQueenSide));
    masks[56] = quint8(15 & ~BlackQueenSide);
    masks[63] = quint8(15 & ~BlackKingSide);
    masks[60] = quint8(15 & ~(BlackKingSide | BlackQueenSide));
    return masks;
}
constexpr auto CastlingMasks = MakeCastlingMasks();

constexpr PieceType PromotionTypes[4] = {PieceType::Queen, PieceType::Rook, PieceType::Bishop,
                                         PieceType::Knight};

// A move as the generator keeps it: trivially constructible, so that a list costs nothing to set
// up in every node of a search.
struct PackedMove
{
    quint8 from;
    quint8 to;
    PieceType promotion;
    bool operator==(const PackedMove &) const = default;
};

constexpr Move Unpack(PackedMove move)
{
    return Move{move.from, move.to, move.promotion};
}

// The array is left uninitialised, so entries from `size` on must not be read. Add has no bounds
// test and rests on Capacity; a new kind of generated move has to be counted there too.
struct MoveList
{
    // Room for the pseudo-legal moves of any position a FEN can give, reachable or not: each of
    // the P pieces of the side to move reaches at most min(27, 64 - P) squares (999 at most in
    // all), each of at most 24 promoting pawn moves counts four times (72 more), castling adds 2.
    static constexpr int Capacity = 999 + 72 + 2;
    std::array<PackedMove, Capacity> moves;
    int size = 0;
    void Add(int from, int to, PieceType promotion = PieceType::None)
    {
        moves[size++] = PackedMove{quint8(from), quint8(to), promotion};
    }
};

} // namespace

// Kept outside the unnamed namespace because Board names vrk::chess::MoveGenerator as its friend;
// a struct of that name inside it would be another type, without access to the private members.
struct MoveGenerator
{
    // Looks outwards from `square` for a piece of `by` that could reach it, instead of generating
    // the enemy's moves. What stands on the square itself does not matter, so castling can ask
    // about empty squares. A pinned piece still counts as an attacker, as the rules of check
    // demand.
    static bool Attacked(const Board &board, int square, Color by)
    {
        const auto &sq = board.m_squares;
        const int file = FileOf(square);
        if (by == Color::White) {
            // A white pawn attacks upwards, so it is sought one rank below: on e4 (28) the
            // candidates are d3 (19) and f3 (21). The file test stops a wrap around the board's
            // side, and the square limit keeps the index from falling below 0 on the first rank.
            // The black case mirrors this at the top.
            if (file > 0 && square >= 9 && sq[square - 9] == Piece(Color::White, PieceType::Pawn))
                return true;
            if (file < 7 && square >= 7 && sq[square - 7] == Piece(Color::White, PieceType::Pawn))
                return true;
        } else {
            if (file < 7 && square <= 54 && sq[square + 9] == Piece(Color::Black, PieceType::Pawn))
                return true;
            if (file > 0 && square <= 56 && sq[square + 7] == Piece(Color::Black, PieceType::Pawn))
                return true;
        }
        const quint8 knight = Piece(by, PieceType::Knight), king = Piece(by, PieceType::King);
        for (int i = 0; i < KnightJumps.count[square]; ++i) {
            if (sq[KnightJumps.targets[square][i]] == knight)
                return true;
        }
        for (int i = 0; i < KingJumps.count[square]; ++i) {
            if (sq[KingJumps.targets[square][i]] == king)
                return true;
        }
        const quint8 queen = Piece(by, PieceType::Queen);
        for (int dir = 0; dir < 8; ++dir) {
            const quint8 slider = Piece(by, dir < 4 ? PieceType::Rook : PieceType::Bishop);
            int to = square;
            for (int n = RayLengths[square][dir]; n > 0; --n) {
                to += RayStep[dir];
                const quint8 piece = sq[to];
                // Empty squares let the ray run on. The first piece met ends it, whether or not it
                // attacks, because it shields whatever stands behind it.
                if (piece == 0)
                    continue;
                if (piece == slider || piece == queen)
                    return true;
                break;
            }
        }
        return false;
    }

    static bool InCheck(const Board &board)
    {
        return Attacked(board, board.m_kings[int(board.m_side)], Opposite(board.m_side));
    }

    // Needs `from` on ranks 1 to 6 counted from 0, otherwise the square ahead would lie off the
    // board. Read refuses pawns on the end ranks, and a pawn that arrives on one is replaced by
    // its promotion piece.
    static void PawnMoves(const Board &board, int from, MoveList &list)
    {
        const auto &sq = board.m_squares;
        const bool white = board.m_side == Color::White;
        const int forward = white ? 8 : -8;
        const int startRank = white ? 1 : 6, lastRank = white ? 7 : 0;
        auto add = [&](int to) {
            if (RankOf(to) == lastRank) {
                for (PieceType type : PromotionTypes)
                    list.Add(from, to, type);
            } else {
                list.Add(from, to);
            }
        };
        const int one = from + forward;
        if (sq[one] == 0) {
            add(one);
            // Tried only when the first square is empty, so a pawn cannot leap over a piece. From
            // e2 (12) it tests e3 (20), then e4 (28). This move cannot reach the last rank and so
            // bypasses `add`.
            if (RankOf(from) == startRank && sq[one + forward] == 0)
                list.Add(from, one + forward);
        }
        for (int side : {-1, 1}) {
            const int file = FileOf(from) + side;
            if (file < 0 || file > 7)
                continue;
            const int to = one + side;
            if (sq[to] != 0 && ColorOf(sq[to]) != board.m_side)
                add(to);
            else if (to == board.m_enPassant)
                list.Add(from, to);
        }
    }

    static void JumpMoves(const Board &board, int from, const JumpTable &table, MoveList &list)
    {
        for (int i = 0; i < table.count[from]; ++i) {
            const int to = table.targets[from][i];
            const quint8 piece = board.m_squares[to];
            if (piece == 0 || ColorOf(piece) != board.m_side)
                list.Add(from, to);
        }
    }

    // Directions run from `firstDir` to `lastDir` inclusive, as indexes into the ray tables. An
    // enemy piece is added as a capture and ends the ray; an own piece ends it without a move.
    static void SlideMoves(const Board &board, int from, int firstDir, int lastDir, MoveList &list)
    {
        for (int dir = firstDir; dir <= lastDir; ++dir) {
            int to = from;
            for (int n = RayLengths[from][dir]; n > 0; --n) {
                to += RayStep[dir];
                const quint8 piece = board.m_squares[to];
                if (piece == 0) {
                    list.Add(from, to);
                    continue;
                }
                if (ColorOf(piece) != board.m_side)
                    list.Add(from, to);
                break;
            }
        }
    }

    // The rook is not looked at: a remaining right already implies that king and rook stand on
    // their home squares, since Read drops rights that do not fit and Make clears them when either
    // square is touched.
    static void CastlingMoves(const Board &board, MoveList &list)
    {
        const bool white = board.m_side == Color::White;
        const quint8 kingSide = white ? WhiteKingSide : BlackKingSide;
        const quint8 queenSide = white ? WhiteQueenSide : BlackQueenSide;
        if (!(board.m_castling & (kingSide | queenSide)))
            return;
        const int king = white ? 4 : 60;
        const Color enemy = Opposite(board.m_side);
        // Castling out of check is forbidden, and this one test covers both sides.
        if (Attacked(board, king, enemy))
            return;
        const auto &sq = board.m_squares;
        // The square the king passes must be safe; the one it lands on is checked with every move.
        if ((board.m_castling & kingSide) && sq[king + 1] == 0 && sq[king + 2] == 0 &&
            !Attacked(board, king + 1, enemy))
            list.Add(king, king + 2);
        // The square next to the rook (b1 or b8) must be empty for the rook to pass, but it may be
        // attacked, since the king does not cross it.
        if ((board.m_castling & queenSide) && sq[king - 1] == 0 && sq[king - 2] == 0 &&
            sq[king - 3] == 0 && !Attacked(board, king - 1, enemy))
            list.Add(king, king - 2);
    }

    // Moves that may leave the own king in check.
    static void PseudoLegal(const Board &board, MoveList &list)
    {
        for (int from = 0; from < 64; ++from) {
            const quint8 piece = board.m_squares[from];
            if (piece == 0 || ColorOf(piece) != board.m_side)
                continue;
            switch (TypeOf(piece)) {
            case PieceType::Pawn:
                PawnMoves(board, from, list);
                break;
            case PieceType::Knight:
                JumpMoves(board, from, KnightJumps, list);
                break;
            case PieceType::Bishop:
                SlideMoves(board, from, 4, 7, list);
                break;
            case PieceType::Rook:
                SlideMoves(board, from, 0, 3, list);
                break;
            case PieceType::Queen:
                SlideMoves(board, from, 0, 7, list);
                break;
            case PieceType::King:
                JumpMoves(board, from, KingJumps, list);
                break;
            case PieceType::None:
                break;
            }
        }
        // Added once after the scan, because JumpMoves covers the king's single steps alone.
        CastlingMoves(board, list);
    }

    // Plays a pseudo-legal move without checking it.
    static void Make(Board &board, PackedMove move)
    {
        auto &sq = board.m_squares;
        quint8 piece = sq[move.from];
        const PieceType type = TypeOf(piece);
        const bool capture = sq[move.to] != 0;
        ++board.m_halfmoves;
        if (type == PieceType::Pawn || capture)
            board.m_halfmoves = 0;
        // The captured pawn is not on the target square: a white pawn landing on e6 (44) removes
        // the one on e5 (36). `capture` is false in this case, but the clock has already been
        // reset for the pawn move.
        if (type == PieceType::Pawn && move.to == board.m_enPassant)
            sq[move.to + (board.m_side == Color::White ? -8 : 8)] = 0;
        board.m_enPassant = -1;
        // A difference of 16 occurs for the double step alone, as other pawn moves change the
        // number by 7, 8 or 9. The midpoint is the square passed: (12 + 28) / 2 = 20, e3 after
        // e2e4. It is stored even if no enemy pawn stands ready to take.
        if (type == PieceType::Pawn && std::abs(move.to - move.from) == 16)
            board.m_enPassant = qint8((move.from + move.to) / 2);
        if (move.promotion != PieceType::None)
            piece = Piece(board.m_side, move.promotion);
        if (type == PieceType::King) {
            board.m_kings[int(board.m_side)] = qint8(move.to);
            // A king's ordinary step changes the number by 1, 7, 8 or 9, so 2 identifies castling.
            // From e1 (4) to g1 (6) the rook goes from 7 to 5; to c1 (2) it goes from 0 to 3.
            if (move.to - move.from == 2) {
                sq[move.from + 1] = sq[move.from + 3];
                sq[move.from + 3] = 0;
            } else if (move.from - move.to == 2) {
                sq[move.from - 1] = sq[move.from - 4];
                sq[move.from - 4] = 0;
            }
        }
        sq[move.to] = piece;
        sq[move.from] = 0;
        board.m_castling &= CastlingMasks[move.from] & CastlingMasks[move.to];
        if (board.m_side == Color::Black)
            ++board.m_fullmoves;
        board.m_side = Opposite(board.m_side);
    }

    // Whether a pseudo-legal move keeps the mover's king safe.
    static bool KeepsKingSafe(const Board &board, PackedMove move)
    {
        Board next = board;
        Make(next, move);
        return !Attacked(next, next.m_kings[int(board.m_side)], next.m_side);
    }

    // Appends to `list` without clearing it, so callers pass an empty one. It costs one board copy
    // for each pseudo-legal move.
    static void Legal(const Board &board, MoveList &list)
    {
        MoveList pseudo;
        PseudoLegal(board, pseudo);
        for (int i = 0; i < pseudo.size; ++i) {
            if (KeepsKingSafe(board, pseudo.moves[i]))
                list.moves[list.size++] = pseudo.moves[i];
        }
    }

    // Requires a depth of at least 1; the public Perft answers smaller ones. At depth 1 the moves
    // are counted without being played, which spares the last ply. From the initial position depth
    // 2 sums 20 replies to each of 20 moves, 400. A position without moves adds 0 above depth 0.
    static quint64 Perft(const Board &board, int depth)
    {
        MoveList list;
        Legal(board, list);
        if (depth == 1)
            return quint64(list.size);
        quint64 nodes = 0;
        for (int i = 0; i < list.size; ++i) {
            Board next = board;
            Make(next, list.moves[i]);
            nodes += Perft(next, depth - 1);
        }
        return nodes;
    }

    // The leading blank aligns the letters with the type numbers, so 10 (black knight) gives index
    // 2, "n". Meant for occupied squares; Fen counts the empty ones itself.
    static char PieceLetter(quint8 piece)
    {
        static const char letters[] = " pnbrqk";
        const char letter = letters[int(TypeOf(piece))];
        return ColorOf(piece) == Color::White ? char(letter - 'a' + 'A') : letter;
    }

    static std::optional<Board> Read(QStringView fen, QString *error);
};

namespace {

bool Fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Nine digits are at most 999999999, which fits an int, so the sum cannot overflow and later
// increments have room. Signs are refused, leading zeros accepted.
std::optional<int> ReadCounter(QStringView field)
{
    if (field.isEmpty() || field.size() > 9)
        return std::nullopt;
    int value = 0;
    for (QChar c : field) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QString SquareName(int square)
{
    if (square < 0 || square > 63)
        return QStringLiteral("-");
    const QChar name[2] = {QChar(u'a' + FileOf(square)), QChar(u'1' + RankOf(square))};
    return QString(name, 2);
}

// "N" is lowered to "n", found at index 1 and returned as 2, Knight. The letters must follow the
// enum for this to hold.
PieceType PieceTypeFromLetter(QChar letter)
{
    // In the order of PieceType, from Pawn on.
    const qsizetype index = QStringView(u"pnbrqk").indexOf(letter.toLower());
    return index < 0 ? PieceType::None : PieceType(index + 1);
}

std::optional<int> ParseSquare(QStringView name)
{
    if (name.size() != 2 || name[0] < u'a' || name[0] > u'h' || name[1] < u'1' || name[1] > u'8')
        return std::nullopt;
    return SquareAt(name[0].unicode() - u'a', name[1].unicode() - u'1');
}

// Stops at the first fault with a reason in `error`, which may be null. Rights and en passant
// squares that do not fit the pieces are dropped silently, whereas text that cannot be read is
// refused.
std::optional<Board> MoveGenerator::Read(QStringView fen, QString *error)
{
    // Splits by hand so that a run of blanks counts as one separator and blanks at either end add
    // no field. The fields are views into `fen` and copy nothing.
    QList<QStringView> fields;
    for (qsizetype i = 0; i < fen.size();) {
        if (fen[i].isSpace()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < fen.size() && !fen[end].isSpace())
            ++end;
        fields.append(fen.sliced(i, end - i));
        i = end;
    }
    if (fields.size() < 4 || fields.size() > 6) {
        Fail(error, QStringLiteral("a FEN has 4 to 6 fields, this one %1").arg(fields.size()));
        return std::nullopt;
    }
    Board board;
    board.m_squares.fill(0);

    const QList<QStringView> ranks = fields[0].split(u'/');
    if (ranks.size() != 8) {
        Fail(error, QStringLiteral("the board has %1 ranks instead of 8").arg(ranks.size()));
        return std::nullopt;
    }
    int kings[2] = {0, 0};
    for (int r = 0; r < 8; ++r) {
        // A FEN lists the board from the eighth rank down, while squares are numbered from the
        // first rank up.
        const int rank = 7 - r;
        int file = 0;
        for (QChar c : ranks[r]) {
            if (c >= u'1' && c <= u'8') {
                file += c.unicode() - u'0';
                if (file > 8)
                    break;
                continue;
            }
            const PieceType type = PieceTypeFromLetter(c);
            if (type == PieceType::None) {
                Fail(error, QStringLiteral("\"%1\" is not a piece").arg(c));
                return std::nullopt;
            }
            // With the rank already full, SquareAt(8, rank) would be the a-file of the next rank
            // or lie past the array. Counting up to 9 and leaving the loop makes the test below
            // report too many squares.
            if (file > 7) {
                ++file;
                break;
            }
            const Color color = c.isUpper() ? Color::White : Color::Black;
            // PawnMoves depends on this, as it reads the square ahead of a pawn without a range
            // test.
            if (type == PieceType::Pawn && (rank == 0 || rank == 7)) {
                Fail(error, QStringLiteral("a pawn stands on rank %1").arg(rank + 1));
                return std::nullopt;
            }
            if (type == PieceType::King) {
                ++kings[int(color)];
                board.m_kings[int(color)] = qint8(SquareAt(file, rank));
            }
            board.m_squares[SquareAt(file, rank)] = Piece(color, type);
            ++file;
        }
        if (file != 8) {
            Fail(error, QStringLiteral("rank %1 has %2 squares instead of 8")
                            .arg(rank + 1)
                            .arg(file > 8 ? QStringLiteral("more than 8") : QString::number(file)));
            return std::nullopt;
        }
    }
    // With exactly one king each, the squares stored in `m_kings` are certain; with several, just
    // the last one read would be there, and with none the field would still say a1.
    if (kings[0] != 1 || kings[1] != 1) {
        Fail(error, QStringLiteral("each side needs one king (white has %1, black %2)")
                        .arg(kings[0])
                        .arg(kings[1]));
        return std::nullopt;
    }

    if (fields[1] == u"w") {
        board.m_side = Color::White;
    } else if (fields[1] == u"b") {
        board.m_side = Color::Black;
    } else {
        Fail(error, QStringLiteral("\"%1\" is not a side to move (w or b)").arg(fields[1]));
        return std::nullopt;
    }

    const auto &sq = board.m_squares;
    if (fields[2] != u"-") {
        for (QChar c : fields[2]) {
            quint8 right = 0;
            switch (c.unicode()) {
            case u'K':
                right = WhiteKingSide;
                break;
            case u'Q':
                right = WhiteQueenSide;
                break;
            case u'k':
                right = BlackKingSide;
                break;
            case u'q':
                right = BlackQueenSide;
                break;
            default:
                Fail(error, QStringLiteral("\"%1\" is not a castling right").arg(fields[2]));
                return std::nullopt;
            }
            board.m_castling |= right;
        }
    }
    // A right whose king or rook has left its square cannot be used; keeping it would let a
    // moved rook's replacement castle.
    const quint8 whiteKing = Piece(Color::White, PieceType::King);
    const quint8 blackKing = Piece(Color::Black, PieceType::King);
    const quint8 whiteRook = Piece(Color::White, PieceType::Rook);
    const quint8 blackRook = Piece(Color::Black, PieceType::Rook);
    // CastlingMoves trusts the rights, and Make moves whatever stands on the corner. With all four
    // rights given but no rook on h1, 15 becomes 14.
    if (sq[4] != whiteKing || sq[7] != whiteRook)
        board.m_castling &= quint8(~WhiteKingSide);
    if (sq[4] != whiteKing || sq[0] != whiteRook)
        board.m_castling &= quint8(~WhiteQueenSide);
    if (sq[60] != blackKing || sq[63] != blackRook)
        board.m_castling &= quint8(~BlackKingSide);
    if (sq[60] != blackKing || sq[56] != blackRook)
        board.m_castling &= quint8(~BlackQueenSide);

    if (fields[3] != u"-") {
        const std::optional<int> square = ParseSquare(fields[3]);
        if (!square) {
            Fail(error, QStringLiteral("\"%1\" is not an en passant square").arg(fields[3]));
            return std::nullopt;
        }
        // Kept only where the opponent's pawn can just have passed it.
        const bool white = board.m_side == Color::White;
        // With Black to move and e3 (20) given, the white pawn must be on e4 (28) and its origin
        // e2 (12) empty. The rank test comes first in the condition below, which keeps both
        // indexes on the board for squares such as a1.
        const int pawn = *square + (white ? -8 : 8), origin = *square + (white ? 8 : -8);
        if (RankOf(*square) == (white ? 5 : 2) && sq[*square] == 0 && sq[origin] == 0 &&
            sq[pawn] == Piece(Opposite(board.m_side), PieceType::Pawn))
            board.m_enPassant = qint8(*square);
    }

    if (fields.size() >= 5) {
        const std::optional<int> halfmoves = ReadCounter(fields[4]);
        if (!halfmoves) {
            Fail(error, QStringLiteral("\"%1\" is not a halfmove clock").arg(fields[4]));
            return std::nullopt;
        }
        board.m_halfmoves = *halfmoves;
    }
    if (fields.size() == 6) {
        const std::optional<int> fullmoves = ReadCounter(fields[5]);
        if (!fullmoves) {
            Fail(error, QStringLiteral("\"%1\" is not a move number").arg(fields[5]));
            return std::nullopt;
        }
        // Some writers start counting at 0; the first move is number 1.
        board.m_fullmoves = qMax(1, *fullmoves);
    }

    // Comes last because it needs both the pieces and the side to move. Such a position would let
    // the mover capture the king, and the generator has no rule for a missing one.
    if (Attacked(board, board.m_kings[int(Opposite(board.m_side))], board.m_side)) {
        Fail(error, QStringLiteral("the side not to move is in check"));
        return std::nullopt;
    }
    return board;
}

std::optional<Board> Board::FromFen(QStringView fen, QString *error)
{
    return MoveGenerator::Read(fen, error);
}

Board Board::StartPosition()
{
    // The literal passes every test in Read, so the optional holds a board.
    return *FromFen(u"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

// Writes the stored position, which may differ from the text it was read from where Read dropped a
// right or an en passant square. After e2e4 from the initial position the last fields are "b KQkq
// e3 0 1".
QString Board::Fen() const
{
    QString fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const quint8 piece = m_squares[SquareAt(file, rank)];
            if (piece == 0) {
                ++empty;
                continue;
            }
            // A run of empty squares is written once a piece or the end of the rank closes it, so
            // a lone pawn on e4 gives "4P3".
            if (empty > 0)
                fen += QChar(u'0' + empty);
            empty = 0;
            fen += QChar(MoveGenerator::PieceLetter(piece));
        }
        if (empty > 0)
            fen += QChar(u'0' + empty);
        if (rank > 0)
            fen += u'/';
    }
    fen += m_side == Color::White ? u" w " : u" b ";
    if (m_castling == 0)
        fen += u'-';
    if (m_castling & WhiteKingSide)
        fen += u'K';
    if (m_castling & WhiteQueenSide)
        fen += u'Q';
    if (m_castling & BlackKingSide)
        fen += u'k';
    if (m_castling & BlackQueenSide)
        fen += u'q';
    fen += u' ';
    fen += m_enPassant < 0 ? QStringLiteral("-") : SquareName(m_enPassant);
    fen += QStringLiteral(" %1 %2").arg(m_halfmoves).arg(m_fullmoves);
    return fen;
}

QList<Move> Board::LegalMoves() const
{
    MoveList list;
    MoveGenerator::Legal(*this, list);
    QList<Move> moves;
    moves.reserve(list.size);
    for (int i = 0; i < list.size; ++i)
        moves.append(Unpack(list.moves[i]));
    return moves;
}

bool Board::IsLegal(Move move) const
{
    // Must precede the narrowing to quint8, where 268 would turn into 12 and could match a real
    // move.
    if (move.from < 0 || move.from > 63 || move.to < 0 || move.to > 63)
        return false;
    const PackedMove packed{quint8(move.from), quint8(move.to), move.promotion};
    MoveList list;
    MoveGenerator::Legal(*this, list);
    for (int i = 0; i < list.size; ++i) {
        // The promotion counts too: a pawn move to the last rank without a piece named is not
        // legal, nor is another move that names one.
        if (list.moves[i] == packed)
            return true;
    }
    return false;
}

bool Board::Play(Move move)
{
    if (!IsLegal(move))
        return false;
    MoveGenerator::Make(*this, PackedMove{quint8(move.from), quint8(move.to), move.promotion});
    return true;
}

bool Board::InCheck() const
{
    return MoveGenerator::InCheck(*this);
}

// Differs from IsStalemate in the check test alone. Both generate the full list of legal moves on
// every call.
bool Board::IsCheckmate() const
{
    MoveList list;
    MoveGenerator::Legal(*this, list);
    return list.size == 0 && InCheck();
}

bool Board::IsStalemate() const
{
    MoveList list;
    MoveGenerator::Legal(*this, list);
    return list.size == 0 && !InCheck();
}

// Does not test whether the move is possible, so a move onto an own piece also gives true. The
// pawn test matters because another piece may step onto the en passant square without taking
// anything.
bool Board::IsCapture(Move move) const
{
    if (move.to < 0 || move.to > 63)
        return false;
    return m_squares[move.to] != 0 ||
           (move.to == m_enPassant && PieceAt(move.from) == PieceType::Pawn);
}

PieceType Board::PieceAt(int square) const
{
    if (square < 0 || square > 63)
        return PieceType::None;
    return TypeOf(m_squares[square]);
}

std::optional<Color> Board::ColorAt(int square) const
{
    // The test for 0 is needed because ColorOf would call an empty square white.
    if (square < 0 || square > 63 || m_squares[square] == 0)
        return std::nullopt;
    return ColorOf(m_squares[square]);
}

// Handles depth 0 and below here, as the recursive version ends at 1 and would not stop if started
// lower.
quint64 Perft(const Board &board, int depth)
{
    if (depth <= 0)
        return 1;
    return MoveGenerator::Perft(board, depth);
}

} // namespace vrk::chess
