#include "FileFaults.h"

#include <QIODevice>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vrk {

namespace {
// Tests run their faults on one thread; the window and vrk never arm one.
int writesUntilFault = 0;
qint64 faultBytes = 0;
} // namespace

void ArmWriteFault(int failingWrite, qint64 bytesThatLand)
{
    writesUntilFault = std::max(failingWrite, 0);
    faultBytes = std::max<qint64>(bytesThatLand, 0);
}

void DisarmWriteFault()
{
    writesUntilFault = 0;
}

bool WriteAllFd(int fd, QByteArrayView bytes, QString &error)
{
    qsizetype done = 0;
    qsizetype allowed = bytes.size();
    bool fault = false;
    if (writesUntilFault > 0 && --writesUntilFault == 0) {
        allowed = std::min<qint64>(faultBytes, bytes.size());
        fault = true;
    }
    while (done < allowed) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(allowed - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno: the file system took nothing more.
            error = n < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                          : QStringLiteral("only %1 of %2 bytes could be written")
                                .arg(done)
                                .arg(bytes.size());
            return false;
        }
        done += n;
    }
    if (fault) {
        error = QString::fromLatin1(WriteFaultMessage);
        return false;
    }
    return true;
}

bool WriteAll(QIODevice &device, QByteArrayView bytes, QString &error)
{
    if (writesUntilFault > 0 && --writesUntilFault == 0) {
        const qint64 landed = std::min<qint64>(faultBytes, bytes.size());
        if (landed > 0)
            device.write(bytes.data(), landed);
        error = QString::fromLatin1(WriteFaultMessage);
        return false;
    }
    errno = 0;
    const qint64 written = device.write(bytes.data(), bytes.size());
    if (written == bytes.size())
        return true;
    const int code = errno;
    error = device.errorString();
    // A buffered device may have lost the system's reason on the way: take it from errno.
    if ((error.isEmpty() || error == QLatin1String("Unknown error")) && code != 0)
        error = QString::fromLocal8Bit(std::strerror(code));
    if (error.isEmpty() || error == QLatin1String("Unknown error"))
        error = QStringLiteral("only %1 of %2 bytes could be written")
                    .arg(std::max<qint64>(written, 0))
                    .arg(bytes.size());
    return false;
}

} // namespace vrk
