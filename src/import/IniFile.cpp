#include "IniFile.h"

#include "core/Trim.h"
#include "core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <algorithm>
#include <cstring>
#include <limits>

namespace vrk {

namespace {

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

// UTF-16 text of MaxInputFileSize bytes is at most 1.5 times as long in UTF-8.
constexpr qsizetype MaxTextSize = qsizetype(0x7FFFFFFF);

QByteArray DecodeToUtf8(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return text.toUtf8();
}

} // namespace

std::optional<FileFailure> IniFile::Load(const QString &path, KeepLines keep)
{
    *this = IniFile();
    // Offsets into the text are 31-bit; a result file of 100,000 engines is about 1 GB.
    QByteArray bytes;
    if (std::optional<FileFailure> failure = ReadWholeFile(path, bytes, MaxInputFileSize))
        return failure;
    Parse(std::move(bytes), keep);
    return std::nullopt;
}

void IniFile::Parse(QByteArray bytes, KeepLines keep)
{
    lineStarts_.clear();
    sections_.clear();
    entries_.clear();
    folded_.clear();
    firstOfName_.clear();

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

    if (text_.size() >= MaxTextSize)
        text_.clear(); // beyond the index's offsets; Load refuses such files with a message
    const char *data = text_.constData();
    const qsizetype size = text_.size();
    // Room for one entry per line and a header every four lines, so the vectors are not
    // copied while they grow (pages reserved but never touched cost nothing).
    entries_.reserve(std::size_t(size / 16 + 16));
    sections_.reserve(std::size_t(size / 64 + 16));
    folded_.reserve(size / 16 + 16);
    if (keep == KeepLines::Yes)
        lineStarts_.reserve(std::size_t(size / 8) + 1);
    bool inSection = false;
    qsizetype lineStart = 0;
    while (lineStart < size) {
        if (keep == KeepLines::Yes)
            lineStarts_.push_back(std::uint32_t(lineStart));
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
            section.folded.begin = std::uint32_t(folded_.size());
            AppendFolded(QByteArrayView(data + nameBegin, nameEnd - nameBegin));
            section.folded.length = std::uint32_t(folded_.size()) - section.folded.begin;
            section.firstEntry = section.endEntry = std::uint32_t(entries_.size());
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
        std::uint32_t keyLength = std::uint32_t(keyEnd - keyBegin);
        if (!IsAscii(QByteArrayView(data + keyBegin, keyEnd - keyBegin)))
            keyLength |= NonAsciiKey;
        entries_.push_back({{std::uint32_t(keyBegin), keyLength},
                            {std::uint32_t(valueBegin), std::uint32_t(valueEnd - valueBegin)}});
        sections_.back().endEntry = std::uint32_t(entries_.size());
    }
    BuildSectionIndex();
}

void IniFile::AppendFolded(QByteArrayView name)
{
    if (IsAscii(name)) {
        const qsizetype at = folded_.size();
        folded_.resize(at + name.size());
        char *out = folded_.data() + at;
        for (char c : name)
            *out++ = AsciiLower(c);
        return;
    }
    const QString text = utf8_ ? QString::fromUtf8(name) : QString::fromLatin1(name);
    folded_.append(text.toCaseFolded().toUtf8());
}

void IniFile::BuildSectionIndex()
{
    firstOfName_.reserve(qsizetype(sections_.size()));
    for (std::uint32_t n = 0; n < sections_.size(); ++n) {
        // A repeated header leaves the first one in place: it is the one that counts.
        const QByteArrayView name = FoldedName(n);
        sections_[n].first = !firstOfName_.contains(name);
        if (sections_[n].first)
            firstOfName_.insert(name, n);
    }
}

int IniFile::FindFolded(QByteArrayView folded) const
{
    const auto found = firstOfName_.constFind(folded);
    return found == firstOfName_.cend() ? -1 : int(found.value());
}

int IniFile::FindSection(QStringView section, int previous) const
{
    if (IsAscii(section)) {
        QVarLengthArray<char, 64> folded(section.size());
        for (qsizetype i = 0; i < section.size(); ++i)
            folded[i] = AsciiLower(char(section[i].unicode()));
        const QByteArrayView name(folded.constData(), folded.size());
        // The hash table is large and probed at random; the next header is close in memory.
        const std::size_t next = std::size_t(previous + 1);
        if (previous >= -1 && next < sections_.size() && sections_[next].first &&
            FoldedName(std::uint32_t(next)) == name)
            return int(next);
        return FindFolded(name);
    }
    return FindFolded(section.toString().toCaseFolded().toUtf8());
}

bool IniFile::KeyEquals(Span key, QStringView wanted, bool wantedAscii) const
{
    const bool storedAscii = !(key.length & NonAsciiKey);
    const QByteArrayView stored(text_.constData() + key.begin, key.length & ~NonAsciiKey);
    if (wantedAscii && storedAscii) {
        if (stored.size() != wanted.size())
            return false;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (AsciiLower(stored[i]) != AsciiLower(char(wanted[i].unicode())))
                return false;
        }
        return true;
    }
    return Decode(stored).compare(wanted, Qt::CaseInsensitive) == 0;
}

QByteArrayView IniFile::ValueBytes(int section, QStringView key) const
{
    if (section < 0 || std::size_t(section) >= sections_.size())
        return {};
    const Section &s = sections_[std::size_t(section)];
    const bool keyAscii = IsAscii(key);
    for (std::uint32_t e = s.firstEntry; e < s.endEntry; ++e) {
        if (KeyEquals(entries_[e].key, key, keyAscii))
            return Bytes(entries_[e].value);
    }
    return {};
}

void IniFile::ValuesBytes(int section, std::span<const QStringView> keys,
                          std::span<QByteArrayView> values) const
{
    std::fill(values.begin(), values.end(), QByteArrayView());
    if (section < 0 || std::size_t(section) >= sections_.size())
        return;
    QVarLengthArray<bool, 8> ascii(qsizetype(keys.size()));
    QVarLengthArray<bool, 8> found(qsizetype(keys.size()));
    for (std::size_t k = 0; k < keys.size(); ++k) {
        ascii[qsizetype(k)] = IsAscii(keys[k]);
        found[qsizetype(k)] = false;
    }
    std::size_t missing = keys.size();
    const Section &s = sections_[std::size_t(section)];
    for (std::uint32_t e = s.firstEntry; e < s.endEntry && missing > 0; ++e) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            // The first key of a name counts.
            if (found[qsizetype(k)] || !KeyEquals(entries_[e].key, keys[k], ascii[qsizetype(k)]))
                continue;
            found[qsizetype(k)] = true;
            values[k] = Bytes(entries_[e].value);
            --missing;
        }
    }
}

QString IniFile::Value(QStringView section, QStringView key) const
{
    return Value(FindSection(section), key);
}

QStringList IniFile::Lines() const
{
    const TextLines lines(text_, utf8_);
    QStringList list;
    list.reserve(lines.Count());
    for (qsizetype i = 0; i < lines.Count(); ++i)
        list.append(lines.Line(i));
    return list;
}

TextLines IniFile::TakeLines()
{
    if (lineStarts_.empty())
        return TextLines(text_, utf8_);
    return TextLines(text_, utf8_, std::move(lineStarts_));
}

TextLines::TextLines(QByteArray text, bool utf8) : text_(std::move(text)), utf8_(utf8)
{
    const char *data = text_.constData();
    const qsizetype size = std::min<qsizetype>(text_.size(), MaxTextSize);
    // Room for a line every eight bytes spares the vector's regrowth over a few million lines;
    // what is not used is never touched.
    starts_.reserve(std::size_t(size / 8) + 1);
    qsizetype start = 0;
    while (start < size) {
        starts_.push_back(std::uint32_t(start));
        const void *newline = std::memchr(data + start, '\n', std::size_t(size - start));
        if (!newline)
            break;
        start = static_cast<const char *>(newline) - data + 1;
    }
}

QString TextLines::Line(qsizetype index) const
{
    if (index < 0 || index >= Count())
        return QString();
    const qsizetype start = starts_[std::size_t(index)];
    qsizetype end = index + 1 < Count() ? qsizetype(starts_[std::size_t(index) + 1])
                                        : std::min<qsizetype>(text_.size(), MaxTextSize);
    if (end > start && text_[end - 1] == '\n')
        --end;
    if (end > start && text_[end - 1] == '\r')
        --end;
    const QByteArrayView bytes(text_.constData() + start, end - start);
    return utf8_ ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

} // namespace vrk
