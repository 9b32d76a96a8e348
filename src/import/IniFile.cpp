#include "IniFile.h"

#include "core/Pieces.h"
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

// The same as IsAscii, eight bytes at a time: a result file is nearly always ASCII, and this
// spares the general UTF-8 check of the whole text.
bool IsAsciiFast(QByteArrayView bytes)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        high |= word;
    }
    for (; i < size; ++i)
        high |= std::uint64_t(static_cast<unsigned char>(data[i]));
    return (high & 0x8080808080808080ull) == 0;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// UTF-16 text of MaxInputFileSize bytes is at most 1.5 times as long in UTF-8.
constexpr qsizetype MaxTextSize = qsizetype(0x7FFFFFFF);

// Below this a text is parsed on the calling thread alone: starting threads would cost more.
constexpr qsizetype MinPieceBytes = qsizetype(1) << 20;

QByteArray DecodeToUtf8(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return text.toUtf8();
}

// One line of a section's body as the lookups read it: a key and its value.
struct KeyLine
{
    QByteArrayView key;
    QByteArrayView value;
};

// Reads the key lines of [pos, end) one at a time: blank lines, comments and lines without "="
// are passed over. The caller's range holds no header line.
class KeyLines
{
public:
    KeyLines(const char *data, qsizetype begin, qsizetype end) : data_(data), pos_(begin), end_(end)
    {}

    bool Next(KeyLine &line)
    {
        while (pos_ < end_) {
            const void *newline = std::memchr(data_ + pos_, '\n', std::size_t(end_ - pos_));
            const qsizetype lineEnd = newline ? static_cast<const char *>(newline) - data_ : end_;
            qsizetype begin = pos_;
            qsizetype end = lineEnd;
            pos_ = lineEnd + 1;
            TrimRange(data_, begin, end);
            if (begin == end || data_[begin] == ';')
                continue;
            const void *equals = std::memchr(data_ + begin, '=', std::size_t(end - begin));
            if (!equals)
                continue; // no key
            const qsizetype eq = static_cast<const char *>(equals) - data_;
            qsizetype keyBegin = begin;
            qsizetype keyEnd = eq;
            TrimRange(data_, keyBegin, keyEnd);
            qsizetype valueBegin = eq + 1;
            qsizetype valueEnd = end;
            TrimRange(data_, valueBegin, valueEnd);
            if (valueEnd - valueBegin >= 2 && data_[valueBegin] == data_[valueEnd - 1] &&
                (data_[valueBegin] == '"' || data_[valueBegin] == '\'')) {
                ++valueBegin;
                --valueEnd;
            }
            line.key = QByteArrayView(data_ + keyBegin, keyEnd - keyBegin);
            line.value = QByteArrayView(data_ + valueBegin, valueEnd - valueBegin);
            return true;
        }
        return false;
    }

private:
    const char *data_;
    qsizetype pos_;
    qsizetype end_;
};

// A key asked for, ready to be compared with the keys of a section's lines.
struct WantedKey
{
    QStringView text;
    bool ascii = true;
};

bool KeyEquals(QByteArrayView stored, bool storedAscii, const WantedKey &wanted, bool utf8)
{
    if (wanted.ascii && storedAscii) {
        if (stored.size() != wanted.text.size())
            return false;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            if (AsciiLower(stored[i]) != AsciiLower(char(wanted.text[i].unicode())))
                return false;
        }
        return true;
    }
    const QString decoded = utf8 ? QString::fromUtf8(stored) : QString::fromLatin1(stored);
    return decoded.compare(wanted.text, Qt::CaseInsensitive) == 0;
}

std::size_t HashOfName(QByteArrayView folded)
{
    return qHash(folded, qGlobalQHashSeed());
}

} // namespace

// What one thread finds in its piece of the text: its headers in order, their folded names
// (ASCII ones; the others are folded once the text's encoding is known), and its line starts.
struct IniFile::Piece
{
    struct Header
    {
        std::uint32_t lineStart = 0;
        std::uint32_t bodyBegin = 0;
        std::uint32_t nameBegin = 0; // in `folded`; in the text when not ascii
        std::uint32_t nameLength = 0;
        bool ascii = true;
    };
    std::vector<Header> headers;
    QByteArray folded;
    std::vector<std::uint32_t> lineStarts;
    bool validUtf8 = true;

    void Scan(const char *data, qsizetype begin, qsizetype end, KeepLines keep, bool checkUtf8)
    {
        if (checkUtf8) {
            const QByteArrayView piece(data + begin, end - begin);
            validUtf8 = IsAsciiFast(piece) || piece.isValidUtf8();
        }
        if (keep == KeepLines::No) {
            ScanHeaders(data, begin, end);
            return;
        }
        lineStarts.reserve(std::size_t((end - begin) / 8) + 1);
        qsizetype lineStart = begin;
        while (lineStart < end) {
            lineStarts.push_back(std::uint32_t(lineStart));
            const void *newline = std::memchr(data + lineStart, '\n', std::size_t(end - lineStart));
            const qsizetype lineEnd = newline ? static_cast<const char *>(newline) - data : end;
            qsizetype first = lineStart;
            const qsizetype thisLine = lineStart;
            lineStart = lineEnd + 1;
            while (first < lineEnd && IsTrimmedAway(data[first]))
                ++first;
            if (first < lineEnd && data[first] == '[')
                AddHeader(data, thisLine, first, lineEnd, end);
        }
    }

    // Scan without the line starts: only header lines matter, so the piece is searched for "["
    // (the lines of a result file are mostly short values, one memchr each was most of the
    // scan). A "[" starts a header where only blanks stand before it on its line.
    void ScanHeaders(const char *data, qsizetype begin, qsizetype end)
    {
        qsizetype from = begin;
        while (from < end) {
            const void *open = std::memchr(data + from, '[', std::size_t(end - from));
            if (!open)
                return;
            const qsizetype first = static_cast<const char *>(open) - data;
            from = first + 1;
            // Back over the blanks before it (each byte at most once: the search goes on after
            // this "[", and the next one's look back stops here).
            qsizetype lineStart = first;
            while (lineStart > begin && data[lineStart - 1] != '\n' &&
                   IsTrimmedAway(data[lineStart - 1]))
                --lineStart;
            if (lineStart > begin && data[lineStart - 1] != '\n')
                continue;
            const void *newline = std::memchr(data + first, '\n', std::size_t(end - first));
            const qsizetype lineEnd = newline ? static_cast<const char *>(newline) - data : end;
            AddHeader(data, lineStart, first, lineEnd, end);
            from = lineEnd + 1;
        }
    }

    // The header on the line from `lineStart` to `lineEnd` (its "\n", or the piece's end),
    // whose "[" is at `first`.
    void AddHeader(const char *data, qsizetype lineStart, qsizetype first, qsizetype lineEnd,
                   qsizetype end)
    {
        qsizetype last = lineEnd;
        TrimRange(data, first, last);
        const void *close = std::memchr(data + first + 1, ']', std::size_t(last - first - 1));
        qsizetype nameBegin = first + 1;
        qsizetype nameEnd = close ? static_cast<const char *>(close) - data : last;
        TrimRange(data, nameBegin, nameEnd);
        const QByteArrayView name(data + nameBegin, nameEnd - nameBegin);
        Header header;
        header.lineStart = std::uint32_t(lineStart);
        header.bodyBegin = std::uint32_t(std::min(lineEnd + 1, end));
        header.ascii = IsAscii(name);
        if (header.ascii) {
            header.nameBegin = std::uint32_t(folded.size());
            header.nameLength = std::uint32_t(name.size());
            folded.resize(folded.size() + name.size());
            char *out = folded.data() + header.nameBegin;
            for (char c : name)
                *out++ = AsciiLower(c);
        } else {
            header.nameBegin = std::uint32_t(nameBegin);
            header.nameLength = std::uint32_t(name.size());
        }
        headers.push_back(header);
    }
};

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
    ParseInPieces(std::move(bytes), keep, MinPieceBytes, WorkThreads());
}

void IniFile::ParseInPieces(QByteArray bytes, KeepLines keep, qsizetype pieceBytes, int threads)
{
    lineStarts_.clear();
    sections_.clear();
    folded_.clear();
    index_.reset();

    const QByteArrayView view(bytes);
    bool checkUtf8 = false;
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
        checkUtf8 = true; // while the pieces are scanned
        text_ = std::move(bytes);
    }

    if (text_.size() >= MaxTextSize)
        text_.clear(); // beyond the index's offsets; Load refuses such files with a message
    const char *data = text_.constData();
    const qsizetype size = text_.size();
    const qsizetype most = std::max<qsizetype>(1, size / std::max<qsizetype>(pieceBytes, 1));
    const int count = int(std::clamp<qsizetype>(most, 1, std::max(threads, 1)));
    const std::vector<qsizetype> cuts = CutAtLineFeeds(data, size, count);
    std::vector<Piece> pieces(cuts.size() - 1);
    RunPieces(int(pieces.size()), [&](int i) {
        pieces[std::size_t(i)].Scan(data, cuts[std::size_t(i)], cuts[std::size_t(i) + 1], keep,
                                    checkUtf8);
    });

    // The pieces joined in file order, each piece copied into its place by its own thread.
    if (checkUtf8) {
        utf8_ = std::all_of(pieces.begin(), pieces.end(),
                            [](const Piece &piece) { return piece.validUtf8; });
    }
    std::vector<std::size_t> firstHeader{0}; // of each piece, and the total at the end
    std::vector<qsizetype> firstFolded{0};
    std::vector<std::size_t> firstLine{0};
    for (const Piece &piece : pieces) {
        firstHeader.push_back(firstHeader.back() + piece.headers.size());
        firstFolded.push_back(firstFolded.back() + piece.folded.size());
        firstLine.push_back(firstLine.back() + piece.lineStarts.size());
    }
    // Where the body of each piece's last section ends: at the next piece's first header.
    std::vector<std::uint32_t> bodyLimit(pieces.size(), std::uint32_t(size));
    for (std::size_t p = pieces.size(); p-- > 1;) {
        bodyLimit[p - 1] =
            pieces[p].headers.empty() ? bodyLimit[p] : pieces[p].headers.front().lineStart;
    }
    sections_.resize(firstHeader.back());
    folded_.resize(firstFolded.back());
    if (keep == KeepLines::Yes)
        lineStarts_.resize(firstLine.back());
    char *const foldedData = folded_.data();
    RunPieces(int(pieces.size()), [&](int i) {
        const auto p = std::size_t(i);
        Piece &piece = pieces[p];
        std::copy(piece.folded.cbegin(), piece.folded.cend(), foldedData + firstFolded[p]);
        std::copy(piece.lineStarts.begin(), piece.lineStarts.end(),
                  lineStarts_.begin() + std::ptrdiff_t(firstLine[p]));
        for (std::size_t h = 0; h < piece.headers.size(); ++h) {
            const Piece::Header &header = piece.headers[h];
            Section &section = sections_[firstHeader[p] + h];
            section.bodyBegin = header.bodyBegin;
            section.bodyEnd =
                h + 1 < piece.headers.size() ? piece.headers[h + 1].lineStart : bodyLimit[p];
            section.nameBegin = std::uint32_t(firstFolded[p]) + header.nameBegin;
            section.nameLength = header.nameLength;
        }
        piece.folded.clear();
        piece.lineStarts = {};
    });
    // Names beyond ASCII are folded here, by the text's encoding, now known.
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        for (std::size_t h = 0; h < pieces[p].headers.size(); ++h) {
            const Piece::Header &header = pieces[p].headers[h];
            if (header.ascii)
                continue;
            Section &section = sections_[firstHeader[p] + h];
            const QByteArrayView name(data + header.nameBegin, header.nameLength);
            const QString text = utf8_ ? QString::fromUtf8(name) : QString::fromLatin1(name);
            section.nameBegin = std::uint32_t(folded_.size());
            folded_.append(text.toCaseFolded().toUtf8());
            section.nameLength = std::uint32_t(folded_.size()) - section.nameBegin;
        }
    }
    pieces.clear();
    index_ = std::make_unique<Index>();
    index_->threads = count;
}

std::size_t IniFile::ShardOf(std::size_t hash, const Index &index) const
{
    // The high bits: the index's own buckets are chosen by the low ones.
    return (hash >> (sizeof(std::size_t) * 8 - 8)) % index.shards.size();
}

const IniFile::Index *IniFile::BuiltIndex() const
{
    static Index none;
    if (!index_)
        return &none;
    std::call_once(index_->built, [this] { BuildSectionIndex(*index_); });
    return index_.get();
}

void IniFile::BuildSectionIndex(Index &index) const
{
    const int shards = std::max(1, index.threads);
    index.shards.assign(std::size_t(shards), NameIndex());
    index.first.assign(sections_.size(), 0);
    // Each section's hash and shard.
    std::vector<std::size_t, FilledLater<std::size_t>> hashes(sections_.size());
    std::vector<std::uint8_t> shardOf(sections_.size());
    RunRanges(sections_.size(), 4096, shards, [&](std::size_t begin, std::size_t end) {
        for (std::size_t n = begin; n < end; ++n) {
            hashes[n] = HashOfName(FoldedName(std::uint32_t(n)));
            shardOf[n] = std::uint8_t(ShardOf(hashes[n], index));
        }
    });
    RunPieces(shards, [&](int shard) {
        NameIndex &names = index.shards[std::size_t(shard)];
        names.reserve(qsizetype(sections_.size() / std::size_t(shards)) + 16);
        for (std::uint32_t n = 0; n < sections_.size(); ++n) {
            if (shardOf[n] != shard)
                continue;
            // A repeated header leaves the first one in place: it is the one that counts.
            const qsizetype before = names.size();
            std::uint32_t &first = names[IndexKey{FoldedName(n), hashes[n]}];
            if (names.size() != before) {
                index.first[n] = 1;
                first = n;
            }
        }
    });
}

int IniFile::FindFolded(QByteArrayView folded) const
{
    const Index &index = *BuiltIndex();
    if (index.shards.empty())
        return -1;
    const IndexKey key{folded, HashOfName(folded)};
    const NameIndex &names = index.shards[ShardOf(key.hash, index)];
    const auto found = names.constFind(key);
    return found == names.cend() ? -1 : int(found.value());
}

QByteArray IniFile::FoldedKey(QStringView section)
{
    if (!IsAscii(section))
        return section.toString().toCaseFolded().toUtf8();
    QByteArray folded(section.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < section.size(); ++i)
        folded[i] = AsciiLower(char(section[i].unicode()));
    return folded;
}

int IniFile::FindSection(QStringView section, int previous) const
{
    if (IsAscii(section)) {
        QVarLengthArray<char, 64> folded(section.size());
        for (qsizetype i = 0; i < section.size(); ++i)
            folded[i] = AsciiLower(char(section[i].unicode()));
        const QByteArrayView name(folded.constData(), folded.size());
        // The hash table is large and probed at random; the next header is close in memory.
        const Index &index = *BuiltIndex();
        const std::size_t next = std::size_t(previous + 1);
        if (previous >= -1 && next < sections_.size() && index.first[next] &&
            FoldedName(std::uint32_t(next)) == name)
            return int(next);
        return FindFolded(name);
    }
    return FindFolded(FoldedKey(section));
}

int IniFile::FindSectionByScan(QStringView section) const
{
    const QByteArray folded = FoldedKey(section);
    const int threads = WorkThreads();
    // The first match of each range; the first range's that has one is the first header.
    std::vector<int> firstOfRange(std::size_t(threads), -1);
    RunRanges(sections_.size(), 65536, threads, [&](std::size_t begin, std::size_t end, int range) {
        for (std::size_t n = begin; n < end; ++n) {
            if (FoldedName(std::uint32_t(n)) == QByteArrayView(folded)) {
                firstOfRange[std::size_t(range)] = int(n);
                return;
            }
        }
    });
    for (int found : firstOfRange) {
        if (found >= 0)
            return found;
    }
    return -1;
}

QByteArrayView IniFile::ValueBytes(int section, QStringView key) const
{
    QByteArrayView value;
    ValuesBytes(section, std::span<const QStringView>(&key, 1),
                std::span<QByteArrayView>(&value, 1));
    return value;
}

void IniFile::ValuesBytes(int section, std::span<const QStringView> keys,
                          std::span<QByteArrayView> values) const
{
    std::fill(values.begin(), values.end(), QByteArrayView());
    if (section < 0 || std::size_t(section) >= sections_.size())
        return;
    QVarLengthArray<WantedKey, 8> wanted(qsizetype(keys.size()));
    QVarLengthArray<bool, 8> found(qsizetype(keys.size()));
    for (std::size_t k = 0; k < keys.size(); ++k) {
        wanted[qsizetype(k)] = {keys[k], IsAscii(keys[k])};
        found[qsizetype(k)] = false;
    }
    std::size_t missing = keys.size();
    const Section &s = sections_[std::size_t(section)];
    KeyLines lines(text_.constData(), s.bodyBegin, s.bodyEnd);
    KeyLine line;
    while (missing > 0 && lines.Next(line)) {
        const bool ascii = IsAscii(line.key);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            // The first key of a name counts.
            if (found[qsizetype(k)] || !KeyEquals(line.key, ascii, wanted[qsizetype(k)], utf8_))
                continue;
            found[qsizetype(k)] = true;
            values[k] = line.value;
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
