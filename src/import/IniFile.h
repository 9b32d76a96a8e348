#pragma once

#include "core/FileFailure.h"
#include "core/Pieces.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vrk {

/// The lines of a text, decoded one at a time when asked for: a list box of a file's lines
/// without a string per line. Shares the text it is given.
class TextLines
{
public:
    TextLines() = default;
    TextLines(QByteArray text, bool utf8);
    /// With the start of every line already known.
    TextLines(QByteArray text, bool utf8, std::vector<std::uint32_t> starts)
        : text_(std::move(text)), utf8_(utf8), starts_(std::move(starts))
    {}

    qsizetype Count() const { return qsizetype(starts_.size()); }
    /// Line `index` without its line end (LF or CR LF); empty outside 0..Count()-1.
    QString Line(qsizetype index) const;

private:
    QByteArray text_;
    bool utf8_ = true;
    // Start of every line; a line ends at the next start (or the end of the text).
    std::vector<std::uint32_t> starts_;
};

/// A parsed INI text, answering lookups by section and key the way the tournament GUI's files
/// are read on its own platform: section and key names compare without regard to letter case;
/// the first section of a name counts, and in it the first key of a name; values are trimmed
/// and unwrapped from one matching pair of double or single quotes; lines whose first non-blank
/// character is ";" are comments; lines without "=" (outside section headers) are ignored.
///
/// The text is decoded as UTF-16 or UTF-8 when it starts with their byte-order mark, else as
/// UTF-8 when its bytes are valid UTF-8, else as ISO 8859-1. Parsing finds the section headers
/// (a large text in pieces on several threads); their names are indexed at the first lookup by
/// name (FindSection, and what calls it), so that a caller that walks the headers itself never
/// pays for it. The keys of a section are read from its lines when it is asked for, so a lookup
/// costs one hash probe and a pass over the lines of one section.
class IniFile
{
public:
    IniFile() = default;
    IniFile(IniFile &&) = default;
    IniFile &operator=(IniFile &&) = default;
    Q_DISABLE_COPY(IniFile)

    /// Whether Load/Parse also keep the start of every line, for TakeLines.
    enum class KeepLines
    {
        No,
        Yes
    };

    /// Reads and indexes the file. Returns the failure when it cannot be read (the object is
    /// then empty), else nothing.
    std::optional<FileFailure> Load(const QString &path, KeepLines keep = KeepLines::No);
    /// Indexes the given file contents.
    void Parse(QByteArray bytes, KeepLines keep = KeepLines::No);
    /// Parse with the text cut at line starts into pieces of at least `pieceBytes`, parsed by
    /// up to `threads` threads; the outcome is the same for every way of cutting (Parse picks
    /// one by the text's size and the machine's cores).
    void ParseInPieces(QByteArray bytes, KeepLines keep, qsizetype pieceBytes, int threads);

    /// The value of `key` in `section`, or the empty text when the section, the key or the
    /// value is missing (an empty value and a missing one read the same).
    QString Value(QStringView section, QStringView key) const;
    /// True when a section of that name exists.
    bool HasSection(QStringView section) const { return FindSection(section) >= 0; }

    /// The first section of that name, or -1: a handle for several lookups in one section.
    /// `previous` is a hint, the section found by the caller's previous lookup: a caller that
    /// asks in file order is answered from the next header without a hash probe.
    int FindSection(QStringView section, int previous = -1) const;
    /// The same section as FindSection, found by a pass over the headers (on several threads for
    /// a large file) without the index, which it leaves unbuilt: for a file asked few questions.
    int FindSectionByScan(QStringView section) const;
    /// The value of `key` in the section found by FindSection (empty for -1).
    QString Value(int section, QStringView key) const { return Decode(ValueBytes(section, key)); }
    /// The same value as stored: UTF-8 or ISO 8859-1 bytes, without decoding.
    QByteArrayView ValueBytes(int section, QStringView key) const;
    /// Several keys of one section in one pass over its lines: values[i] becomes what
    /// ValueBytes(section, keys[i]) gives. Safe to call from several threads at once.
    void ValuesBytes(int section, std::span<const QStringView> keys,
                     std::span<QByteArrayView> values) const;
    /// Decodes stored bytes (UTF-8 or ISO 8859-1, as the file was read).
    QString Decode(QByteArrayView bytes) const
    {
        return utf8_ ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    }

    /// Sections in the file, every header counted.
    int SectionCount() const { return int(sections_.size()); }

    /// Calls f(QByteArrayView) with the case-folded name (UTF-8) of every section header.
    template <typename F> void ForEachFoldedSectionName(F &&f) const
    {
        for (std::uint32_t n = 0; n < sections_.size(); ++n)
            f(FoldedName(n));
    }

    /// Calls f(QByteArrayView folded name, int section) for the first header of every name,
    /// the sections lookups find, in file order.
    template <typename F> void ForEachFirstSection(F &&f) const
    {
        ForEachFirstSection(0, SectionCount(), f);
    }
    /// The same for the sections from `begin` to before `end`.
    template <typename F> void ForEachFirstSection(int begin, int end, F &&f) const
    {
        const Index *index = BuiltIndex();
        for (auto n = std::uint32_t(std::max(begin, 0));
             n < std::uint32_t(std::max(end, 0)) && n < sections_.size(); ++n) {
            if (index->first[n])
                f(FoldedName(n), int(n));
        }
    }
    /// Calls f(QByteArrayView folded name, int section) for every header from `begin` to before
    /// `end`, in file order, repeated names too (no index is needed).
    template <typename F> void ForEachSection(int begin, int end, F &&f) const
    {
        for (auto n = std::uint32_t(std::max(begin, 0));
             n < std::uint32_t(std::max(end, 0)) && n < sections_.size(); ++n)
            f(FoldedName(n), int(n));
    }

    /// The decoded text, one item per line in file order (line ends removed).
    QStringList Lines() const;
    /// The stored text (UTF-8 or ISO 8859-1), shared without a copy.
    const QByteArray &Text() const { return text_; }
    /// The text's lines for a list box, sharing the text; uses (and gives up) the line starts
    /// that KeepLines::Yes collected while parsing, else finds them.
    TextLines TakeLines();

private:
    // Without initial values (see FilledLater): the parse sets every field of every section.
    struct Section
    {
        std::uint32_t nameBegin; // the folded name in folded_
        std::uint32_t nameLength;
        std::uint32_t bodyBegin; // the lines after the header, up to the next header's
        std::uint32_t bodyEnd;
    };
    // A folded name with its hash, as the index holds it.
    struct IndexKey
    {
        QByteArrayView name;
        std::size_t hash = 0;
        friend bool operator==(const IndexKey &a, const IndexKey &b) { return a.name == b.name; }
        friend std::size_t qHash(const IndexKey &key, std::size_t) { return key.hash; }
    };
    using NameIndex = QHash<IndexKey, std::uint32_t>;
    // The first header of each name by its folded name (a view into folded_, which no longer
    // changes once the headers are found, and which copies share), in shards by hash so that
    // threads build them side by side; and for each header whether it is the first of its name.
    struct Index
    {
        std::once_flag built;
        int threads = 1;
        std::vector<NameIndex> shards;
        std::vector<std::uint8_t> first; // one byte each: the shards set them side by side
    };
    struct Piece;

    QByteArrayView FoldedName(std::uint32_t section) const
    {
        const Section &s = sections_[section];
        return QByteArrayView(folded_.constData() + s.nameBegin, s.nameLength);
    }
    // The index, built by the first caller that needs it (others wait for it); an empty one
    // for an object without a text.
    const Index *BuiltIndex() const;
    void BuildSectionIndex(Index &index) const;
    std::size_t ShardOf(std::size_t hash, const Index &index) const;
    static QByteArray FoldedKey(QStringView section);
    int FindFolded(QByteArrayView folded) const;

    // UTF-8 or ISO 8859-1 text (a UTF-16 file is converted to UTF-8 once), byte-order mark removed.
    QByteArray text_;
    bool utf8_ = true;
    std::vector<Section, FilledLater<Section>> sections_;
    // The case-folded (UTF-8) names of all section headers, back to back.
    QByteArray folded_;
    std::vector<std::uint32_t> lineStarts_;
    std::unique_ptr<Index> index_; // made with the headers, filled at the first lookup
};

} // namespace vrk
