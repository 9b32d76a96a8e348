#pragma once

// Moves as people and engines write them: standard algebraic notation (SAN) and UCI's long form.

#include "chess/Board.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace vrk::chess {

/// The legal move that a SAN text names, as test suites write it: captures with or without "x",
/// "+", "#", "!", "?" and "e.p." ignored, disambiguation by file, rank or square, "O-O"/"0-0" and
/// "O-O-O", promotions with or without "=" ("e8=Q", "e8Q", "f8q", blanks as in "a8 = B"), and
/// coordinates ("e2e4", "g1-f3"). A move that is not legal, or that fits more than one legal move,
/// gives nothing, with the reason in `error`.
std::optional<Move> ParseSan(const Board &board, QStringView san, QString *error = nullptr);

/// The SAN of a legal move ("Nbd2", "exd6", "e8=Q+", "O-O#"); empty when it is not legal.
QString ToSan(const Board &board, Move move);

/// The legal move that a UCI text names ("e2e4", "e7e8q", castling as "e1g1"), or nothing.
std::optional<Move> ParseUci(const Board &board, QStringView uci);

/// The UCI text of a move: "e2e4", "e7e8q"; "0000" for a move from a square to itself.
QString ToUci(Move move);

/// The SAN piece letter of a piece type ("N" for a knight), empty for a pawn.
QString PieceLetter(PieceType type);

} // namespace vrk::chess
