#include "StoreFingerprint.h"

#include "WholeFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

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
    QString unused;
    if (!OpenRegularFile(path, file, unused))
        return print;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (hash.addData(&file))
        print.hash = hash.result();
    return print;
}

} // namespace vrk
