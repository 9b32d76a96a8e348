#include "EngineCsv.h"

#include "CsvField.h"

namespace vrk {

QString ShownEngineCell(const EngineTable &table, int col, int row)
{
    // Column 0 shows the number the window shows: the row index, as every save writes it.
    if (col == ColNumber && row > 0)
        return QString::number(row);
    return table.TrimmedCell(col, row);
}

QString EngineTableCsv(const EngineTable &table)
{
    QString out;
    for (int row = 0; row < table.RowCount(); ++row) {
        if (row > 0 && !table.IsEngineRow(row))
            continue;
        for (int col = 0; col < EngineColumnCount; ++col) {
            if (col > 0)
                out += u',';
            out += CsvField(ShownEngineCell(table, col, row));
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

} // namespace vrk
