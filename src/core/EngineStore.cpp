#include "EngineStore.h"

#include "StoreEncoding.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <numeric>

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

QString NameKey(const QString &name) { return name.toCaseFolded(); }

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
        QString line;
        while (ReadStoreLine(reader, line)) {
            pump();
            const QStringList fields = SplitStoreFields(line, 2);
            if (fields.size() < 2 || fields[1].isEmpty())
                continue;
            const QString key = NameKey(fields[1]);
            if (!seen.contains(key)) {
                seen.insert(key, 0);
                names.append(fields[1]);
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
    QString line;
    const int storedFields = EngineColumnCount;
    while (ReadStoreLine(reader, line)) {
        pump();
        const QStringList fields = SplitStoreFields(line, storedFields);
        if (fields.size() < 2)
            continue;
        const int index = position.value(NameKey(fields[1]), -1);
        if (index < 0)
            continue; // no name: none of the line's fields is placed
        while (table.RowCount() < index + 5)
            table.SetRowCount(table.RowCount() + 20);
        for (int i = 1; i < fields.size(); ++i)
            table.SetCell(i, index + 1, fields[i]);
    }
    if (reader.HasError()) {
        result.status = LoadResult::Unreadable;
        result.error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(storePath),
                                                    reader.ErrorString());
        return result;
    }
    result.status = LoadResult::Loaded;
    result.engines = static_cast<int>(names.size());
    return result;
}

QString StoreFieldText(const QString &cell)
{
    QString text = TrimText(cell);
    for (QChar &c : text) {
        switch (c.unicode()) {
        case u';':
            c = u',';
            break;
        case u'\r':
        case u'\n':
        case 0x1A:
            c = u' ';
            break;
        default:
            break;
        }
    }
    return text;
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
        result.error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(storePath),
                                                    file.errorString());
        return result;
    }
    const int fieldCount = firstSuiteColumn + SuiteCount * SuiteBlockWidth;
    QByteArray line;
    for (int r = 1; r < rows; ++r) {
        pump();
        if (!table.IsEngineRow(r))
            continue;
        line.clear();
        for (int c = 0; c < fieldCount; ++c) {
            AppendStoreText(line, StoreFieldText(table.Cell(c, r)));
            line.append(';');
        }
        line.append("\r\n", 2);
        if (file.write(line) != line.size())
            break; // QSaveFile remembers the failure; commit() below reports it
    }
    if (!file.commit()) {
        result.error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(storePath),
                                                    file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace vrk
