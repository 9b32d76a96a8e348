#pragma once

#include <QByteArray>
#include <QString>

namespace vrk {

/// Reads a whole file into `bytes`. On failure returns false with `error` naming the file and
/// the reason: a folder, a file that cannot be opened or read, or (when maxSize > 0) a file of
/// maxSize bytes or more.
bool ReadWholeFile(const QString &path, QByteArray &bytes, QString &error, qint64 maxSize = 0);

} // namespace vrk
