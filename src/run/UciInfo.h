#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace vrk::run {

/// What one "info" line of a search tells: only the fields the run records.
struct UciInfo
{
    std::optional<qint64> timeMs;
    std::optional<int> depth;
    std::optional<qint64> nodes;
    /// "cp 23" or "mate -3", with " lowerbound"/" upperbound" when the engine says so.
    QByteArray score;
    /// First move of the principal variation, empty without "pv".
    QByteArray pvMove;
    /// The "multipv" number; lines of other variations than the first do not count.
    int multipv = 1;
};

/// The fields of an "info ..." line; nothing for any other line.
std::optional<UciInfo> ParseInfoLine(QByteArrayView line);

/// The move of a "bestmove MOVE [ponder MOVE]" line (empty after a bare "bestmove"); nothing
/// for any other line.
std::optional<QByteArray> ParseBestMove(QByteArrayView line);

/// The first word of a line, the UCI command it is.
QByteArrayView FirstWord(QByteArrayView line);

} // namespace vrk::run
