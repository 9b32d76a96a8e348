#include "WholeFile.h"

#include "Pieces.h"
#include "ReplacedFile.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrk {

namespace {

QString SystemReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Why a file of this type is refused, or the empty text for a regular file.
QString NotRegularReason(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("is a pipe (FIFO), not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("is a device, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("is a socket, not a regular file");
    return QStringLiteral("is not a regular file");
}

// A file this large is read on several threads: faulting in and filling a fresh buffer is most
// of the cost of a whole-file read, and threads do it side by side.
constexpr qint64 PieceReadBytes = qint64(8) << 20;

// Reads [0, size) of the open file into `data`, in pieces on several threads. False when a
// piece came short (the file shrank meanwhile, or a read failed): the caller then reads the
// file in one pass, which notices either.
bool ReadInPieces(int fd, char *data, qint64 size)
{
    std::atomic<bool> cameShort{false};
    RunRanges(std::size_t(size), std::size_t(PieceReadBytes / 2), std::min(WorkThreads(), 8),
              [&](std::size_t begin, std::size_t end) {
                  while (begin < end) {
                      const ssize_t got = ::pread(fd, data + begin, end - begin, off_t(begin));
                      if (got < 0 && errno == EINTR)
                          continue;
                      if (got <= 0) {
                          cameShort = true;
                          return;
                      }
                      begin += std::size_t(got);
                  }
              });
    return !cameShort;
}

} // namespace

QString ByteCountText(qint64 bytes)
{
    if (bytes > 0 && bytes % (qint64(1) << 30) == 0)
        return QStringLiteral("%1 GiB").arg(bytes >> 30);
    if (bytes > 0 && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    return QStringLiteral("%1 bytes").arg(bytes);
}

std::optional<FileFailure> OpenRegularFile(const QString &path, QFile &file)
{
    const QByteArray native = QFile::encodeName(path);
    // The type first, so a socket (which open() refuses with an obscure reason) is named as such.
    struct stat status
    {
    };
    if (::stat(native.constData(), &status) == 0) {
        const QString reason = NotRegularReason(status.st_mode);
        if (!reason.isEmpty())
            return FileFailure{path, reason};
    }
    // Non-blocking, so that a FIFO put in the file's place meanwhile cannot hang the open.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return FileFailure{path, SystemReason(errno)};
    QString reason;
    if (::fstat(fd, &status) != 0)
        reason = SystemReason(errno);
    else
        reason = NotRegularReason(status.st_mode);
    const int flags = reason.isEmpty() ? ::fcntl(fd, F_GETFL) : -1;
    if (reason.isEmpty() && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        reason = SystemReason(errno);
    if (reason.isEmpty() &&
        !file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        reason = file.errorString();
    if (!reason.isEmpty()) {
        if (!file.isOpen())
            ::close(fd);
        return FileFailure{path, reason};
    }
    return std::nullopt;
}

std::optional<FileFailure> ReadWholeFile(const QString &path, QByteArray &bytes, qint64 maxSize)
{
    bytes.clear();
    QFile file;
    if (std::optional<FileFailure> failure = OpenRegularFile(path, file))
        return failure;
    const auto tooLarge = [&] {
        bytes.clear();
        bytes.squeeze();
        return FileFailure{
            path,
            QStringLiteral("the file is too large (the limit is %1)").arg(ByteCountText(maxSize))};
    };
    const qint64 size = file.size();
    if (size >= maxSize)
        return tooLarge();
    // Room for the size the file reports and one byte more, to notice at once that it grew.
    qint64 capacity = size + 1;
    bytes.resize(capacity);
    qint64 used = 0;
    // Then on from there, to notice at once that the file grew.
    if (size >= PieceReadBytes && ReadInPieces(file.handle(), bytes.data(), size) &&
        file.seek(size))
        used = size;
    for (;;) {
        if (used == capacity) {
            if (capacity >= maxSize)
                return tooLarge();
            capacity = std::min(maxSize, std::max<qint64>(capacity * 2, 1 << 16));
            bytes.resize(capacity);
        }
        const qint64 got = file.read(bytes.data() + used, capacity - used);
        if (got < 0) {
            bytes.clear();
            return FileFailure{path, file.errorString()};
        }
        if (got == 0)
            break;
        used += got;
        if (used >= maxSize)
            return tooLarge();
    }
    bytes.resize(used);
    if (capacity > used + (1 << 20))
        bytes.squeeze();
    return std::nullopt;
}

std::optional<FileFailure> WriteWholeFile(const QString &path, QByteArrayView bytes)
{
    ReplacedFile file(path);
    if (!file.Open() || !file.Write(bytes) || !file.Commit())
        return FileFailure{path, file.Error()};
    return std::nullopt;
}

} // namespace vrk
