#include "core/StoreEncoding.h"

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
};

void TestStoreEncoding::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("Stockfish 16") << QByteArray("Stockfish 16");
    QTest::newRow("latin-1 e acute") << QStringLiteral("Caf\u00e9") << QByteArray("Caf\xe9");
    QTest::newRow("L stroke is ?") << QStringLiteral("\u0141odz") << QByteArray("?odz");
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
    QTest::newRow("LF only") << QByteArray("a;\nb;\n") << QStringList{"a;", "b;"};
    QTest::newRow("stray CR dropped") << QByteArray("a\r;\rx\r\n\rb;") << QStringList{"a;x", "b;"};
    QTest::newRow("last line without LF") << QByteArray("a\nb") << QStringList{"a", "b"};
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
