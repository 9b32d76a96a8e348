#include "EngineTable.h"

namespace vrk {

namespace {
const QString &EmptyText()
{
    static const QString empty;
    return empty;
}

bool IsTrimmedAway(QChar c)
{
    return c.unicode() <= 0x20;
}
} // namespace

void EngineTable::SetRowCount(int rows)
{
    if (rows < 0)
        rows = 0;
    if (rows == rowCount_)
        return;
    const int old = rowCount_;
    rows_.resize(static_cast<std::size_t>(rows));
    rowCount_ = rows;
    ++revision_;
    ++nameRevision_;
    if (rowCountListener_)
        rowCountListener_(old, rows);
}

void EngineTable::SetColCount(int cols)
{
    if (cols < 0)
        cols = 0;
    if (cols == colCount_)
        return;
    colCount_ = cols;
    for (auto &row : rows_) {
        if (row.size() > static_cast<std::size_t>(cols))
            row.resize(static_cast<std::size_t>(cols));
    }
    ++revision_;
    ++nameRevision_;
}

const QString &EngineTable::Cell(int col, int row) const
{
    if (row < 0 || row >= rowCount_ || col < 0)
        return EmptyText();
    const auto &cells = rows_[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(col) >= cells.size())
        return EmptyText();
    return cells[static_cast<std::size_t>(col)];
}

void EngineTable::SetCell(int col, int row, const QString &text)
{
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_)
        return;
    auto &cells = rows_[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(col) >= cells.size()) {
        if (text.isEmpty())
            return; // nothing to store; unwritten cells already read as empty
        // Rows are allocated to the full width on first write so later writes do not reallocate.
        cells.resize(static_cast<std::size_t>(colCount_));
    }
    cells[static_cast<std::size_t>(col)] = text;
    ++revision_;
    if (col == ColEngine)
        ++nameRevision_;
}

void EngineTable::ClearRow(int row)
{
    if (row < 0 || row >= rowCount_)
        return;
    auto &cells = rows_[static_cast<std::size_t>(row)];
    cells.clear();
    cells.shrink_to_fit();
    ++revision_;
    ++nameRevision_;
}

QString EngineTable::TrimmedCell(int col, int row) const
{
    return TrimText(Cell(col, row));
}

bool EngineTable::IsEngineRow(int row) const
{
    return !IsBlankText(Cell(ColEngine, row));
}

bool IsBlankText(QStringView text)
{
    for (QChar c : text) {
        if (!IsTrimmedAway(c))
            return false;
    }
    return true;
}

QString TrimText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsTrimmedAway(text[begin]))
        ++begin;
    while (end > begin && IsTrimmedAway(text[end - 1]))
        --end;
    if (begin == 0 && end == text.size())
        return text; // shares the data, no copy
    return text.mid(begin, end - begin);
}

QByteArray TrimBytes(const QByteArray &bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && static_cast<unsigned char>(bytes[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(bytes[end - 1]) <= 0x20)
        --end;
    if (begin == 0 && end == bytes.size())
        return bytes;
    return bytes.mid(begin, end - begin);
}

int FindRowOfEngine(const EngineTable &table, const QString &name)
{
    if (name.isEmpty())
        return -1;
    for (int r = 1; r < table.RowCount(); ++r) {
        if (table.TrimmedCell(ColEngine, r) == name)
            return r;
    }
    return -1;
}

QString EngineColumnHeader(int col)
{
    static const char *const fixed[SuiteStartColumn] = {
        "Nr.",        "Engine",    "Elo Rating",    "Move Estimate", "Score Estimate",
        "Best Moves", "VRK Score", "Move Elo Diff", "Score Elo Diff"};
    if (col < 0 || col >= EngineColumnCount)
        return QString();
    if (col < SuiteStartColumn)
        return QString::fromLatin1(fixed[col]);
    const int suite = (col - SuiteStartColumn) / SuiteBlockWidth + 1;
    return QStringLiteral("VRK%1").arg(suite, 2, 10, QLatin1Char('0'));
}

void SetEngineTableHeaders(EngineTable &table)
{
    table.SetColCount(EngineColumnCount);
    for (int col = 0; col < EngineColumnCount; ++col)
        table.SetCell(col, 0, EngineColumnHeader(col));
}

} // namespace vrk
