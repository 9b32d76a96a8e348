#pragma once

#include "EngineTable.h"

#include <QString>

namespace vrk {

/// Name of a suite block's sub-column (SuiteBestMoves .. SuiteTime): "Best Moves", "Positions",
/// "Score", "Max Score", "Rated Time", "Time"; empty outside 0..5.
QString SuiteSubColumnName(int sub);

/// A column's name that tells it from every other: the header for columns 0 to 8 ("Elo
/// Rating"), the suite and the sub-column for the rest ("VRK01.Best Moves"). `vrk set` takes it
/// and `vrk show --columns` lists it.
QString EngineColumnName(int col);

/// What a column holds, for its header's tooltip: "VRK01: Best Moves" for a suite column,
/// "Elo Rating: the known rating you type in (see CCRL)" and the like for the fixed ones.
QString EngineColumnHelp(int col);

/// The column 1 to 308 that `text` names: its index, its name ("VRK01.Score", "Elo Rating"), or
/// a header that names one column only; letter case and blanks do not count ("vrk01.maxscore").
/// -1 and the reason in `error` when it names none or several.
int FindEngineColumn(const QString &text, QString &error);

} // namespace vrk
