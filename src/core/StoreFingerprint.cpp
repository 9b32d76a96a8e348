#include "StoreFingerprint.h"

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return print;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (hash.addData(&file))
        print.hash = hash.result();
    return print;
}

} // namespace vrk
