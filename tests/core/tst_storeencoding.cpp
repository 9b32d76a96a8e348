/*
 * Checks how store text is turned into bytes and how bytes are read back as lines. Expected lines
 * are compared with those from StoreLineReader, taken one at a time and many at a time, over read
 * sizes that split the input in different places. The same inputs check StoreTextNeedsPreparing
 * against a simple split on LF. Further tests cover range ends in large texts, the limit on line
 * length, very long lines, and encoding probes that each see part of the lines and are then
 * merged.
 */
#include "core/Pieces.h"
#include "core/StoreEncoding.h"
#include "core/StoreLines.h"

#include <QBuffer>
#include <QTest>

using namespace vrk;

class TestStoreEncoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encode_data();
    void encode();
    void readLines_data();
    void readLines();
    void readLines_longLinesStayWhole();
    void needsPreparing_crNextToARangeEnd();
    void readLines_longerThanLimit_data();
    void readLines_longerThanLimit();
    void probe_partsJoinedAsOne_data();
    void probe_partsJoinedAsOne();
};

void TestStoreEncoding::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("Stockfish 16") << QByteArray("Stockfish 16");
    QTest::newRow("latin-1 e acute") << QStringLiteral("Caf\u00e9") << QByteArray("Caf\xe9");
    QTest::newRow("L stroke is ?") << QStringLiteral("\u0141odz") << QByteArray("?odz");
    // The character takes two UTF-16 units in the QString, so replacing unit by unit would give
    // two question marks.
    QTest::newRow("surrogate pair is one ?")
        << QString::fromUtf8("a\xf0\x9f\x98\x80z") << QByteArray("a?z");
    QTest::newRow("line feed is CR LF") << QStringLiteral("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("no BOM for empty") << QString() << QByteArray();
}

void TestStoreEncoding::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(EncodeStoreText(text), bytes);
}

void TestStoreEncoding::readLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << QByteArray("a;\r\nb;\r\n") << QStringList{"a;", "b;"};
    QTest::newRow("CR at the very end") << QByteArray("a;\r\nb;\r") << QStringList{"a;", "b;"};
    QTest::newRow("LF only") << QByteArray("a;\nb;\n") << QStringList{"a;", "b;"};
    // Three CRs have no LF after them and vanish without ending a line; the one before the LF goes
    // with the line end. That leaves a;x and b; as the two lines.
    QTest::newRow("stray CR dropped") << QByteArray("a\r;\rx\r\n\rb;") << QStringList{"a;x", "b;"};
    QTest::newRow("last line without LF") << QByteArray("a\nb") << QStringList{"a", "b"};
    // The literal is cut after \x1a because a hexadecimal escape takes in all hex digits that
    // follow, and the c would become part of it. The line b counts although no LF ends it.
    QTest::newRow("0x1A ends the file") << QByteArray("a\nb\x1a"
                                                      "c\nd\n")
                                        << QStringList{"a", "b"};
    QTest::newRow("0x1A first") << QByteArray("\x1a"
                                              "a\n")
                                << QStringList{};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("empty lines kept") << QByteArray("\n\na") << QStringList{"", "", "a"};
    QTest::newRow("high bytes are latin-1")
        << QByteArray("\xe9\xff\n") << QStringList{QStringLiteral("\u00e9\u00ff")};
    // The length is given because a byte array built from the bare literal would stop at the NUL.
    QTest::newRow("NUL kept") << QByteArray("a\0b\n", 4)
                              << QStringList{QString::fromLatin1("a\0b", 3)};
}

void TestStoreEncoding::readLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, lines);
    // Chunks of one byte up: lines and CR LF pairs split at every place.
    for (const qsizetype chunk : {1, 2, 3, 7, 64, 1 << 20}) {
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        StoreLineReader reader(buffer, chunk);
        QStringList read;
        QString line;
        while (ReadStoreLine(reader, line))
            read.append(line);
        QCOMPARE(read, lines);
        QVERIFY(!reader.HasError());

        // The same lines when taken many at a time and split by the caller.
        buffer.seek(0);
        StoreLineReader many(buffer, chunk);
        read.clear();
        QByteArrayView piece;
        while (many.ReadLines(piece)) {
            QVERIFY(!piece.isEmpty());
            // A piece may hold several lines with LF between them, and its last line may lack one.
            // Setting at past the end stops the loop in both cases, without adding an empty line
            // after a final LF.
            for (qsizetype at = 0; at < piece.size();) {
                const qsizetype lf = piece.indexOf('\n', at);
                const qsizetype end = lf < 0 ? piece.size() : lf;
                read.append(DecodeStoreBytes(piece.sliced(at, end - at)));
                at = end + 1;
            }
        }
        QCOMPARE(read, lines);
        QVERIFY(!many.HasError());
    }

    // A text said to need no preparing gives the same lines, each without its last CR; one
    // that needs it gives others.
    QStringList split;
    // A plain split that takes off at most one CR, at the end of each line. For the stray CR row
    // it gives lines that still hold CRs, not a;x and b;, so that text must be reported as needing
    // preparation. For the CR LF row both lists agree and it must not be.
    for (qsizetype at = 0; at < file.size();) {
        const qsizetype lf = file.indexOf('\n', at);
        const qsizetype end = lf < 0 ? file.size() : lf;
        split.append(DecodeStoreBytes(QByteArrayView(file)
                                          .sliced(at, end - at)
                                          .chopped(end > at && file[end - 1] == '\r' ? 1 : 0)));
        at = end + 1;
    }
    QCOMPARE(StoreTextNeedsPreparing(file), split != lines);
}

void TestStoreEncoding::needsPreparing_crNextToARangeEnd()
{
    // The text is looked at in ranges on several threads: a CR at a range's end is judged by
    // the byte after it, in the next range.
    const qsizetype size = (3 << 20) + 5;
    // The size is 3 MiB and 5 bytes, which gives up to three ranges, or fewer when WorkThreads is
    // lower. With one range there is no inner edge and the loop does nothing. With three, the
    // edges are at 1048577 and 2097155.
    const int ranges = std::min<int>(int(size >> 20), WorkThreads());
    for (int i = 1; i < ranges; ++i) {
        const qsizetype edge = size * i / ranges;
        // Covers the last two bytes before the edge and the first two after it. At edge - 1 the CR
        // ends one range and the byte that decides about it starts the next.
        for (qsizetype at = edge - 2; at <= edge + 1; ++at) {
            // A new text for each position, so that it holds no CR from an earlier one.
            QByteArray text(size, 'a');
            text[at] = '\r';
            QVERIFY2(StoreTextNeedsPreparing(text), qPrintable(QString::number(at)));
            text[at + 1] = '\n';
            QVERIFY2(!StoreTextNeedsPreparing(text), qPrintable(QString::number(at)));
        }
    }
    // A CR as the very last byte has no byte after it to look at and counts as a line end, so it
    // needs no preparing. A 0x1A in the middle does, since the text ends there.
    QByteArray end(size, 'a');
    end[size - 1] = '\r';
    QVERIFY(!StoreTextNeedsPreparing(end));
    end[size / 2] = 0x1A;
    QVERIFY(StoreTextNeedsPreparing(end));
}

void TestStoreEncoding::readLines_longerThanLimit_data()
{
    QTest::addColumn<qsizetype>("chunk");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("refused");
    for (const qsizetype chunk : {1, 3, 5}) {
        const QByteArray name = QByteArray::number(chunk) + "-byte reads";
        QTest::newRow((name + ", at the limit").constData()) << chunk << qsizetype(16) << false;
        // The limit is 16, and this line is 17 bytes plus one read long, for example 20 with
        // 3-byte reads.
        QTest::newRow((name + ", a read past it").constData()) << chunk << 17 + chunk << true;
        QTest::newRow((name + ", endless").constData()) << chunk << qsizetype(1000) << true;
    }
}

// Both ways of reading stop at a line that grows past the limit, after the lines before it.
void TestStoreEncoding::readLines_longerThanLimit()
{
    QFETCH(qsizetype, chunk);
    QFETCH(qsizetype, length);
    QFETCH(bool, refused);
    QByteArray file = "a\nb\n" + QByteArray(length, '\0') + "\nc\n";
    for (const bool many : {false, true}) {
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        StoreLineReader reader(buffer, chunk, 16);
        QByteArray read;
        QByteArrayView piece;
        // ReadLines leaves the LFs in its pieces and ReadLine takes them off, so one is put back
        // only for the latter. Both ways then add up to the bytes of the file.
        while (many ? reader.ReadLines(piece) : reader.ReadLine(piece))
            read += piece.toByteArray() + (many ? "" : "\n");
        // Both calls return false at a refused line as well as at the end of the file; HasError
        // tells the two apart.
        QCOMPARE(reader.HasError(), refused);
        // Nothing of the refused line is handed out, not even its first 16 bytes, and the line c
        // after it is not reached.
        QCOMPARE(read, refused ? QByteArray("a\nb\n") : file);
    }
}

void TestStoreEncoding::probe_partsJoinedAsOne_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<StoreTextEncoding>("encoding");
    QTest::newRow("ASCII") << QByteArrayList{"1;A;", "2;B;", "3;C;"} << StoreTextEncoding::Latin1;
    QTest::newRow("multi-byte last")
        << QByteArrayList{"1;A;", "2;B;", "3;Caf\xc3\xa9;"} << StoreTextEncoding::Utf8;
    // One invalid line outweighs valid multi-byte text seen earlier, so a probe cannot settle on
    // UTF-8 before the last line, unless the file began with a mark.
    QTest::newRow("multi-byte first, invalid last")
        << QByteArrayList{"1;Caf\xc3\xa9;", "2;B;", "3;Caf\xe9;"} << StoreTextEncoding::Latin1;
    QTest::newRow("mark on the first line, invalid later") << QByteArrayList{"\xef\xbb\xbf"
                                                                             "1;A;",
                                                                             "2;B;", "3;Caf\xe9;"}
                                                           << StoreTextEncoding::Utf8;
    // A mark on a later line is a character of it, not the file's mark.
    QTest::newRow("mark on a later line, invalid elsewhere") << QByteArrayList{"1;A;",
                                                                               "\xef\xbb\xbf"
                                                                               "2;B;",
                                                                               "3;Caf\xe9;"}
                                                             << StoreTextEncoding::Latin1;
}

void TestStoreEncoding::probe_partsJoinedAsOne()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(StoreTextEncoding, encoding);
    // Split at every place, an empty part included: as if one probe saw every line.
    for (qsizetype split = 0; split <= lines.size(); ++split) {
        StoreEncodingProbe first;
        StoreEncodingProbe later;
        for (qsizetype i = 0; i < lines.size(); ++i)
            (i < split ? first : later).Line(lines[i]);
        // The merge follows the order of the file, because a mark counts only on its first line.
        // At split 0 first is empty, so a mark seen by later is the file's own. At split 1 the
        // first line later saw is the second of the file, and a mark on it must not count.
        first.Merge(later);
        QCOMPARE(first.Encoding(), encoding);
    }
}

void TestStoreEncoding::readLines_longLinesStayWhole()
{
    // Longer than the old 31,997-character limit and than one read chunk, CR split across chunks.
    const QByteArray longLine = QByteArray(3 * 1024 * 1024 + 7, 'x');
    QByteArray file = "head\n" + longLine + "\r\n" + QByteArray(1024 * 1024 - 1, 'y') + "\r\ntail";
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    StoreLineReader reader(buffer);
    QByteArray line;
    QVERIFY(reader.ReadLine(line));
    QCOMPARE(line, QByteArray("head"));
    QVERIFY(reader.ReadLine(line));
    // The size is compared first, so that a failure tells how much of the line arrived; the
    // content is then only tested for equality.
    QCOMPARE(line.size(), longLine.size());
    QVERIFY(line == longLine);
    QVERIFY(reader.ReadLine(line));
    QCOMPARE(line, QByteArray(1024 * 1024 - 1, 'y'));
    QVERIFY(reader.ReadLine(line));
    QCOMPARE(line, QByteArray("tail"));
    QVERIFY(!reader.ReadLine(line));
}

QTEST_GUILESS_MAIN(TestStoreEncoding)
#include "tst_storeencoding.moc"
