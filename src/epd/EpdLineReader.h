#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

namespace vrk {

/// Reads a file in StoreEncoding line by line, as StoreLineReader does (every CR byte dropped
/// wherever it stands, a byte 0x1A ends the file, a last line without a line feed still read,
/// lines whole whatever their length), but hands out each line as a view into its one reused
/// buffer instead of a new array: the classification reads millions of lines and keeps none
/// of them as they are read.
class EpdLineReader
{
public:
    explicit EpdLineReader(QIODevice &device, qsizetype chunkSize = 1 << 20)
        : device_(device), chunkSize_(chunkSize)
    {}
    Q_DISABLE_COPY_MOVE(EpdLineReader)

    /// The next line without its line feed and without CR bytes, valid until the next call;
    /// false at the end.
    bool ReadLine(QByteArrayView &line);
    /// True when reading the device failed (as opposed to reaching its end).
    bool HasError() const { return !error_.isEmpty(); }
    QString ErrorString() const { return error_; }

private:
    bool Fill();

    QIODevice &device_;
    const qsizetype chunkSize_;
    QByteArray buffer_;
    qsizetype pos_ = 0;  ///< start of the unread bytes
    qsizetype size_ = 0; ///< end of the bytes read so far
    bool atEnd_ = false;
    QString error_;
};

} // namespace vrk
