/*
 * Joins a failed file's path and reason into one message.
 */
#include "FileFailure.h"

#include <QDir>

namespace vrk {

QString FileFailure::Text() const
{
    // One arg() call fills both places, so "%2" within a path stays literal.
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace vrk
