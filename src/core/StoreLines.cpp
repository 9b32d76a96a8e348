/*
 * Tells store lines from other text, settles how their bytes become characters, and keeps a copy
 * of a store that was not taken over whole. The line tests and the name lookup work on raw bytes,
 * which holds in both encodings because ";", digits, signs and trimmed characters are single bytes
 * below 0x80. Decoding comes last, field by field, with the one encoding the probe reached after
 * all lines were fed or merged. The views handed back point into the caller's bytes and must not
 * outlive them.
 */
#include "StoreLines.h"

#include "FileFaults.h"
#include "Trim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstring>

namespace vrk {

namespace {

constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

// Validates UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF); notes whether a
// multi-byte sequence was seen.
bool IsValidUtf8(QByteArrayView bytes, bool &multiByte)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + bytes.size();
    while (p < end) {
        // A store line is nearly all ASCII: eight bytes at a time until one has its top bit.
        while (end - p >= 8) {
            std::uint64_t word;
            // Copied rather than read through a cast pointer, since p may stand at any alignment.
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080u)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        // The smallest code that needs this many bytes. C1 81 decodes to 0x41, below the 0x80 a
        // two-byte form must reach, so it is refused as overlong.
        unsigned min = 0;
        unsigned code = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            min = 0x80;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            min = 0x800;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            min = 0x10000;
            code = c & 0x07;
        } else {
            return false;
        }
        // Checked before any p[i] is read: with E2 82 at the end, two bytes are left but `more` is
        // 2, so the sequence is cut off.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        multiByte = true;
        p += more + 1;
    }
    return true;
}

} // namespace

void StoreEncodingProbe::Line(QByteArrayView line)
{
    if (first_) {
        first_ = false;
        if (line.startsWith(QByteArrayView(ByteOrderMark)))
            byteOrderMark_ = true;
    }
    // One bad line settles it, so later lines are not scanned. A flag set by the good start of a
    // bad line does no harm, as Encoding asks for valid_ as well.
    if (valid_ && !IsValidUtf8(line, multiByte_))
        valid_ = false;
}

// The order matters: `later` must hold the lines after these. Its own first line may have looked
// like a marked one, but its mark counts only if this probe saw no line.
void StoreEncodingProbe::Merge(const StoreEncodingProbe &later)
{
    if (later.first_)
        return; // it saw no line
    if (first_) {
        // Only the file's first line can carry the byte-order mark.
        first_ = false;
        byteOrderMark_ = later.byteOrderMark_;
    }
    valid_ = valid_ && later.valid_;
    multiByte_ = multiByte_ || later.multiByte_;
}

StoreTextEncoding StoreEncodingProbe::Encoding() const
{
    // A mark decides even when some line is not valid UTF-8. Pure ASCII ends as Latin1, which
    // decodes it to the same text.
    return byteOrderMark_ || (valid_ && multiByte_) ? StoreTextEncoding::Utf8
                                                    : StoreTextEncoding::Latin1;
}

QByteArrayView WithoutByteOrderMark(QByteArrayView line, bool firstLine)
{
    if (firstLine && line.startsWith(QByteArrayView(ByteOrderMark)))
        return line.sliced(3);
    return line;
}

bool IsBlankLine(QByteArrayView line)
{
    return TrimmedView(line).isEmpty();
}

bool IsStoreLine(QByteArrayView line)
{
    const qsizetype first = line.indexOf(';');
    if (first < 0)
        return false;
    const qsizetype second = line.indexOf(';', first + 1);
    if (second < 0)
        return false;
    QByteArrayView number = TrimmedView(line.first(first));
    // A sign goes only when something follows it: "-7" becomes "7" and passes, while a lone "-"
    // stays and fails the digit test.
    if (number.size() > 1 && (number[0] == '+' || number[0] == '-'))
        number = number.sliced(1);
    // An empty number runs through no step here and so is accepted.
    for (qsizetype i = 0; i < number.size(); ++i) {
        if (number[i] < '0' || number[i] > '9')
            return false;
    }
    return !TrimmedView(line.sliced(first + 1, second - first - 1)).isEmpty();
}

QByteArrayView StoreLineName(QByteArrayView line)
{
    const qsizetype first = line.indexOf(';');
    const qsizetype second = first < 0 ? -1 : line.indexOf(';', first + 1);
    // No second ";" means no finished name field. The number field is not checked here, so the
    // result alone does not prove a store line.
    if (second < 0)
        return {};
    return TrimmedView(line.sliced(first + 1, second - first - 1));
}

QString DecodeStoreField(QByteArrayView bytes, StoreTextEncoding encoding)
{
    if (bytes.isEmpty())
        return QString();
    if (encoding == StoreTextEncoding::Latin1)
        return QString::fromLatin1(bytes);
    // fromUtf8 drops a byte-order mark at the start of what it decodes; inside a line it is a
    // character of the field (the file's own mark is taken off its first line before), and
    // dropping it would make "\uFEFFAlpha" the engine "Alpha" and a name of it alone empty.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QChar(0xFEFF) + QString::fromUtf8(bytes.sliced(3));
    return QString::fromUtf8(bytes);
}

bool HasUnstorableCharacter(QStringView text)
{
    // A character above U+FFFF comes as two surrogates, both above 0xFF, so testing single units
    // finds it too.
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return true;
    }
    return false;
}

QString SetAsideFileName(const QDateTime &when)
{
    return QStringLiteral("VRK_Tool.INI.set-aside-") +
           when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

std::optional<FileFailure> WriteSetAsideCopy(const QString &storePath, const QByteArray &bytes,
                                             QString &copyPath)
{
    const QDir folder = QFileInfo(storePath).dir();
    const QString base = SetAsideFileName(QDateTime::currentDateTime());
    // Tries the plain name, then "-2" up to "-999", all with the time taken once above.
    for (int n = 1; n < 1000; ++n) {
        const QString path = folder.filePath(n == 1 ? base : base + QStringLiteral("-%1").arg(n));
        QFile file(path);
        // NewOnly: an earlier copy (of this second or of another program) is never replaced.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // A link whose target is missing does not "exist" but still blocks the name. Any other
            // failure would meet every name alike, so it ends the search.
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                continue;
            return FileFailure{path, file.errorString()};
        }
        QString reason;
        if (!WriteAll(file, bytes, reason) || !file.flush()) {
            // The reason is taken before close and remove, which could replace the file's error.
            // The partial copy is then deleted so that it cannot pass for a whole one.
            FileFailure failure{path, reason.isEmpty() ? file.errorString() : reason};
            file.close();
            file.remove();
            return failure;
        }
        file.close();
        // Set only on success; after a failure the caller's text is unchanged.
        copyPath = path;
        return std::nullopt;
    }
    return FileFailure{folder.filePath(base), QStringLiteral("too many copies of this second")};
}

QString SetAsideMessage(const SetAsideLines &lines, const QString &copyPath)
{
    const QString what =
        lines.count == 1
            ? QStringLiteral("1 line of the store was not kept as it is (line %1)")
                  .arg(lines.firstLine)
            : QStringLiteral("%1 lines of the store were not kept as they are (the first is "
                             "line %2)")
                  .arg(lines.count)
                  .arg(lines.firstLine);
    // This arg fills only the second literal, so the path cannot disturb the numbers already
    // placed in `what`.
    return what + QStringLiteral(": a line that gives no engine, a second line of an engine's "
                                 "name (letter case ignored), or a character the store cannot "
                                 "hold. The store as it was is kept in %1.")
                      .arg(QDir::toNativeSeparators(copyPath));
}

} // namespace vrk
