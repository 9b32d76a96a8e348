/*
 * Encodes text character by character, and splits encoded bytes into lines, either from a device
 * through one sliding buffer or from a text already in memory. In the buffer, pos_ to size_ is the
 * unread part, and Fill appends each chunk with its CR bytes already gone, so the searches look
 * for line feeds alone. ReadLine and ReadLines search the buffer first and turn to ReadOn when it
 * holds no further line feed. A text in memory goes through PrepareStoreText, where needed, before
 * StoreTextLines splits it.
 */
#include "StoreEncoding.h"

#include "Pieces.h"
#include "WholeFile.h"

#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <cstring>

namespace vrk {

void AppendStoreText(QByteArray &out, QStringView text)
{
    const qsizetype size = text.size();
    const QChar *data = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'\n') {
            // A CR already in the text is kept, so "\r\n" becomes CR CR LF; the line reader drops
            // both CRs.
            out.append("\r\n", 2);
        } else if (c <= 0xFF) {
            out.append(static_cast<char>(c));
        } else {
            // One "?" per character, so a surrogate pair gives one, not two.
            if (QChar::isHighSurrogate(c) && i + 1 < size &&
                QChar::isLowSurrogate(data[i + 1].unicode()))
                ++i;
            out.append('?');
        }
    }
}

QByteArray EncodeStoreText(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    AppendStoreText(out, text);
    return out;
}

namespace {

constexpr char EndOfFileByte = 0x1A;

// Removes every CR byte of data[0, size) in place; returns the new size.
qsizetype DropCarriageReturns(char *data, qsizetype size)
{
    char *cr = static_cast<char *>(std::memchr(data, '\r', static_cast<size_t>(size)));
    if (!cr)
        return size;
    // Bytes before the first CR stay put; the runs between CRs then slide down over the gaps.
    // "a\rb\r\nc" (6 bytes) moves "b" to index 1 and "\nc" to index 2, giving "ab\nc" and 4.
    char *out = cr;
    const char *in = cr + 1;
    const char *const end = data + size;
    while (in < end) {
        const char *next =
            static_cast<const char *>(std::memchr(in, '\r', static_cast<size_t>(end - in)));
        const char *stop = next ? next : end;
        std::memmove(out, in, static_cast<size_t>(stop - in));
        out += stop - in;
        in = stop + 1;
    }
    return out - data;
}

} // namespace

bool StoreLineReader::Fill()
{
    if (atEnd_)
        return false;
    // Keep the unread rest at the front; grow only for a line longer than the buffer.
    if (pos_ > 0) {
        // This move is what invalidates the views handed out earlier.
        std::memmove(buffer_.data(), buffer_.constData() + pos_, static_cast<size_t>(size_ - pos_));
        size_ -= pos_;
        pos_ = 0;
    }
    if (buffer_.size() - size_ < chunkSize_) {
        buffer_.resize(size_ + chunkSize_);
        peak_ = std::max(peak_, buffer_.capacity());
    }
    const qint64 got = device_.read(buffer_.data() + size_, chunkSize_);
    if (got < 0) {
        error_ = device_.errorString();
        // An unfinished line read before the error is still handed out as the last line, so
        // callers must check HasError once reading ends.
        atEnd_ = true;
        return false;
    }
    if (got == 0) {
        atEnd_ = true;
        return false;
    }
    char *fresh = buffer_.data() + size_;
    qsizetype freshSize = got;
    // A byte 0x1A ends the file: keep what stands before it and stop reading.
    if (const void *eof = std::memchr(fresh, EndOfFileByte, static_cast<size_t>(freshSize))) {
        freshSize = static_cast<const char *>(eof) - fresh;
        atEnd_ = true;
    }
    size_ += DropCarriageReturns(fresh, freshSize);
    // True even if the chunk added no bytes (only CRs, or 0x1A first): the caller searches again
    // and the next Fill decides.
    return true;
}

bool StoreLineReader::ReadLine(QByteArrayView &line)
{
    qsizetype searchFrom = pos_;
    for (;;) {
        const char *data = buffer_.constData();
        const void *lf = size_ > searchFrom ? std::memchr(data + searchFrom, '\n',
                                                          static_cast<size_t>(size_ - searchFrom))
                                            : nullptr;
        if (lf) {
            const qsizetype end = static_cast<const char *>(lf) - data;
            line = QByteArrayView(data + pos_, end - pos_);
            pos_ = end + 1;
            return true;
        }
        // An empty rest means the end, so "a\n" gives one line, not a second empty one.
        if (!ReadOn(searchFrom, line))
            return !line.isEmpty();
    }
}

bool StoreLineReader::ReadLines(QByteArrayView &lines)
{
    qsizetype searchFrom = pos_; // no line feed before it
    for (;;) {
        const char *data = buffer_.constData();
        qsizetype end = size_;
        while (end > searchFrom && data[end - 1] != '\n')
            --end;
        if (end > searchFrom) {
            if (searchFrom > pos_) {
                // Only the first line can have grown over several reads.
                const void *first =
                    std::memchr(data + searchFrom, '\n', static_cast<size_t>(end - searchFrom));
                // The length leaves out the line feed, and a line of exactly maxLine_ bytes
                // passes.
                if (static_cast<const char *>(first) - (data + pos_) > maxLine_)
                    return FailLongLine();
            }
            lines = QByteArrayView(data + pos_, end - pos_);
            pos_ = end;
            return true;
        }
        if (!ReadOn(searchFrom, lines))
            return !lines.isEmpty();
    }
}

bool StoreLineReader::ReadOn(qsizetype &searchFrom, QByteArrayView &rest)
{
    rest = {};
    // Taken before Fill, which shifts the positions: with pos_ 900 and size_ 1000, 100 bytes are
    // scanned, and the search resumes at 100 once pos_ is 0.
    const qsizetype scanned = size_ - pos_;
    if (scanned > maxLine_)
        return FailLongLine();
    if (!Fill()) {
        if (pos_ < size_)
            rest = QByteArrayView(buffer_.constData() + pos_, size_ - pos_);
        // Marks the rest as read, so the next call reports the end; the bytes stay in the buffer
        // for the view.
        pos_ = size_;
        return false;
    }
    searchFrom = pos_ + scanned; // Fill moved the unread rest to the front
    return true;
}

bool StoreLineReader::FailLongLine()
{
    error_ = QStringLiteral("a line is longer than %1").arg(ByteCountText(maxLine_));
    atEnd_ = true;
    buffer_ = QByteArray();
    // With nothing unread and atEnd_ set, every later read returns false too.
    size_ = pos_ = 0;
    return false;
}

bool StoreLineReader::ReadLine(QByteArray &line)
{
    QByteArrayView view;
    if (!ReadLine(view))
        return false;
    line = view.toByteArray();
    return true;
}

void PrepareStoreText(QByteArray &bytes)
{
    const qsizetype eof = bytes.indexOf(EndOfFileByte);
    if (eof >= 0)
        bytes.truncate(eof);
    if (bytes.isEmpty())
        return;
    bytes.resize(DropCarriageReturns(bytes.data(), bytes.size()));
}

bool StoreTextNeedsPreparing(QByteArrayView text)
{
    if (text.isEmpty())
        return false; // and no range to look at (its data may be null)
    const char *const data = text.data();
    const auto size = static_cast<std::size_t>(text.size());
    std::atomic<bool> needs = false;
    RunRanges(size, std::size_t(1) << 20, WorkThreads(), [&](std::size_t begin, std::size_t end) {
        if (std::memchr(data + begin, EndOfFileByte, end - begin)) {
            needs = true;
            return;
        }
        for (const char *cr = data + begin; !needs;) {
            cr = static_cast<const char *>(std::memchr(cr, '\r', std::size_t(data + end - cr)));
            if (!cr)
                return;
            // The bound is the whole text, not this range, so a CR LF split between two ranges is
            // still seen as a pair.
            if (std::size_t(cr - data) + 1 < size && cr[1] != '\n')
                needs = true;
            ++cr;
        }
    });
    return needs;
}

bool StoreTextLines::ReadLine(QByteArrayView &line)
{
    const qsizetype size = text_.size();
    if (pos_ >= size)
        return false;
    const char *data = text_.data();
    const void *lf = std::memchr(data + pos_, '\n', static_cast<size_t>(size - pos_));
    const qsizetype end = lf ? static_cast<const char *>(lf) - data : size;
    line = QByteArrayView(data + pos_, end - pos_);
    // Without a last line feed this passes the end: "ab" leaves pos_ at 3, which is why Position
    // caps it at the size.
    pos_ = end + 1;
    return true;
}

bool ReadStoreLine(StoreLineReader &reader, QString &line)
{
    QByteArray bytes;
    if (!reader.ReadLine(bytes))
        return false;
    line = DecodeStoreBytes(bytes);
    return true;
}

} // namespace vrk
