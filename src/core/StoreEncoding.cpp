#include "StoreEncoding.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

namespace vrk {

void AppendStoreText(QByteArray &out, QStringView text)
{
    const qsizetype size = text.size();
    const QChar *data = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'\n') {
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
constexpr qint64 ChunkSize = 1 << 20;
constexpr char EndOfFileByte = 0x1A;
} // namespace

bool StoreLineReader::Fill()
{
    if (atEnd_)
        return false;
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const qsizetype old = buffer_.size();
    buffer_.resize(old + ChunkSize);
    const qint64 got = device_.read(buffer_.data() + old, ChunkSize);
    if (got < 0) {
        buffer_.resize(old);
        error_ = device_.errorString();
        atEnd_ = true;
        return false;
    }
    buffer_.resize(old + got);
    if (got == 0) {
        atEnd_ = true;
        return false;
    }
    // A byte 0x1A ends the file: keep what stands before it and stop reading.
    if (const void *eof =
            std::memchr(buffer_.constData() + old, EndOfFileByte, static_cast<size_t>(got))) {
        buffer_.resize(static_cast<const char *>(eof) - buffer_.constData());
        atEnd_ = true;
    }
    return true;
}

bool StoreLineReader::ReadLine(QByteArray &line)
{
    qsizetype searchFrom = pos_;
    for (;;) {
        const char *begin = buffer_.constData();
        const void *lf =
            std::memchr(begin + searchFrom, '\n', static_cast<size_t>(buffer_.size() - searchFrom));
        if (lf) {
            const qsizetype end = static_cast<const char *>(lf) - begin;
            line = buffer_.mid(pos_, end - pos_);
            pos_ = end + 1;
            break;
        }
        const qsizetype scanned = buffer_.size() - pos_;
        if (!Fill()) {
            if (pos_ >= buffer_.size())
                return false;
            line = buffer_.mid(pos_);
            pos_ = buffer_.size();
            break;
        }
        searchFrom = pos_ + scanned; // Fill moved the unread rest to the front
    }
    if (line.contains('\r'))
        line.truncate(std::remove(line.begin(), line.end(), '\r') - line.begin());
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
