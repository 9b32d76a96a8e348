// What the window compares before it saves: the file's bytes decide, not its time stamp, and
// nothing put in the store's place can hang the check.

#include "core/StoreFingerprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using vrk::ReadStoreFingerprint;

class TestStoreFingerprint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changeSeen_data();
    void changeSeen();
};

namespace {

// The count that write() returns is compared with the size, so a short write fails the test
// instead of leaving half a store. The file closes when the object goes, before the caller takes a
// fingerprint.
bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

void TestStoreFingerprint::changeSeen_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("seen");
    QTest::newRow("nothing") << "none" << false;
    QTest::newRow("only touched") << "touch" << false;
    QTest::newRow("rewritten with the same bytes") << "same" << false;
    QTest::newRow("one byte, same size") << "byte" << true;
    QTest::newRow("a byte past 1 MiB, same size") << "far" << true;
    QTest::newRow("appended") << "append" << true;
    QTest::newRow("emptied") << "empty" << true;
    QTest::newRow("deleted") << "delete" << true;
    QTest::newRow("a folder in its place") << "folder" << true;
    QTest::newRow("a FIFO in its place") << "fifo" << true;
}

void TestStoreFingerprint::changeSeen()
{
    QFETCH(QString, change);
    QFETCH(bool, seen);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VRK_Tool.INI"));
    // 3 << 20 is 3145728 bytes, so the byte that "far" changes, at (1 << 20) + 10 = 1048586, has
    // data on both sides of it.
    QByteArray bytes(3 << 20, 'x');
    QVERIFY(Write(path, bytes));
    const vrk::StoreFingerprint before = ReadStoreFingerprint(path);
    QVERIFY(before.exists);
    QVERIFY(!before.hash.isEmpty());

    if (change == QLatin1String("touch")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // An hour back makes the time stamp differ from the first one even where the file system
        // keeps coarse times; the bytes stay as they were.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    } else if (change == QLatin1String("same")) {
        QVERIFY(Write(path, bytes));
    } else if (change == QLatin1String("byte") || change == QLatin1String("far")) {
        // Index 10 or 1048586 turns from x to y while the size stays 3 MiB: a comparison of sizes,
        // or of the first 1 MiB for "far", would miss it.
        bytes[change == QLatin1String("byte") ? 10 : (1 << 20) + 10] = 'y';
        QVERIFY(Write(path, bytes));
    } else if (change == QLatin1String("append")) {
        QVERIFY(Write(path, bytes + "z"));
    } else if (change == QLatin1String("empty")) {
        QVERIFY(Write(path, {}));
    } else if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    } else if (change == QLatin1String("fifo")) {
        // mkfifo fails on a name in use, so the store goes first. Nothing opens the pipe for
        // writing, and a plain blocking open for reading would wait here without end.
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QCOMPARE(!ReadStoreFingerprint(path).SameBytes(before), seen);
}

QTEST_GUILESS_MAIN(TestStoreFingerprint)
#include "tst_storefingerprint.moc"
