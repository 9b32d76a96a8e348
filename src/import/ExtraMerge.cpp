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
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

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
    void Collect(const Pump &pump)
    {
        rows_.clear();
        storedRows_.clear();
        count_ = 0;
        // Taken first: a name edited while the rows are read is picked up by the next Find.
        revision_ = table_.NameRevision();
        bool gap = false;
        for (int r = 1; r < table_.RowCount(); ++r) {
            pump();
            if (!table_.IsEngineRow(r)) {
                gap = true;
                continue;
            }
            Add(r);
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
        return Find(name, NameKey(name), StoredNameKey(name), clashRow);
    }
    // The same with the name's NameKey and StoredNameKey already made.
    int Find(const QString &name, const QString &key, const QString &storedKey, int &clashRow)
    {
        if (revision_ != table_.NameRevision())
            Refresh();
        clashRow = 0;
        if (const int row = rows_.value(key, 0))
            return row;
        const int stored = storedRows_.value(storedKey, 0);
        if (stored != 0 && StoreChangesName(name) &&
            StoreChangesName(table_.TrimmedCell(ColEngine, stored))) {
            clashRow = stored;
            return -1;
        }
        return stored;
    }

    // Rows below the first gap that hold an engine are passed over and become known, so that
    // a new engine never overwrites one.
    void PassEngineRows()
    {
        while (count_ + 1 < table_.RowCount() && table_.IsEngineRow(count_ + 1)) {
            ++count_;
            Add(count_);
        }
    }

    // The row of a new engine.
    int Claim() { return ++count_; }

    // After the caller's own writes: they are already reflected.
    void Adopt(int row, const QString &name) { Adopt(row, NameKey(name), StoredNameKey(name)); }
    // The same with the name's keys already made.
    void Adopt(int row, const QString &key, const QString &storedKey)
    {
        if (!rows_.contains(key))
            rows_.insert(key, row);
        if (!storedRows_.contains(storedKey))
            storedRows_.insert(storedKey, row);
        revision_ = table_.NameRevision();
    }

private:
    void Add(int row)
    {
        const QString name = table_.TrimmedCell(ColEngine, row);
        if (name.isEmpty())
            return;
        const QString key = NameKey(name);
        if (!rows_.contains(key))
            rows_.insert(key, row);
        const QString stored = StoredNameKey(name);
        if (!storedRows_.contains(stored))
            storedRows_.insert(stored, row);
    }

    void Refresh()
    {
        rows_.clear();
        storedRows_.clear();
        for (int r = 1; r < table_.RowCount(); ++r)
            Add(r);
        ++builds_;
        revision_ = table_.NameRevision();
    }

    const EngineTable &table_;
    QHash<QString, int> rows_;       ///< NameKey -> first row
    QHash<QString, int> storedRows_; ///< StoredNameKey -> first row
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
// but perhaps the last), at most `most` of them.
template <typename F>
void ForEachLine(QByteArrayView text, qsizetype begin, qsizetype end, F &&f,
                 std::size_t most = std::size_t(-1))
{
    const char *data = text.data();
    for (qsizetype pos = begin; pos < end && most > 0; --most) {
        const void *lf = std::memchr(data + pos, '\n', std::size_t(end - pos));
        const qsizetype lineEnd = lf ? static_cast<const char *>(lf) - data : end;
        f(QByteArrayView(data + pos, lineEnd - pos), pos);
        pos = lineEnd + 1;
    }
}

// What the merge needs of a line before it looks at the table, made on several threads.
struct PreparedLine
{
    LineSpan span;
    bool blank = false;
    bool storeLine = false;
    // Of a store line: its name as the table takes it, and that name's keys.
    QString name;
    QString key;
    QString storedKey;
    // The name field's bytes read as ISO 8859-1 are the name: the line can become a new
    // engine's row as it is.
    bool nameAsStored = false;
    int filledFields = 0;     // non-empty fields from the name on
    EngineTable::LineRow row; // the row of a line of an ISO 8859-1 file, when it makes one
};

void PrepareLine(QByteArrayView line, StoreTextEncoding encoding, int colCount, RowBlock *block,
                 PreparedLine &prepared)
{
    prepared = PreparedLine();
    prepared.blank = IsBlankLine(line);
    prepared.storeLine = !prepared.blank && IsStoreLine(line);
    if (!prepared.storeLine)
        return;
    QByteArrayView nameField;
    int index = 0;
    ForEachStoreField(line, EngineColumnCount, [&](QByteArrayView field) {
        if (index == 1)
            nameField = field;
        if (index++ >= 1 && !field.isEmpty())
            ++prepared.filledFields;
    });
    // NFC, as every name the table takes: a UTF-8 file may spell "é" as "e" and U+0301.
    prepared.name = NormalizedEngineName(DecodeStoreField(nameField, encoding));
    prepared.key = NameKey(prepared.name);
    prepared.storedKey = StoredNameKey(prepared.name);
    prepared.nameAsStored =
        encoding == StoreTextEncoding::Latin1 && prepared.name == QString::fromLatin1(nameField);
    if (prepared.nameAsStored)
        prepared.row.Make(colCount, line, block);
}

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
    {
        // The reader decides, as for the store, where a line is too long to be read back: such a
        // file is refused before anything changes.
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
    // last.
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
    RunPieces(int(probes.size()), [&](int part) {
        StoreEncodingProbe &probe = probes[std::size_t(part)];
        bool any = false;
        ForEachLine(text, cuts[std::size_t(part)], cuts[std::size_t(part) + 1],
                    [&](QByteArrayView line, qsizetype begin) {
                        probe.Line(line);
                        any = any || IsStoreLine(WithoutByteOrderMark(line, begin == 0));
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

    KnownEngines known(table);
    known.Collect(pump);

    // The lines are prepared in blocks on several threads (that reads their text only)
    // while the block before is merged here, line by line.
    constexpr std::size_t block = 2048;
    std::vector<qsizetype> blockStarts; // where every block's first line starts
    std::size_t lineCount = 0;
    ForEachLine(text, 0, text.size(), [&](QByteArrayView, qsizetype begin) {
        if (lineCount++ % block == 0)
            blockStarts.push_back(begin);
    });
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
            qsizetype bytesHere = 0;
            for (std::size_t i = from; i < to; ++i)
                bytesHere += spans[i].size;
            const auto rowBlock =
                std::make_unique<RowBlock>(RowBlock::BytesFor(colCount, std::size_t(bytesHere)));
            for (std::size_t i = from; i < to; ++i) {
                const QByteArrayView line = WithoutByteOrderMark(
                    QByteArrayView(text.constData() + spans[i].begin, spans[i].size),
                    first + i == 0);
                PrepareLine(line, encoding, colCount, rowBlock.get(), into[i]);
                into[i].span = spans[i];
            }
        });
    };
    std::vector<QByteArrayView> fields;
    // Names already reported (clashing or changed by the store), each once.
    QSet<QString> noted;
    InBlocksPreparedAhead<PreparedLine>(
        lineCount, block, prepare, [&](PreparedLine &ready, std::size_t i) {
            const LineSpan span = ready.span;
            const int lineNumber = int(i) + 1;
            pump(span.begin + span.size, text.size());
            const QByteArrayView line = WithoutByteOrderMark(
                QByteArrayView(text.constData() + span.begin, span.size), i == 0);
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
            const QString &name = ready.name;
            int clashRow = 0;
            int row = known.Find(name, ready.key, ready.storedKey, clashRow);
            if (row == 0) {
                known.PassEngineRows();
                row = known.Find(name, ready.key, ready.storedKey, clashRow);
            }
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
            // A new engine's line as a save writes it, whose name needs no change: its bytes
            // become the row in one piece, as the store's load places them.
            if (isNew && ready.nameAsStored && ready.row.IsMade() &&
                table.TakeLineRow(row, ready.row)) {
                result.cellsWritten += ready.filledFields;
                known.Adopt(row, ready.key, ready.storedKey);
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
        });
    result.nameIndexBuilds = known.Builds();

    return result;
}

} // namespace vrk
