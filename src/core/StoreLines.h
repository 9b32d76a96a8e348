#pragma once

#include "FileFailure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vrk {

/// How the text of a store-format file (the store, an extra file) is decoded. The tool writes
/// ISO 8859-1; a copy saved by a spreadsheet or an editor is often UTF-8.
enum class StoreTextEncoding
{
    Latin1,
    Utf8
};

/// Decides a store-format file's encoding from its lines, fed in order: UTF-8 when the file
/// starts with a UTF-8 byte-order mark, or when every line is valid UTF-8 and at least one holds
/// a multi-byte sequence; ISO 8859-1 otherwise (every byte then is one character).
class StoreEncodingProbe
{
public:
    void Line(QByteArrayView line);
    /// Takes in what another probe learnt from the lines that follow the ones fed here, so
    /// that runs of a file's lines can be probed apart (on several threads) and joined in order.
    void Merge(const StoreEncodingProbe &later);
    StoreTextEncoding Encoding() const;

private:
    bool first_ = true;
    bool byteOrderMark_ = false;
    bool valid_ = true;
    bool multiByte_ = false;
};

/// The first line of a file without its UTF-8 byte-order mark (other lines as they are).
QByteArrayView WithoutByteOrderMark(QByteArrayView line, bool firstLine);

/// True when the line holds nothing but bytes <= 0x20.
bool IsBlankLine(QByteArrayView line);

/// A store line: at least two ";"-ended fields, the first (trimmed) empty or a whole number (a sign
/// allowed), the second (trimmed) not empty. Lines of other files (notes, comma-separated tables,
/// EPD) are not store lines, so they never become engines.
bool IsStoreLine(QByteArrayView line);
/// The trimmed name field (field 1) of a store line's bytes.
QByteArrayView StoreLineName(QByteArrayView line);

/// Decodes a field's bytes in the file's encoding.
QString DecodeStoreField(QByteArrayView bytes, StoreTextEncoding encoding);

/// True when the text holds a character the store cannot hold (above U+00FF), which a save
/// would write as "?".
bool HasUnstorableCharacter(QStringView text);

/// Lines of a store that a load did not keep as they are: a non-blank line that gives no
/// engine, a second line of a name (letter case ignored) folded into the first, a line with a
/// character a save would write as "?".
struct SetAsideLines
{
    int count = 0;
    /// 1-based number of the first such line (0 when there is none).
    int firstLine = 0;

    void Add(int lineNumber)
    {
        if (count++ == 0)
            firstLine = lineNumber;
    }
    bool IsEmpty() const { return count == 0; }
};

/// "VRK_Tool.INI.set-aside-YYYYMMDD-HHMMSS" for the given moment (local time).
QString SetAsideFileName(const QDateTime &when);

/// Copies a store's bytes beside it as SetAsideFileName(now), never over an existing file (a
/// name taken already gets "-2", "-3", ...), its path in `copyPath`. Returns the failure, or
/// nothing once the copy is written.
std::optional<FileFailure> WriteSetAsideCopy(const QString &storePath, const QByteArray &bytes,
                                             QString &copyPath);

/// The user's message about lines set aside: how many, the first line's number and the copy.
QString SetAsideMessage(const SetAsideLines &lines, const QString &copyPath);

} // namespace vrk
