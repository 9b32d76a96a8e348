#include "ExtraMerge.h"

#include "core/EngineNames.h"
#include "core/EngineStore.h"
#include "core/Pieces.h"
#include "core/StoreEncoding.h"
#include "core/StoreLines.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vrk {

namespace {

// The known engines: name key -> the first of rows 1..count holding it.
class KnownEngines
{
public:
    explicit KnownEngines(const EngineTable &table) : table_(table) {}

    int Count() const { return count_; }
    // Times the name index was built from the table's rows.
    int Builds() const { return builds_; }

    // Rows 1 down to the first row without an engine, where new engines go. Engines below
    // that gap (a row "Delete Engine Data" emptied) are known too: taken as new, one would get
    // a second row, and the next load would fold the two with the old line winning.
    void Collect(const Pump &pump, qsizetype newNames)
    {
        rows_.clear();
        // Room for every name at once: growing the index step by step rehashes it each time.
        rows_.reserve(table_.RowCount() + newNames);
        count_ = 0;
        // Taken first: a name edited while the rows are read is picked up by the next Find.
        revision_ = table_.NameRevision();
        // The names' keys made on several threads, which only read the table (nothing else
        // runs on it meanwhile); entered here in row order.
        const int made = table_.RowCount();
        std::vector<std::pair<QString, QString>> keys(std::size_t(std::max(made, 1)));
        RunRanges(keys.size(), 1024, WorkThreads(), [&](std::size_t from, std::size_t to) {
            for (std::size_t r = std::max<std::size_t>(from, 1); r < to; ++r) {
                const QString name = table_.TrimmedCell(ColEngine, int(r));
                if (name.isEmpty())
                    continue;
                keys[r].first = NameKey(name);
                keys[r].second = StoredNameKey(name, keys[r].first);
            }
        });
        bool gap = false;
        for (int r = 1; r < table_.RowCount(); ++r) {
            pump();
            if (!table_.IsEngineRow(r)) {
                gap = true;
                continue;
            }
            // A name the pump let the window change is read again.
            if (r < made && table_.NameRevision() == revision_) {
                TakeFirst(keys[std::size_t(r)].first, keys[std::size_t(r)].second, r);
            } else {
                Add(r);
            }
            if (!gap)
                count_ = r;
        }
        ++builds_;
    }

    // The row of a known engine, or 0. Names edited while the merge lets the window process
    // events are picked up from the table itself. A name that the store would write as the
    // text of another known name, both holding characters the store cannot hold, gives -1 and
    // that engine's row in `clashRow`.
    int Find(const QString &name, int &clashRow)
    {
        const QString key = NameKey(name);
        return Find(name, key, StoredNameKey(name, key), clashRow);
    }
    // The same with the name's NameKey and StoredNameKey already made.
    int Find(const QString &name, const QString &key, const QString &storedKey, int &clashRow)
    {
        if (revision_ != table_.NameRevision())
            Refresh();
        clashRow = 0;
        const auto byKey = rows_.constFind(key);
        if (byKey != rows_.cend() && byKey->byKey != 0)
            return byKey->byKey;
        // Most names are stored as they are: their two keys are one text, looked up once.
        const auto byStoredKey = storedKey == key ? byKey : rows_.constFind(storedKey);
        const int stored = byStoredKey != rows_.cend() ? byStoredKey->byStoredKey : 0;
        if (stored != 0 && StoreChangesName(name) &&
            StoreChangesName(table_.TrimmedCell(ColEngine, stored))) {
            clashRow = stored;
            return -1;
        }
        return stored;
    }

    // Rows below the first gap that hold an engine are passed over and become known, so that
    // a new engine never overwrites one. True when there were such rows.
    bool PassEngineRows()
    {
        const int before = count_;
        while (count_ + 1 < table_.RowCount() && table_.IsEngineRow(count_ + 1)) {
            ++count_;
            Add(count_);
        }
        return count_ != before;
    }

    // The row of a new engine.
    int Claim() { return ++count_; }

    // After the caller's own writes: they are already reflected.
    void Adopt(int row, const QString &name)
    {
        const QString key = NameKey(name);
        Adopt(row, key, StoredNameKey(name, key));
    }
    // The same with the name's keys already made.
    void Adopt(int row, const QString &key, const QString &storedKey)
    {
        TakeFirst(key, storedKey, row);
        revision_ = table_.NameRevision();
    }

private:
    // The first rows holding a text as their NameKey and as their StoredNameKey (rows are 1
    // and up; 0 is none). One index for both, as most names' two keys are one text.
    struct FirstRows
    {
        int byKey = 0;
        int byStoredKey = 0;
    };

    // The first row a key is met in stays its row; one look-up for a name stored as it is.
    void TakeFirst(const QString &key, const QString &storedKey, int row)
    {
        FirstRows &first = rows_[key];
        if (first.byKey == 0)
            first.byKey = row;
        if (storedKey == key) {
            if (first.byStoredKey == 0)
                first.byStoredKey = row;
            return;
        }
        FirstRows &stored = rows_[storedKey]; // `first` may be moved by this insert: not used
        if (stored.byStoredKey == 0)
            stored.byStoredKey = row;
    }

    void Add(int row)
    {
        const QString name = table_.TrimmedCell(ColEngine, row);
        if (name.isEmpty())
            return;
        const QString key = NameKey(name);
        TakeFirst(key, StoredNameKey(name, key), row);
    }

    void Refresh()
    {
        rows_.clear();
        for (int r = 1; r < table_.RowCount(); ++r)
            Add(r);
        ++builds_;
        revision_ = table_.NameRevision();
    }

    const EngineTable &table_;
    QHash<QString, FirstRows> rows_; ///< NameKey or StoredNameKey -> first rows
    int count_ = 0;
    int builds_ = 0;
    std::uint64_t revision_ = 0;
};

// A line of the extra file, where it lies in the file's text.
struct LineSpan
{
    qsizetype begin = 0;
    qsizetype size = 0;
};

// Calls f(line, where it begins) for the lines of text[begin, end) (each ended by a line feed
// but perhaps the last, and without the CR before it), at most `most` of them.
template <typename F>
void ForEachLine(QByteArrayView text, qsizetype begin, qsizetype end, F &&f,
                 std::size_t most = std::size_t(-1))
{
    const char *data = text.data();
    for (qsizetype pos = begin; pos < end && most > 0; --most) {
        const void *lf = std::memchr(data + pos, '\n', std::size_t(end - pos));
        const qsizetype lineEnd = lf ? static_cast<const char *>(lf) - data : end;
        const qsizetype cr = lineEnd > pos && data[lineEnd - 1] == '\r';
        f(QByteArrayView(data + pos, lineEnd - cr - pos), pos);
        pos = lineEnd + 1;
    }
}

// What the merge needs of a line before it looks at the table, made on several threads. It
// holds no text: strings made on the helper threads had them wait for each other in the
// allocator.
struct PreparedLine
{
    LineSpan span;
    bool blank = false;
    bool storeLine = false;
    // Of a store line: where its trimmed name field lies in the line.
    qsizetype nameBegin = 0;
    qsizetype nameSize = 0;
    int filledFields = 0;     // of a made row: its non-empty fields from the name on
    EngineTable::LineRow row; // the row of a line of an ISO 8859-1 file, when it makes one
};

// Non-empty fields from the name on of a line that made a row of `colCount` columns: such a
// line has exactly that many ";"-ended fields, none with anything to trim, so every empty one
// is a ";" right after a ";".
int FilledFieldsOfMadeRow(QByteArrayView line, int colCount)
{
    if (colCount != EngineColumnCount) {
        int filled = 0;
        int index = 0;
        ForEachStoreField(line, EngineColumnCount, [&](QByteArrayView field) {
            if (index++ >= 1 && !field.isEmpty())
                ++filled;
        });
        return filled;
    }
    const char *data = line.data();
    const qsizetype size = line.size();
    int empty = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen pairs at a time: a ";" in one lane and in the lane after it. Each lane counts its
    // matches (a match is -1); summed before a lane could pass 255.
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i zero = _mm_setzero_si128();
    while (i + 17 <= size) {
        __m128i lanes = zero;
        for (int step = 0; step < 255 && i + 17 <= size; ++step, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 1));
            lanes = _mm_sub_epi8(lanes, _mm_and_si128(_mm_cmpeq_epi8(here, semicolon),
                                                      _mm_cmpeq_epi8(next, semicolon)));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        empty += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    for (; i + 1 < size; ++i)
        empty += int(data[i] == ';') & int(data[i + 1] == ';');
    return colCount - 1 - empty;
}

void PrepareLine(QByteArrayView line, StoreTextEncoding encoding, int colCount, RowBlock *block,
                 PreparedLine &prepared)
{
    prepared = PreparedLine();
    prepared.blank = IsBlankLine(line);
    prepared.storeLine = !prepared.blank && IsStoreLine(line);
    if (!prepared.storeLine)
        return;
    const QByteArrayView nameField = StoreLineName(line);
    prepared.nameBegin = nameField.data() - line.data();
    prepared.nameSize = nameField.size();
    // Made ahead for every line of an ISO 8859-1 file; used for a new engine whose name needs
    // no change.
    if (encoding == StoreTextEncoding::Latin1 && prepared.row.Make(colCount, line, block))
        prepared.filledFields = FilledFieldsOfMadeRow(line, colCount);
}

// Gives the whole pages of a buffer up to a point back to the system, keeping the buffer
// itself: they read as zeros afterwards, which nothing does.
class ReadTextRelease
{
public:
    explicit ReadTextRelease(char *data) : data_(data) {}

    void Upto(qsizetype end)
    {
        static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        if (page == 0 || page & (page - 1))
            return;
        const auto from = (std::uintptr_t(data_ + released_) + page - 1) & ~(page - 1);
        const auto to = std::uintptr_t(data_ + end) & ~(page - 1);
        if (to <= from)
            return;
        madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
        released_ = qsizetype(to - std::uintptr_t(data_));
    }

private:
    char *data_;
    qsizetype released_ = 0; // bytes before it are given back, as far as whole pages go
};

// Blocks of prepared lines, made in order on a helper thread at most `Lead` blocks ahead of the
// one being merged: making the new rows overlaps reading the table's names and merging the
// blocks before, while few rows are made ahead (a file of known engines makes rows it drops).
class BlocksAhead
{
public:
    using Prepare = std::function<void(std::vector<PreparedLine> &, std::size_t block)>;
    static constexpr std::size_t Lead = 3;

    BlocksAhead(std::size_t count, Prepare prepare)
        : blocks_(count), prepare_(std::move(prepare)), owner_(std::this_thread::get_id())
    {
        if (count > 0)
            worker_.emplace([this] { Run(); });
    }
    ~BlocksAhead()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    } // worker_ goes first, waiting for the helper

    BlocksAhead(const BlocksAhead &) = delete;
    BlocksAhead &operator=(const BlocksAhead &) = delete;

    // Block `b`, once made; rethrows what making it threw.
    std::vector<PreparedLine> &Take(std::size_t b)
    {
        bool made = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return ready_ > b || failed_; });
            made = ready_ > b;
        }
        if (!made) {
            worker_->Finish();      // rethrows
            throw std::bad_alloc(); // not reached: only a throw stops the helper early
        }
        return blocks_[b];
    }
    // Block `b` is merged: its records go, and the helper may go on.
    void Done(std::size_t b)
    {
        std::vector<PreparedLine>().swap(blocks_[b]);
        {
            const std::lock_guard lock(mutex_);
            done_ = b + 1;
        }
        changed_.notify_all();
    }
    void Finish()
    {
        if (worker_)
            worker_->Finish();
    }

private:
    void Run()
    {
        // Where no thread could be started this runs at once on the caller's thread: then
        // every block is made before the merge starts.
        const bool waits = std::this_thread::get_id() != owner_;
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            if (waits) {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || b < done_ + Lead; });
                if (stop_)
                    return;
            }
            try {
                prepare_(blocks_[b], b);
            } catch (...) {
                {
                    const std::lock_guard lock(mutex_);
                    failed_ = true;
                }
                changed_.notify_all();
                throw;
            }
            {
                const std::lock_guard lock(mutex_);
                ready_ = b + 1;
            }
            changed_.notify_all();
        }
    }

    std::vector<std::vector<PreparedLine>> blocks_;
    const Prepare prepare_;
    const std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t ready_ = 0; // blocks made
    std::size_t done_ = 0;  // blocks merged
    bool failed_ = false;
    bool stop_ = false;
    std::optional<Background> worker_; // last: joined before the rest goes
};

} // namespace

QString SkippedLinesText(const MergeResult &result)
{
    return result.skippedLines == 1
               ? QStringLiteral("1 line of the extra file is not a store line and was skipped "
                                "(line %1)")
                     .arg(result.firstSkippedLine)
               : QStringLiteral("%1 lines of the extra file are not store lines and were "
                                "skipped (the first is line %2)")
                     .arg(result.skippedLines)
                     .arg(result.firstSkippedLine);
}

MergeResult MergeExtraIni(EngineTable &table, const QString &extraPath, QByteArray bytes,
                          const Pump &pump)
{
    MergeResult result;
    // The reader decides, as for the store, where a line is too long to be read back: such a
    // file is refused before anything changes. A file no longer than that limit has no such
    // line (and its bytes in memory cannot fail to read), so only a larger one is read through.
    if (bytes.size() > MaxStoreLineBytes) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        StoreLineReader reader(buffer);
        QByteArrayView line;
        while (reader.ReadLine(line)) {
        }
        if (reader.HasError()) {
            result.failure = {extraPath, reader.ErrorString()};
            return result;
        }
    }
    // The lines as that reader gives them, in place: each ended by a line feed but perhaps the
    // last. A file as the tool saves it needs nothing changed: each line's CR is left out where
    // the line is read.
    if (StoreTextNeedsPreparing(bytes))
        PrepareStoreText(bytes);
    const QByteArray &text = bytes;
    // The encoding, and whether the file is a store at all (an EPD file, a binary, a CSV with
    // commas would otherwise add junk engines), before anything is merged: runs of lines
    // probed on several threads, joined in order.
    const int threads = WorkThreads();
    const std::vector<qsizetype> cuts =
        CutAtLineFeeds(text.constData(), text.size(),
                       int(std::clamp<qsizetype>(text.size() / (qsizetype(1) << 20), 1, threads)));
    std::vector<StoreEncodingProbe> probes(cuts.size() - 1);
    std::vector<char> storeLines(cuts.size() - 1, 0);
    std::vector<std::size_t> partLines(cuts.size() - 1, 0);
    RunPieces(int(probes.size()), [&](int part) {
        StoreEncodingProbe &probe = probes[std::size_t(part)];
        bool any = false;
        ForEachLine(text, cuts[std::size_t(part)], cuts[std::size_t(part) + 1],
                    [&](QByteArrayView line, qsizetype begin) {
                        probe.Line(line);
                        any = any || IsStoreLine(WithoutByteOrderMark(line, begin == 0));
                        ++partLines[std::size_t(part)];
                    });
        storeLines[std::size_t(part)] = any ? 1 : 0;
    });
    StoreEncodingProbe probe;
    for (const StoreEncodingProbe &part : probes)
        probe.Merge(part);
    if (std::find(storeLines.begin(), storeLines.end(), 1) == storeLines.end()) {
        result.status = MergeResult::NotAStore;
        result.failure = {extraPath,
                          QStringLiteral("no line of the file is a store line (a row number, "
                                         "then the engine's name, each ended by \";\")")};
        return result;
    }
    const StoreTextEncoding encoding = probe.Encoding();
    result.status = MergeResult::Merged;

    // The lines are prepared in blocks on several threads (that reads their text only), a few
    // blocks ahead of the one merged here, line by line.
    constexpr std::size_t block = 2048;
    std::vector<qsizetype> blockStarts; // where every block's first line starts
    std::size_t lineCount = 0;
    {
        // Found in the runs of lines probed above, each knowing its first line's number.
        std::vector<std::size_t> firstLines(partLines.size());
        for (std::size_t part = 0; part < partLines.size(); ++part) {
            firstLines[part] = lineCount;
            lineCount += partLines[part];
        }
        std::vector<std::vector<qsizetype>> partStarts(partLines.size());
        RunPieces(int(partLines.size()), [&](int part) {
            std::size_t line = firstLines[std::size_t(part)];
            ForEachLine(text, cuts[std::size_t(part)], cuts[std::size_t(part) + 1],
                        [&](QByteArrayView, qsizetype begin) {
                            if (line++ % block == 0)
                                partStarts[std::size_t(part)].push_back(begin);
                        });
        });
        for (const std::vector<qsizetype> &starts : partStarts)
            blockStarts.insert(blockStarts.end(), starts.begin(), starts.end());
    }
    const int colCount = table.ColCount();
    const auto prepare = [&](std::vector<PreparedLine> &into, std::size_t first, std::size_t end) {
        std::vector<LineSpan> spans;
        spans.reserve(end - first);
        ForEachLine(
            text, blockStarts[first / block], text.size(),
            [&](QByteArrayView line, qsizetype begin) {
                spans.push_back({begin, line.size()});
            },
            end - first);
        RunRanges(spans.size(), 256, WorkThreads(), [&](std::size_t from, std::size_t to) {
            // Room for every row's slots and bytes: rows that found none went to the heap, whose
            // growth on these threads had the others wait.
            std::size_t room = 0;
            for (std::size_t i = from; i < to; ++i)
                room += RowBlock::BytesFor(colCount, std::size_t(spans[i].size));
            const auto rowBlock = std::make_unique<RowBlock>(room);
            for (std::size_t i = from; i < to; ++i) {
                const QByteArrayView line = WithoutByteOrderMark(
                    QByteArrayView(text.constData() + spans[i].begin, spans[i].size),
                    first + i == 0);
                PrepareLine(line, encoding, colCount, rowBlock.get(), into[i]);
                into[i].span = spans[i];
            }
        });
    };
    // Shared only to be handed to the thread that gives it back (see the end).
    auto index = std::make_shared<KnownEngines>(table);
    KnownEngines &known = *index;
    std::vector<QByteArrayView> fields;
    // Names already reported (clashing or changed by the store), each once.
    QSet<QString> noted;
    // The file's text, ours alone (PrepareStoreText wrote it): the part before the block being
    // merged is read no more, and its pages go back to the system block by block, so the whole
    // file does not stay beside the rows made of it.
    ReadTextRelease release(bytes.data());
    const auto use = [&](PreparedLine &ready, std::size_t i) {
        const LineSpan span = ready.span;
        const int lineNumber = int(i) + 1;
        pump(span.begin + span.size, text.size());
        const QByteArrayView line =
            WithoutByteOrderMark(QByteArrayView(text.constData() + span.begin, span.size), i == 0);
        if (ready.blank)
            return; // a blank line is no line of the file
        ++result.lines;
        if (table.RowCount() < known.Count() + 5)
            table.SetRowCount(table.RowCount() + 20);
        if (!ready.storeLine) {
            if (result.skippedLines++ == 0)
                result.firstSkippedLine = lineNumber;
            return;
        }
        const QByteArrayView nameField = line.sliced(ready.nameBegin, ready.nameSize);
        // NFC, as every name the table takes: a UTF-8 file may spell "é" as "e" and U+0301.
        const QString name = NormalizedEngineName(DecodeStoreField(nameField, encoding));
        const QString key = NameKey(name);
        const QString storedKey = StoredNameKey(name, key);
        int clashRow = 0;
        int row = known.Find(name, key, storedKey, clashRow);
        if (row == 0 && known.PassEngineRows())
            row = known.Find(name, key, storedKey, clashRow);
        if (row < 0) {
            // Folding it into the other engine would mix two engines' results.
            if (!noted.contains(name)) {
                noted.insert(name);
                result.clashingNames.append({name, table.TrimmedCell(ColEngine, clashRow)});
            }
            return;
        }
        const bool isNew = row == 0;
        if (isNew)
            row = known.Claim();
        while (table.RowCount() <= row)
            table.SetRowCount(table.RowCount() + 20);
        if (isNew) {
            ++result.newEngines;
            if (StoreChangesName(name) && !noted.contains(name)) {
                noted.insert(name);
                result.namesChangedByStore.append(name);
            }
        } else {
            ++result.knownEngineLines;
        }
        // A new engine's line as a save writes it, whose name needs no change (its bytes
        // read as ISO 8859-1 are the name): its bytes become the row in one piece, as the
        // store's load places them.
        if (isNew && ready.row.IsMade() && name == QLatin1StringView(nameField) &&
            table.TakeLineRow(row, ready.row)) {
            result.cellsWritten += ready.filledFields;
            known.Adopt(row, key, storedKey);
            return;
        }
        if (isNew)
            table.ReserveRowBytes(row, line.size());
        // Fields go into the table as the bytes they are (ISO 8859-1); only the name is
        // decoded. A UTF-8 file's fields are decoded one by one.
        fields.clear();
        ForEachStoreField(line, EngineColumnCount,
                          [&fields](QByteArrayView field) { fields.push_back(field); });
        for (std::size_t f = 1; f < fields.size(); ++f) {
            if (fields[f].isEmpty())
                continue;
            const int col = static_cast<int>(f);
            if (!isNew && !table.IsCellBlank(col, row))
                continue; // a value the table holds is never overwritten
            if (col == ColEngine)
                table.SetCell(col, row, name);
            else if (encoding == StoreTextEncoding::Utf8)
                table.SetCell(col, row, DecodeStoreField(fields[f], encoding));
            else
                table.SetCellLatin1(col, row, fields[f]);
            ++result.cellsWritten;
        }
        known.Adopt(row, table.TrimmedCell(ColEngine, row));
    };
    // The first blocks are made while the table's names are read.
    BlocksAhead ahead(blockStarts.size(), [&](std::vector<PreparedLine> &into, std::size_t b) {
        const std::size_t first = b * block;
        const std::size_t end = std::min(lineCount, first + block);
        into.resize(end - first);
        prepare(into, first, end);
    });
    known.Collect(pump, qsizetype(lineCount));
    for (std::size_t b = 0; b < blockStarts.size(); ++b) {
        release.Upto(blockStarts[b]);
        std::vector<PreparedLine> &ready = ahead.Take(b);
        for (std::size_t k = 0; k < ready.size(); ++k)
            use(ready[k], b * block + k);
        ahead.Done(b);
    }
    ahead.Finish();
    result.nameIndexBuilds = known.Builds();
    // The index holds a text or two per name (40,000 for 20,000 new engines into 20,000): given
    // back on a thread of its own while the caller saves, instead of before. The thread's work is
    // called as const, so it drops the index through a holder of its own.
    result.releasing = std::make_shared<Background>(
        [held = std::make_shared<std::shared_ptr<KnownEngines>>(std::move(index))] {
            held->reset();
        });

    return result;
}

} // namespace vrk
