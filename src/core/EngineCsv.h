#pragma once

#include "EngineTable.h"

#include <QString>

namespace vrk {

/// The engine rows as CSV (RFC 4180, CR LF line ends): the header row, then every row that holds
/// an engine, all 309 columns, cells trimmed, column 0 the row number as the window shows it.
/// `vrk show --csv` prints it and the window's "Export CSV…" writes it, both as UTF-8.
QString EngineTableCsv(const EngineTable &table);

/// A cell as the table shows it: trimmed, and for column 0 of a data row the row number.
QString ShownEngineCell(const EngineTable &table, int col, int row);

} // namespace vrk
