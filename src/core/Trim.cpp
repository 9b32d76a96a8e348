/*
 * Trims whole strings and byte arrays with the shared TrimRange, copying the middle part only when
 * an end has moved.
 */
#include "Trim.h"

namespace vrk {

QString TrimText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    TrimRange(text.constData(), begin, end);
    if (begin == 0 && end == text.size())
        return text; // shares the data, no copy
    return text.mid(begin, end - begin);
}

QByteArray TrimBytes(const QByteArray &bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    TrimRange(bytes.constData(), begin, end);
    if (begin == 0 && end == bytes.size())
        return bytes;
    return bytes.mid(begin, end - begin);
}

// Stops at the first character that would survive trimming; an empty text has none and is blank.
bool IsBlankText(QStringView text)
{
    for (QChar c : text) {
        if (!IsTrimmedAway(c))
            return false;
    }
    return true;
}

} // namespace vrk
