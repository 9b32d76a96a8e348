#pragma once

// EPD test positions as real suites write them.

#include "chess/Board.h"

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vrk::chess {

/// One position of a suite with the operations a test run needs.
struct EpdRecord
{
    /// 1-based line of the file.
    int lineNumber = 0;
    /// The position as a full six-field FEN, usable in "position fen": the counters come from the
    /// "hmvc"/"fmvn" operations, else from move counters written after the four fields, else
    /// "0 1". Empty when the position itself is wrong.
    QString fen;
    /// The "id" operation, without its quotes.
    QString id;
    /// "bm": the moves that solve the position.
    QList<Move> bestMoves;
    /// "am": the moves to avoid.
    QList<Move> avoidMoves;
    /// "c0" in the Strategic Test Suite's form "f5=10, Be5+=2": each move with its points.
    QList<QPair<Move, int>> points;
    /// Why the line is wrong in the file (a position that is not one, a move that is impossible
    /// or ambiguous there, operations without any ";"); empty for a sound line. Nothing of a
    /// wrong line is guessed: a record with a problem must not be scored.
    QString problem;
};

/// Reads one line of an EPD file: the four position fields (optionally followed by the two move
/// counters), then operations ended by ";" (the last may lack it). NUL bytes, tabs and CR count as
/// blanks; "+", "#", "!" and "?" standing alone after a move belong to it ("bm Qd1 + ;"), as does
/// "= B" after a promotion's square ("a8 = B").
EpdRecord ParseEpdLine(QByteArrayView line, int lineNumber);

/// The positions of one EPD file.
struct EpdSuite
{
    /// One record per line that is neither blank nor a comment ("#"), in file order, wrong lines
    /// included (with their problem).
    QList<EpdRecord> records;
    /// "file:line: reason" for every record with a problem, the file as it was named.
    QStringList problems;
    /// Why the file could not be read; empty when it was.
    QString error;
};

/// Reads a whole EPD file.
EpdSuite ReadEpdSuite(const QString &path);

} // namespace vrk::chess
