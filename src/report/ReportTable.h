#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace vrk {

/// ReportTable: the scratch table in which a report builds each small table before
/// WriteHtmlTable writes it; the window shows it read-only. Text cells addressed (column, row)
/// from (0, 0), no fixed header rows or columns.
class ReportTable
{
public:
    static constexpr int DefaultColumnCount = 103;
    static constexpr int DefaultRowCount = 20;

    explicit ReportTable(int columns = DefaultColumnCount, int rows = DefaultRowCount);
    Q_DISABLE_COPY_MOVE(ReportTable)

    int ColumnCount() const { return columns_; }
    int RowCount() const { return rows_; }

    /// The cell's text, or the empty text outside the table.
    const QString &Cell(int col, int row) const
    {
        // Inline: a report reads every cell of thousands of small tables twice.
        if (col < 0 || col >= columns_ || row < 0 || row >= rows_)
            return Empty();
        return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                      static_cast<std::size_t>(col)];
    }
    /// Writes a cell inside the table; writes outside it are ignored.
    void SetCell(int col, int row, const QString &text);
    /// Empties every cell.
    void Clear();

    /// One past the greatest column and row written since the last Clear: every cell outside
    /// that corner is empty, so readers need not look further.
    int UsedColumns() const { return usedColumns_; }
    int UsedRows() const { return usedRows_; }

    /// Increases with every write and every Clear, so a view can repaint in batches.
    std::uint64_t Revision() const { return revision_; }

private:
    static const QString &Empty();

    int columns_;
    int rows_;
    std::vector<QString> cells_;
    int usedColumns_ = 0;
    int usedRows_ = 0;
    std::uint64_t revision_ = 0;
};

} // namespace vrk
