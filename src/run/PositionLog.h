#pragma once

#include "RunNumbers.h"

#include <QByteArray>
#include <QString>

namespace vrk::run {

/// One line of the position log.
struct PositionLogRow
{
    QString engine;
    QString suite;
    int line = 0;
    QString id;
    /// The position's moves in SAN: "bm Qd1", "am Nf3", "bm Qd1 Qe2; am Nf3".
    QString expected;
    PositionOutcome outcome;
};

/// The header line of the position log (CSV, UTF-8, CR LF).
QByteArray PositionLogHeader();
/// One row: engine, suite file, line, id, expected, played in SAN, solved, t_found ms, depth,
/// nodes, score and a note (why the position failed).
QByteArray PositionLogLine(const PositionLogRow &row);

} // namespace vrk::run
