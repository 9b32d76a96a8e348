#pragma once

#include "EngineTable.h"
#include "FileFailure.h"
#include "Pump.h"
#include "StoreLines.h"
#include "Trim.h"

#include <QString>
#include <QStringList>
#include <cstring>
#include <optional>

namespace vrk {

/// File name of the store, kept in the data folder.
inline constexpr char StoreFileName[] = "VRK_Tool.INI";

/// StorePath: the store file inside the given data folder (the window passes the folder of
/// its executable).
QString StorePath(const QString &dataFolder);

/// SplitStoreFields: the ";"-ended fields of a store line, each trimmed, and the text after the
/// last ";" as one more field when it is not blank (a spreadsheet drops a line's final ";").
/// Stops after maxFields fields when maxFields >= 0.
QStringList SplitStoreFields(QStringView line, qsizetype maxFields = -1);
/// The same on a line's bytes, decoded field by field in the given encoding.
QStringList SplitStoreFields(QByteArrayView line, qsizetype maxFields = -1,
                             StoreTextEncoding encoding = StoreTextEncoding::Latin1);

/// The same without making any text: calls `field` with each trimmed field's bytes in turn
/// (the text after the last ";" too, when it is not blank).
template <typename Field>
void ForEachStoreField(QByteArrayView line, qsizetype maxFields, Field &&field)
{
    if (maxFields == 0)
        return;
    const char *data = line.data();
    const qsizetype size = line.size();
    qsizetype count = 0;
    qsizetype start = 0;
    while (start < size) {
        // Fields are mostly a few digits: a plain loop beats a library search per field.
        qsizetype semi = start;
        while (semi < size && data[semi] != ';')
            ++semi;
        const bool found = semi < size;
        qsizetype begin = start;
        qsizetype end = semi;
        TrimRange(data, begin, end);
        if (!found) {
            // Text after the last ";" is one more field: a spreadsheet drops the final ";".
            if (begin < end)
                field(QByteArrayView(data + begin, end - begin));
            break;
        }
        field(QByteArrayView(data + begin, end - begin));
        if (maxFields > 0 && ++count >= maxFields)
            break;
        start = semi + 1;
    }
}

/// The key under which names are compared without regard to letter case.
QString NameKey(const QString &name);

/// Outcome of LoadEngineTable.
struct LoadResult
{
    enum Status
    {
        Loaded,
        Missing,
        Unreadable
    };
    Status status = Missing;
    /// Why the store could not be read (Unreadable only).
    FileFailure failure;
    /// Distinct engines placed.
    int engines = 0;
    /// How the file was decoded.
    StoreTextEncoding encoding = StoreTextEncoding::Latin1;
    /// Lines not kept as they are, which the next save would drop or change.
    SetAsideLines setAside;
    /// The file's bytes as loaded, when some lines were set aside (empty otherwise): the copy
    /// to keep before the first save.
    QByteArray setAsideBytes;
};

/// LoadEngineTable: reads the store into a table whose headers are set and whose data rows are
/// empty. Engine rows come out sorted by name (letter case ignored, the user's collation, ties
/// broken deterministically); names equal but for case share a row, later lines winning field by
/// field. RowCount grows by 20 as needed. Only store lines (IsStoreLine) give engines; a UTF-8
/// file (StoreEncodingProbe) is decoded as UTF-8, its names in normalization form C
/// (NormalizedEngineName), a character above U+00FF held as the "?" a save writes (its line
/// set aside), so a save and reload give the same table. A store that exists but cannot be read, or
/// that holds text but no store line, is reported as Unreadable, so callers can refuse to
/// overwrite it; lines the load does not keep as they are are counted in `setAside`.
LoadResult LoadEngineTable(EngineTable &table, const QString &storePath, const Pump &pump = NoPump);

/// Outcome of SaveEngineTable.
struct SaveResult
{
    /// Why the save failed, the store left as it was: the store and the reason, or the backup
    /// (or the store being copied into it) when `backupFailed`. None when the store holds the
    /// table.
    std::optional<FileFailure> failure;
    /// The store's previous bytes could not be kept as the backup, so it was not replaced.
    bool backupFailed = false;
    /// The store already held these bytes: nothing was written, the backup stays as it was.
    bool unchanged = false;

    /// The failure for messages: its "path: reason", after "cannot keep the backup " for the
    /// backup's; empty when the save worked.
    QString FailureText() const;
};

/// SaveEngineTable: renumbers column 0 of every data row, then replaces the store atomically
/// with one line of firstSuiteColumn + 300 trimmed ";"-ended fields per engine row. A failure
/// at any step (open, write, flush, rename) leaves the previous store whole. A save that
/// changes the store's bytes first keeps the previous ones as "VRK_Tool.INI.bak" (KeepBackup);
/// one that would write the same bytes writes nothing.
SaveResult SaveEngineTable(EngineTable &table, int firstSuiteColumn, const QString &storePath,
                           const Pump &pump = NoPump);

/// Appends the store line of a row (its fields and CR LF) as SaveEngineTable writes it; false,
/// appending nothing, for a row without an engine.
bool AppendStoreLine(QByteArray &out, const EngineTable &table, int row, int fieldCount);

/// Appends the StoreEncoding bytes of one field: the trimmed cell, ";" (the field separator)
/// as ",", and CR, LF and 0x1A (which reading drops or takes as the end of the file) as blanks.
void AppendStoreField(QByteArray &out, QStringView cell);

} // namespace vrk
