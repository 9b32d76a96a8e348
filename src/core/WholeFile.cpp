#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vrk {

bool ReadWholeFile(const QString &path, QByteArray &bytes, QString &error, qint64 maxSize)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo(path).isDir()) {
        error = QStringLiteral("%1: is a folder, not a file").arg(shown);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(shown, file.errorString());
        return false;
    }
    if (maxSize > 0 && file.size() >= maxSize) {
        error = QStringLiteral("%1: the file is too large").arg(shown);
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("%1: %2").arg(shown, file.errorString());
        return false;
    }
    return true;
}

} // namespace vrk
