#pragma once

#include "EngineTable.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

namespace vrk {

/// The engine rows as CSV (RFC 4180, CR LF line ends): the header row, then every row that holds
/// an engine, all 309 columns, cells trimmed, column 0 the row number as the window shows it.
/// `vrk show --csv` prints it and the window's "Export CSV…" writes it, both as UTF-8.
QString EngineTableCsv(const EngineTable &table);
/// The same as UTF-8 bytes, made without a QString per cell.
QByteArray EngineTableCsvUtf8(const EngineTable &table);
/// Writes the same bytes to a device in pieces; false when a write failed. `shown`, when
/// given, maps a line's text before it is written (the terminal's escaping); it must leave
/// printable ASCII as it is, for lines of held ASCII cells are written without it, and it may
/// be called on several threads at once.
bool WriteEngineTableCsv(const EngineTable &table, QIODevice &device,
                         const std::function<QString(const QString &)> &shown = {});

/// A cell as the table shows it: trimmed, and for column 0 of a data row the row number.
QString ShownEngineCell(const EngineTable &table, int col, int row);

} // namespace vrk
