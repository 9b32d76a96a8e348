#include "EngineStore.h"

#include "CellNumber.h"
#include "EngineNames.h"
#include "FileFaults.h"
#include "OrderedWorkers.h"
#include "Pieces.h"
#include "ReplacedFile.h"
#include "StoreBackup.h"
#include "StoreEncoding.h"
#include "WholeFile.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vrk {

QString StorePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QString::fromLatin1(StoreFileName));
}

QStringList SplitStoreFields(QStringView line, qsizetype maxFields)
{
    QStringList fields;
    if (maxFields == 0)
        return fields;
    qsizetype start = 0;
    for (;;) {
        const qsizetype semi = line.indexOf(u';', start);
        if (semi < 0)
            break; // text after the last ";" is no field
        fields.append(TrimText(line.mid(start, semi - start).toString()));
        if (maxFields > 0 && fields.size() >= maxFields)
            return fields;
        start = semi + 1;
    }
    // Text after the last ";" is one more field: a spreadsheet drops the final ";".
    const QString rest = TrimText(line.mid(start).toString());
    if (!rest.isEmpty())
        fields.append(rest);
    return fields;
}

QStringList SplitStoreFields(QByteArrayView line, qsizetype maxFields, StoreTextEncoding encoding)
{
    QStringList fields;
    ForEachStoreField(line, maxFields, [&](QByteArrayView field) {
        fields.append(DecodeStoreField(field, encoding));
    });
    return fields;
}

QString NameKey(const QString &name)
{
    // Most names are ASCII, whose case folding is A-Z to a-z: done here, without the
    // library's general (and far slower) folding.
    const qsizetype size = name.size();
    const QChar *data = name.constData();
    qsizetype upper = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c >= 0x80)
            return name.toCaseFolded();
        upper += c >= u'A' && c <= u'Z';
    }
    if (upper == 0)
        return name;
    QString key(size, Qt::Uninitialized);
    QChar *out = key.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c);
    }
    return key;
}

namespace {

// A name as the load places it. A UTF-8 file may write an accent as a letter and a combining
// mark (which the store cannot hold) where import, merge and typing give the composed one:
// one engine either way, and the save keeps "é". ISO 8859-1 text is composed already.
QString LoadedName(QByteArrayView bytes, StoreTextEncoding encoding)
{
    const QString name = DecodeStoreField(bytes, encoding);
    return encoding == StoreTextEncoding::Utf8 ? NormalizedEngineName(name) : name;
}

// A UTF-8 cell as the table holds it: what the save writes back, a character above U+00FF as
// "?". So the window shows what the store will hold and a save and reload change nothing; the
// line's original bytes are in the set-aside copy.
QString AsStored(const QString &text)
{
    return HasUnstorableCharacter(text) ? QString::fromLatin1(EncodeStoreText(text)) : text;
}

// The case-insensitive, locale-aware order of engine names. The collator sees the case-folded
// names, because not every locale's collator ignores case (the C locale compares code units).
QCollator NameCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    return collator;
}

// The order of the names by their collator keys. Names that the collator cannot tell apart are
// ordered by their exact text, so the order never depends on the order of the file's lines.
// Sorts in `parts` ranges side by side, then merges them. The order is total (names that
// compare equal are one engine, which the callers fold), so it is std::sort's.
template <typename Less>
void SortInParts(std::vector<qsizetype> &order, const Less &less, int parts)
{
    if (parts <= 1) {
        std::sort(order.begin(), order.end(), less);
        return;
    }
    std::vector<size_t> bounds(static_cast<size_t>(parts) + 1);
    for (int part = 0; part <= parts; ++part)
        bounds[static_cast<size_t>(part)] = order.size() * static_cast<size_t>(part) / parts;
    const auto at = [&](int part) {
        return order.begin() + static_cast<std::ptrdiff_t>(bounds[static_cast<size_t>(part)]);
    };
    RunPieces(parts, [&](int part) { std::sort(at(part), at(part + 1), less); });
    for (int width = 1; width < parts; width *= 2) {
        for (int part = 0; part + width < parts; part += 2 * width)
            std::inplace_merge(at(part), at(part + width), at(std::min(part + 2 * width, parts)),
                               less);
    }
}

// `keyOf(i)` is the collator key of item i.
template <typename KeyOf, typename NameLess>
std::vector<qsizetype> SortedOrder(std::size_t count, const KeyOf &keyOf, NameLess nameLess,
                                   int parts = 1)
{
    std::vector<qsizetype> order(count);
    std::iota(order.begin(), order.end(), 0);
    SortInParts(
        order,
        [&](qsizetype a, qsizetype b) {
            if (const int c = keyOf(a).compare(keyOf(b)))
                return c < 0;
            return nameLess(a, b);
        },
        parts);
    return order;
}

void SortNames(QStringList &names, QStringList &nameKeys)
{
    const QCollator collator = NameCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(static_cast<size_t>(names.size()));
    for (const QString &key : nameKeys)
        keys.push_back(collator.sortKey(key));
    QStringList sorted;
    QStringList sortedKeys;
    sorted.reserve(names.size());
    sortedKeys.reserve(names.size());
    for (qsizetype i : SortedOrder(
             keys.size(), [&](qsizetype i) -> const QCollatorSortKey & { return keys[size_t(i)]; },
             [&](qsizetype a, qsizetype b) { return names[a] < names[b]; })) {
        sorted.append(names[i]);
        sortedKeys.append(nameKeys[i]);
    }
    names = sorted;
    nameKeys = sortedKeys;
}

FileFailure ReadError(const QString &storePath, const StoreLineReader &reader)
{
    return {storePath, reader.ErrorString()};
}

// What refuses a store once its lines were read: a read that failed, or text without a store
// line (notes, a comma-separated table, any other file: saving over it would wipe it). True,
// with the result saying why, for either.
bool RefusedAfterReading(LoadResult &result, const QString &storePath, const QString &readError,
                         bool anyText, bool anyName)
{
    if (!readError.isEmpty()) {
        result.status = LoadResult::Unreadable;
        result.failure = {storePath, readError};
        return true;
    }
    if (anyText && !anyName) {
        result.status = LoadResult::Unreadable;
        result.failure = {storePath, QStringLiteral("no line of the file is a store line (a row "
                                                    "number, then the engine's name, each ended "
                                                    "by \";\")")};
        return true;
    }
    return false;
}

bool RefusedAfterReading(LoadResult &result, const QString &storePath,
                         const StoreLineReader &reader, bool anyText, bool anyName)
{
    return RefusedAfterReading(
        result, storePath, reader.HasError() ? reader.ErrorString() : QString(), anyText, anyName);
}

// A run of whole lines of the file, looked at by the quick load on a thread of its own.
struct LinesPart
{
    std::shared_ptr<const QByteArray> buffer; ///< holds the text while it is looked at
    QByteArrayView text; ///< the lines, each ended by a line feed but the file's last one
    bool fileStart = false;
    bool fileEnd = false;
    StoreEncodingProbe probe;
    int lineCount = 0;
    std::vector<int> others;                ///< lines (from 0) of text that gives no engine
    std::vector<EngineTable::LineRow> rows; ///< of the store lines as a save writes them
    bool careful = false;                   ///< a line the careful load must read
    bool ascending = true; ///< the rows' names rise strictly by their collator keys
    std::optional<QCollatorSortKey> firstKey, lastKey;
};

// CR bytes (dropped wherever they stand) and 0x1A (the end of the file) the careful load
// handles; a save writes neither but as the CR of each line's end, which is cut off here.
bool TakeLineEnd(QByteArrayView &line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return !std::memchr(line.data(), '\r', static_cast<size_t>(line.size())) &&
           !std::memchr(line.data(), 0x1A, static_cast<size_t>(line.size()));
}

// Looks at the lines of a part: each made into its row, each name's collator key compared with
// the one before (a saved store is sorted, so the rows' places are known without a sort).
void LookAtLines(LinesPart &part, int colCount, const QCollator &collator)
{
    std::vector<QByteArrayView> lines;
    const char *const data = part.text.data();
    const qsizetype size = part.text.size();
    for (qsizetype start = 0; start < size;) {
        const void *lf = std::memchr(data + start, '\n', static_cast<size_t>(size - start));
        const qsizetype end = lf ? static_cast<const char *>(lf) - data : size;
        QByteArrayView line(data + start, end - start);
        start = end + 1;
        if (!TakeLineEnd(line)) {
            part.careful = true;
            return;
        }
        if (!lf && part.fileEnd && line.isEmpty())
            break; // a last line of nothing but CR is no line
        lines.push_back(line);
    }
    part.lineCount = static_cast<int>(lines.size());
    std::size_t room = 0;
    for (const QByteArrayView line : lines)
        room += RowBlock::BytesFor(colCount, static_cast<size_t>(line.size()));
    RowBlock block(room);
    part.rows.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        QByteArrayView line = lines[i];
        part.probe.Line(line);
        line = WithoutByteOrderMark(line, part.fileStart && i == 0);
        if (!IsStoreLine(line)) {
            if (!IsBlankLine(line))
                part.others.push_back(static_cast<int>(i));
            continue;
        }
        EngineTable::LineRow row;
        if (!row.Make(colCount, line, &block)) {
            part.careful = true;
            return;
        }
        part.rows.push_back(std::move(row));
        // The texts are made and dropped here: only the first and the last key are kept.
        QCollatorSortKey key = collator.sortKey(NameKey(QString::fromLatin1(StoreLineName(line))));
        if (!part.lastKey) {
            part.firstKey.emplace(key);
            part.lastKey.emplace(std::move(key));
        } else {
            part.ascending = part.ascending && part.lastKey->compare(key) < 0;
            *part.lastKey = std::move(key);
        }
    }
}

// What a thread of the quick load keeps from part to part.
struct LinesState
{
    QCollator collator = NameCollator();
};

// The load of a store as the tool saves it (ISO 8859-1, every line a clean line of the table's
// fields, one line per engine, sorted), which is nearly every store: one pass over the file,
// read in pieces on the calling thread while threads cut, look at and make rows of the runs of
// lines of the pieces before, each row put into its sorted place at the end. False, with the
// table as it was, for any other file: the careful load reads it.
bool LoadSavedStore(EngineTable &table, QFile &file, const QString &storePath, LoadResult &result,
                    const Pump &pump)
{
    const int colCount = table.ColCount();
    constexpr qsizetype piece = 2 << 20;
    // A quarter of a MiB a run at least: a thread costs more than a short run.
    constexpr int runBits = 18;
    const int maxParts = std::min(WorkThreads(), 8);

    // Reads a piece after the `kept` bytes at the front of `buffer`; its end tells whether the
    // file ended. The bytes read stay as they are: the threads cut and look at the lines.
    struct Filled
    {
        qsizetype size = 0;
        bool end = false;
        QString error;
    };
    const auto fill = [&file](QByteArray &buffer, qsizetype kept) {
        Filled filled{kept, false, {}};
        buffer.resize(kept + piece);
        while (filled.size < kept + piece) {
            const qint64 got = file.read(buffer.data() + filled.size, kept + piece - filled.size);
            if (got < 0) {
                filled.error = file.errorString();
                break;
            }
            if (got == 0) {
                filled.end = true;
                break;
            }
            filled.size += got;
        }
        return filled;
    };

    StoreEncodingProbe probe;
    std::vector<EngineTable::LineRow> rows;
    bool anyText = false;
    bool ascending = true;
    std::optional<QCollatorSortKey> lastKey;
    int lineNumber = 0;
    // A part's results, taken in the order of the file; false for a line the careful load
    // must read.
    const auto take = [&](LinesPart &part) {
        if (part.careful)
            return false;
        probe.Merge(part.probe);
        for (int i = 0, other = 0; i < part.lineCount; ++i) {
            pump();
            ++lineNumber;
            if (other < static_cast<int>(part.others.size()) && part.others[other] == i) {
                result.setAside.Add(lineNumber);
                ++other;
            }
        }
        anyText = anyText || !part.others.empty() || !part.rows.empty();
        if (part.firstKey) {
            ascending =
                ascending && part.ascending && (!lastKey || lastKey->compare(*part.firstKey) < 0);
            lastKey = std::move(part.lastKey);
        }
        for (EngineTable::LineRow &row : part.rows)
            rows.push_back(std::move(row));
        return true;
    };
    const auto look = [colCount](LinesPart &part, LinesState &state) {
        try {
            LookAtLines(part, colCount, state.collator);
        } catch (...) {
            part.careful = true; // the careful load will meet the same trouble and report it
        }
    };
    // Threads only for a file of several runs; a small one is looked at here.
    std::optional<LinesState> here;
    std::optional<OrderedWorkers<LinesPart, LinesState>> workers;
    if (file.size() >> runBits > 1)
        workers.emplace(maxParts, look);
    else
        here.emplace();

    // The pieces' buffers, each used again once no part of it is left (the parts are dropped
    // here, as they are taken back): fresh memory for every piece cost a page fault per page.
    std::vector<std::shared_ptr<QByteArray>> buffers;
    const auto freeBuffer = [&buffers] {
        for (const std::shared_ptr<QByteArray> &spare : buffers) {
            if (spare.use_count() == 1)
                return spare;
        }
        return buffers.emplace_back(std::make_shared<QByteArray>());
    };
    // Every part given to the threads, taken back in order; false as `take`.
    const auto takeAll = [&] {
        while (workers) {
            const std::unique_ptr<LinesPart> done = workers->Next(true);
            if (!done)
                break;
            if (!take(*done))
                return false;
        }
        return true;
    };
    std::shared_ptr<QByteArray> buffer = freeBuffer();
    Filled filled = fill(*buffer, 0);
    for (bool fileStart = true;; fileStart = false) {
        if (!filled.error.isEmpty()) {
            // The lines before it first: one the careful load must read sends the file there.
            if (!takeAll())
                return false;
            result.status = LoadResult::Unreadable;
            result.failure = {storePath, filled.error};
            return true;
        }
        // Whole lines only; the rest goes in front of the next piece.
        qsizetype cut = filled.size;
        if (!filled.end) {
            while (cut > 0 && buffer->at(cut - 1) != '\n')
                --cut;
            if (cut == 0)
                return false; // a line longer than a piece
        }
        const QByteArrayView text(buffer->constData(), cut);
        const std::vector<qsizetype> cuts = CutAtLineFeeds(
            text.data(), text.size(),
            static_cast<int>(std::clamp<qsizetype>(text.size() >> runBits, 1, maxParts)));
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            auto part = std::make_unique<LinesPart>();
            part->buffer = buffer;
            part->text = text.sliced(cuts[i], cuts[i + 1] - cuts[i]);
            part->fileStart = fileStart && i == 0;
            part->fileEnd = filled.end && i + 2 == cuts.size();
            if (!workers) {
                look(*part, *here);
                if (!take(*part))
                    return false;
                continue;
            }
            workers->Submit(std::move(part));
        }
        if (workers) {
            // What is done meanwhile is taken at once; a few pieces at most wait.
            while (const std::unique_ptr<LinesPart> done =
                       workers->Next(workers->InFlight() > static_cast<size_t>(3 * maxParts))) {
                if (!take(*done))
                    return false;
            }
        }
        if (filled.end)
            break;
        std::shared_ptr<QByteArray> next = freeBuffer();
        next->resize(filled.size - cut);
        std::memcpy(next->data(), buffer->constData() + cut,
                    static_cast<size_t>(filled.size - cut));
        buffer = std::move(next);
        filled = fill(*buffer, filled.size - cut);
    }
    if (!takeAll())
        return false;
    workers.reset();
    if (RefusedAfterReading(result, storePath, QString(), anyText, !rows.empty()))
        return true;
    if (probe.Encoding() != StoreTextEncoding::Latin1)
        return false; // names and cells are to be decoded as UTF-8
    result.encoding = StoreTextEncoding::Latin1;

    const auto nameOf = [&](qsizetype i) { return rows[static_cast<size_t>(i)].Name(); };
    std::vector<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    if (!ascending) {
        // Rows out of order, or names the collator cannot tell apart: every name's key, and
        // the sort. Names the collator cannot tell apart are ordered by their exact text (ISO
        // 8859-1 bytes compare as the texts' code units do).
        std::vector<std::optional<QCollatorSortKey>> sortKeys(rows.size());
        std::vector<std::optional<QCollator>> collators(static_cast<size_t>(maxParts));
        RunRanges(rows.size(), 2048, maxParts, [&](size_t begin, size_t end, int index) {
            std::optional<QCollator> &collator = collators[static_cast<size_t>(index)];
            if (!collator)
                collator.emplace(NameCollator());
            for (size_t i = begin; i < end; ++i)
                sortKeys[i].emplace(
                    collator->sortKey(NameKey(QString::fromLatin1(rows[i].Name()))));
        });
        const auto keyOf = [&](qsizetype i) -> const QCollatorSortKey & {
            return *sortKeys[static_cast<size_t>(i)];
        };
        order = SortedOrder(
            rows.size(), keyOf, [&](qsizetype a, qsizetype b) { return nameOf(a) < nameOf(b); },
            static_cast<int>(
                std::clamp<size_t>(rows.size() / 2048, 1, static_cast<size_t>(maxParts))));
        // A second line of a name (letter case ignored) is folded into the first, by the
        // careful load. Equal keys have equal collator keys, so such lines lie in one run of
        // equal ones.
        for (size_t begin = 0; begin < order.size();) {
            const QCollatorSortKey &runKey = keyOf(order[begin]);
            size_t end = begin + 1;
            while (end < order.size() && keyOf(order[end]).compare(runKey) == 0)
                ++end;
            QSet<QString> run;
            for (size_t i = begin; end - begin > 1 && i < end; ++i) {
                const QString key = NameKey(QString::fromLatin1(nameOf(order[i])));
                if (run.contains(key))
                    return false;
                run.insert(key);
            }
            begin = end;
        }
        RunRanges(sortKeys.size(), 2048, maxParts, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                sortKeys[i].reset(); // on the threads that made them
        });
    }
    // The row count the careful load reaches, growing by 20 until 4 rows are left over.
    int rowCount = table.RowCount();
    while (rowCount < static_cast<qsizetype>(rows.size()) + 4)
        rowCount += 20;
    if (rowCount != table.RowCount())
        table.SetRowCount(rowCount);
    for (size_t position = 0; position < order.size(); ++position)
        table.TakeLineRow(static_cast<int>(position) + 1,
                          rows[static_cast<size_t>(order[position])]);
    if (!result.setAside.IsEmpty() && file.seek(0))
        result.setAsideBytes = file.readAll();
    result.status = LoadResult::Loaded;
    result.engines = static_cast<int>(rows.size());
    return true;
}

} // namespace

LoadResult LoadEngineTable(EngineTable &table, const QString &storePath, const Pump &pump)
{
    LoadResult result;
    const QFileInfo info(storePath);
    if (!info.exists() && !info.isSymLink())
        return result; // Missing: the table keeps only its headers
    // Only a regular file: a FIFO in its place would hang the open, a device never ends.
    QFile file;
    if (const std::optional<FileFailure> failure = OpenRegularFile(storePath, file)) {
        result.status = LoadResult::Unreadable;
        result.failure = *failure;
        return result;
    }

    if (LoadSavedStore(table, file, storePath, result, pump))
        return result;
    result = LoadResult();
    if (!file.seek(0)) {
        result.status = LoadResult::Unreadable;
        result.failure = {storePath, file.errorString()};
        return result;
    }

    // The careful load, for any other file. First pass: the file's encoding, and the distinct
    // names of its store lines (as bytes: they can only be decoded once the encoding is known).
    StoreEncodingProbe probe;
    QList<QByteArray> nameBytes;
    // Each distinct name's bytes, later with its row: the second pass finds a line's row from
    // its name's bytes, without decoding and case-folding the name once more.
    QHash<QByteArray, int> seenBytes;
    bool anyText = false;
    {
        StoreLineReader reader(file);
        QByteArrayView line;
        bool firstLine = true;
        while (reader.ReadLine(line)) {
            pump();
            probe.Line(line);
            line = WithoutByteOrderMark(line, firstLine);
            firstLine = false;
            if (!IsStoreLine(line)) {
                anyText = anyText || !IsBlankLine(line);
                continue;
            }
            anyText = true;
            const QByteArrayView name = StoreLineName(line);
            if (!seenBytes.contains(QByteArray::fromRawData(name.data(), name.size()))) {
                seenBytes.insert(name.toByteArray(), -1);
                nameBytes.append(name.toByteArray());
            }
        }
        if (RefusedAfterReading(result, storePath, reader, anyText, !nameBytes.isEmpty()))
            return result;
    }
    result.encoding = probe.Encoding();

    QStringList names;
    QStringList keys;
    QStringList keyOfBytes; // the key of each of nameBytes
    keyOfBytes.reserve(nameBytes.size());
    {
        QSet<QString> seen;
        for (const QByteArray &bytes : nameBytes) {
            const QString name = AsStored(LoadedName(bytes, result.encoding));
            const QString key = NameKey(name);
            keyOfBytes.append(key);
            if (!seen.contains(key)) {
                seen.insert(key);
                names.append(name);
                keys.append(key);
            }
        }
    }

    SortNames(names, keys);
    {
        QHash<QString, int> position;
        position.reserve(names.size());
        for (int i = 0; i < names.size(); ++i)
            position.insert(keys[i], i);
        for (qsizetype i = 0; i < nameBytes.size(); ++i)
            seenBytes[nameBytes[i]] = position.value(keyOfBytes[i], -1);
        nameBytes.clear();
    }

    // Second pass: every store line's fields into the row of its name's sorted position.
    if (!file.seek(0)) {
        result.status = LoadResult::Unreadable;
        result.failure = {storePath, file.errorString()};
        return result;
    }
    StoreLineReader reader(file);
    QByteArrayView line;
    const int storedFields = EngineColumnCount;
    std::vector<QByteArrayView> fields;
    std::vector<bool> placed(static_cast<std::size_t>(names.size()));
    int lineNumber = 0;
    while (reader.ReadLine(line)) {
        pump();
        line = WithoutByteOrderMark(line, ++lineNumber == 1);
        if (!IsStoreLine(line)) {
            if (!IsBlankLine(line))
                result.setAside.Add(lineNumber);
            continue;
        }
        const QByteArrayView name = StoreLineName(line);
        const int index = seenBytes.value(QByteArray::fromRawData(name.data(), name.size()), -1);
        if (index < 0)
            continue;
        // What the next save would not write back as it stands: a second line of the name
        // (folded into the first), fields past the last column, characters above U+00FF.
        bool keptAsItIs = !placed[static_cast<std::size_t>(index)];
        placed[static_cast<std::size_t>(index)] = true;
        while (table.RowCount() < index + 5)
            table.SetRowCount(table.RowCount() + 20);
        // Nearly every line is one a save wrote: its bytes become the row as they are.
        if (result.encoding == StoreTextEncoding::Latin1 && table.PlaceStoreLine(index + 1, line)) {
            if (!keptAsItIs)
                result.setAside.Add(lineNumber);
            continue;
        }
        // The fields go into the table as the bytes they are; only the name is decoded.
        fields.clear();
        ForEachStoreField(line, -1, [&](QByteArrayView field) { fields.push_back(field); });
        for (std::size_t i = storedFields; keptAsItIs && i < fields.size(); ++i)
            keptAsItIs = fields[i].isEmpty();
        if (fields.size() > std::size_t(storedFields))
            fields.resize(storedFields);
        if (result.encoding == StoreTextEncoding::Utf8) {
            for (std::size_t i = 1; i < fields.size(); ++i) {
                const QString text = i == std::size_t(ColEngine)
                                         ? LoadedName(fields[i], result.encoding)
                                         : DecodeStoreField(fields[i], result.encoding);
                keptAsItIs = keptAsItIs && !HasUnstorableCharacter(text);
                table.SetCell(int(i), index + 1, AsStored(text));
            }
        } else {
            table.SetCellsLatin1(index + 1, ColEngine, line, std::span(fields).subspan(1));
        }
        if (!keptAsItIs)
            result.setAside.Add(lineNumber);
    }
    if (reader.HasError()) {
        result.status = LoadResult::Unreadable;
        result.failure = ReadError(storePath, reader);
        return result;
    }
    if (!result.setAside.IsEmpty() && file.seek(0))
        result.setAsideBytes = file.readAll();
    result.status = LoadResult::Loaded;
    result.engines = static_cast<int>(names.size());
    return result;
}

void AppendStoreField(QByteArray &out, QStringView cell)
{
    const QStringView text = TrimmedView(cell);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u';' || u == u'\r' || u == u'\n' || u == 0x1A || u > 0xFF) {
            // Rare: fall back to the careful path for the whole field.
            QString safe = text.toString();
            for (QChar &ch : safe) {
                if (ch == u';')
                    ch = u',';
                else if (ch == u'\r' || ch == u'\n' || ch.unicode() == 0x1A)
                    ch = u' ';
            }
            AppendStoreText(out, safe);
            return;
        }
    }
    for (QChar c : text)
        out.append(static_cast<char>(c.unicode()));
}

bool AppendStoreLine(QByteArray &out, const EngineTable &table, int row, int fieldCount)
{
    if (!table.IsEngineRow(row))
        return false;
    table.AppendStoreFields(out, row, fieldCount);
    out.append("\r\n", 2);
    return true;
}

namespace {

// Numbers rows [from, to) (each thread its own rows, uncounted) and appends the store lines of
// the engine rows to `out`, up to the first line that would be too long for the load: that
// line's row, or 0.
int AppendNumberedStoreLines(QByteArray &out, EngineTable &table, int from, int to, int fieldCount)
{
    int tooLong = 0;
    for (int r = from; r < to; ++r) {
        table.SetCellLatin1Uncounted(ColNumber, r, DecimalBytes(r));
        if (tooLong)
            continue; // numbered still, as when every row is numbered before the first line
        const qsizetype lineStart = out.size();
        if (AppendStoreLine(out, table, r, fieldCount) &&
            out.size() - lineStart > MaxStoreLineBytes) {
            tooLong = r;
            out.resize(lineStart);
        }
    }
    return tooLong;
}

} // namespace

SaveResult SaveEngineTable(EngineTable &table, int firstSuiteColumn, const QString &storePath,
                           const Pump &pump)
{
    SaveResult result;
#if defined(__GLIBC__)
    // Memory the command freed before (a merge's name index and prepared lines) goes back to
    // the system before the save adds its buffers: the heap would keep it, and the save is
    // where a large merge peaks.
    malloc_trim(0);
#endif
    const int rows = table.RowCount();
    // A pump that lets the window in sees each row numbered and written in turn; otherwise the
    // lines are made in runs of rows side by side on threads (the rows lie far apart in memory,
    // and one thread mostly waited for them) and written in order.
    const bool inTurn = pump.LetsOthersIn();
    const auto numberRows = [&](int from) {
        for (int r = from; r < rows; ++r)
            table.SetCell(ColNumber, r, QString::number(r));
    };
    if (inTurn)
        numberRows(1);

    // A save that would write the bytes the store holds leaves it alone; one that changes them
    // keeps the previous bytes as the backup first.
    FileComparer present(storePath);
    // The tool's own replacing writer: a kill leaves no temporary that no run would remove
    // (QSaveFile's "VRK_Tool.INI.XXXXXX" between its link and its rename was one).
    SweepStaleTemporaries(QFileInfo(storePath).absolutePath());
    ReplacedFile file(storePath);
    if (!file.Open()) {
        if (!inTurn)
            numberRows(1); // a save that fails leaves the table numbered all the same
        result.failure = FileFailure{storePath, file.Error()};
        return result;
    }
    const int fieldCount = firstSuiteColumn + SuiteCount * SuiteBlockWidth;
    // Lines go out (and are compared) in pieces of about a MiB: a system call per line was a
    // tenth of a 20,000-engine save.
    constexpr qsizetype piece = 1 << 20;
    QByteArray pending;
    pending.reserve(piece + (64 << 10));
    // While the bytes are the store's own, the file is likely discarded: no disk time for it.
    file.HoldWriteOut(!present.Differs());
    const auto write = [&](QByteArrayView bytes) {
        present.Feed(bytes);
        if (present.Differs())
            file.HoldWriteOut(false);
        return file.Write(bytes);
    };
    const auto writePending = [&] {
        const bool written = write(pending);
        pending.resize(0); // keeps the room: clear() would give it back
        return written;
    };
    const auto tooLongFailure = [&](int row) {
        // The load would refuse the whole store for it: the old store stays instead.
        const QString name = table.TrimmedCell(ColEngine, row);
        return FileFailure{storePath,
                           QStringLiteral("the line of engine %1 would be longer than %2, which "
                                          "the store cannot read back: not saved")
                               .arg(name.size() > 40 ? name.left(40) + QStringLiteral("…") : name,
                                    ByteCountText(MaxStoreLineBytes))};
    };
    if (inTurn) {
        for (int r = 1; r < rows; ++r) {
            pump();
            const qsizetype lineStart = pending.size();
            if (!AppendStoreLine(pending, table, r, fieldCount))
                continue;
            if (pending.size() - lineStart > MaxStoreLineBytes) {
                result.failure = tooLongFailure(r);
                return result;
            }
            if (pending.size() >= piece && !writePending()) {
                // Never commit a short file: the old store stays as it was.
                result.failure = FileFailure{storePath, file.Error()};
                return result;
            }
        }
    } else {
        // Runs of about half a MiB of lines (400 rows of 300 numbers), at most one a thread
        // held at a time: longer runs kept 7 MB more at the peak of a 20,000-engine merge.
        constexpr int rowsPerRun = 400;
        std::vector<QByteArray> texts(static_cast<std::size_t>(std::min(WorkThreads(), 8)));
        std::vector<int> tooLong(texts.size());
        bool written = true;
        int tooLongRow = 0;
        int batchEnd = rows;
        InRunsOfRows(
            1, rows, rowsPerRun, int(texts.size()),
            [&](int run, int from, int to) {
                QByteArray &text = texts[std::size_t(run)];
                text.resize(0);
                tooLong[std::size_t(run)] =
                    AppendNumberedStoreLines(text, table, from, to, fieldCount);
            },
            [&](int run, int end) {
                // Written where the save in turn writes: at the first line end once a piece
                // is full; a run ends before its line that is too long, if it has one.
                const QByteArray &text = texts[std::size_t(run)];
                for (qsizetype pos = 0; written && pos < text.size();) {
                    const qsizetype lineEnd = text.indexOf(
                        '\n', pos + std::max<qsizetype>(piece - pending.size(), 1) - 1);
                    if (lineEnd < 0) {
                        pending.append(text.constData() + pos, text.size() - pos);
                        break;
                    }
                    const QByteArrayView full(text.constData() + pos, lineEnd + 1 - pos);
                    if (pending.isEmpty()) {
                        written = write(full);
                    } else {
                        pending.append(full.data(), full.size());
                        written = writePending();
                    }
                    pos = lineEnd + 1;
                }
                tooLongRow = tooLong[std::size_t(run)];
                batchEnd = end;
                return written && !tooLongRow;
            });
        table.CountWrites();
        if (!written || tooLongRow) {
            numberRows(batchEnd); // as the save in turn numbers every row first
            result.failure =
                written ? tooLongFailure(tooLongRow) : FileFailure{storePath, file.Error()};
            return result;
        }
    }
    if (!pending.isEmpty() && !writePending()) {
        result.failure = FileFailure{storePath, file.Error()};
        return result;
    }
    if (present.Same()) {
        result.unchanged = true;
        return result;
    }
    if (present.Existed()) {
        result.failure = KeepBackup(storePath);
        if (result.failure) {
            result.backupFailed = true;
            return result;
        }
    }
    // Data synced, renamed over the store, folder synced: a power cut brings neither an empty
    // file nor the old store back.
    if (!file.Commit())
        result.failure = FileFailure{storePath, file.Error()};
    return result;
}

QString SaveResult::FailureText() const
{
    if (!failure)
        return {};
    return backupFailed ? QStringLiteral("cannot keep the backup ") + failure->Text()
                        : failure->Text();
}

} // namespace vrk
