#pragma once

#include <QLockFile>
#include <QString>

namespace vrk {

/// The lock file every program that changes a store holds while it does ("VRK_Tool.INI.lock").
QString StoreLockPath(const QString &storePath);
/// The lock a window holds for its whole life, so that a second window can tell the user.
QString WindowLockPath(const QString &storePath);

/// How long a changing program waits for another one's lock.
inline constexpr int StoreLockWaitMs = 10000;

/// A QLockFile on a store. A lock left by a process that no longer runs is taken over; a live
/// holder is never pushed out, however long it works.
class StoreLock
{
public:
    explicit StoreLock(const QString &lockPath);
    Q_DISABLE_COPY_MOVE(StoreLock)

    /// Takes the lock, waiting up to waitMs. On failure `error` says who holds it (or why the
    /// lock file cannot be made).
    bool Acquire(int waitMs, QString &error);
    void Release();
    bool IsHeld() const { return lock_.isLocked(); }
    /// After a failed Acquire: true when another program holds the lock (waiting may help),
    /// false when the lock file cannot be made at all.
    bool HeldElsewhere() const { return lock_.error() == QLockFile::LockFailedError; }
    const QString &Path() const { return path_; }
    /// "vrk (process 1234 on host)": the holder named by the lock file, or an empty text.
    QString Holder() const;

private:
    QString path_;
    QLockFile lock_;
};

/// True when the folder exists but no file can be created in it (a read-only mount, a folder
/// without the right to write): it cannot take a new store, its backup or its lock.
bool FolderIsReadOnly(const QString &folder);

} // namespace vrk
