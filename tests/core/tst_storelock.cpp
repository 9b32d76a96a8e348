#include "core/StoreLock.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vrk;

class TestStoreLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leftLockFile_data();
    void leftLockFile();
};

void TestStoreLock::leftLockFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("ageMs");
    QTest::addColumn<bool>("taken");
    // A holder killed right after creating the file, before writing its process id.
    QTest::newRow("empty, old: its creator is gone") << QByteArray() << 5000 << true;
    // Its creator may be writing the id this very moment.
    QTest::newRow("empty, new: left alone") << QByteArray() << 0 << false;
    QTest::newRow("garbage, old") << QByteArray("not a lock\n") << 5000 << true;
    // A process that no longer runs: QLockFile itself takes it over, whatever its age.
    QTest::newRow("dead holder") << QByteArray("2147483600\nvrk\n") +
                                        QSysInfo::machineHostName().toUtf8() + "\n"
                                 << 0 << true;
}

void TestStoreLock::leftLockFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, ageMs);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("VRK_Tool.INI.lock"));
    QVERIFY(vrk::test::WriteFileBytes(path, content));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addMSecs(-ageMs),
                                 QFileDevice::FileModificationTime));
    }
    StoreLock lock(path);
    QString error;
    QCOMPARE(lock.Acquire(300, error), taken);
    if (!taken)
        QVERIFY2(error.contains(QStringLiteral("is held by")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestStoreLock)
#include "tst_storelock.moc"
