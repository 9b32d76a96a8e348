#pragma once

#include <QByteArray>
#include <QString>

namespace vrk {

/// What a program last saw of a store on disk, so that it can tell before it saves whether
/// another program changed the file meanwhile.
struct StoreFingerprint
{
    bool exists = false;
    qint64 size = 0;
    /// A 64-bit hash of the bytes (empty when the file is missing or cannot be read). It is
    /// compared only within one run of the program.
    QByteArray hash;

    /// The bytes decide, not the modification time: a file only touched counts as unchanged,
    /// and a change within the clock's resolution (two seconds on FAT) still counts.
    bool SameBytes(const StoreFingerprint &other) const
    {
        return exists == other.exists && size == other.size && hash == other.hash;
    }
};

/// The fingerprint of the file as it is now.
StoreFingerprint ReadStoreFingerprint(const QString &path);

} // namespace vrk
