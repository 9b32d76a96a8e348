#include "EngineStore.h"

#include "FileFaults.h"
#include "StoreEncoding.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <numeric>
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
            break;
        start = semi + 1;
    }
    return fields;
}

QStringList SplitStoreFields(QByteArrayView line, qsizetype maxFields)
{
    QStringList fields;
    ForEachStoreField(line, maxFields, [&fields](QByteArrayView field) {
        fields.append(field.isEmpty() ? QString() : DecodeStoreBytes(field));
    });
    return fields;
}

QString NameKey(const QString &name)
{
    return name.toCaseFolded();
}

namespace {

QString OpenError(const QFile &file, const QString &path)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
}

// The case-insensitive, locale-aware order of engine names. The collator sees the case-folded
// names, because not every locale's collator ignores case (the C locale compares code units).
// Names that it cannot tell apart are ordered by their exact text, so the order never depends on
// the order of the file's lines.
void SortNames(QStringList &names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(static_cast<size_t>(names.size()));
    for (const QString &name : names)
        keys.push_back(collator.sortKey(NameKey(name)));
    std::vector<qsizetype> order(static_cast<size_t>(names.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (const int c = keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)]))
            return c < 0;
        return names[a] < names[b];
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (qsizetype i : order)
        sorted.append(names[i]);
    names = sorted;
}

} // namespace

LoadResult LoadEngineTable(EngineTable &table, const QString &storePath, const Pump &pump)
{
    LoadResult result;
    const QFileInfo info(storePath);
    if (!info.exists() && !info.isSymLink())
        return result; // Missing: the table keeps only its headers
    QFile file(storePath);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        result.status = LoadResult::Unreadable;
        result.error = info.isDir() ? QStringLiteral("%1: is a folder, not a file")
                                          .arg(QDir::toNativeSeparators(storePath))
                                    : OpenError(file, storePath);
        return result;
    }

    // First pass: the distinct names, letter case ignored, in order of first appearance.
    QStringList names;
    QHash<QString, int> seen;
    {
        StoreLineReader reader(file);
        QByteArrayView line;
        while (reader.ReadLine(line)) {
            pump();
            int field = 0;
            QByteArrayView nameBytes;
            ForEachStoreField(line, 2, [&](QByteArrayView bytes) {
                if (field++ == 1)
                    nameBytes = bytes;
            });
            if (nameBytes.isEmpty())
                continue;
            const QString name = DecodeStoreBytes(nameBytes);
            const QString key = NameKey(name);
            if (!seen.contains(key)) {
                seen.insert(key, 0);
                names.append(name);
            }
        }
        if (reader.HasError()) {
            result.status = LoadResult::Unreadable;
            result.error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(storePath),
                                                        reader.ErrorString());
            return result;
        }
    }

    SortNames(names);
    QHash<QString, int> position;
    position.reserve(names.size());
    for (int i = 0; i < names.size(); ++i)
        position.insert(NameKey(names[i]), i);

    // Second pass: every line's fields into the row of its name's sorted position.
    if (!file.seek(0)) {
        result.status = LoadResult::Unreadable;
        result.error = OpenError(file, storePath);
        return result;
    }
    StoreLineReader reader(file);
    QByteArrayView line;
    const int storedFields = EngineColumnCount;
    std::vector<QByteArrayView> fields;
    while (reader.ReadLine(line)) {
        pump();
        // The fields go into the table as the bytes they are; only the name is decoded.
        fields.clear();
        ForEachStoreField(line, storedFields,
                          [&](QByteArrayView field) { fields.push_back(field); });
        if (fields.size() < 2)
            continue;
        const int index = position.value(NameKey(DecodeStoreBytes(fields[1])), -1);
        if (index < 0)
            continue; // no name: none of the line's fields is placed
        while (table.RowCount() < index + 5)
            table.SetRowCount(table.RowCount() + 20);
        table.SetCellsLatin1(index + 1, ColEngine, std::span(fields).subspan(1));
    }
    if (reader.HasError()) {
        result.status = LoadResult::Unreadable;
        result.error =
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(storePath), reader.ErrorString());
        return result;
    }
    result.status = LoadResult::Loaded;
    result.engines = static_cast<int>(names.size());
    return result;
}

void AppendStoreField(QByteArray &out, QStringView cell)
{
    qsizetype begin = 0;
    qsizetype end = cell.size();
    while (begin < end && cell[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && cell[end - 1].unicode() <= 0x20)
        --end;
    const QStringView text = cell.mid(begin, end - begin);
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

    QSaveFile file(storePath);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error =
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(storePath), file.errorString());
        return result;
    }
    const int fieldCount = firstSuiteColumn + SuiteCount * SuiteBlockWidth;
    QByteArray line;
    for (int r = 1; r < rows; ++r) {
        pump();
        line.clear();
        if (!AppendStoreLine(line, table, r, fieldCount))
            continue;
        QString writeError;
        if (!WriteAll(file, line, writeError)) {
            // Never commit a short file: the old store stays as it was.
            file.cancelWriting();
            result.error =
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(storePath), writeError);
            return result;
        }
    }
    if (!file.commit()) {
        result.error =
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(storePath), file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace vrk
