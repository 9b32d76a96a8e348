#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace vrk {

/// A parsed INI text, answering lookups by section and key the way the tournament GUI's files
/// are read on its own platform: section and key names compare without regard to letter case;
/// the first section of a name counts, and in it the first key of a name; values are trimmed
/// and unwrapped from one matching pair of double or single quotes; lines whose first non-blank
/// character is ";" are comments; lines without "=" (outside section headers) are ignored.
///
/// The text is decoded as UTF-16 or UTF-8 when it starts with their byte-order mark, else as
/// UTF-8 when its bytes are valid UTF-8, else as ISO 8859-1. The file is indexed once; a lookup
/// costs one hash probe and a scan of the keys of one section.
class IniFile
{
public:
    IniFile() = default;
    IniFile(IniFile &&) = default;
    IniFile &operator=(IniFile &&) = default;
    Q_DISABLE_COPY(IniFile)

    /// Reads and indexes the file. Returns false, with the reason naming the file in `error`,
    /// when it cannot be read; the object is then empty.
    bool Load(const QString &path, QString &error);
    /// Indexes the given file contents.
    void Parse(QByteArray bytes);

    /// The value of `key` in `section`, or the empty text when the section, the key or the
    /// value is missing (an empty value and a missing one read the same).
    QString Value(QStringView section, QStringView key) const;
    /// True when a section of that name exists.
    bool HasSection(QStringView section) const;

    /// Calls f(QByteArrayView) with the case-folded name (UTF-8) of every distinct section, in
    /// no particular order.
    template <typename F> void ForEachFoldedSectionName(F &&f) const
    {
        for (auto it = sectionIndex_.cbegin(); it != sectionIndex_.cend(); ++it)
            f(QByteArrayView(it.key()));
    }

    /// The decoded text, one item per line in file order (line ends removed).
    QStringList Lines() const;

private:
    struct Span
    {
        std::uint32_t begin = 0;
        std::uint32_t length = 0;
    };
    struct Entry
    {
        Span key;
        Span value;
    };
    struct Section
    {
        Span name;
        std::uint32_t firstEntry = 0;
        std::uint32_t endEntry = 0;
    };

    QString Decode(Span span) const;
    QByteArray FoldName(QByteArrayView name) const;
    bool KeyEquals(Span key, QStringView wanted, QByteArrayView wantedAscii, bool isAscii) const;

    // UTF-8 or ISO 8859-1 text (a UTF-16 file is converted to UTF-8 once), byte-order mark removed.
    QByteArray text_;
    bool utf8_ = true;
    std::vector<Section> sections_;
    std::vector<Entry> entries_;
    // Case-folded section name -> its first header in sections_.
    QHash<QByteArray, std::uint32_t> sectionIndex_;
};

} // namespace vrk
