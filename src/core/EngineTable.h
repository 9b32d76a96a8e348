#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace vrk {

/// Index of the first per-suite column: suite k (1..50) occupies columns
/// SuiteStartColumn + 6*(k-1) + 0..5.
inline constexpr int SuiteStartColumn = 9;
/// Number of suite blocks per engine.
inline constexpr int SuiteCount = 50;
/// Cells per suite block.
inline constexpr int SuiteBlockWidth = 6;
/// Column count of the engine table once its headers are set (9 + 300).
inline constexpr int EngineColumnCount = SuiteStartColumn + SuiteCount * SuiteBlockWidth;

/// Sub-columns of a suite block.
enum SuiteSubColumn : int
{
    SuiteBestMoves = 0,
    SuitePositions = 1,
    SuiteScore = 2,
    SuiteMaxScore = 3,
    SuiteRatedTime = 4,
    SuiteTime = 5,
};

/// Fixed columns of the engine table.
enum EngineColumn : int
{
    ColNumber = 0,
    ColEngine = 1,
    ColEloRating = 2,
    ColMoveEstimate = 3,
    ColScoreEstimate = 4,
    ColBestMoves = 5,
    ColVrkScore = 6,
    ColMoveEloDiff = 7,
    ColScoreEloDiff = 8,
};

/// Column of sub-column `sub` of suite `suite` (1-based).
constexpr int SuiteColumn(int suite, int sub, int firstSuiteColumn = SuiteStartColumn)
{
    return firstSuiteColumn + SuiteBlockWidth * (suite - 1) + sub;
}

/// The engine table: text cells addressed (column, row) from 0. Row 0 holds the headers,
/// column 0 the row numbers, column 1 the engine name that keys a row.
///
/// Reading a cell outside the table gives the empty text. Rows only ever grow.
/// Observers learn of growth through the row-count listener and of cell writes through
/// revision counters, so a view can repaint in batches instead of per write.
class EngineTable
{
public:
    EngineTable() = default;
    Q_DISABLE_COPY_MOVE(EngineTable)

    /// Rows of a new table: the header row and four empty rows.
    static constexpr int InitialRowCount = 5;
    /// Column count before the headers are set (a design value nothing uses).
    static constexpr int InitialColCount = 9;

    int RowCount() const { return rowCount_; }
    int ColCount() const { return colCount_; }
    /// Grows or shrinks the row count; rows that disappear lose their cells.
    void SetRowCount(int rows);
    void SetColCount(int cols);

    /// The cell's text, or the empty text outside the table.
    const QString &Cell(int col, int row) const;
    /// Writes a cell inside the table; writes outside it are ignored.
    void SetCell(int col, int row, const QString &text);
    /// Empties every cell of a row, column 0 included.
    void ClearRow(int row);

    /// The cell's text with every character <= U+0020 removed at both ends.
    QString TrimmedCell(int col, int row) const;
    /// True when the row's trimmed engine name is not empty.
    bool IsEngineRow(int row) const;

    /// Increases with every cell write or row clear.
    std::uint64_t Revision() const { return revision_; }
    /// Increases whenever an Engine cell (column 1) may have changed.
    std::uint64_t NameRevision() const { return nameRevision_; }

    /// Called after the row count changed, with the old and the new count.
    using RowCountListener = std::function<void(int oldCount, int newCount)>;
    void SetRowCountListener(RowCountListener listener) { rowCountListener_ = std::move(listener); }

private:
    std::vector<std::vector<QString>> rows_ = std::vector<std::vector<QString>>(InitialRowCount);
    int rowCount_ = InitialRowCount;
    int colCount_ = InitialColCount;
    std::uint64_t revision_ = 0;
    std::uint64_t nameRevision_ = 0;
    RowCountListener rowCountListener_;
};

/// Removes every character of code U+0020 or less from both ends of a text.
QString TrimText(const QString &text);
/// True when the text holds nothing but characters <= U+0020 (it trims to empty).
bool IsBlankText(QStringView text);
/// Byte version of TrimText (bytes <= 0x20 at both ends).
QByteArray TrimBytes(const QByteArray &bytes);

/// The first data row whose trimmed engine name equals `name` exactly (letter case counts);
/// -1 when there is none or the name is empty.
int FindRowOfEngine(const EngineTable &table, const QString &name);

/// Header text of a column: "Nr.", "Engine", ... for 0..8, "VRK%02d" for the suite columns.
QString EngineColumnHeader(int col);

/// Sets ColCount to 309 and writes the header texts into row 0.
void SetEngineTableHeaders(EngineTable &table);

} // namespace vrk
