#pragma once

#include "Trim.h"

#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <utility>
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

namespace detail {

struct RowBlockHead;

/// A row's slots and bytes come from here: from the heap, or from the RowBlock that the making
/// thread has in use (LineRow::Make). Each piece knows where it came from, so either kind is
/// given back by FreeRowPiece.
void *AllocateRowPiece(std::size_t bytes);
void FreeRowPiece(void *piece) noexcept;

/// A cell's place in its row: none, the offset of its bytes in the row's buffer, or the index
/// of its QString beside the row. Two bytes, as a row holds one per column.
using CellSlot = std::uint16_t;

struct RowSlotsFree
{
    void operator()(CellSlot *slots) const noexcept { FreeRowPiece(slots); }
};
using RowSlots = std::unique_ptr<CellSlot[], RowSlotsFree>;

/// A row's bytes, kept as a std::vector<char> keeps them, in a piece of AllocateRowPiece and
/// copied with memcpy (a vector with an allocator of its own copies byte by byte).
class RowBytes
{
public:
    RowBytes() = default;
    RowBytes(RowBytes &&other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0))
    {}
    RowBytes &operator=(RowBytes &&other) noexcept
    {
        if (this != &other) {
            FreeRowPiece(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~RowBytes() { FreeRowPiece(data_); }
    RowBytes(const RowBytes &) = delete;
    RowBytes &operator=(const RowBytes &) = delete;

    char *data() { return data_; }
    const char *data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    char &operator[](std::size_t i) { return data_[i]; }
    const char &operator[](std::size_t i) const { return data_[i]; }

    void reserve(std::size_t wanted);
    void append(const char *first, const char *last)
    {
        const auto n = static_cast<std::size_t>(last - first);
        if (size_ + n > capacity_)
            reserve(std::max(size_ + n, capacity_ * 2));
        if (n)
            std::memcpy(data_ + size_, first, n);
        size_ += n;
    }
    void push_back(char c) { append(&c, &c + 1); }
    void assign(const char *first, const char *last)
    {
        size_ = 0;
        append(first, last);
    }

private:
    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace detail

/// Room for the rows of many store lines in one mapping of fresh memory: the threads that make
/// the rows of a large store touch their own block in parallel, where small allocations from
/// the heap (and its growth, page by page) would have them wait for each other. The block
/// stays until the last row using it has let go of it.
class RowBlock
{
public:
    /// Room for rows of these line lengths in a table of `colCount` columns (a row made from a
    /// line holds its bytes only: its offsets come later, where it is first used).
    static std::size_t BytesFor(int colCount, std::size_t lineBytes);
    explicit RowBlock(std::size_t bytes);
    ~RowBlock();
    Q_DISABLE_COPY_MOVE(RowBlock)

    /// True when a piece of `bytes` still fits.
    bool Fits(std::size_t bytes) const;

private:
    friend void *detail::AllocateRowPiece(std::size_t);
    detail::RowBlockHead *head_ = nullptr;
    char *next_ = nullptr;
    char *end_ = nullptr;
};

/// The engine table: text cells addressed (column, row) from 0. Row 0 holds the headers,
/// column 0 the row numbers, column 1 the engine name that keys a row.
///
/// Reading a cell outside the table gives the empty text. Rows only ever grow.
/// Observers learn of growth through the row-count listener and of cell writes through
/// revision counters, so a view can repaint in batches instead of per write.
///
/// A store of 20,000 engines holds six million cells, nearly all short numbers. So each row
/// keeps its cells as ISO 8859-1 bytes in one buffer, every cell followed by ";" as in a store
/// line, with one offset per cell; a QString is made only when a cell is read. A row placed
/// from a store line makes its offsets only when a cell past the name is first read or written:
/// most commands read a few cells of a few rows and save the rest as they came. A write appends
/// the new text to the row's buffer (or overwrites a text of the same length in place), so it
/// never copies the row; the row is packed again once more than half of it is dead text. The
/// rare text that a store line cannot hold as it is (a character above U+00FF, blanks at an
/// end, ";", CR, LF or 0x1A) is kept as a QString beside the row.
class EngineTable
{
public:
    EngineTable();
    ~EngineTable();
    Q_DISABLE_COPY_MOVE(EngineTable)

    /// Rows of a new table: the header row and four empty rows.
    static constexpr int InitialRowCount = 5;
    /// Column count before the headers are set (a design value nothing uses).
    static constexpr int InitialColCount = 9;
    /// Most columns a table has (SetColCount keeps to it): a row addresses its cells' texts in
    /// two bytes. A store has 309.
    static constexpr int MaxColCount = 0x7FFF;

    int RowCount() const { return rowCount_; }
    int ColCount() const { return colCount_; }
    /// Grows or shrinks the row count; rows that disappear lose their cells.
    void SetRowCount(int rows);
    /// Grows or shrinks the column count, to at most MaxColCount.
    void SetColCount(int cols);

    /// The cell's text, or the empty text outside the table.
    QString Cell(int col, int row) const;
    /// Writes a cell inside the table; writes outside it are ignored.
    void SetCell(int col, int row, const QString &text);
    /// The same for a text given as ISO 8859-1 bytes (each byte one character), as a store
    /// line holds it; no QString is made.
    void SetCellLatin1(int col, int row, QByteArrayView text);
    /// SetCellLatin1 for threads that write many rows at once, each row on one thread only and
    /// nothing else reading or writing the table meanwhile: it counts no revision (one counter
    /// for all would be a race). Not for the Engine column. CountWrites() counts them when all
    /// are done.
    void SetCellLatin1Uncounted(int col, int row, QByteArrayView text);
    void CountWrites() { ++revision_; }
    /// Room for `moreBytes` more bytes of text in a row about to be written cell by cell, so
    /// that its buffer grows once rather than many times. Not a write.
    void ReserveRowText(int row, std::size_t moreBytes);
    /// Writes fields[i] into column firstCol + i of a row, as SetCellLatin1 of each would. When
    /// the fields are a store line's, lying in `line` one after the other each right before its
    /// ";" (a line whose fields need no trimming), a row that held nothing takes the line's
    /// bytes in one piece.
    void SetCellsLatin1(int row, int firstCol, QByteArrayView line,
                        std::span<const QByteArrayView> fields);
    /// Places a whole store line into a row that holds nothing: columns 1 .. ColCount-1 take
    /// the line's fields after its row number, as SetCellsLatin1 of them would. Only for a line
    /// of exactly ColCount ";"-ended fields that need no trimming and hold no CR, LF or 0x1A,
    /// checked in one pass over the line; false, with nothing changed, for any other line.
    bool PlaceStoreLine(int row, QByteArrayView line);

    /// A store line laid out as PlaceStoreLine lays out a row, made apart from any table: a
    /// load makes many at once on several threads and then gives each its row (TakeLineRow).
    class LineRow
    {
    public:
        /// Makes the row of a line for a table of `colCount` columns, in `block` while it has
        /// room (a block is used by one thread at a time), else on the heap; false, holding
        /// nothing, for a line that PlaceStoreLine would refuse. Touches no table.
        bool Make(int colCount, QByteArrayView line, RowBlock *block = nullptr);
        bool IsMade() const { return made_; }
        /// The engine's name (column 1) of a made row.
        QByteArrayView Name() const
        {
            const auto *end =
                static_cast<const char *>(std::memchr(bytes_.data(), ';', bytes_.size()));
            return QByteArrayView(bytes_.data(), end - bytes_.data());
        }

    private:
        friend class EngineTable;
        detail::RowBytes bytes_;
        int colCount_ = 0;
        bool made_ = false;
    };
    /// Puts a made row into a row that holds nothing, of a table with the column count it was
    /// made for; false, changing nothing, otherwise. `made` is left empty.
    bool TakeLineRow(int row, LineRow &made);
    /// Empties every cell of a row, column 0 included.
    void ClearRow(int row);

    /// The cell's text with every character <= U+0020 removed at both ends.
    QString TrimmedCell(int col, int row) const;
    /// True when the row's trimmed engine name is not empty.
    bool IsEngineRow(int row) const;
    /// True when the cell's text trims to empty (also outside the table); makes no text.
    bool IsCellBlank(int col, int row) const;
    /// True when the cell holds text exactly as a store line holds it: ISO 8859-1, nothing
    /// <= U+0020 at either end, no ";", CR, LF or 0x1A (nearly every cell, an empty one too).
    /// `text` is then its bytes, valid until the table next changes. Otherwise read Cell().
    bool CellLatin1(int col, int row, QByteArrayView &text) const;

    /// True when every cell of the row is held as bytes (CellLatin1 gives each), so
    /// AppendStoreFields writes each cell's text exactly.
    bool RowHoldsOnlyBytes(int row) const;

    /// Makes room for `bytes` more bytes of text in a row, so a row written cell by cell (a
    /// store line being placed) grows its buffer once.
    void ReserveRowBytes(int row, qsizetype bytes);
    /// Appends the store fields of columns 0 .. fieldCount-1 of a row: each cell trimmed and
    /// ended by ";" (AppendStoreField). Cells lying side by side in the row's buffer, as a
    /// loaded line's do, are copied in one piece.
    void AppendStoreFields(QByteArray &out, int row, int fieldCount) const;

    /// Increases with every cell write or row clear.
    std::uint64_t Revision() const { return revision_; }
    /// Increases whenever an Engine cell (column 1) may have changed. New rows are empty, so
    /// growing the table leaves it alone.
    std::uint64_t NameRevision() const { return nameRevision_; }

    /// Called after the row count changed, with the old and the new count.
    using RowCountListener = std::function<void(int oldCount, int newCount)>;
    void SetRowCountListener(RowCountListener listener) { rowCountListener_ = std::move(listener); }

private:
    struct Row;
    /// The slot of a cell and its row; NoText for a cell outside the table or never written.
    detail::CellSlot SlotOf(int col, int row, const Row *&r) const;
    Row *WritableRow(int col, int row);
    /// WritableRow without counting the write.
    Row *RowToWrite(int col, int row);
    void WriteLatin1(Row &r, int col, QByteArrayView text) const;
    static void Release(Row &row, detail::CellSlot &slot);
    void PutWide(Row &row, detail::CellSlot &slot, const QString &text) const;
    void Compact(Row &row) const;

    std::vector<Row> rows_;
    int rowCount_ = InitialRowCount;
    int colCount_ = InitialColCount;
    std::uint64_t revision_ = 0;
    std::uint64_t nameRevision_ = 0;
    RowCountListener rowCountListener_;
};

/// The first data row whose trimmed engine name equals `name` exactly (letter case counts);
/// -1 when there is none or the name is empty.
int FindRowOfEngine(const EngineTable &table, const QString &name);

/// Header text of a column: "Nr.", "Engine", ... for 0..8, "VRK%02d" for the suite columns.
QString EngineColumnHeader(int col);

/// Sets ColCount to 309 and writes the header texts into row 0.
void SetEngineTableHeaders(EngineTable &table);

} // namespace vrk
