/*
 * Turns move text into Move values and back. ParseSan does not work out how pieces move: it reads
 * the text into filters, runs them over the board's legal moves and accepts the text only when
 * exactly one move is left. Castling and UCI text instead become one candidate Move that
 * Board::IsLegal must confirm. ToSan picks its disambiguation from the same legal moves, and
 * ParseSan calls it to list the candidates of an ambiguous text. Both rely on the board as it
 * stands before the move.
 */
#include "Notation.h"

#include <QRegularExpression>
#include <QStringList>

namespace vrk::chess {

namespace {

// Lets a parser set the reason and return nothing in one statement; `error` may be null. Success
// leaves `error` untouched, so callers must test the returned optional, not the string.
std::optional<Move> Fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

// Squares are numbered rank by rank, so e1 to g1 is 4 to 6. A king's ordinary step changes the
// number by 1, 7, 8 or 9, which leaves a difference of 2 to castling alone.
bool IsCastling(const Board &board, Move move)
{
    return board.PieceAt(move.from) == PieceType::King && qAbs(move.to - move.from) == 2;
}

// The side to move fixes the king's home square, 4 (e1) or 60 (e8). Black's "O-O-O" therefore
// becomes 60 to 58, e8 to c8.
std::optional<Move> ParseCastling(const Board &board, bool queenSide, QStringView san,
                                  QString *error)
{
    const int king = board.SideToMove() == Color::White ? 4 : 60;
    const Move move{king, queenSide ? king - 2 : king + 2, PieceType::None};
    // The piece is checked as well as legality: a rook on e1 may legally go to g1, and "O-O" must
    // not name that move.
    if (board.PieceAt(king) != PieceType::King || !board.IsLegal(move))
        return Fail(error, QStringLiteral("\"%1\" is not legal here").arg(san));
    return move;
}

} // namespace

QString PieceLetter(PieceType type)
{
    // These two types have only blanks in the string below, so without this return a pawn would
    // yield a space instead of an empty text.
    if (type == PieceType::None || type == PieceType::Pawn)
        return {};
    // In the order of PieceType.
    return QString(QStringView(u"  NBRQK")[int(type)]);
}

// The text is cleaned first, then tried as castling, then matched against the general pattern,
// whose parts filter the legal moves. "Nbd2" asks for a knight from the b file that can reach d2.
std::optional<Move> ParseSan(const Board &board, QStringView san, QString *error)
{
    QString text;
    // Blanks go from the middle too, so "a8 = B" is matched as "a8=B".
    for (QChar c : san) {
        if (!c.isSpace())
            text += c;
    }
    // Check, mate and judgement marks, and "e.p." after an en passant capture, say nothing
    // about which move it is.
    const auto chopMarks = [&text] {
        while (!text.isEmpty() && QStringView(u"+#!?").contains(text.back()))
            text.chop(1);
    };
    chopMarks();
    if (text.endsWith(u"e.p.")) {
        text.chop(4);
        // Marks can also stand before the suffix: "exd6+ e.p." is "exd6+" once the suffix is cut,
        // and needs this second pass to become "exd6".
        chopMarks();
    }
    const QString shown = san.trimmed().toString();
    if (text.isEmpty())
        return Fail(error, QStringLiteral("\"%1\" is not a move").arg(shown));

    // The back reference demands the same character throughout, so "O-0" does not match. Group 2
    // exists only in the three-part form, which is the queen's side.
    static const QRegularExpression castling(QStringLiteral("^([O0o])-\\1(-\\1)?$"));
    if (const QRegularExpressionMatch match = castling.match(text); match.hasMatch())
        return ParseCastling(board, match.hasCaptured(2), shown, error);

    // The target square is mandatory and the origin parts are optional, so "e4" is all target
    // while "b8b7" splits into file b, rank 8 and target b7. Piece letters must be upper case:
    // "bxc3" is a pawn from the b file, "Bxc3" a bishop.
    static const QRegularExpression pattern(
        QStringLiteral("^([KQRBNP])?([a-h])?([1-8])?([-x:])?([a-h][1-8])(?:=?([QRBNqrbn]))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return Fail(error, QStringLiteral("\"%1\" is not a move").arg(shown));

    const QString pieceText = match.captured(1), fileText = match.captured(2);
    const QString rankText = match.captured(3), separator = match.captured(4);
    // Dereferenced without a test because group 5 can only hold a file from a to h and a rank from
    // 1 to 8.
    const int to = *ParseSquare(match.captured(5));
    const PieceType promotion =
        match.hasCaptured(6) ? PieceTypeFromLetter(match.captured(6)[0]) : PieceType::None;
    const bool fromSquareGiven = !fileText.isEmpty() && !rankText.isEmpty();
    const bool captureMarked = separator == u"x" || separator == u":";
    // Without a piece letter a move is a pawn's, unless both of its squares are written out
    // ("b8b7"): then it is coordinates, of any piece.
    const PieceType piece = !pieceText.isEmpty() ? PieceTypeFromLetter(pieceText[0])
                            : fromSquareGiven    ? PieceType::None
                                                 : PieceType::Pawn;

    QList<Move> matches;
    bool lacksPromotion = false;
    for (const Move &move : board.LegalMoves()) {
        if (move.to != to)
            continue;
        if (piece != PieceType::None && board.PieceAt(move.from) != piece)
            continue;
        // "Kg1" is not castling; only coordinates ("e1g1") or "O-O" name it.
        if (!pieceText.isEmpty() && IsCastling(board, move))
            continue;
        if (!fileText.isEmpty() && FileOf(move.from) != fileText[0].unicode() - u'a')
            continue;
        if (!rankText.isEmpty() && RankOf(move.from) != rankText[0].unicode() - u'1')
            continue;
        // The mark only narrows the choice: "Nxd4" needs a capture, while "Nd4" and "N-d4" accept
        // one as well.
        if (captureMarked && !board.IsCapture(move))
            continue;
        // This test must stay last. Only then does lacksPromotion mean that everything else
        // fitted, as with "e8" for a pawn on e7, so the reason can name the missing piece instead
        // of calling the move illegal.
        if (move.promotion != promotion) {
            lacksPromotion = lacksPromotion || promotion == PieceType::None;
            continue;
        }
        matches.append(move);
    }
    if (matches.size() == 1)
        return matches.front();
    if (matches.size() > 1) {
        QStringList names;
        // With knights on b1 and f3, "Nd2" is reported with "Nbd2, Nfd2", the texts that would
        // have been clear.
        for (const Move &move : matches)
            names.append(ToSan(board, move));
        return Fail(error,
                    QStringLiteral("\"%1\" is ambiguous here (%2)").arg(shown, names.join(u", ")));
    }
    if (lacksPromotion)
        return Fail(error, QStringLiteral("\"%1\" does not say what the pawn becomes").arg(shown));
    return Fail(error, QStringLiteral("\"%1\" is not legal here").arg(shown));
}

QString ToSan(const Board &board, Move move)
{
    const QList<Move> legal = board.LegalMoves();
    // The whole move is compared, promotion included, and the rest of the method, Play among it,
    // may count on a legal move.
    if (!legal.contains(move))
        return {};
    QString san;
    const PieceType piece = board.PieceAt(move.from);
    if (IsCastling(board, move)) {
        san = move.to > move.from ? QStringLiteral("O-O") : QStringLiteral("O-O-O");
    } else if (piece == PieceType::Pawn) {
        if (board.IsCapture(move))
            san = QChar(u'a' + FileOf(move.from)) + QStringLiteral("x");
        san += SquareName(move.to);
        if (move.promotion != PieceType::None)
            san += u'=' + PieceLetter(move.promotion);
    } else {
        san = PieceLetter(piece);
        // The file when it tells the movers apart, else the rank, else both.
        bool rival = false, sameFile = false, sameRank = false;
        // Rivals come from the legal moves, so a pinned piece that cannot go to the target forces
        // no disambiguation.
        for (const Move &other : legal) {
            if (other.to != move.to || other.from == move.from ||
                board.PieceAt(other.from) != piece)
                continue;
            rival = true;
            sameFile = sameFile || FileOf(other.from) == FileOf(move.from);
            sameRank = sameRank || RankOf(other.from) == RankOf(move.from);
        }
        if (rival) {
            // Rooks on a1 and a5 going to a3 share a file, so the first gives "R1a3". With queens
            // on e4, h4 and h1 heading for e1, the one on h4 shares its rank with one and its file
            // with another, hence "Qh4e1".
            if (!sameFile)
                san += QChar(u'a' + FileOf(move.from));
            else if (!sameRank)
                san += QChar(u'1' + RankOf(move.from));
            else
                san += SquareName(move.from);
        }
        if (board.IsCapture(move))
            san += u'x';
        san += SquareName(move.to);
    }
    // The mark depends on the position after the move, so the move is played on a copy. A side
    // without replies gets "#" only when in check; stalemate gets no mark.
    Board after = board;
    after.Play(move);
    if (after.InCheck())
        san += after.LegalMoves().isEmpty() ? u'#' : u'+';
    return san;
}

std::optional<Move> ParseUci(const Board &board, QStringView uci)
{
    uci = uci.trimmed();
    // The length is settled first because the slices below need at least four characters, and a
    // fifth is read only as a promotion letter.
    if (uci.size() != 4 && uci.size() != 5)
        return std::nullopt;
    const std::optional<int> from = ParseSquare(uci.first(2));
    const std::optional<int> to = ParseSquare(uci.sliced(2, 2));
    if (!from || !to)
        return std::nullopt;
    PieceType promotion = PieceType::None;
    if (uci.size() == 5) {
        promotion = PieceTypeFromLetter(uci[4]);
        // Text with a fifth character that names no promotion piece is refused here, before the
        // board is asked.
        if (promotion == PieceType::None || promotion == PieceType::Pawn ||
            promotion == PieceType::King)
            return std::nullopt;
    }
    const Move move{*from, *to, promotion};
    if (!board.IsLegal(move))
        return std::nullopt;
    return move;
}

QString ToUci(Move move)
{
    // "0000" is how UCI writes a null move. There is no board here, so legality is not checked.
    if (move.from == move.to)
        return QStringLiteral("0000");
    QString uci = SquareName(move.from) + SquareName(move.to);
    if (move.promotion != PieceType::None)
        uci += PieceLetter(move.promotion).toLower();
    return uci;
}

} // namespace vrk::chess
