// The store under faults: folders that cannot be written, a disk that fills up during a save,
// stores that cannot be read. Root ignores permission bits, so every fault here is one that
// stops root too (a folder in place of the file, /proc, a removed folder, a link loop) or goes
// through the write seam of the file layer.

#include "ReliabilitySupport.h"
#include "core/FileFaults.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vrk;
using namespace vrk::test;

// Drives the engine store's save and load into failures and checks that each one is reported with
// the store's file name and leaves the folder as it was. A row sets up its fault, takes a snapshot
// of the folder, calls the operation once and compares the folder again; the retry test instead
// saves twice and reloads. The rows share a temporary folder, made anew for each, and the bytes of
// an old store where one was written. The write fault is state outside the class, so it is cleared
// before and after each row.
class TestStoreFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void saveFails_oldStoreWhole_data();
    void saveFails_oldStoreWhole();
    void diskFull_anyWrite_oldStoreWhole_data();
    void diskFull_anyWrite_oldStoreWhole();
    void diskFull_thenRetry_savesNewTable();
    void loadUnreadable_reportsAndKeepsStore_data();
    void loadUnreadable_reportsAndKeepsStore();

private:
    // Worked out at each call because init() replaces the folder for each row; a path kept from an
    // earlier row would point into a removed folder.
    QString Store() const { return StorePath(dir_->path()); }
    void WriteOldStore();

    std::unique_ptr<QTemporaryDir> dir_;
    // Set by WriteOldStore() only, so just the tests that call it first may compare against it.
    QByteArray oldBytes_;
};

// Qt Test calls this before each data row, not once per test function. Assigning the new folder
// destroys the previous QTemporaryDir, which deletes its folder with whatever the last row left
// there.
void TestStoreFaults::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    DisarmWriteFault();
}

// Runs after a failed row too. A failing QVERIFY returns from the test function at once, so a
// disarm at the end of the test itself would be skipped and the fault could hit the next save.
void TestStoreFaults::cleanup()
{
    DisarmWriteFault();
}

// A store as a save writes it: three engines.
void TestStoreFaults::WriteOldStore()
{
    EngineTable table;
    FillTable(table, 3);
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, Store()).failure);
    oldBytes_ = ReadFileBytes(Store());
    // Three engines must give more than 927 bytes. Without this, an empty read here would let the
    // later comparisons with oldBytes_ pass on two empty arrays.
    QVERIFY(oldBytes_.size() > 3 * 309);
}

void TestStoreFaults::saveFails_oldStoreWhole_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("store path is a folder with files") << QStringLiteral("folder");
    QTest::newRow("data folder removed after the load") << QStringLiteral("removed");
    QTest::newRow("data folder is a file") << QStringLiteral("file");
    QTest::newRow("data folder is /proc") << QStringLiteral("proc");
}

void TestStoreFaults::saveFails_oldStoreWhole()
{
    QFETCH(QString, how);
    QString path = Store();
    if (how == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(Store()));
        // The file inside is part of the snapshot, so a save that cleared the folder to make room
        // for the store would be noticed.
        QVERIFY(WriteFileBytes(Store() + QStringLiteral("/inside"), "keep"));
    } else if (how == QLatin1String("removed")) {
        WriteOldStore();
        EngineTable loaded;
        SetEngineTableHeaders(loaded);
        // Shows that the store was good and readable up to the removal, so the later failure comes
        // from the missing folder alone.
        QCOMPARE(LoadEngineTable(loaded, Store()).status, LoadResult::Loaded);
        QVERIFY(QDir(dir_->path()).removeRecursively());
    } else if (how == QLatin1String("file")) {
        QVERIFY(WriteFileBytes(dir_->filePath(QStringLiteral("plain")), "keep"));
        // A plain file stands where the path needs a folder, so nothing can be created below it,
        // whatever the user's rights.
        path = StorePath(dir_->filePath(QStringLiteral("plain")));
    } else {
        path = StorePath(QStringLiteral("/proc"));
    }
    // Taken after the fault is set up, so the setup itself does not count as a change.
    const auto before = FolderSnapshot(dir_->path());

    EngineTable table;
    FillTable(table, 2);
    const SaveResult saved = SaveEngineTable(table, SuiteStartColumn, path);
    QVERIFY(saved.failure.has_value());
    QVERIFY2(saved.FailureText().contains(QStringLiteral("VRK_Tool.INI")),
             qPrintable(saved.FailureText()));
    QCOMPARE(FolderSnapshot(dir_->path()), before); // nothing written, no temporary left
    if (how == QLatin1String("removed"))
        QVERIFY(!QFileInfo::exists(dir_->path())); // the save does not bring the folder back
    // The snapshot covers the temporary folder only, so the path under /proc needs its own check.
    if (how == QLatin1String("proc"))
        QVERIFY(!QFileInfo::exists(path));
}

void TestStoreFaults::diskFull_anyWrite_oldStoreWhole_data()
{
    // The first column counts writes from 1; the second says how many bytes of that write reach
    // the file before it fails. With 2 and 1, the whole first piece and one byte of the second are
    // written.
    QTest::addColumn<int>("failingWrite");
    QTest::addColumn<qint64>("bytesThatLand");
    // The save writes pieces of about a MiB: the 2,500 engines of the test are three writes.
    QTest::newRow("first piece, nothing lands") << 1 << qint64(0);
    QTest::newRow("first piece, part of a line lands") << 1 << qint64(100);
    QTest::newRow("middle piece, one byte lands") << 2 << qint64(1);
    QTest::newRow("middle piece, most lands") << 2 << qint64(1000000);
    QTest::newRow("last piece, part lands") << 3 << qint64(5);
}

void TestStoreFaults::diskFull_anyWrite_oldStoreWhole()
{
    QFETCH(int, failingWrite);
    QFETCH(qint64, bytesThatLand);
    WriteOldStore();
    const auto before = FolderSnapshot(dir_->path());

    EngineTable table;
    // The size matters: with fewer engines or larger pieces a third write might never come, and
    // the last row's save would succeed instead of failing.
    FillTable(table, 2500);
    // Armed only after WriteOldStore(), whose own writes would otherwise use up the count.
    ArmWriteFault(failingWrite, bytesThatLand);
    const SaveResult saved = SaveEngineTable(table, SuiteStartColumn, Store());
    QVERIFY(saved.failure.has_value());
    QVERIFY2(saved.FailureText().contains(QStringLiteral("VRK_Tool.INI")),
             qPrintable(saved.FailureText()));
    // Ties the failure to the injected fault; a save that failed for another reason would not
    // carry this text.
    QVERIFY2(saved.FailureText().contains(QLatin1String(WriteFaultMessage)),
             qPrintable(saved.FailureText()));
    QCOMPARE(ReadFileBytes(Store()), oldBytes_);
    QCOMPARE(FolderSnapshot(dir_->path()), before);
}

void TestStoreFaults::diskFull_thenRetry_savesNewTable()
{
    WriteOldStore();
    EngineTable table;
    FillTable(table, 10);
    // Ten engines fit in one piece, so the first write is the only one sure to come.
    ArmWriteFault(1, 10);
    QVERIFY(!!SaveEngineTable(table, SuiteStartColumn, Store()).failure);
    QCOMPARE(ReadFileBytes(Store()), oldBytes_);
    // The fault fired once; the next save (space freed) goes through whole.
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, Store()).failure);
    EngineTable reloaded;
    SetEngineTableHeaders(reloaded);
    const LoadResult loaded = LoadEngineTable(reloaded, Store());
    QCOMPARE(loaded.status, LoadResult::Loaded);
    QCOMPARE(loaded.engines, 10);
    QString difference;
    // The same table went through the failed save and the retry, so equal cells show that the
    // whole of it reached the disk the second time.
    QVERIFY2(SameCells(table, reloaded, &difference), qPrintable(difference));
}

void TestStoreFaults::loadUnreadable_reportsAndKeepsStore_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("store is a folder") << QStringLiteral("folder");
    QTest::newRow("store is a link to itself") << QStringLiteral("loop");
    QTest::newRow("store is a dangling link") << QStringLiteral("dangling");
    QTest::newRow("reading fails (EIO)") << QStringLiteral("eio");
}

void TestStoreFaults::loadUnreadable_reportsAndKeepsStore()
{
    QFETCH(QString, how);
    if (how == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(Store()));
        QVERIFY(WriteFileBytes(Store() + QStringLiteral("/inside"), "keep"));
    } else if (how == QLatin1String("loop")) {
        // The first argument is the target. Being relative, it is looked up in the link's own
        // folder, where it names the link again, so opening it never ends at a file.
        QVERIFY(QFile::link(QStringLiteral("VRK_Tool.INI"), Store()));
    } else if (how == QLatin1String("dangling")) {
        // The target is never created. The load must still answer Unreadable, not treat the folder
        // as one that has no store yet.
        QVERIFY(QFile::link(dir_->filePath(QStringLiteral("gone.INI")), Store()));
    } else {
        // Offset 0 of a process's memory is never mapped: the open works, the first read fails.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), Store()));
    }
    const auto before = FolderSnapshot(dir_->path());
    EngineTable table;
    SetEngineTableHeaders(table);
    const LoadResult loaded = LoadEngineTable(table, Store());
    QCOMPARE(loaded.status, LoadResult::Unreadable);
    QVERIFY2(loaded.failure.Text().contains(QStringLiteral("VRK_Tool.INI")),
             qPrintable(loaded.failure.Text()));
    QCOMPARE(loaded.engines, 0);
    // Row 1 is the first below the headers; it must stay empty, so a failed load leaves no partly
    // read engine behind.
    QVERIFY(!table.IsEngineRow(1));
    QCOMPARE(FolderSnapshot(dir_->path()), before);
}

QTEST_GUILESS_MAIN(TestStoreFaults)
#include "tst_store_faults.moc"
