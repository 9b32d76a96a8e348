#include "EngineTable.h"

#include "EngineStore.h"
#include "Pieces.h"

#include <QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vrk {

namespace {

using detail::CellSlot;

// A cell's slot: NoText, the offset of its bytes in the row's buffer, or WideBit | the index of
// its QString.
constexpr CellSlot NoText = 0xFFFF;
constexpr CellSlot WideBit = 0x8000;
// Offsets stay below WideBit; a row that would outgrow it keeps further texts as QStrings.
constexpr std::size_t MaxRowBytes = WideBit - 1;
// Columns of a placed row found by looking along its line rather than through its slots: a few
// short fields each.
constexpr int FirstColumnsByLook = 16;
// Indexes of QStrings stay below WideBit - 1 (WideBit | that is NoText). A row holds one live
// text per column and a table at most MaxColCount columns, so a packed row always has room.
constexpr std::size_t MaxWideTexts = WideBit - 1;
static_assert(EngineTable::MaxColCount <= MaxWideTexts);

bool IsStoreCleanByte(unsigned char b)
{
    return b != ';' && b != '\r' && b != '\n' && b != 0x1A;
}

// Text a store line holds exactly as it is: nothing trimmed away at the ends and no byte that
// the save would have to replace.
bool IsStoreClean(QByteArrayView text)
{
    if (text.isEmpty())
        return true;
    if (IsTrimmedAway(text.front()) || IsTrimmedAway(text.back()))
        return false;
    for (char c : text) {
        if (!IsStoreCleanByte(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// The ";" bytes in [begin, end), sixteen bytes at a time where SSE2 is there.
std::size_t CountSemicolons(const char *begin, const char *end)
{
    std::size_t count = 0;
    const char *p = begin;
#if defined(__SSE2__)
    // Each lane counts its matches (a match is -1); summed before a lane could pass 255.
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i lanes = zero;
        for (int step = 0; step < 255 && end - p >= 16; ++step, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, semicolon));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; p < end; ++p)
        count += *p == ';';
    return count;
}

// In front of every row piece: the block it lies in, or none for the heap.
struct alignas(16) PieceHeader
{
    detail::RowBlockHead *block;
};
static_assert(sizeof(PieceHeader) == 16);

// The block the making thread places its pieces in, while LineRow::Make runs.
thread_local RowBlock *placingBlock = nullptr;

std::size_t PieceSize(std::size_t bytes)
{
    return sizeof(PieceHeader) + (bytes + 15) / 16 * 16;
}

detail::RowSlots NewSlots(std::size_t cols)
{
    return detail::RowSlots(
        static_cast<CellSlot *>(detail::AllocateRowPiece(cols * sizeof(CellSlot))));
}

} // namespace

// At the start of a block's mapping.
struct alignas(16) detail::RowBlockHead
{
    std::atomic<std::size_t> users; // the block's handle and every piece given out
    std::size_t size;

    void Release() noexcept
    {
        if (users.fetch_sub(1, std::memory_order_acq_rel) == 1)
            ::munmap(this, size);
    }
};

std::size_t RowBlock::BytesFor(int /*colCount*/, std::size_t lineBytes)
{
    // The bytes with room for the row number a save writes; the slots are made elsewhere.
    return PieceSize(lineBytes + 16);
}

RowBlock::RowBlock(std::size_t bytes)
{
    const std::size_t size = sizeof(detail::RowBlockHead) + bytes;
    void *map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return; // the rows are made on the heap instead
    head_ = new (map) detail::RowBlockHead{{1}, size};
    next_ = static_cast<char *>(map) + sizeof(detail::RowBlockHead);
    end_ = static_cast<char *>(map) + size;
}

RowBlock::~RowBlock()
{
    if (head_)
        head_->Release();
}

bool RowBlock::Fits(std::size_t bytes) const
{
    return head_ && static_cast<std::size_t>(end_ - next_) >= PieceSize(bytes);
}

void *detail::AllocateRowPiece(std::size_t bytes)
{
    const std::size_t size = PieceSize(bytes);
    RowBlock *block = placingBlock;
    void *raw = nullptr;
    if (block && block->head_ && static_cast<std::size_t>(block->end_ - block->next_) >= size) {
        raw = block->next_;
        block->next_ += size;
        block->head_->users.fetch_add(1, std::memory_order_relaxed);
        static_cast<PieceHeader *>(raw)->block = block->head_;
    } else {
        raw = std::malloc(sizeof(PieceHeader) + bytes);
        if (!raw)
            throw std::bad_alloc();
        static_cast<PieceHeader *>(raw)->block = nullptr;
    }
    return static_cast<char *>(raw) + sizeof(PieceHeader);
}

void detail::FreeRowPiece(void *piece) noexcept
{
    if (!piece)
        return;
    auto *header =
        reinterpret_cast<PieceHeader *>(static_cast<char *>(piece) - sizeof(PieceHeader));
    if (header->block)
        header->block->Release();
    else
        std::free(header);
}

void detail::RowBytes::reserve(std::size_t wanted)
{
    if (wanted <= capacity_)
        return;
    auto *fresh = static_cast<char *>(AllocateRowPiece(wanted));
    if (size_)
        std::memcpy(fresh, data_, size_);
    FreeRowPiece(data_);
    data_ = fresh;
    capacity_ = wanted;
}

struct EngineTable::Row
{
    Row() = default;
    Row(Row &&other) noexcept { *this = std::move(other); }
    Row &operator=(Row &&other) noexcept
    {
        if (this != &other) {
            detail::FreeRowPiece(slots_.exchange(other.slots_.exchange(nullptr)));
            bytes = std::move(other.bytes);
            wide = std::move(other.wide);
            deadBytes = std::exchange(other.deadBytes, 0);
            deadWide = std::exchange(other.deadWide, 0);
            inOrder = std::exchange(other.inOrder, false);
            orderedEnd = std::exchange(other.orderedEnd, 0);
            fromLine = std::exchange(other.fromLine, false);
            number = std::exchange(other.number, NoText);
        }
        return *this;
    }
    ~Row() { detail::FreeRowPiece(slots_.load(std::memory_order_relaxed)); }

    // One slot per column once the row is written, or read past its name; none before.
    CellSlot *Slots() const { return slots_.load(std::memory_order_acquire); }
    void SetSlots(detail::RowSlots slots)
    {
        detail::FreeRowPiece(slots_.exchange(slots.release(), std::memory_order_acq_rel));
    }
    // Nothing written, nothing placed: every cell reads as empty.
    bool HoldsNothing() const { return !fromLine && !Slots(); }
    // The row's slots: those it has, or for a row placed from a line, made from its bytes by
    // whichever thread needs them first (threads may read one row at once; the first made
    // stay); none for a row that holds nothing.
    CellSlot *MakeSlots(int colCount) const;
    // The slot a write of column `col` changes: column 0's while a placed row has no slots.
    CellSlot &SlotToWrite(int col)
    {
        CellSlot *slots = Slots();
        return slots ? slots[static_cast<std::size_t>(col)] : number;
    }

    // Cell texts, each followed by ";".
    detail::RowBytes bytes;
    std::vector<QString> wide;
    std::size_t deadBytes = 0;
    std::size_t deadWide = 0;
    // Columns 1 .. ColCount-1 are byte texts laid one after the other from slots[1] to
    // orderedEnd, as a store line holds them (column 0, the row number, lives apart).
    bool inOrder = false;
    std::uint32_t orderedEnd = 0;
    // Placed from a store line (TakeLineRow): until its slots are made, columns 1 .. ColCount-1
    // are the ";"-ended fields of bytes[0, orderedEnd) and `number` is column 0's slot.
    bool fromLine = false;
    CellSlot number = NoText;

    QByteArrayView TextAt(std::uint32_t offset) const
    {
        // Most cells are a few digits: a short look beats a library search.
        const char *begin = bytes.data() + offset;
        const std::size_t left = bytes.size() - offset;
        for (std::size_t i = 0; i < 8 && i < left; ++i) {
            if (begin[i] == ';')
                return QByteArrayView(begin, static_cast<qsizetype>(i));
        }
        const void *end = std::memchr(begin, ';', left);
        return QByteArrayView(begin, static_cast<const char *>(end) - begin);
    }

private:
    mutable std::atomic<CellSlot *> slots_{nullptr};
};

CellSlot *EngineTable::Row::MakeSlots(int colCount) const
{
    if (CellSlot *made = Slots(); made || !fromLine)
        return made;
    const auto cols = static_cast<std::size_t>(colCount);
    // Threads that read many rows make their slots at once: each from a block of its own, where
    // the heap's growth on every thread had them wait for each other.
    thread_local std::unique_ptr<RowBlock> slotBlock;
    const std::size_t slotBytes = cols * sizeof(CellSlot);
    if (!slotBlock || !slotBlock->Fits(slotBytes))
        slotBlock =
            std::make_unique<RowBlock>(std::max<std::size_t>(PieceSize(slotBytes), 1 << 20));
    RowBlock *const placedBefore = std::exchange(placingBlock, slotBlock.get());
    detail::RowSlots slots = NewSlots(cols);
    placingBlock = placedBefore;
    slots[ColNumber] = number;
    slots[ColEngine] = 0;
    // The line had exactly one ";" per column from the name on (LineRow::Make counted them).
    std::size_t col = ColEngine;
    const char *const data = bytes.data();
    const std::size_t end = orderedEnd;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i semicolon = _mm_set1_epi8(';');
    for (; i + 16 <= end; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        for (auto semis = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, semicolon)));
             semis; semis &= semis - 1) {
            if (++col < cols)
                slots[col] = static_cast<CellSlot>(i + std::size_t(__builtin_ctz(semis)) + 1);
        }
    }
#endif
    for (; i < end; ++i) {
        if (data[i] == ';' && ++col < cols)
            slots[col] = static_cast<CellSlot>(i + 1);
    }
    Q_ASSERT(col == cols);
    CellSlot *expected = nullptr;
    if (slots_.compare_exchange_strong(expected, slots.get(), std::memory_order_acq_rel,
                                       std::memory_order_acquire))
        return slots.release();
    return expected; // another thread made them first; these go
}

EngineTable::EngineTable() : rows_(InitialRowCount) {}

EngineTable::~EngineTable() = default;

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
    if (rows < old)
        ++nameRevision_; // rows with names may be gone
    if (rowCountListener_)
        rowCountListener_(old, rows);
}

void EngineTable::SetColCount(int cols)
{
    cols = std::clamp(cols, 0, MaxColCount);
    if (cols == colCount_)
        return;
    const int old = colCount_;
    colCount_ = cols;
    for (Row &row : rows_) {
        // A placed row's fields are those of the old column count.
        const CellSlot *kept = row.MakeSlots(old);
        if (!kept)
            continue;
        detail::RowSlots slots = NewSlots(static_cast<std::size_t>(cols));
        for (int c = 0; c < cols; ++c)
            slots[static_cast<std::size_t>(c)] =
                c < old ? kept[static_cast<std::size_t>(c)] : NoText;
        row.SetSlots(std::move(slots));
        row.fromLine = false;
        row.inOrder = false;
        if (cols < old)
            Compact(row); // drops the texts of the columns that are gone
    }
    ++revision_;
    ++nameRevision_;
}

CellSlot EngineTable::SlotOf(int col, int row, const Row *&r) const
{
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_)
        return NoText;
    r = &rows_[static_cast<std::size_t>(row)];
    if (const CellSlot *slots = r->Slots())
        return slots[static_cast<std::size_t>(col)];
    if (!r->fromLine)
        return NoText;
    // A placed row's first columns (the fixed ones the listing, the estimates and the name
    // lookups read, and the first suite's the window measures) lie at its start: found by a
    // short look, with no slots made.
    if (col == ColNumber)
        return r->number;
    if (col < FirstColumnsByLook) {
        std::size_t offset = 0;
        for (int c = ColEngine; c < col; ++c)
            offset += static_cast<std::size_t>(r->TextAt(static_cast<CellSlot>(offset)).size()) + 1;
        return static_cast<CellSlot>(offset);
    }
    return r->MakeSlots(colCount_)[static_cast<std::size_t>(col)];
}

QString EngineTable::Cell(int col, int row) const
{
    const Row *r = nullptr;
    const CellSlot slot = SlotOf(col, row, r);
    if (slot == NoText)
        return QString();
    if (slot & WideBit)
        return r->wide[slot & ~WideBit];
    return QString::fromLatin1(r->TextAt(slot));
}

bool EngineTable::CellLatin1(int col, int row, QByteArrayView &text) const
{
    text = QByteArrayView();
    const Row *r = nullptr;
    const CellSlot slot = SlotOf(col, row, r);
    if (slot == NoText)
        return true;
    if (slot & WideBit)
        return false;
    text = r->TextAt(slot);
    return true;
}

EngineTable::Row *EngineTable::RowToWrite(int col, int row)
{
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_)
        return nullptr;
    Row &r = rows_[static_cast<std::size_t>(row)];
    if (r.Slots() || (r.fromLine && col == ColNumber))
        return &r; // a save's row number needs no slots
    if (r.fromLine) {
        r.MakeSlots(colCount_);
    } else {
        detail::RowSlots slots = NewSlots(static_cast<std::size_t>(colCount_));
        std::fill_n(slots.get(), colCount_, NoText);
        r.SetSlots(std::move(slots));
    }
    return &r;
}

EngineTable::Row *EngineTable::WritableRow(int col, int row)
{
    Row *r = RowToWrite(col, row);
    if (!r)
        return nullptr;
    ++revision_;
    if (col == ColEngine)
        ++nameRevision_;
    return r;
}

void EngineTable::SetCellLatin1(int col, int row, QByteArrayView text)
{
    if (!IsStoreClean(text)) {
        SetCell(col, row, QString::fromLatin1(text));
        return;
    }
    if (text.isEmpty() && row >= 0 && row < rowCount_ &&
        rows_[static_cast<std::size_t>(row)].HoldsNothing())
        return; // nothing to store; unwritten cells already read as empty
    if (Row *r = WritableRow(col, row))
        WriteLatin1(*r, col, text);
}

void EngineTable::SetCellLatin1Uncounted(int col, int row, QByteArrayView text)
{
    Q_ASSERT(col != ColEngine);
    if (text.isEmpty() && row >= 0 && row < rowCount_ &&
        rows_[static_cast<std::size_t>(row)].HoldsNothing())
        return;
    Row *r = RowToWrite(col, row);
    if (!r)
        return;
    if (IsStoreClean(text)) {
        WriteLatin1(*r, col, text);
        return;
    }
    // As SetCell keeps a text that a store line cannot hold as it is.
    if (col != ColNumber)
        r->inOrder = false;
    PutWide(*r, r->SlotToWrite(col), QString::fromLatin1(text));
}

void EngineTable::ReserveRowText(int row, std::size_t moreBytes)
{
    if (Row *r = RowToWrite(ColNumber, row)) {
        const std::size_t wanted = std::min(r->bytes.size() + moreBytes, MaxRowBytes);
        if (wanted > r->bytes.capacity())
            r->bytes.reserve(wanted);
    }
}

void EngineTable::WriteLatin1(Row &r, int col, QByteArrayView text) const
{
    CellSlot *slot = &r.SlotToWrite(col);
    const auto size = static_cast<std::size_t>(text.size());
    if (*slot != NoText && !(*slot & WideBit)) {
        const QByteArrayView old = r.TextAt(*slot);
        if (static_cast<std::size_t>(old.size()) == size) {
            // Same length: in place, so the row stays in one piece (the save's renumbering).
            std::memcpy(r.bytes.data() + *slot, text.data(), size);
            return;
        }
    }
    if (col != ColNumber)
        r.inOrder = false;
    Release(r, *slot);
    if (r.bytes.size() + size + 1 > MaxRowBytes) {
        // Packed, the row may have room after all; else the text is kept as a QString.
        if (r.bytes.size() - std::min(r.deadBytes, r.bytes.size()) + size + 1 > MaxRowBytes) {
            PutWide(r, *slot, QString::fromLatin1(text));
            return;
        }
        Compact(r);
        slot = &r.SlotToWrite(col); // packing makes a placed row's slots
    }
    if (r.bytes.size() + size + 1 > r.bytes.capacity())
        r.bytes.reserve(
            std::max(r.bytes.size() + size + 1, r.bytes.capacity() + r.bytes.capacity() / 2 + 64));
    *slot = static_cast<CellSlot>(r.bytes.size());
    r.bytes.append(text.data(), text.data() + size);
    r.bytes.push_back(';');
    if (r.deadBytes > 256 && r.deadBytes * 2 > r.bytes.size())
        Compact(r);
}

void EngineTable::SetCell(int col, int row, const QString &text)
{
    // Nearly every text is short ISO 8859-1 that a store line holds as it is.
    QVarLengthArray<char, 256> bytes(text.size());
    bool latin1 = true;
    for (qsizetype i = 0; i < text.size() && latin1; ++i) {
        const char16_t u = text[i].unicode();
        latin1 = u <= 0xFF && IsStoreCleanByte(static_cast<unsigned char>(u));
        bytes[i] = static_cast<char>(u);
    }
    const QByteArrayView view(bytes.data(), bytes.size());
    if (latin1 && IsStoreClean(view)) {
        SetCellLatin1(col, row, view);
        return;
    }
    if (Row *r = WritableRow(col, row)) {
        if (col != ColNumber)
            r->inOrder = false;
        PutWide(*r, r->SlotToWrite(col), text);
    }
}

void EngineTable::SetCellsLatin1(int row, int firstCol, QByteArrayView line,
                                 std::span<const QByteArrayView> fields)
{
    if (fields.empty())
        return;
    const auto count = static_cast<int>(std::min<std::size_t>(fields.size(), INT_MAX));
    const bool fits = row >= 0 && row < rowCount_ && firstCol >= 0 && firstCol <= colCount_ - count;
    // A fresh row given a store line's fields as they lie in the line, each right before its
    // ";" and all clean: the row's buffer is the line's bytes, copied in one piece.
    const char *begin = fields.front().data();
    const char *end = fields.back().data() + fields.back().size(); // the last field's ";"
    bool asLine = fits && rows_[static_cast<std::size_t>(row)].HoldsNothing() &&
                  begin >= line.data() && end < line.data() + line.size();
    for (std::size_t i = 0; asLine && i < fields.size(); ++i) {
        const QByteArrayView field = fields[i];
        const char *next = i + 1 < fields.size() ? fields[i + 1].data() : end + 1;
        asLine =
            next == field.data() + field.size() + 1 && next <= end + 1 && next[-1] == ';' &&
            (field.isEmpty() || (!IsTrimmedAway(field.front()) && !IsTrimmedAway(field.back())));
    }
    // Each field is followed by its ";"; none may hold one, nor a byte the save would replace.
    const auto span = static_cast<std::size_t>(end - begin) + 1;
    asLine = asLine && span <= MaxRowBytes &&
             std::count(begin, begin + span, ';') == static_cast<std::ptrdiff_t>(count) &&
             !std::memchr(begin, '\r', span) && !std::memchr(begin, '\n', span) &&
             !std::memchr(begin, 0x1A, span);
    if (!asLine) {
        for (int i = 0; i < count; ++i)
            SetCellLatin1(firstCol + i, row, fields[static_cast<std::size_t>(i)]);
        return;
    }
    Row *r = WritableRow(firstCol, row);
    if (firstCol <= ColEngine && ColEngine < firstCol + count && firstCol != ColEngine)
        ++nameRevision_;
    r->bytes.reserve(span + 16); // and the row number the next save writes
    r->bytes.assign(begin, begin + span);
    CellSlot *slots = r->Slots();
    for (int i = 0; i < count; ++i) {
        slots[static_cast<std::size_t>(firstCol + i)] =
            static_cast<CellSlot>(fields[static_cast<std::size_t>(i)].data() - begin);
    }
    r->inOrder = firstCol == ColEngine && firstCol + count == colCount_;
    r->orderedEnd = static_cast<std::uint32_t>(span);
}

bool EngineTable::PlaceStoreLine(int row, QByteArrayView line)
{
    if (row < 0 || row >= rowCount_ || !rows_[static_cast<std::size_t>(row)].HoldsNothing())
        return false;
    LineRow made;
    return made.Make(colCount_, line) && TakeLineRow(row, made);
}

bool EngineTable::LineRow::Make(int colCount, QByteArrayView line, RowBlock *block)
{
    made_ = false;
    bytes_ = detail::RowBytes();
    if (colCount <= ColEngine || line.isEmpty() || line.back() != ';')
        return false;
    const char *semi = static_cast<const char *>(std::memchr(line.data(), ';', line.size()));
    const char *const begin = semi + 1; // column 1; the row number is never kept
    const auto span = static_cast<std::size_t>(line.data() + line.size() - begin);
    if (span > MaxRowBytes)
        return false;
    // One ";" ends each column from the name on; the slots are made from them when needed.
    const auto fields = static_cast<std::size_t>(colCount) - ColEngine;
    // A byte <= 0x20 is fine inside a field; at a field's edge the save would trim it, and CR,
    // LF or 0x1A anywhere would break the line: such a line goes to the careful path.
    const auto blankFits = [&](std::size_t i) {
        const auto c = static_cast<unsigned char>(begin[i]);
        return c != '\r' && c != '\n' && c != 0x1A && i > 0 && begin[i - 1] != ';' &&
               begin[i + 1] != ';'; // the line ends with ";", so begin[i + 1] exists
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a line of 300 short numbers holds a blank nowhere.
    const __m128i blank = _mm_set1_epi8(0x20);
    for (; i + 16 <= span; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin + i));
        auto blanks =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, blank), v)));
        for (; blanks; blanks &= blanks - 1) {
            if (!blankFits(i + static_cast<std::size_t>(__builtin_ctz(blanks))))
                return false;
        }
    }
#endif
    for (; i < span; ++i) {
        const auto c = static_cast<unsigned char>(begin[i]);
        if (c <= 0x20 && !blankFits(i))
            return false;
    }
    if (CountSemicolons(begin, begin + span) != fields)
        return false;
    struct Placing
    {
        explicit Placing(RowBlock *block) { placingBlock = block; }
        ~Placing() { placingBlock = nullptr; }
    } placing(block);
    bytes_.reserve(span + 16); // and the row number the next save writes
    bytes_.assign(begin, begin + span);
    colCount_ = colCount;
    made_ = true;
    return true;
}

bool EngineTable::TakeLineRow(int row, LineRow &made)
{
    if (!made.IsMade() || made.colCount_ != colCount_ || row < 0 || row >= rowCount_ ||
        !rows_[static_cast<std::size_t>(row)].HoldsNothing())
        return false;
    Row &r = rows_[static_cast<std::size_t>(row)];
    r.bytes = std::move(made.bytes_);
    made.made_ = false;
    r.fromLine = true;
    r.number = NoText;
    r.inOrder = true;
    r.orderedEnd = static_cast<std::uint32_t>(r.bytes.size());
    ++revision_;
    ++nameRevision_;
    return true;
}

void EngineTable::Release(Row &row, CellSlot &slot)
{
    if (slot == NoText)
        return;
    if (slot & WideBit) {
        row.wide[slot & ~WideBit] = QString();
        ++row.deadWide;
    } else {
        row.deadBytes += static_cast<std::size_t>(row.TextAt(slot).size()) + 1;
    }
    slot = NoText;
}

void EngineTable::PutWide(Row &row, CellSlot &slot, const QString &text) const
{
    if (slot != NoText && slot & WideBit) {
        row.wide[slot & ~WideBit] = text;
        return;
    }
    Release(row, slot);
    if (row.wide.size() >= MaxWideTexts) {
        // Only a row with slots holds that many texts: `slot` is one of them, not column 0's
        // of a placed row, which packing would move.
        Q_ASSERT(row.Slots());
        Compact(row); // leaves at most ColCount - 1 texts: this cell holds none now
    }
    Q_ASSERT(row.wide.size() < MaxWideTexts);
    slot = WideBit | static_cast<CellSlot>(row.wide.size());
    row.wide.push_back(text);
    if (row.deadWide > 16 && row.deadWide * 2 > row.wide.size())
        Compact(row);
}

void EngineTable::Compact(Row &row) const
{
    CellSlot *const slots = row.MakeSlots(colCount_);
    row.fromLine = false;
    detail::RowBytes bytes;
    bytes.reserve(row.bytes.size() - std::min(row.deadBytes, row.bytes.size()) + 16);
    std::vector<QString> wide;
    for (int c = 0; c < colCount_; ++c) {
        CellSlot &slot = slots[static_cast<std::size_t>(c)];
        if (slot == NoText)
            continue;
        if (slot & WideBit) {
            wide.push_back(std::move(row.wide[slot & ~WideBit]));
            slot = WideBit | static_cast<CellSlot>(wide.size() - 1);
            continue;
        }
        const QByteArrayView text = row.TextAt(slot);
        slot = static_cast<CellSlot>(bytes.size());
        bytes.append(text.data(), text.data() + text.size());
        bytes.push_back(';');
    }
    row.bytes = std::move(bytes);
    row.wide = std::move(wide);
    row.deadBytes = 0;
    row.deadWide = 0;
    // Packed in column order: columns 1.. now lie one after the other unless one is missing.
    row.inOrder = colCount_ > ColEngine;
    for (int c = ColEngine; c < colCount_ && row.inOrder; ++c) {
        const CellSlot slot = slots[static_cast<std::size_t>(c)];
        row.inOrder = slot != NoText && !(slot & WideBit);
    }
    row.orderedEnd = static_cast<std::uint32_t>(row.bytes.size());
}

void EngineTable::ClearRow(int row)
{
    if (row < 0 || row >= rowCount_)
        return;
    rows_[static_cast<std::size_t>(row)] = Row();
    ++revision_;
    ++nameRevision_;
}

bool EngineTable::RowHoldsOnlyBytes(int row) const
{
    if (row < 0 || row >= rowCount_)
        return true;
    const Row &r = rows_[static_cast<std::size_t>(row)];
    return r.wide.size() == r.deadWide;
}

void EngineTable::ReserveRowBytes(int row, qsizetype bytes)
{
    if (row < 0 || row >= rowCount_ || bytes <= 0)
        return;
    detail::RowBytes &buffer = rows_[static_cast<std::size_t>(row)].bytes;
    const std::size_t wanted = buffer.size() + static_cast<std::size_t>(bytes);
    if (wanted <= MaxRowBytes && wanted > buffer.capacity())
        buffer.reserve(wanted);
}

void EngineTable::AppendStoreFields(QByteArray &out, int row, int fieldCount) const
{
    const Row *r = row >= 0 && row < rowCount_ ? &rows_[static_cast<std::size_t>(row)] : nullptr;
    if (r && r->inOrder && fieldCount == colCount_ && fieldCount > ColEngine) {
        // The row number, then the rest of the line in one piece.
        const CellSlot *rowSlots = r->Slots();
        const CellSlot number = rowSlots ? rowSlots[ColNumber] : r->number;
        if (number != NoText && number & WideBit)
            AppendStoreField(out, r->wide[number & ~WideBit]);
        else if (number != NoText)
            out.append(r->TextAt(number));
        out.append(';');
        const CellSlot first = rowSlots ? rowSlots[ColEngine] : 0;
        out.append(r->bytes.data() + first, r->orderedEnd - first);
        return;
    }
    const char *runBegin = nullptr;
    const char *runEnd = nullptr;
    // Every held text and its ";" are distinct bytes of the row's buffer, so the buffer's size
    // and a ";" per field bound what the held cells write: room made once, filled by pointer
    // (an append per run of cells was a sixth of a save after every row had a cell rewritten).
    const std::size_t held = r ? r->bytes.size() : 0;
    qsizetype at = out.size();
    out.resize(at + static_cast<qsizetype>(held) + fieldCount);
    char *to = out.data() + at;
    const auto copyRun = [&] {
        if (runBegin != runEnd) {
            std::memcpy(to, runBegin, static_cast<std::size_t>(runEnd - runBegin));
            to += runEnd - runBegin;
        }
        runBegin = runEnd = nullptr;
    };
    const CellSlot *slots = r ? r->MakeSlots(colCount_) : nullptr;
    const auto slotOf = [&](int c) {
        return slots && c < colCount_ ? slots[static_cast<std::size_t>(c)] : NoText;
    };
    const auto addCell = [&](CellSlot slot) {
        // Held bytes are store-clean: the text and its ";" go out as they are.
        const QByteArrayView text = r->TextAt(slot);
        if (text.data() != runEnd) {
            copyRun();
            runBegin = text.data();
        }
        runEnd = text.data() + text.size() + 1;
    };
    for (int c = 0; c < fieldCount;) {
        const CellSlot slot = slotOf(c);
        if (slot == NoText) {
            copyRun();
            *to++ = ';';
            ++c;
            continue;
        }
        if (slot & WideBit) {
            copyRun();
            out.truncate(to - out.constData());
            AppendStoreField(out, r->wide[slot & ~WideBit]);
            out.append(';');
            at = out.size();
            out.resize(at + static_cast<qsizetype>(held) + (fieldCount - c));
            to = out.data() + at;
            ++c;
            continue;
        }
        // A stretch of held cells at rising offsets lies side by side, with no dead text
        // between them, exactly when it holds one ";" per cell before the last: then it goes
        // out in one piece without looking for each cell's end.
        int last = c;
        const int limit = std::min(fieldCount, colCount_); // slots is set: this cell is held
        while (last + 1 < limit && slots[last + 1] < WideBit && slots[last + 1] > slots[last])
            ++last;
        const char *first = r->bytes.data() + slot;
        if (last > c && CountSemicolons(first, r->bytes.data() + slotOf(last)) ==
                            static_cast<std::size_t>(last - c)) {
            if (first != runEnd) {
                copyRun();
                runBegin = first;
            }
            runEnd = first + (slotOf(last) - slot);
            addCell(slotOf(last));
        } else {
            for (int k = c; k <= last; ++k)
                addCell(slotOf(k));
        }
        c = last + 1;
    }
    copyRun();
    out.truncate(to - out.constData());
}

QString EngineTable::TrimmedCell(int col, int row) const
{
    QByteArrayView bytes;
    if (CellLatin1(col, row, bytes))
        return bytes.isEmpty() ? QString() : QString::fromLatin1(bytes);
    return TrimText(Cell(col, row));
}

bool EngineTable::IsCellBlank(int col, int row) const
{
    const Row *r = nullptr;
    const CellSlot slot = SlotOf(col, row, r);
    if (slot == NoText)
        return true;
    if (slot & WideBit)
        return IsBlankText(r->wide[slot & ~WideBit]);
    return r->bytes[slot] == ';'; // held bytes have nothing blank at their ends
}

bool EngineTable::IsEngineRow(int row) const
{
    return !IsCellBlank(ColEngine, row);
}

int FindRowOfEngine(const EngineTable &table, const QString &name)
{
    if (name.isEmpty())
        return -1;
    // A cell kept as ISO 8859-1 bytes is compared as its bytes, without a QString per row;
    // such a cell can only be a name whose characters all have such a byte.
    const bool latin1 =
        std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    const QByteArray bytes = latin1 ? name.toLatin1() : QByteArray();
    const auto matches = [&](int r) {
        QByteArrayView text;
        if (table.CellLatin1(ColEngine, r, text))
            return latin1 && TrimmedView(text) == QByteArrayView(bytes);
        return table.TrimmedCell(ColEngine, r) == name;
    };
    // The rows in ranges on several threads (they lie far apart in memory); the first match of
    // the first range that has one.
    const int rows = table.RowCount();
    const int threads = WorkThreads();
    std::vector<int> found(static_cast<std::size_t>(threads), -1);
    RunRanges(std::size_t(std::max(rows - 1, 0)), 2048, threads,
              [&](std::size_t begin, std::size_t end, int part) {
                  for (std::size_t i = begin; i < end; ++i) {
                      if (matches(int(i) + 1)) {
                          found[std::size_t(part)] = int(i) + 1;
                          return;
                      }
                  }
              });
    for (const int row : found) {
        if (row > 0)
            return row;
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
