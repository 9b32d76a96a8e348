#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cstring>
#include <limits>

namespace vrk {

namespace {

bool IsBlankByte(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

bool IsAscii(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool IsAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Narrows [begin, end) to the text between its blanks (bytes <= 0x20; in UTF-8 these are the
// ASCII control characters and the space, never part of a longer sequence).
void TrimRange(const char *data, qsizetype &begin, qsizetype &end)
{
    while (begin < end && IsBlankByte(data[begin]))
        ++begin;
    while (end > begin && IsBlankByte(data[end - 1]))
        --end;
}

QByteArray DecodeToUtf8(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return text.toUtf8();
}

} // namespace

bool IniFile::Load(const QString &path, QString &error)
{
    *this = IniFile();
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (info.isDir()) {
        error = QStringLiteral("%1: is a folder, not a file").arg(shown);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(shown, file.errorString());
        return false;
    }
    // Offsets into the text are 32-bit; a result file is a few hundred megabytes at most.
    if (file.size() >= qint64(std::numeric_limits<std::uint32_t>::max()) / 2) {
        error = QStringLiteral("%1: the file is too large").arg(shown);
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("%1: %2").arg(shown, file.errorString());
        return false;
    }
    Parse(std::move(bytes));
    return true;
}

void IniFile::Parse(QByteArray bytes)
{
    sections_.clear();
    entries_.clear();
    sectionIndex_.clear();

    const QByteArrayView view(bytes);
    if (view.startsWith("\xFF\xFE")) {
        text_ = DecodeToUtf8(view.sliced(2), QStringConverter::Utf16LE);
        utf8_ = true;
    } else if (view.startsWith("\xFE\xFF")) {
        text_ = DecodeToUtf8(view.sliced(2), QStringConverter::Utf16BE);
        utf8_ = true;
    } else if (view.startsWith("\xEF\xBB\xBF")) {
        text_ = std::move(bytes);
        text_.remove(0, 3);
        utf8_ = true;
    } else {
        utf8_ = view.isValidUtf8();
        text_ = std::move(bytes);
    }

    const char *data = text_.constData();
    const qsizetype size = text_.size();
    // A result file has about ten lines per section and one header each.
    entries_.reserve(std::size_t(size / 40));
    sections_.reserve(std::size_t(size / 400));
    bool inSection = false;
    qsizetype lineStart = 0;
    while (lineStart < size) {
        const void *newline = std::memchr(data + lineStart, '\n', std::size_t(size - lineStart));
        const qsizetype lineEnd = newline ? static_cast<const char *>(newline) - data : size;
        qsizetype begin = lineStart;
        qsizetype end = lineEnd;
        lineStart = lineEnd + 1;
        TrimRange(data, begin, end);
        if (begin == end || data[begin] == ';')
            continue;
        if (data[begin] == '[') {
            const void *close = std::memchr(data + begin + 1, ']', std::size_t(end - begin - 1));
            qsizetype nameBegin = begin + 1;
            qsizetype nameEnd = close ? static_cast<const char *>(close) - data : end;
            TrimRange(data, nameBegin, nameEnd);
            Section section;
            section.name = {std::uint32_t(nameBegin), std::uint32_t(nameEnd - nameBegin)};
            section.firstEntry = section.endEntry = std::uint32_t(entries_.size());
            const QByteArray folded =
                FoldName(QByteArrayView(data + nameBegin, nameEnd - nameBegin));
            const auto found = sectionIndex_.constFind(folded);
            if (found == sectionIndex_.cend())
                sectionIndex_.insert(folded, std::uint32_t(sections_.size()));
            sections_.push_back(section);
            inSection = true;
            continue;
        }
        const void *equals = std::memchr(data + begin, '=', std::size_t(end - begin));
        if (!equals || !inSection)
            continue; // no key, or a key before any section: nobody can look it up
        const qsizetype eq = static_cast<const char *>(equals) - data;
        qsizetype keyBegin = begin;
        qsizetype keyEnd = eq;
        TrimRange(data, keyBegin, keyEnd);
        qsizetype valueBegin = eq + 1;
        qsizetype valueEnd = end;
        TrimRange(data, valueBegin, valueEnd);
        if (valueEnd - valueBegin >= 2 && data[valueBegin] == data[valueEnd - 1] &&
            (data[valueBegin] == '"' || data[valueBegin] == '\'')) {
            ++valueBegin;
            --valueEnd;
        }
        entries_.push_back({{std::uint32_t(keyBegin), std::uint32_t(keyEnd - keyBegin)},
                            {std::uint32_t(valueBegin), std::uint32_t(valueEnd - valueBegin)}});
        sections_.back().endEntry = std::uint32_t(entries_.size());
    }
}

QString IniFile::Decode(Span span) const
{
    const char *begin = text_.constData() + span.begin;
    return utf8_ ? QString::fromUtf8(begin, span.length) : QString::fromLatin1(begin, span.length);
}

QByteArray IniFile::FoldName(QByteArrayView name) const
{
    if (IsAscii(name)) {
        QByteArray folded(name.data(), name.size());
        for (char &c : folded)
            c = AsciiLower(c);
        return folded;
    }
    const QString text = utf8_ ? QString::fromUtf8(name) : QString::fromLatin1(name);
    return text.toCaseFolded().toUtf8();
}

bool IniFile::KeyEquals(Span key, QStringView wanted, QByteArrayView wantedAscii,
                        bool isAscii) const
{
    const QByteArrayView stored(text_.constData() + key.begin, key.length);
    if (isAscii && IsAscii(stored)) {
        if (stored.size() != wantedAscii.size())
            return false;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (AsciiLower(stored[i]) != AsciiLower(wantedAscii[i]))
                return false;
        }
        return true;
    }
    return Decode(key).compare(wanted, Qt::CaseInsensitive) == 0;
}

QString IniFile::Value(QStringView section, QStringView key) const
{
    const QString sectionText = section.toString();
    const QByteArray folded =
        IsAscii(section) ? sectionText.toLatin1().toLower() : sectionText.toCaseFolded().toUtf8();
    const auto found = sectionIndex_.constFind(folded);
    if (found == sectionIndex_.cend())
        return QString();
    const Section &s = sections_[found.value()];
    const bool keyAscii = IsAscii(key);
    const QByteArray keyLatin1 = keyAscii ? key.toLatin1() : QByteArray();
    for (std::uint32_t e = s.firstEntry; e < s.endEntry; ++e) {
        if (KeyEquals(entries_[e].key, key, keyLatin1, keyAscii))
            return Decode(entries_[e].value);
    }
    return QString();
}

bool IniFile::HasSection(QStringView section) const
{
    const QString sectionText = section.toString();
    const QByteArray folded =
        IsAscii(section) ? sectionText.toLatin1().toLower() : sectionText.toCaseFolded().toUtf8();
    return sectionIndex_.contains(folded);
}

QStringList IniFile::Lines() const
{
    QStringList lines;
    const char *data = text_.constData();
    const qsizetype size = text_.size();
    qsizetype start = 0;
    while (start < size) {
        const void *newline = std::memchr(data + start, '\n', std::size_t(size - start));
        const qsizetype end = newline ? static_cast<const char *>(newline) - data : size;
        qsizetype shownEnd = end;
        if (shownEnd > start && data[shownEnd - 1] == '\r')
            --shownEnd;
        lines.append(Decode({std::uint32_t(start), std::uint32_t(shownEnd - start)}));
        start = end + 1;
    }
    return lines;
}

} // namespace vrk
