#include "EpdRecord.h"

#include "chess/Notation.h"
#include "core/Trim.h"
#include "core/WholeFile.h"

#include <QRegularExpression>

namespace vrk::chess {

namespace {

// Larger EPD files exist (whole game databases), but not as test suites; this bounds the memory
// a mistaken choice of file can take.
constexpr qint64 MaxSuiteBytes = qint64(256) << 20;

struct Operation
{
    QString opcode;
    QStringList operands;
};

// Every byte up to the blank (NUL, tab, CR, 0x1A) is a blank; the rest is ISO 8859-1.
QString CleanLine(QByteArrayView line)
{
    QString text(line.size(), u' ');
    for (qsizetype i = 0; i < line.size(); ++i) {
        const uchar byte = uchar(line[i]);
        if (byte > 0x20)
            text[i] = QChar(byte);
    }
    return text;
}

// Reads the line from `pos` on: a word ends at a blank or a ";".
QString NextWord(const QString &text, qsizetype &pos)
{
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] != u' ' && text[pos] != u';')
        ++pos;
    return text.sliced(start, pos - start);
}

bool IsCounter(const QString &word)
{
    if (word.isEmpty() || word.size() > 9)
        return false;
    for (QChar c : word) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Operations from `pos` to the end of the line: an opcode, then operands up to a ";" (or the
// end). `semicolons` tells whether any ";" was seen.
QList<Operation> ReadOperations(const QString &text, qsizetype pos, bool &semicolons)
{
    QList<Operation> operations;
    bool open = false;
    semicolons = false;
    const qsizetype size = text.size();
    while (pos < size) {
        if (text[pos] == u' ') {
            ++pos;
        } else if (text[pos] == u';') {
            semicolons = true;
            open = false;
            ++pos;
        } else if (!open) {
            operations.append({NextWord(text, pos), {}});
            open = true;
        } else if (text[pos] == u'"') {
            // A string may hold blanks and ";"; one without its closing quote runs to the end.
            const qsizetype close = text.indexOf(u'"', pos + 1);
            const qsizetype end = close < 0 ? size : close;
            operations.back().operands.append(text.sliced(pos + 1, end - pos - 1));
            pos = close < 0 ? size : close + 1;
        } else {
            operations.back().operands.append(NextWord(text, pos));
        }
    }
    return operations;
}

// Moves as written, with marks and "= B" that stand apart joined to the move before them.
QStringList MoveTexts(const QStringList &operands)
{
    QStringList moves;
    bool glue = false;
    for (const QString &operand : operands) {
        for (const QString &token : operand.split(u',', Qt::SkipEmptyParts)) {
            bool marks = true;
            for (QChar c : token)
                marks = marks && QStringView(u"+#!?").contains(c);
            if (!moves.isEmpty() && (glue || marks || token.startsWith(u'=')))
                moves.back() += u' ' + token;
            else
                moves.append(token);
            glue = token.endsWith(u'=');
        }
    }
    return moves;
}

void AddProblem(EpdRecord &record, const QString &problem)
{
    if (!record.problem.isEmpty())
        record.problem += QStringLiteral("; ");
    record.problem += problem;
}

QList<Move> ReadMoves(const Board &board, const Operation &operation, EpdRecord &record)
{
    QList<Move> moves;
    for (const QString &text : MoveTexts(operation.operands)) {
        QString error;
        const std::optional<Move> move = ParseSan(board, text, &error);
        if (!move)
            AddProblem(record, operation.opcode + QStringLiteral(": ") + error);
        else if (!moves.contains(*move))
            moves.append(*move);
    }
    if (operation.operands.isEmpty())
        AddProblem(record, operation.opcode + QStringLiteral(": no move"));
    return moves;
}

// "f5=10, Be5+=2": every item a move and its points; any other c0 is a plain comment.
void ReadPoints(const Board &board, const Operation &operation, EpdRecord &record)
{
    // The move part holds only what SAN is written with, so that a comment with a "=" in it (an
    // address "?tid=5") stays a comment.
    static const QRegularExpression item(
        QStringLiteral("^([KQRBNPa-hxO0o1-8=+#!?-]+)=(\\d{1,9})$"));
    const QStringList items = operation.operands.join(u' ').split(u',');
    QList<QPair<QString, int>> written;
    for (const QString &text : items) {
        const QRegularExpressionMatch match = item.match(text.trimmed());
        if (!match.hasMatch())
            return;
        written.append({match.captured(1), match.captured(2).toInt()});
    }
    for (const auto &[text, points] : written) {
        QString error;
        const std::optional<Move> move = ParseSan(board, text, &error);
        if (move)
            record.points.append({*move, points});
        else
            AddProblem(record, QStringLiteral("c0: ") + error);
    }
}

} // namespace

EpdRecord ParseEpdLine(QByteArrayView line, int lineNumber)
{
    EpdRecord record;
    record.lineNumber = lineNumber;
    const QString text = CleanLine(line);

    qsizetype pos = 0;
    QStringList fields;
    for (int i = 0; i < 4; ++i) {
        const QString word = NextWord(text, pos);
        if (word.isEmpty())
            break;
        fields.append(word);
    }
    if (fields.size() < 4) {
        record.problem = QStringLiteral("no position of four fields");
        return record;
    }
    // Move counters written after the four fields, as in a FEN of five or six fields (no opcode
    // starts with a digit).
    QString halfmoves = QStringLiteral("0"), fullmoves = QStringLiteral("1");
    for (QString *counter : {&halfmoves, &fullmoves}) {
        qsizetype after = pos;
        const QString word = NextWord(text, after);
        if (!IsCounter(word))
            break;
        *counter = word;
        pos = after;
    }
    bool semicolons = false;
    const QList<Operation> operations = ReadOperations(text, pos, semicolons);
    for (const Operation &operation : operations) {
        if (operation.opcode == u"hmvc" && !operation.operands.isEmpty())
            halfmoves = operation.operands.front();
        else if (operation.opcode == u"fmvn" && !operation.operands.isEmpty())
            fullmoves = operation.operands.front();
        else if (operation.opcode == u"id")
            record.id = operation.operands.join(u' ');
    }

    fields << halfmoves << fullmoves;
    QString error;
    const std::optional<Board> board = Board::FromFen(fields.join(u' '), &error);
    if (!board) {
        record.problem = QStringLiteral("wrong position: ") + error;
        return record;
    }
    record.fen = board->Fen();
    if (!operations.isEmpty() && !semicolons) {
        // Where one operation ends and the next begins cannot be told.
        record.problem = QStringLiteral("operations without any \";\"");
        return record;
    }
    for (const Operation &operation : operations) {
        if (operation.opcode == u"bm")
            record.bestMoves += ReadMoves(*board, operation, record);
        else if (operation.opcode == u"am")
            record.avoidMoves += ReadMoves(*board, operation, record);
        else if (operation.opcode == u"c0")
            ReadPoints(*board, operation, record);
    }
    return record;
}

EpdSuite ReadEpdSuite(const QString &path)
{
    EpdSuite suite;
    QByteArray bytes;
    if (const std::optional<FileFailure> failure = ReadWholeFile(path, bytes, MaxSuiteBytes)) {
        suite.error = failure->Text();
        return suite;
    }
    QByteArrayView all(bytes);
    // Editors on Windows may start a text file with the UTF-8 byte-order mark.
    if (all.startsWith("\xEF\xBB\xBF"))
        all = all.sliced(3);
    qsizetype start = 0;
    int lineNumber = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        const QByteArrayView line = all.sliced(start, end - start);
        start = end + 1;
        ++lineNumber;
        const QByteArrayView text = TrimmedView(line);
        if (text.isEmpty() || text.front() == '#')
            continue;
        EpdRecord record = ParseEpdLine(line, lineNumber);
        if (!record.problem.isEmpty())
            suite.problems.append(
                QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(record.problem));
        suite.records.append(std::move(record));
    }
    return suite;
}

} // namespace vrk::chess
