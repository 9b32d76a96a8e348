#pragma once

// Every cell of a table, row by row, to compare whole tables in one QCOMPARE.

#include "core/EngineTable.h"

#include <QList>
#include <QStringList>

namespace vrk::test {

inline QList<QStringList> Snapshot(const EngineTable &table)
{
    QList<QStringList> rows;
    for (int r = 0; r < table.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.ColCount(); ++c)
            cells.append(table.Cell(c, r));
        rows.append(cells);
    }
    return rows;
}

} // namespace vrk::test
