#pragma once

#include "GridModels.h"

#include <QCollator>
#include <QSortFilterProxyModel>
#include <cstdint>
#include <vector>

namespace vrk::ui {

/// What StringGrid2 shows of the engine table: its rows sorted by one column and filtered by
/// engine name, without touching the table. Proxy rows map to table rows, so edits and every
/// operation still land in the table's own cells, and the store keeps its order.
///
/// The view is re-sorted and re-filtered only on Resort (after an operation, when the sort or
/// the filter changes), never while the user types: a row must not jump away from its editor.
class GridProxy final : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit GridProxy(EngineTableModel *source, QObject *parent = nullptr);

    EngineTableModel *Source() const { return source_; }

    /// View index of table cell (col, row); invalid for the fixed row and column and for rows
    /// the filter hides.
    QModelIndex IndexOfCell(int col, int row) const;
    /// Table row of a view index (0 when it is invalid).
    int TableRow(const QModelIndex &index) const;

    /// Sorts by the model column (table column - 1); -1 restores the store order.
    void SortBy(int column, Qt::SortOrder order);
    /// Shows only engines whose trimmed name contains `text`, letter case ignored; empty shows
    /// every row.
    void SetNameFilter(const QString &text);
    const QString &NameFilter() const { return nameFilter_; }
    /// True while the view shows another order or a part of the table.
    bool IsRearranged() const { return sortColumn() >= 0 || !nameFilter_.isEmpty(); }

    /// Sorts and filters again when the table changed since the last time.
    void Resort();

    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    // A cell as it sorts: numbers by value before texts, blank cells last in either order.
    struct SortKey
    {
        enum Kind : std::uint8_t
        {
            Number,
            Text,
            Blank
        };
        Kind kind = Blank;
        double number = 0.0;
        QString text;
    };
    const SortKey &KeyOf(int sourceRow) const;

    EngineTableModel *source_;
    QString nameFilter_;
    QCollator collator_;
    std::uint64_t arrangedRevision_ = 0;
    // Keys of the sort column, built once per sort.
    mutable std::vector<SortKey> keys_;
    mutable int keysColumn_ = -1;
    mutable std::uint64_t keysRevision_ = 0;
};

} // namespace vrk::ui
