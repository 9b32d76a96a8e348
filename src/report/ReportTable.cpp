/*
 * Stores the cells row by row in one vector and tracks the corner written so far, so that clearing
 * and reading can skip the rest.
 */
#include "ReportTable.h"

#include <algorithm>

namespace vrk {

// Negative sizes become 0, giving a table without cells.
ReportTable::ReportTable(int columns, int rows)
    : columns_(std::max(columns, 0)), rows_(std::max(rows, 0)),
      cells_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_))
{}

// Cell returns a reference, so the empty text must outlive the call.
const QString &ReportTable::Empty()
{
    static const QString empty;
    return empty;
}

void ReportTable::SetCell(int col, int row, const QString &text)
{
    if (col < 0 || col >= columns_ || row < 0 || row >= rows_)
        return;
    cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(col)] = text;
    // Writing an empty text widens the corner too, so the corner may exceed the area holding text.
    usedColumns_ = std::max(usedColumns_, col + 1);
    usedRows_ = std::max(usedRows_, row + 1);
    ++revision_;
}

void ReportTable::Clear()
{
    // Only the corner that was written can hold text.
    for (int row = 0; row < usedRows_; ++row) {
        QString *cells =
            cells_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_);
        for (int col = 0; col < usedColumns_; ++col)
            cells[col].clear();
    }
    usedColumns_ = 0;
    usedRows_ = 0;
    ++revision_;
}

} // namespace vrk
