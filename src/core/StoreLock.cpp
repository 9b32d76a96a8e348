#include "StoreLock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>
#include <algorithm>

namespace vrk {

namespace {
// How long a lock file that names no holder may stay unwritten before it counts as stale.
constexpr qint64 UnnamedLockStaleMs = 2000;
} // namespace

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
    // QLockFile's own wait doubles its sleep up to seconds, so behind a queue of short commands
    // a waiter looks only a few times in 10 s and can find the lock taken every time (seen: 2 of
    // 20 concurrent commands gave up). Looking every few milliseconds takes it once it is free.
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (lock_.tryLock(0))
            return true;
        if (lock_.error() != QLockFile::LockFailedError || deadline.hasExpired())
            break;
        // A holder killed between creating the lock file and writing its process id leaves a
        // file that names nobody, which QLockFile never takes for stale: it would block the
        // store for good. A live holder writes its id at once, so such a file that has not
        // been written for a while is left by a dead one.
        qint64 pid = 0;
        QString host, app;
        const QFileInfo info(path_);
        if (!lock_.getLockInfo(&pid, &host, &app) && info.exists() &&
            info.lastModified().msecsTo(QDateTime::currentDateTime()) > UnnamedLockStaleMs) {
            lock_.removeStaleLockFile();
            continue;
        }
        const qint64 pause = std::clamp<qint64>(deadline.remainingTime(), 1, 20);
        QThread::msleep(static_cast<unsigned long>(pause));
    }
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
