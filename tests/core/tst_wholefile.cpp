// Bounded reads: only regular files are read, never past the limit, without blocking on a FIFO;
// the line reader's buffer stays bounded on a line without end.

#include "core/StoreEncoding.h"
#include "core/WholeFile.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vrk;
using namespace vrk::test;

class TestWholeFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readWholeFile_data();
    void readWholeFile();
    void readWholeFile_largeFileReadInPieces();
    void lineReader_endlessLine_boundedBuffer_data();
    void lineReader_endlessLine_boundedBuffer();
};

void TestWholeFile::readWholeFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("size"); // of a regular file (sparse), or -1
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("error"); // empty: read
    QTest::newRow("empty file") << "file" << qint64(0) << qint64(100) << QString();
    QTest::newRow("one byte under the limit") << "file" << qint64(99) << qint64(100) << QString();
    // The limit itself is refused: 99 bytes pass with a limit of 100, 100 do not.
    QTest::newRow("at the limit") << "file" << qint64(100) << qint64(100)
                                  << "too large (the limit is 100 bytes)";
    QTest::newRow("1 GiB, sparse")
        << "file" << MaxInputFileSize << MaxInputFileSize << "too large (the limit is 1 GiB)";
    QTest::newRow("folder") << "folder" << qint64(-1) << qint64(100) << "is a folder";
    QTest::newRow("FIFO without writer") << "fifo" << qint64(-1) << qint64(100) << "pipe (FIFO)";
    QTest::newRow("/dev/zero") << "/dev/zero" << qint64(-1) << qint64(100) << "is a device";
    QTest::newRow("socket") << "socket" << qint64(-1) << qint64(100) << "is a socket";
    QTest::newRow("missing") << "missing" << qint64(-1) << qint64(100) << "No such file";
}

void TestWholeFile::readWholeFile()
{
    QFETCH(QString, kind);
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("input"));
    const QByteArray native = QFile::encodeName(path);
    int listener = -1;
    if (kind == QLatin1String("file")) {
        // resize() gives the size without writing data, so a large file costs next to no disk
        // space and reads as NUL bytes, which is what the comparison further down expects.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(native.constData(), 0600) == 0);
    } else if (kind == QLatin1String("socket")) {
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must be shorter than sun_path, not just as long: address{} zeroed the array,
        // and the byte left after the copied path is its terminating NUL.
        QVERIFY(size_t(native.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        // bind() puts the socket file in the folder; no listen() is needed for it to be there. The
        // descriptor is closed after the read, the file goes with the folder.
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    } else if (kind.startsWith(u'/')) {
        path = kind;
    }
    // Old content in the buffer shows that a read replaces it and a refusal clears it; the checks
    // below ask for both.
    QByteArray bytes("left over");
    const std::optional<FileFailure> failure = ReadWholeFile(path, bytes, limit);
    const bool read = !failure;
    // Closed before the first check after the read, because a failing QCOMPARE or QVERIFY returns
    // at once and would leave the descriptor open.
    if (listener >= 0)
        ::close(listener);
    QCOMPARE(read, error.isEmpty());
    if (read) {
        QCOMPARE(bytes, QByteArray(size, '\0'));
        // One copy of the file, not a growing buffer's worth.
        QVERIFY(bytes.capacity() <= size + 1 + (1 << 20));
        return;
    }
    QVERIFY2(failure->reason.contains(error), qPrintable(failure->reason));
    QCOMPARE(failure->path, path);
    QVERIFY(bytes.isEmpty());
    QVERIFY(bytes.capacity() <= 1 << 16); // nothing held after a refusal
}

// A large file is read on several threads: every byte lands in its place.
void TestWholeFile::readWholeFile_largeFileReadInPieces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large"));
    // 20 MiB + 7 = 20971527 bytes: an odd length, so pieces of an even size leave a shorter last
    // one. The bytes may start uninitialized since the loop sets each of them.
    QByteArray written((qsizetype(20) << 20) + 7, Qt::Uninitialized);
    // i * 131 alone repeats every 256 bytes; i >> 13 goes up by one every 8192 bytes, so
    // neighbouring blocks differ: byte 0 is 0, byte 8192 is 1.
    for (qsizetype i = 0; i < written.size(); ++i)
        written[i] = char((i * 131) ^ (i >> 13));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(written) == written.size());
    // Flushes what QFile still buffers, since ReadWholeFile gets the path and not this open file.
    file.close();
    QByteArray bytes;
    QVERIFY(!ReadWholeFile(path, bytes));
    QVERIFY(bytes == written);
}

void TestWholeFile::lineReader_endlessLine_boundedBuffer_data()
{
    QTest::addColumn<qsizetype>("fileSize");
    QTest::addColumn<qsizetype>("maxLine");
    QTest::addColumn<bool>("refused");
    QTest::newRow("line under the bound") << qsizetype(3000) << qsizetype(4096) << false;
    QTest::newRow("NUL bytes past the bound") << qsizetype(1 << 22) << qsizetype(4096) << true;
    QTest::newRow("256 MiB of NUL bytes, default bound")
        << qsizetype(256) * (1 << 20) << MaxStoreLineBytes << true;
}

void TestWholeFile::lineReader_endlessLine_boundedBuffer()
{
    QFETCH(qsizetype, fileSize);
    QFETCH(qsizetype, maxLine);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("line")));
    QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(fileSize)); // sparse NUL bytes
    QVERIFY(file.seek(0));
    constexpr qsizetype Chunk = 1024;
    StoreLineReader reader(file, Chunk, maxLine);
    QByteArrayView line;
    qsizetype lines = 0;
    while (reader.ReadLine(line))
        ++lines;
    QCOMPARE(reader.HasError(), refused);
    // 3000 NUL bytes without a line feed are one line, ended by the end of the file. Past the
    // bound no cut-off line is handed out: the count stays 0 and the reader reports an error.
    QCOMPARE(lines, refused ? 0 : 1);
    if (refused)
        QVERIFY2(reader.ErrorString().contains(QStringLiteral("longer than")),
                 qPrintable(reader.ErrorString()));
    // For maxLine 4096 this allows 2 * (4096 + 1024) = 10240 bytes, against a file of 4194304: the
    // memory follows the bound and not the file.
    QVERIFY(reader.PeakBufferCapacity() <= 2 * (maxLine + Chunk));
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
