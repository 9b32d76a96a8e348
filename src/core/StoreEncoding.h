#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>

class QIODevice;

namespace vrk {

/// StoreEncoding, the byte form of the tool's text files (store, extra file, reports, EPD files):
/// writing: U+0000..U+00FF as the byte of the same value, any other character (a surrogate pair
/// counts as one) as "?", every "\n" as CR LF, no byte-order mark.
void AppendStoreText(QByteArray &out, QStringView text);
QByteArray EncodeStoreText(QStringView text);

/// Reading: every byte is the character of the same value. The line reader below drops CR
/// bytes and ends the file at a byte 0x1A.
inline QString DecodeStoreBytes(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes);
}

/// The longest line the line reader takes (a store line of 309 short fields is a few KB).
inline constexpr qsizetype MaxStoreLineBytes = qsizetype(64) << 20;

/// Reads a file in StoreEncoding line by line: every CR byte is dropped wherever it stands, a byte
/// 0x1A ends the file, a last line without a line feed is still read. Lines are read whole
/// through one reused buffer, so memory stays near the longest line and a caller that keeps no
/// line costs no allocation per line. A line longer than `maxLine` stops the reading with an
/// error instead (a file of NUL bytes is one endless line), so the buffer never grows past it.
class StoreLineReader
{
public:
    explicit StoreLineReader(QIODevice &device, qsizetype chunkSize = 1 << 20,
                             qsizetype maxLine = MaxStoreLineBytes)
        : device_(device), chunkSize_(chunkSize), maxLine_(maxLine)
    {}
    Q_DISABLE_COPY_MOVE(StoreLineReader)

    /// The next line without its line feed and without CR bytes, as a view that stays valid
    /// until the next call; false at the end.
    bool ReadLine(QByteArrayView &line);
    /// The same, copied.
    bool ReadLine(QByteArray &line);
    /// Every whole line the buffer holds at once (each with its line feed; the file's last
    /// line may have none), for a reader that splits them itself; false at the end. Mixing it
    /// with ReadLine is fine.
    bool ReadLines(QByteArrayView &lines);
    /// True when reading the device failed (as opposed to reaching its end).
    bool HasError() const { return !error_.isEmpty(); }
    QString ErrorString() const { return error_; }
    /// The most bytes the buffer has held room for: bounded by maxLine and the chunk size.
    qsizetype PeakBufferCapacity() const { return peak_; }

private:
    bool Fill();
    /// No line feed after `searchFrom`: reads more (true; `searchFrom` then follows the bytes
    /// searched), or gives the last line, which has none, in `rest` (false; `rest` empty at the
    /// end or when a line grew past the limit).
    bool ReadOn(qsizetype &searchFrom, QByteArrayView &rest);
    bool FailLongLine();

    QIODevice &device_;
    const qsizetype chunkSize_;
    const qsizetype maxLine_;
    QByteArray buffer_;
    qsizetype pos_ = 0;  ///< start of the unread bytes
    qsizetype size_ = 0; ///< end of the bytes read so far
    qsizetype peak_ = 0;
    bool atEnd_ = false;
    QString error_;
};

/// Drops every CR byte of `bytes` in place and ends them at the first byte 0x1A, giving the text
/// that StoreLineReader would read, without a second copy of it.
void PrepareStoreText(QByteArray &bytes);

/// False for a text that holds no 0x1A and no CR but right before a line feed or at its very
/// end, as a saved store ends its lines: its lines, each without its one last CR, are those of
/// PrepareStoreText. Looked at on several threads.
bool StoreTextNeedsPreparing(QByteArrayView text);

/// The lines of a text prepared by PrepareStoreText, as views into it.
class StoreTextLines
{
public:
    explicit StoreTextLines(QByteArrayView text) : text_(text) {}
    /// The next line without its line feed; false at the end.
    bool ReadLine(QByteArrayView &line);
    /// Bytes of the text read so far.
    qsizetype Position() const { return std::min(pos_, text_.size()); }

private:
    QByteArrayView text_;
    qsizetype pos_ = 0;
};

/// ReadStoreLine: the next line as text (see StoreLineReader); false at the end of the file.
bool ReadStoreLine(StoreLineReader &reader, QString &line);

} // namespace vrk
