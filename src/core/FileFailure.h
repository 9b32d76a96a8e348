#pragma once

#include <QString>

namespace vrk {

/// A file that an operation could not read, write or use, and why. Every operation reports a
/// failed file this way, so that the front ends name it the same way in every message.
struct FileFailure
{
    /// The file as the operation was given it.
    QString path;
    /// Why, for the user ("is a pipe (FIFO), not a regular file").
    QString reason;

    /// "path: reason", the path with the platform's separators.
    QString Text() const;
};

} // namespace vrk
