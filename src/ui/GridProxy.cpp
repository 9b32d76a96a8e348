/*
 * Presents the engine table in another order or cut down to some engines, while the table itself
 * stays as it is. SortBy, SetNameFilter and Resort start the work in the base class, which calls
 * back into lessThan and filterAcceptsRow for the decisions. arrangedRevision_ holds the table
 * revision last arranged, so Resort can tell whether anything changed. The sort keys carry their
 * own column and revision, because they are built lazily by the first comparison.
 */
#include "GridProxy.h"

#include "core/CellNumber.h"
#include "core/EngineColumns.h"

namespace vrk::ui {

GridProxy::GridProxy(EngineTableModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), source_(source)
{
    // Sorting and filtering follow Resort, not every cell write: see the class comment.
    setDynamicSortFilter(false);
    // Runs of digits compare by value, so "Engine 9" comes before "Engine 10".
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    setSourceModel(source);
    arrangedRevision_ = source->Table().Revision();
}

QModelIndex GridProxy::IndexOfCell(int col, int row) const
{
    return mapFromSource(source_->IndexOfCell(col, row));
}

int GridProxy::TableRow(const QModelIndex &index) const
{
    const QModelIndex cell = mapToSource(index);
    return cell.isValid() ? EngineTableModel::TableRow(cell) : 0;
}

void GridProxy::SortBy(int column, Qt::SortOrder order)
{
    // No comparison runs for column -1, so this forces the next KeyOf to rebuild the keys even if
    // column and revision are the same.
    keysColumn_ = -1;
    sort(column, order);
    arrangedRevision_ = source_->Table().Revision();
}

void GridProxy::SetNameFilter(const QString &text)
{
    const QString trimmed = TrimText(text);
    if (trimmed == nameFilter_)
        return;
    nameFilter_ = trimmed;
    invalidateFilter();
    // Rows the filter lets in again join at the end: put them in their sorted places.
    if (sortColumn() >= 0)
        SortBy(sortColumn(), sortOrder());
}

void GridProxy::Resort()
{
    const std::uint64_t revision = source_->Table().Revision();
    if (revision == arrangedRevision_ || !IsRearranged())
        return;
    // Set here as well as in SortBy, because a view that is only filtered never reaches SortBy.
    arrangedRevision_ = revision;
    if (!nameFilter_.isEmpty())
        invalidateFilter();
    if (sortColumn() >= 0)
        SortBy(sortColumn(), sortOrder());
}

QVariant GridProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The first click on a header sorts upwards.
    if (role == Qt::InitialSortOrderRole && orientation == Qt::Horizontal)
        return Qt::AscendingOrder;
    // Six suite columns share one header: the tooltip says which is which.
    if (role == Qt::ToolTipRole && orientation == Qt::Horizontal)
        return EngineColumnHelp(section + 1);
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

// The reference points into keys_ and lasts until the next rebuild. lessThan may hold two at once:
// its first call brings the keys up to date, so the second finds them current and moves nothing.
const GridProxy::SortKey &GridProxy::KeyOf(int sourceRow) const
{
    const EngineTable &table = source_->Table();
    const int column = sortColumn();
    if (keysColumn_ != column || keysRevision_ != table.Revision() ||
        keys_.size() != static_cast<std::size_t>(source_->rowCount())) {
        keys_.assign(static_cast<std::size_t>(source_->rowCount()), SortKey{});
        for (std::size_t r = 0; r < keys_.size(); ++r) {
            SortKey &key = keys_[r];
            // Row and column 0 of the table are fixed, so model cell (0, 0) is table cell (1, 1).
            key.text = table.TrimmedCell(column + 1, static_cast<int>(r) + 1);
            if (key.text.isEmpty())
                continue;
            if (const std::optional<double> number = ParseLocaleNumber(key.text)) {
                key.kind = SortKey::Number;
                key.number = *number;
            } else {
                key.kind = SortKey::Text;
            }
        }
        keysColumn_ = column;
        keysRevision_ = table.Revision();
    }
    return keys_[static_cast<std::size_t>(sourceRow)];
}

bool GridProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const SortKey &a = KeyOf(left.row());
    const SortKey &b = KeyOf(right.row());
    if ((a.kind == SortKey::Blank) != (b.kind == SortKey::Blank)) {
        // The proxy sorts downwards by asking lessThan(right, left): blank cells stay at the
        // bottom both ways, where the table's spare rows are.
        const bool leftBlank = a.kind == SortKey::Blank;
        // For a filled cell and a blank one, ascending asks lessThan(filled, blank) and descending
        // lessThan(blank, filled). Both give true, which puts the filled cell first.
        return sortOrder() == Qt::AscendingOrder ? !leftBlank : leftBlank;
    }
    // The order of the enumerators decides: numbers come before texts upwards and after them
    // downwards.
    if (a.kind != b.kind)
        return a.kind < b.kind;
    if (a.kind == SortKey::Number)
        return a.number < b.number;
    return collator_.compare(a.text, b.text) < 0;
}

bool GridProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (nameFilter_.isEmpty())
        return true;
    return source_->Table()
        .TrimmedCell(ColEngine, sourceRow + 1)
        .contains(nameFilter_, Qt::CaseInsensitive);
}

} // namespace vrk::ui
