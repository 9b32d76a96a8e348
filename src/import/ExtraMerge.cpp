#include "ExtraMerge.h"

#include "core/EngineNames.h"
#include "core/EngineStore.h"
#include "core/StoreEncoding.h"
#include "core/StoreLines.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstdint>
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
        if (revision_ != table_.NameRevision())
            Refresh();
        clashRow = 0;
        if (const int row = rows_.value(NameKey(name), 0))
            return row;
        const int stored = storedRows_.value(StoredNameKey(name), 0);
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
    void Adopt(int row, const QString &name)
    {
        const QString key = NameKey(name);
        if (!rows_.contains(key))
            rows_.insert(key, row);
        const QString stored = StoredNameKey(name);
        if (!storedRows_.contains(stored))
            storedRows_.insert(stored, row);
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
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    // The encoding, and whether the file is a store at all (an EPD file, a binary, a CSV with
    // commas would otherwise add junk engines), before anything is merged.
    StoreEncodingProbe probe;
    bool anyStoreLine = false;
    {
        StoreLineReader reader(buffer);
        QByteArrayView line;
        bool firstLine = true;
        while (reader.ReadLine(line)) {
            probe.Line(line);
            anyStoreLine = anyStoreLine || IsStoreLine(WithoutByteOrderMark(line, firstLine));
            firstLine = false;
        }
        if (reader.HasError()) {
            // A line longer than the store could read back: refused before anything changes.
            result.failure = {extraPath, reader.ErrorString()};
            return result;
        }
    }
    if (!anyStoreLine) {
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

    buffer.seek(0);
    StoreLineReader reader(buffer);
    QByteArrayView line;
    std::vector<QByteArrayView> fields;
    int lineNumber = 0;
    // Names already reported (clashing or changed by the store), each once.
    QSet<QString> noted;
    while (reader.ReadLine(line)) {
        pump(buffer.pos(), bytes.size());
        line = WithoutByteOrderMark(line, ++lineNumber == 1);
        if (IsBlankLine(line))
            continue; // a blank line is no line of the file
        ++result.lines;
        if (table.RowCount() < known.Count() + 5)
            table.SetRowCount(table.RowCount() + 20);
        if (!IsStoreLine(line)) {
            if (result.skippedLines++ == 0)
                result.firstSkippedLine = lineNumber;
            continue;
        }
        // Fields go into the table as the bytes they are (ISO 8859-1); only the name is
        // decoded. A UTF-8 file's fields are decoded one by one.
        fields.clear();
        ForEachStoreField(line, EngineColumnCount,
                          [&fields](QByteArrayView field) { fields.push_back(field); });
        // NFC, as every name the table takes: a UTF-8 file may spell "é" as "e" and U+0301.
        const QString name = NormalizedEngineName(DecodeStoreField(fields[1], encoding));
        int clashRow = 0;
        int row = known.Find(name, clashRow);
        if (row == 0) {
            known.PassEngineRows();
            row = known.Find(name, clashRow);
        }
        if (row < 0) {
            // Folding it into the other engine would mix two engines' results.
            if (!noted.contains(name)) {
                noted.insert(name);
                result.clashingNames.append({name, table.TrimmedCell(ColEngine, clashRow)});
            }
            continue;
        }
        const bool isNew = row == 0;
        if (isNew)
            row = known.Claim();
        while (table.RowCount() <= row)
            table.SetRowCount(table.RowCount() + 20);
        if (isNew) {
            ++result.newEngines;
            table.ReserveRowBytes(row, line.size());
            if (StoreChangesName(name) && !noted.contains(name)) {
                noted.insert(name);
                result.namesChangedByStore.append(name);
            }
        } else {
            ++result.knownEngineLines;
        }
        // A new engine's line as a save writes it, whose name needs no change: its bytes
        // become the row in one piece, as the store's load places them.
        if (isNew && encoding == StoreTextEncoding::Latin1 &&
            name == QString::fromLatin1(fields[1]) && table.PlaceStoreLine(row, line)) {
            for (std::size_t i = 1; i < fields.size(); ++i)
                result.cellsWritten += fields[i].isEmpty() ? 0 : 1;
            known.Adopt(row, name);
            continue;
        }
        for (std::size_t i = 1; i < fields.size(); ++i) {
            if (fields[i].isEmpty())
                continue;
            const int col = static_cast<int>(i);
            if (!isNew && !table.IsCellBlank(col, row))
                continue; // a value the table holds is never overwritten
            if (col == ColEngine)
                table.SetCell(col, row, name);
            else if (encoding == StoreTextEncoding::Utf8)
                table.SetCell(col, row, DecodeStoreField(fields[i], encoding));
            else
                table.SetCellLatin1(col, row, fields[i]);
            ++result.cellsWritten;
        }
        known.Adopt(row, table.TrimmedCell(ColEngine, row));
    }
    result.nameIndexBuilds = known.Builds();

    return result;
}

} // namespace vrk
