#pragma once

// Small file helpers shared by the test units.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace vrk::test {

/// The file's bytes, or "<missing>" when it cannot be read, so that a missing file never
/// compares equal to an expected content (not even to an empty one).
inline QByteArray ReadFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// Writes (replaces) a file; false when that failed.
inline bool WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// One line of a store file: the given leading fields, then empty fields up to 309 in all, CR LF.
inline QByteArray StoreLine(const QList<QByteArray> &fields)
{
    QByteArray line;
    for (const QByteArray &field : fields)
        line += field + ';';
    return line + QByteArray(309 - fields.size(), ';') + "\r\n";
}

} // namespace vrk::test
