#include "StoreFingerprint.h"

#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace vrk {

StoreFingerprint ReadStoreFingerprint(const QString &path)
{
    StoreFingerprint print;
    const QFileInfo info(path);
    if (!info.exists())
        return print;
    print.exists = true;
    print.size = info.size();
    // Only a regular file is hashed: a FIFO put in the store's place must not hang the save.
    QFile file;
    if (OpenRegularFile(path, file).has_value())
        return print;
    // Qt's fast hash, chained over large chunks: a save checks a store of tens of megabytes
    // twice, where a cryptographic hash would cost a noticeable part of the save. It only has to
    // tell a change from none, within this run.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    std::size_t hash = 0;
    qint64 got = 0;
    while ((got = file.read(chunk.data(), chunk.size())) > 0)
        hash = qHashBits(chunk.constData(), std::size_t(got), hash);
    if (got < 0)
        return print;
    print.hash = QByteArray(reinterpret_cast<const char *>(&hash), sizeof hash);
    return print;
}

} // namespace vrk
