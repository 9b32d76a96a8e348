#pragma once

#include "FileFailure.h"

#include <QByteArray>
#include <QString>
#include <optional>

class QFile;

namespace vrk {

/// The largest file the tool reads whole (a result file or an extra store file): 1 GiB.
/// Larger files are refused with a message before anything is read.
inline constexpr qint64 MaxInputFileSize = qint64(1) << 30;

/// Opens an existing file for reading, refusing at once anything that is not a regular file:
/// a folder, a FIFO (which would block the open until a writer came), a device or a socket.
/// The open itself never blocks. Returns the failure, or nothing once the file is open.
std::optional<FileFailure> OpenRegularFile(const QString &path, QFile &file);

/// Reads a whole regular file into `bytes` (opened with OpenRegularFile). Bytes are counted as
/// they arrive, so a file that grows while it is read is stopped at the limit too: a file of
/// maxSize bytes or more is refused, the reason naming the limit. Memory stays at one copy of
/// the file. Returns the failure (`bytes` then empty), or nothing once the file is read.
std::optional<FileFailure> ReadWholeFile(const QString &path, QByteArray &bytes,
                                         qint64 maxSize = MaxInputFileSize);

/// Replaces a file whole with `bytes` through ReplacedFile: a reader sees the old file or the
/// new one, never a part, and a kill leaves no temporary. Returns the failure (the old file
/// then stays as it was), or nothing once the file is replaced.
std::optional<FileFailure> WriteWholeFile(const QString &path, QByteArrayView bytes);

/// A byte count for messages: "1 GiB", "64 MiB", else the bytes.
QString ByteCountText(qint64 bytes);

} // namespace vrk
