#include "EngineStore.h"

#include "EngineNames.h"
#include "FileFaults.h"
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
#include <atomic>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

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

template <typename NameLess>
std::vector<qsizetype> SortedOrder(const std::vector<QCollatorSortKey> &keys, NameLess nameLess,
                                   int parts = 1)
{
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    SortInParts(
        order,
        [&](qsizetype a, qsizetype b) {
            if (const int c = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]))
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
    for (qsizetype i :
         SortedOrder(keys, [&](qsizetype a, qsizetype b) { return names[a] < names[b]; })) {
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
bool RefusedAfterReading(LoadResult &result, const QString &storePath,
                         const StoreLineReader &reader, bool anyText, bool anyName)
{
    if (reader.HasError()) {
        result.status = LoadResult::Unreadable;
        result.failure = ReadError(storePath, reader);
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

// What the quick load learns of one line, on one of the threads.
struct LineLook
{
    enum Kind : unsigned char
    {
        Blank,
        Other,   ///< text that gives no engine
        Engine,  ///< a store line as a save writes it, made into its row
        Careful, ///< a store line the careful load must read
    };
    Kind kind = Blank;
    std::optional<QCollatorSortKey> sortKey; ///< of the name's key
    EngineTable::LineRow row;
};

// The load of a store as the tool saves it (ISO 8859-1, every line a clean line of the table's
// fields, one line per engine), which is nearly every store: one pass over the file, its
// lines looked at and made into rows on several threads, each row put into its sorted place at
// the end. False, with the table as it was, for any other file: the careful load reads it.
bool LoadSavedStore(EngineTable &table, QFile &file, const QString &storePath, LoadResult &result,
                    const Pump &pump)
{
    const int colCount = table.ColCount();
    StoreLineReader reader(file, 4 << 20);
    const int maxParts = std::min(WorkThreads(), 8);
    std::vector<StoreEncodingProbe> probes(static_cast<size_t>(maxParts));
    std::vector<std::optional<QCollator>> collators(static_cast<size_t>(maxParts));
    std::vector<QByteArrayView> lines;
    std::vector<LineLook> looks;
    std::atomic<bool> failed{false};

    StoreEncodingProbe probe;
    std::vector<QCollatorSortKey> sortKeys;
    std::vector<EngineTable::LineRow> rows;
    bool anyText = false;
    int lineNumber = 0;
    QByteArrayView block;
    while (reader.ReadLines(block)) {
        lines.clear();
        for (qsizetype start = 0; start < block.size();) {
            const void *lf =
                std::memchr(block.data() + start, '\n', static_cast<size_t>(block.size() - start));
            const qsizetype end = lf ? static_cast<const char *>(lf) - block.data() : block.size();
            lines.emplace_back(block.data() + start, end - start);
            start = end + 1;
        }
        looks.clear();
        looks.resize(lines.size());
        const bool fileStart = lineNumber == 0;
        // A few hundred lines a thread at least: a thread costs more than a short run.
        const int parts = static_cast<int>(
            std::clamp<size_t>(lines.size() / 256, 1, static_cast<size_t>(maxParts)));
        RunPieces(parts, [&](int part) {
            try {
                StoreEncodingProbe &partProbe = probes[static_cast<size_t>(part)];
                partProbe = StoreEncodingProbe();
                std::optional<QCollator> &collator = collators[static_cast<size_t>(part)];
                if (!collator)
                    collator.emplace(NameCollator());
                const size_t begin = lines.size() * static_cast<size_t>(part) / parts;
                const size_t end = lines.size() * static_cast<size_t>(part + 1) / parts;
                std::size_t room = 0;
                for (size_t i = begin; i < end; ++i)
                    room += RowBlock::BytesFor(colCount, static_cast<size_t>(lines[i].size()));
                RowBlock block(room);
                for (size_t i = begin; i < end; ++i) {
                    QByteArrayView line = lines[i];
                    partProbe.Line(line);
                    line = WithoutByteOrderMark(line, fileStart && i == 0);
                    LineLook &look = looks[i];
                    if (!IsStoreLine(line)) {
                        look.kind = IsBlankLine(line) ? LineLook::Blank : LineLook::Other;
                        continue;
                    }
                    if (!look.row.Make(colCount, line, &block)) {
                        look.kind = LineLook::Careful;
                        continue;
                    }
                    look.kind = LineLook::Engine;
                    // The texts are made and dropped here: only the key and the row are kept.
                    look.sortKey.emplace(
                        collator->sortKey(NameKey(QString::fromLatin1(StoreLineName(line)))));
                }
            } catch (...) {
                failed = true; // the careful load will meet the same trouble and report it
            }
        });
        if (failed)
            return false;
        for (int part = 0; part < parts; ++part)
            probe.Merge(probes[static_cast<size_t>(part)]);
        for (LineLook &look : looks) {
            pump();
            ++lineNumber;
            switch (look.kind) {
            case LineLook::Blank:
                break;
            case LineLook::Other:
                anyText = true;
                result.setAside.Add(lineNumber);
                break;
            case LineLook::Careful:
                return false;
            case LineLook::Engine:
                anyText = true;
                sortKeys.push_back(std::move(*look.sortKey));
                rows.push_back(std::move(look.row));
                break;
            }
        }
    }
    if (RefusedAfterReading(result, storePath, reader, anyText, !rows.empty()))
        return true;
    if (probe.Encoding() != StoreTextEncoding::Latin1)
        return false; // names and cells are to be decoded as UTF-8
    result.encoding = StoreTextEncoding::Latin1;

    // Names the collator cannot tell apart by their exact text: ISO 8859-1 bytes compare as
    // the texts' code units do.
    const auto nameOf = [&](qsizetype i) { return rows[static_cast<size_t>(i)].Name(); };
    const std::vector<qsizetype> order = SortedOrder(
        sortKeys, [&](qsizetype a, qsizetype b) { return nameOf(a) < nameOf(b); },
        static_cast<int>(std::clamp<size_t>(rows.size() / 2048, 1, static_cast<size_t>(maxParts))));
    // A second line of a name (letter case ignored) is folded into the first, by the careful
    // load. Equal keys have equal collator keys, so such lines lie in one run of equal ones.
    for (size_t begin = 0; begin < order.size();) {
        const QCollatorSortKey &runKey = sortKeys[static_cast<size_t>(order[begin])];
        size_t end = begin + 1;
        while (end < order.size() && sortKeys[static_cast<size_t>(order[end])].compare(runKey) == 0)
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

SaveResult SaveEngineTable(EngineTable &table, int firstSuiteColumn, const QString &storePath,
                           const Pump &pump)
{
    SaveResult result;
    const int rows = table.RowCount();
    for (int r = 1; r < rows; ++r)
        table.SetCell(ColNumber, r, QString::number(r));

    // A save that would write the bytes the store holds leaves it alone; one that changes them
    // keeps the previous bytes as the backup first.
    FileComparer present(storePath);
    // The tool's own replacing writer: a kill leaves no temporary that no run would remove
    // (QSaveFile's "VRK_Tool.INI.XXXXXX" between its link and its rename was one).
    SweepStaleTemporaries(QFileInfo(storePath).absolutePath());
    ReplacedFile file(storePath);
    if (!file.Open()) {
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
    const auto writePending = [&] {
        present.Feed(pending);
        if (present.Differs())
            file.HoldWriteOut(false);
        const bool written = file.Write(pending);
        pending.resize(0); // keeps the room: clear() would give it back
        return written;
    };
    for (int r = 1; r < rows; ++r) {
        pump();
        const qsizetype lineStart = pending.size();
        if (!AppendStoreLine(pending, table, r, fieldCount))
            continue;
        if (pending.size() - lineStart > MaxStoreLineBytes) {
            // The load would refuse the whole store for it: the old store stays instead.
            const QString name = table.TrimmedCell(ColEngine, r);
            result.failure = FileFailure{
                storePath,
                QStringLiteral("the line of engine %1 would be longer than %2, which the store "
                               "cannot read back: not saved")
                    .arg(name.size() > 40 ? name.left(40) + QStringLiteral("…") : name,
                         ByteCountText(MaxStoreLineBytes))};
            return result;
        }
        if (pending.size() >= piece && !writePending()) {
            // Never commit a short file: the old store stays as it was.
            result.failure = FileFailure{storePath, file.Error()};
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
