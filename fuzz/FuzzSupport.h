#pragma once

// Shared by the fuzz targets: checks that abort (so libFuzzer keeps the input), a scratch
// folder for the readers that take paths, and the locale the targets run in.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vrk::fuzz {

[[noreturn]] inline void Fail(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::vrk::fuzz::Fail(#condition, __FILE__, __LINE__);                                     \
    } while (false)

inline QByteArray Bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

/// A folder of this process for files the targets write; removed at exit. In memory where
/// possible: the store's save syncs to disk, which would cost most of each run.
inline QString ScratchPath(const char *name)
{
    static QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isDir()
                                    ? QStringLiteral("/dev/shm/vrk-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/vrk-fuzz-XXXXXX"));
    return folder.filePath(QString::fromLatin1(name));
}

/// Numbers and names are read in the user's locale: run in one with a decimal comma and an
/// accent-aware collation, so both differ from the C locale.
inline void UseUserLocale()
{
    static const bool done = [] {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        return true;
    }();
    (void)done;
}

/// Lines as StoreEncoding reads them: up to the first 0x1A, CR dropped wherever it stands, split
/// at LF, a last line without LF kept. The model the readers are checked against.
inline QList<QByteArray> ModelLines(QByteArray bytes)
{
    const qsizetype end = bytes.indexOf('\x1A');
    if (end >= 0)
        bytes.truncate(end);
    bytes.replace("\r", "");
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// The file's bytes, or "<unreadable>".
inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace vrk::fuzz
