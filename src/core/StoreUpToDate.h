#pragma once

#include "EngineTable.h"
#include "Pump.h"

#include <QString>

namespace vrk {

/// Renumbers column 0 of every data row as SaveEngineTable does, then tells whether the store
/// at `storePath` already holds, byte for byte, what SaveEngineTable would write now. The
/// window's start-up save uses it to leave a store that is already sorted and renumbered
/// alone. A store that is missing or cannot be read is never up to date. Calls `pump` once
/// per row.
bool StoreUpToDate(EngineTable &table, int firstSuiteColumn, const QString &storePath,
                   const Pump &pump = NoPump);

} // namespace vrk
