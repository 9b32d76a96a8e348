#pragma once

#include "FileFailure.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <optional>

namespace vrk {

/// The backup of a store: its path with ".bak" added ("VRK_Tool.INI.bak").
QString BackupPath(const QString &storePath);

/// Compares the bytes a save is about to write with the file's present bytes, chunk by chunk,
/// so that a save can tell whether it changes the file without holding either whole.
class FileComparer
{
public:
    explicit FileComparer(const QString &path);
    Q_DISABLE_COPY_MOVE(FileComparer)

    /// The next bytes the save writes.
    void Feed(QByteArrayView bytes);
    /// True when the file existed, every byte fed matched it and it holds no more.
    bool Same();
    /// True once a byte fed differs from the file (or it did not exist).
    bool Differs() const { return differs_; }
    /// True when the file existed when the comparer was made.
    bool Existed() const { return existed_; }

private:
    QFile file_;
    bool existed_ = false;
    bool differs_ = false;
    QByteArray chunk_;
};

/// Keeps the store's present bytes as its backup, replacing the previous backup atomically: a
/// hard link to the present file where the file system has them (the save then puts a new file
/// in the store's place, so the backup keeps the old one), else a copy. On failure the previous
/// backup is left as it was and the failure names the file and the reason.
std::optional<FileFailure> KeepBackup(const QString &storePath);

} // namespace vrk
