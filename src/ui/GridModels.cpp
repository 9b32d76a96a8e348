/*
 * Adapts the engine table, a scratch grid, result lines and EPD lists to Qt's item views, fetching
 * the text from its source whenever a view asks. Except for the EPD lists, the models keep the
 * size the views were last told, and change it only between Qt's begin and end calls. The engine
 * table reports row-count changes through a listener, while cell writes are noticed when Refresh
 * compares revision numbers. Edits of the engine table also pass through its model, which checks a
 * name on each keystroke and settles a refused one when the edit closes.
 */
#include "GridModels.h"

#include "core/EngineNames.h"

#include <algorithm>
#include <climits>

namespace vrk::ui {

// The fixed row and column are taken off the counts: a table of 5 rows shows 4. The lower bound of
// 0 covers a table without even a header.
EngineTableModel::EngineTableModel(EngineTable &table, QObject *parent)
    : QAbstractTableModel(parent), table_(table), shownRows_(std::max(0, table.RowCount() - 1)),
      shownColumns_(std::max(0, table.ColCount() - 1)), seenRevision_(table.Revision())
{
    // Rows must appear the moment an operation adds them, before it writes their cells,
    // so row-count changes come through the listener rather than the revision poll.
    table_.SetRowCountListener(
        [this](int oldCount, int newCount) { OnRowCountChanged(oldCount, newCount); });
}

EngineTableModel::~EngineTableModel()
{
    // The listener captures this model, so it must be gone before the model is. The table must
    // therefore still exist here.
    table_.SetRowCountListener({});
}

QModelIndex EngineTableModel::IndexOfCell(int col, int row) const
{
    if (col < 1 || row < 1)
        return {};
    return index(row - 1, col - 1);
}

// The new count is compared with what the views were told, not with the old count passed in. With
// 3 rows shown and a new count of 6, rows becomes 5 and model rows 3 to 4 are inserted. Views see
// rows come and go at the end only; text that moved between rows reaches them through Refresh.
void EngineTableModel::OnRowCountChanged(int, int newCount)
{
    const int rows = std::max(0, newCount - 1);
    if (rows > shownRows_) {
        beginInsertRows({}, shownRows_, rows - 1);
        shownRows_ = rows;
        endInsertRows();
    } else if (rows < shownRows_) {
        beginRemoveRows({}, rows, shownRows_ - 1);
        shownRows_ = rows;
        endRemoveRows();
    }
}

void EngineTableModel::Refresh()
{
    // Column changes have no listener, so they are compared here, ahead of the early return for an
    // unchanged revision.
    const int columns = std::max(0, table_.ColCount() - 1);
    if (columns > shownColumns_) {
        beginInsertColumns({}, shownColumns_, columns - 1);
        shownColumns_ = columns;
        endInsertColumns();
    } else if (columns < shownColumns_) {
        beginRemoveColumns({}, columns, shownColumns_ - 1);
        shownColumns_ = columns;
        endRemoveColumns();
    }
    if (table_.Revision() == seenRevision_)
        return;
    // Stored before the signals, so a slot that calls Refresh again finds nothing new. The
    // revision does not tell which cells changed, hence the whole range is announced.
    seenRevision_ = table_.Revision();
    if (shownColumns_ > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, shownColumns_ - 1);
    if (shownRows_ > 0)
        Q_EMIT headerDataChanged(Qt::Vertical, 0, shownRows_ - 1);
    if (shownRows_ > 0 && shownColumns_ > 0)
        Q_EMIT dataChanged(index(0, 0), index(shownRows_ - 1, shownColumns_ - 1),
                           {Qt::DisplayRole, Qt::EditRole});
}

int EngineTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shownRows_;
}

int EngineTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shownColumns_;
}

QVariant EngineTableModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid() && role == Qt::ToolTipRole && toolTip_) {
        const QString tip = toolTip_(TableColumn(index), TableRow(index));
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    if (index.isValid() && role == Qt::BackgroundRole && background_)
        return background_(TableColumn(index), TableRow(index));
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return table_.Cell(TableColumn(index), TableRow(index));
}

bool EngineTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The closing call has its own role and must be caught before the next test, which turns away
    // everything but EditRole.
    if (index.isValid() && role == EditClosedRole && TableColumn(index) == ColEngine)
        return EndNameEdit(TableRow(index), value.toString());
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const bool isName = TableColumn(index) == ColEngine;
    // Names in NFC, as the import and the merge keep them.
    const QString text = isName ? NormalizedEngineName(value.toString()) : value.toString();
    // The store has no escape for its field separator.
    if (text.contains(u';'))
        return false;
    if (isName) {
        // Two rows of one name would be folded into one at the next load. Every keystroke
        // arrives here: the user hears of it when the edit closes.
        if (FindNameClash(table_, TableRow(index), text) >= 0) {
            // The cell keeps the last accepted text; the refused name is remembered for
            // EndNameEdit to report.
            refusedRow_ = TableRow(index);
            refusedName_ = text;
            return false;
        }
        // Further typing can lift a refusal: with "Rex" in another row, "Rex1" is refused at "Rex"
        // and written at "Rex1".
        if (refusedRow_ == TableRow(index))
            refusedRow_ = 0;
    }
    // Unchanged text counts as success but sends no signal, so CellEdited follows only a real
    // change.
    if (table_.Cell(TableColumn(index), TableRow(index)) == text)
        return true;
    // Must be read before the write. If both revisions are 7 and the write makes it 8, 8 is marked
    // as seen and Refresh stays quiet. If the table was already at 9, the seen value stays at 7
    // and Refresh still announces the other writes.
    const bool upToDate = table_.Revision() == seenRevision_;
    table_.SetCell(TableColumn(index), TableRow(index), text);
    // This write is announced below; other writes still pending are left to Refresh.
    if (upToDate)
        seenRevision_ = table_.Revision();
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    Q_EMIT CellEdited(TableColumn(index), TableRow(index));
    return true;
}

// Settles an engine name after the keystrokes. Because each accepted keystroke was written, the
// cell may hold a fragment: changing "Max" to a taken "Rex" can leave "Re", so the text from
// before the edit is put back.
bool EngineTableModel::EndNameEdit(int row, const QString &before)
{
    if (refusedRow_ == row) {
        refusedRow_ = 0;
        const QString refusal = RenameRefusal(table_, row, refusedName_);
        if (refusal.isEmpty())
            return true; // the other engine was renamed meanwhile
        if (table_.Cell(ColEngine, row) != before) {
            table_.SetCell(ColEngine, row, before);
            const QModelIndex cell = IndexOfCell(ColEngine, row);
            Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
            Q_EMIT CellEdited(ColEngine, row);
        }
        // Sent after the old name is restored, so a receiver reading the table finds the row
        // settled.
        Q_EMIT EngineNameMessage(
            QStringLiteral("Cannot name row %1 \"%2\": %3.").arg(row).arg(refusedName_, refusal),
            true);
        return true;
    }
    const QString name = table_.Cell(ColEngine, row);
    // This is a notice only: the name stays in the table as typed.
    if (name != before && StoreChangesName(name))
        Q_EMIT EngineNameMessage(StoredAsText(name) + u'.', false);
    return true;
}

QVariant EngineTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Section 0 is table column 1, as the number column is not part of the model; rows shift
    // likewise.
    if (orientation == Qt::Horizontal)
        return table_.Cell(section + 1, 0);
    return table_.Cell(0, section + 1);
}

Qt::ItemFlags EngineTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

CellGridModel::CellGridModel(int columns, int rows, QObject *parent)
    : QAbstractTableModel(parent), columns_(columns), rows_(rows)
{}

void CellGridModel::SetCellReader(CellReader cell, RevisionReader revision)
{
    // A reset makes the views drop what they hold from the former reader. The revision is read
    // here too, so the next Refresh acts only on later changes.
    beginResetModel();
    cell_ = std::move(cell);
    revision_ = std::move(revision);
    seenRevision_ = revision_ ? revision_() : 0;
    endResetModel();
}

void CellGridModel::Refresh()
{
    if (!cell_ || rows_ == 0 || columns_ == 0)
        return;
    // Without a revision reader there is nothing to compare, and each call announces all cells.
    if (revision_) {
        const std::uint64_t now = revision_();
        if (now == seenRevision_)
            return;
        seenRevision_ = now;
    }
    Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::DisplayRole});
}

int CellGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int CellGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant CellGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || !cell_)
        return {};
    return cell_(index.column(), index.row());
}

Qt::ItemFlags CellGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void ResultLinesModel::SetLines(TextLines lines)
{
    beginResetModel();
    lines_ = std::move(lines);
    shown_ = std::min(Total(), Chunk);
    endResetModel();
}

int ResultLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shown_;
}

bool ResultLinesModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && shown_ < Total();
}

void ResultLinesModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // With 45,000 lines the view is given 20,000 at first, then 40,000, then 45,000 rows.
    const int more = std::min(Total() - shown_, Chunk);
    beginInsertRows({}, shown_, shown_ + more - 1);
    shown_ += more;
    endInsertRows();
}

QVariant ResultLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return lines_.Line(index.row());
}

int ResultLinesModel::Total() const
{
    // Qt numbers rows with int, so the count is capped there instead of wrapping to a negative
    // one.
    return static_cast<int>(std::min<qsizetype>(lines_.Count(), INT_MAX));
}

// The classification is held by reference and must outlive the model.
EpdListModel::EpdListModel(const EpdClassification &state, EpdList list, QObject *parent)
    : QAbstractListModel(parent), state_(state), list_(list)
{}

int EpdListModel::rowCount(const QModelIndex &parent) const
{
    // The count is read live, with no copy kept here. The classification must therefore change
    // between the AboutTo call and its closing partner, or the views would see a row count that
    // contradicts the announcement.
    return parent.isValid() ? 0 : static_cast<int>(state_.Count(list_));
}

QVariant EpdListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return state_.Text(list_, index.row());
}

// Both ends are inclusive, as Qt expects: adding 3 lines to a list of 10 is announced as 10 to 12.
void EpdListModel::AboutToInsert(qsizetype first, qsizetype last)
{
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
}

void EpdListModel::Inserted()
{
    endInsertRows();
}

void EpdListModel::AboutToRemove(qsizetype first, qsizetype last)
{
    // Must come while the rows still exist, since views may read them during this call; Removed
    // follows once they are gone.
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
}

void EpdListModel::Removed()
{
    endRemoveRows();
}

} // namespace vrk::ui
