#pragma once

#include <QByteArrayView>
#include <QString>

class QIODevice;

namespace vrk {

/// WriteAll: writes every byte to the device. Returns false on a short or failed write, with
/// the reason in `error`. File writers go through it so that tests can inject a failing write.
bool WriteAll(QIODevice &device, QByteArrayView bytes, QString &error);

/// WriteAllFd: the same for a file descriptor (an append-only file written without a QFile).
bool WriteAllFd(int fd, QByteArrayView bytes, QString &error);

/// Test seam: the next writes through WriteAll and WriteAllFd count down from `failingWrite` (1 =
/// the next one); that write puts only its first `bytesThatLand` bytes on the device and then fails
/// as a full disk does. One fault at a time, disarmed once it has fired. Never armed in normal use,
/// where WriteAll costs one flag test more than QIODevice::write.
void ArmWriteFault(int failingWrite, qint64 bytesThatLand);
void DisarmWriteFault();

/// The reason a write fails with when the fault fires.
inline constexpr char WriteFaultMessage[] = "No space left on device";

} // namespace vrk
