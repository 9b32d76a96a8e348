#include "StoreBackup.h"

#include "FileFaults.h"
#include "WholeFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vrk {

QString BackupPath(const QString &storePath)
{
    return storePath + QStringLiteral(".bak");
}

FileComparer::FileComparer(const QString &path)
{
    existed_ = QFileInfo(path).isFile() && !OpenRegularFile(path, file_).has_value();
    differs_ = !existed_;
}

void FileComparer::Feed(QByteArrayView bytes)
{
    // A quarter of a MiB at a time: a buffer as large as a save's largest write stayed at the
    // peak of a large merge.
    constexpr qsizetype piece = 256 << 10;
    while (!differs_ && !bytes.isEmpty()) {
        const qsizetype size = std::min(piece, bytes.size());
        chunk_.resize(size);
        const qint64 got = file_.read(chunk_.data(), size);
        differs_ = got != size || QByteArrayView(chunk_) != bytes.first(size);
        bytes = bytes.sliced(size);
    }
    if (differs_)
        chunk_ = QByteArray(); // nothing is compared any more
}

bool FileComparer::Same()
{
    if (differs_)
        return false;
    char extra = 0;
    return file_.read(&extra, 1) == 0;
}

namespace {

std::filesystem::path FsPath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

std::optional<FileFailure> CopyBackup(const QString &storePath, const QString &backup)
{
    QFile in;
    QSaveFile out(backup);
    if (std::optional<FileFailure> failure = OpenRegularFile(storePath, in))
        return failure;
    if (!out.open(QIODevice::WriteOnly))
        return FileFailure{backup, out.errorString()};
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(1 << 20);
        QString writeError;
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return FileFailure{storePath, in.errorString()};
        }
        if (!WriteAll(out, chunk, writeError)) {
            out.cancelWriting();
            return FileFailure{backup, writeError};
        }
    }
    if (!out.commit())
        return FileFailure{backup, out.errorString()};
    return std::nullopt;
}

} // namespace

std::optional<FileFailure> KeepBackup(const QString &storePath)
{
    const QString backup = BackupPath(storePath);
    // A link under a fixed name, renamed over the backup: a kill at any moment leaves the
    // previous backup or the new one, never a part of either. Only one save runs at a time
    // (the store's lock), so the fixed name is never shared.
    const QString fresh = backup + QStringLiteral(".new");
    std::error_code ec;
    if (QFileInfo(storePath).isSymLink())
        return CopyBackup(storePath, backup); // a link would name the link, not the bytes
    std::filesystem::remove(FsPath(fresh), ec);
    ec.clear();
    std::filesystem::create_hard_link(FsPath(storePath), FsPath(fresh), ec);
    if (!ec) {
        std::filesystem::rename(FsPath(fresh), FsPath(backup), ec);
        if (!ec) {
            // A rename onto another link of the same file does nothing and leaves the new name
            // (a run killed after the backup's link left the store and the backup one file).
            std::filesystem::remove(FsPath(fresh), ec);
            return std::nullopt;
        }
        std::filesystem::remove(FsPath(fresh), ec);
    }
    return CopyBackup(storePath, backup);
}

} // namespace vrk
