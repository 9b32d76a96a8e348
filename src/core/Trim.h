#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vrk {

// Every cell, field, name, value and line the tool reads is trimmed by one rule: every character
// of code 32 or less goes at both ends (the space, tabs, CR, LF and the other control
// characters). In UTF-8 these bytes are never part of a longer sequence, so bytes trim alike.

constexpr bool IsTrimmedAway(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

constexpr bool IsTrimmedAway(QChar c)
{
    return c.unicode() <= 0x20;
}

/// Narrows [begin, end) of `data` to the text between what is trimmed away.
template <typename Char>
constexpr void TrimRange(const Char *data, qsizetype &begin, qsizetype &end)
{
    while (begin < end && IsTrimmedAway(data[begin]))
        ++begin;
    while (end > begin && IsTrimmedAway(data[end - 1]))
        --end;
}

inline QByteArrayView TrimmedView(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    TrimRange(bytes.data(), begin, end);
    return bytes.sliced(begin, end - begin);
}

inline QStringView TrimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    TrimRange(text.data(), begin, end);
    return text.sliced(begin, end - begin);
}

/// The trimmed text; shares the data when nothing is trimmed away.
QString TrimText(const QString &text);
/// The same for bytes.
QByteArray TrimBytes(const QByteArray &bytes);

/// True when the text trims to empty.
bool IsBlankText(QStringView text);
/// True when the bytes trim to empty.
inline bool IsBlankBytes(QByteArrayView bytes)
{
    return TrimmedView(bytes).isEmpty();
}

} // namespace vrk
