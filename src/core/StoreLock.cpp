#include "StoreLock.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace vrk {

QString StoreLockPath(const QString &storePath)
{
    return storePath + QStringLiteral(".lock");
}

QString WindowLockPath(const QString &storePath)
{
    return storePath + QStringLiteral(".window.lock");
}

StoreLock::StoreLock(const QString &lockPath) : path_(lockPath), lock_(lockPath)
{
    // Only a dead holder's lock is stale: a live one may work on a big store for minutes.
    lock_.setStaleLockTime(0);
}

bool StoreLock::Acquire(int waitMs, QString &error)
{
    if (lock_.tryLock(waitMs))
        return true;
    const QString shown = QDir::toNativeSeparators(path_);
    if (lock_.error() == QLockFile::LockFailedError) {
        const QString holder = Holder();
        error = holder.isEmpty() ? QStringLiteral("%1 is held by another program").arg(shown)
                                 : QStringLiteral("%1 is held by %2").arg(shown, holder);
    } else {
        error = QStringLiteral("%1: the lock file cannot be created").arg(shown);
    }
    return false;
}

void StoreLock::Release()
{
    lock_.unlock();
}

QString StoreLock::Holder() const
{
    qint64 pid = 0;
    QString host;
    QString app;
    if (!lock_.getLockInfo(&pid, &host, &app))
        return {};
    QString text = app.isEmpty() ? QStringLiteral("a program") : app;
    text += QStringLiteral(" (process %1").arg(pid);
    if (!host.isEmpty())
        text += QStringLiteral(" on %1").arg(host);
    return text + u')';
}

bool FolderIsReadOnly(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false; // nothing there to protect; a save says why it fails
    // Permission bits do not tell (a read-only mount, access lists): try it.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".vrk-write-test-XXXXXX")));
    return !probe.open();
}

} // namespace vrk
