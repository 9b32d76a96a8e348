// Files replaced whole: old or new, never missing, nothing left behind, permissions and
// symbolic links kept; sets replaced together; stale temporaries of killed runs swept.

#include "core/FileFaults.h"
#include "core/ReplacedFile.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace vrk;
using namespace vrk::test;

// Each test works in its own temporary folder and checks two things: the bytes under the final
// names, and the full list of folder entries, which would show a temporary left behind. Write
// failures are forced with ArmWriteFault, and UseNamedTemporaries picks which of the two kinds of
// temporary a row goes through.
class TestReplacedFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void replace_data();
    void replace();
    void set_oneFails_noneReplaced_data();
    void set_oneFails_noneReplaced();
    void batch_eachFileOnItsOwn_data();
    void batch_eachFileOnItsOwn();
    void sweep_removesOnlyStaleTemporaries();
    void sweep_completesSetOfKilledRun();

private:
    // Hidden entries are needed because the temporaries' names begin with a dot. The list is
    // sorted so that it can be compared with an expected list as a whole.
    static QStringList Entries(const QString &folder)
    {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    // A process id that no longer runs.
    static qint64 DeadPid()
    {
        QProcess process;
        process.start(QStringLiteral("true"), {});
        process.waitForFinished();
        return process.processId() > 0 ? process.processId() : 999999;
    }
};

// Qt Test calls this after each data row, also when a check ended the row early. The armed fault
// and the kind of temporary are set through free functions and outlive the ReplacedFile objects,
// so without this reset they would carry over into the next row.
void TestReplacedFile::cleanup()
{
    DisarmWriteFault();
    UseNamedTemporaries(false);
}

void TestReplacedFile::replace_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("before");   // none, file0600, symlink, folder
    QTest::addColumn<int>("faultAtWrite"); // 0: no fault
    for (const bool named : {false, true}) {
        const char *kind = named ? "named temporary" : "unnamed temporary";
        QTest::addRow("%s: new file", kind) << named << "none" << 0;
        QTest::addRow("%s: mode 0600 kept", kind) << named << "file0600" << 0;
        QTest::addRow("%s: symbolic link kept", kind) << named << "symlink" << 0;
        QTest::addRow("%s: folder refused", kind) << named << "folder" << 0;
        // The write fault needs a row that starts with an old file: the checks after Commit expect
        // the same folder entries as before and the old bytes still in place.
        QTest::addRow("%s: full disk keeps old", kind) << named << "file0600" << 2;
    }
}

void TestReplacedFile::replace()
{
    QFETCH(bool, named);
    QFETCH(QString, before);
    QFETCH(int, faultAtWrite);
    // Set before Open, since the folder listing right after Open already depends on the kind of
    // temporary.
    UseNamedTemporaries(named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("report.html"));
    const QString real = dir.filePath(QStringLiteral("real.html"));
    if (before == QLatin1String("file0600")) {
        QVERIFY(WriteFileBytes(path, "old"));
        // The mode is set outright, so the umask of the test run has no say in it.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (before == QLatin1String("symlink")) {
        QVERIFY(WriteFileBytes(real, "old"));
        QVERIFY(QFile::link(real, path));
    } else if (before == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("report.html")));
    }
    // Taken before Open, as the state that the listings during and after the write are compared
    // with.
    const QStringList entriesBefore = Entries(dir.path());

    ReplacedFile file(path);
    // A folder under the target name is refused by Open itself, before there is any temporary, so
    // the entries must be unchanged and there is nothing to write or commit.
    if (before == QLatin1String("folder")) {
        QVERIFY(!file.Open());
        QVERIFY2(file.Error().contains(QStringLiteral("folder")), qPrintable(file.Error()));
        QCOMPARE(Entries(dir.path()), entriesBefore);
        return;
    }
    QVERIFY2(file.Open(), qPrintable(file.Error()));
    // While it is written, an unnamed temporary shows nowhere; a named one is ours to sweep.
    const QStringList during = Entries(dir.path());
    if (named) {
        QCOMPARE(during.size(), entriesBefore.size() + 1);
    } else {
        QCOMPARE(during, entriesBefore);
    }
    if (faultAtWrite > 0)
        ArmWriteFault(faultAtWrite, 3);
    // If the first Write fails, the second is not tried; wrote is false whichever of them failed.
    const bool wrote = file.Write("new ") && file.Write("content");
    QCOMPARE(wrote, faultAtWrite == 0);
    // Commit is called even after a failed Write: it must then return false and leave the old file
    // alone, so a caller that ignores the result of Write does not publish half a file.
    QCOMPARE(file.Commit(), faultAtWrite == 0);
    // Only the row without an old file starts with an empty folder and gains a name. In the others
    // the new content takes over an existing name, so the list stays the same.
    QCOMPARE(Entries(dir.path()),
             entriesBefore.isEmpty() ? QStringList{"report.html"} : entriesBefore);
    if (faultAtWrite > 0) {
        QCOMPARE(file.Error(), QString::fromLatin1(WriteFaultMessage));
        QCOMPARE(ReadFileBytes(path), QByteArray("old"));
        return;
    }
    QCOMPARE(ReadFileBytes(path), QByteArray("new content"));
    // Reading through path gives the new content even if the link had been replaced by a plain
    // file, so the link and the file it points to are checked separately.
    if (before == QLatin1String("symlink")) {
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(ReadFileBytes(real), QByteArray("new content"));
    }
    // Qt reports the owner's rights a second time as those of the current user, so 0600 shows as
    // four flags. The exact comparison also fails if group or others gained any right.
    if (before == QLatin1String("file0600"))
        QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadUser | QFileDevice::WriteUser);
}

void TestReplacedFile::set_oneFails_noneReplaced_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("failing"); // index of the file whose write fails; -1: none
    QTest::newRow("all written") << false << -1;
    QTest::newRow("first fails") << false << 0;
    QTest::newRow("last fails") << false << 2;
    QTest::newRow("named temporaries, middle fails") << true << 1;
}

void TestReplacedFile::set_oneFails_noneReplaced()
{
    QFETCH(bool, named);
    QFETCH(int, failing);
    UseNamedTemporaries(named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<std::unique_ptr<ReplacedFile>> files;
    // The set holds plain pointers into files, which owns the objects, so files must not be
    // cleared before the commit is done and the results are read.
    std::vector<ReplacedFile *> set;
    for (int i = 0; i < 3; ++i) {
        const QString path = dir.filePath(QStringLiteral("out%1.epd").arg(i));
        QVERIFY(WriteFileBytes(path, "old"));
        files.push_back(std::make_unique<ReplacedFile>(path));
        set.push_back(files.back().get());
        QVERIFY(files.back()->Open());
        // Armed after this file is open and right before its own Write, so that the fault hits
        // this file and not an earlier one.
        if (i == failing)
            ArmWriteFault(1, 1);
        // A file whose Write failed is not finished but stays in the set. That one file must make
        // CommitReplacedFiles return false and hold back the other two, although they were written
        // in full.
        if (files.back()->Write("new"))
            QVERIFY(files.back()->Finish());
    }
    QCOMPARE(CommitReplacedFiles(set, true), failing < 0);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(ReadFileBytes(files[i]->Path()), QByteArray(failing < 0 ? "new" : "old"));
        // FailedItself tells the file that caused the failure from those held back because of it:
        // with failing at 1, files 0 and 2 must answer false.
        if (failing >= 0)
            QCOMPARE(files[i]->FailedItself(), i == failing);
    }
    // The files are destroyed before the folder is listed, so the list shows what remains once
    // their destructors have run.
    files.clear();
    QCOMPARE(Entries(dir.path()), (QStringList{"out0.epd", "out1.epd", "out2.epd"}));
}

void TestReplacedFile::batch_eachFileOnItsOwn_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("count");   // files in the batch; from 16 on they are synced together
    QTest::addColumn<int>("failing"); // index of the file whose write fails; -1: none
    for (const bool named : {false, true}) {
        const char *kind = named ? "named temporaries" : "unnamed temporaries";
        QTest::addRow("%s: 3 files, none fails", kind) << named << 3 << -1;
        QTest::addRow("%s: 3 files, middle fails", kind) << named << 3 << 1;
        QTest::addRow("%s: 40 files, none fails", kind) << named << 40 << -1;
        // 40 files pass the count of 16 from which they are synced together, 3 do not. The failing
        // indexes 1 and 17 are both odd, so the file that fails is one that had old bytes.
        QTest::addRow("%s: 40 files, one fails", kind) << named << 40 << 17;
    }
}

// Many files committed at once and not as a set, half of them new and half replacing an old
// file (a new file is linked in under its name, an old one replaced by a rename), the folder
// left to the caller to sync: each file ends new, except the one whose write failed, which
// keeps its old bytes or stays absent; no temporary is left.
void TestReplacedFile::batch_eachFileOnItsOwn()
{
    QFETCH(bool, named);
    QFETCH(int, count);
    QFETCH(int, failing);
    UseNamedTemporaries(named);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<std::unique_ptr<ReplacedFile>> files;
    std::vector<ReplacedFile *> batch;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        // Padded to two digits so that the names are built in sorted order, report02 before
        // report10, and can be compared with Entries as they are.
        names.append(QStringLiteral("report%1.html").arg(i, 2, 10, QLatin1Char('0')));
        const QString path = dir.filePath(names.last());
        // Odd indexes replace an old file, even ones are new. The checks after the commit use the
        // same rule.
        if (i % 2 == 1)
            QVERIFY(WriteFileBytes(path, "old"));
        files.push_back(std::make_unique<ReplacedFile>(path));
        QVERIFY(files.back()->Open());
        if (i == failing)
            ArmWriteFault(1, 1);
        if (files.back()->Write("new " + QByteArray::number(i)))
            QVERIFY(files.back()->Finish());
        else
            QCOMPARE(i, failing);
        // A failed file is left out of the batch, so the commit below has only finished files and
        // must return true.
        if (!files.back()->Failed())
            batch.push_back(files.back().get());
    }
    // The first false commits each file on its own, the second leaves out the folder sync, which
    // is why SyncFolder follows.
    QVERIFY(CommitReplacedFiles(batch, false, false));
    QVERIFY(SyncFolder(dir.path()));
    for (int i = 0; i < count; ++i) {
        const QString path = files[i]->Path();
        if (i != failing) {
            QVERIFY(files[i]->Committed());
            QCOMPARE(ReadFileBytes(path), "new " + QByteArray::number(i));
        } else {
            QCOMPARE(files[i]->Error(), QString::fromLatin1(WriteFaultMessage));
            QCOMPARE(QFile::exists(path), i % 2 == 1);
            if (i % 2 == 1)
                QCOMPARE(ReadFileBytes(path), QByteArray("old"));
        }
    }
    files.clear();
    // A new file that failed never got its name, so that name is taken off the expected list. An
    // old file that failed keeps its name there.
    if (failing >= 0 && failing % 2 == 0)
        names.removeAt(failing);
    QCOMPARE(Entries(dir.path()), names);
}

void TestReplacedFile::sweep_removesOnlyStaleTemporaries()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dead = QString::number(DeadPid());
    const QString mine = QString::number(QCoreApplication::applicationPid());
    // One name carries the id of a process that is gone, the other two carry no process id at all.
    const QStringList swept = {".vrk-" + dead + "-0123abcd.tmp", ".vrk-report-89abcdef.tmp",
                               "VRK_Pawn.epd.new0000ffff"};
    // Near misses of the swept names: the id of this living process, an extra suffix after .tmp,
    // and names without the hexadecimal part.
    const QStringList kept = {".vrk-" + mine + "-0123abcd.tmp", // a run still writing
                              ".vrk-" + dead + "-0123abcd.tmp.txt", "VRK_Pawn.epd", "notes.tmp",
                              "VRK_Tool.INI"};
    for (const QString &name : swept + kept)
        QVERIFY(WriteFileBytes(dir.filePath(name), "x"));
    QVERIFY(QDir(dir.path()).mkdir(".vrk-" + dead + "-00000000.tmp")); // not a file: left
    // The count covers removed files only: three here, not the folder whose name matches.
    QCOMPARE(SweepStaleTemporaries(dir.path()), int(swept.size()));
    QStringList expected = kept;
    expected.append(".vrk-" + dead + "-00000000.tmp");
    expected.sort();
    QCOMPARE(Entries(dir.path()), expected);
}

void TestReplacedFile::sweep_completesSetOfKilledRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dead = QString::number(DeadPid());
    // The journal ties each temporary to its target, so the names on disk and in the journal are
    // built by the same helper.
    const auto temp = [&](const char *hex) { return ".vrk-" + dead + '-' + hex + ".tmp"; };
    QVERIFY(WriteFileBytes(dir.filePath("a.epd"), "old a"));
    QVERIFY(WriteFileBytes(dir.filePath("b.epd"), "new b")); // renamed before the kill
    QVERIFY(WriteFileBytes(dir.filePath(temp("0000000a")), "new a"));
    QVERIFY(WriteFileBytes(dir.filePath(temp("0000000c")), "outside"));
    QVERIFY(WriteFileBytes(dir.filePath("other"), "not ours"));
    // Each line is a temporary, a slash and its target. The first has its temporary and must be
    // completed. The second has none left, as b.epd was already renamed, and must not disturb
    // b.epd. The third names a target outside the folder and the fourth a source that is not a
    // temporary, so neither may be carried out.
    const QByteArray journal = (temp("0000000a") + "/a.epd\n" + temp("0000000b") + "/b.epd\n" +
                                temp("0000000c") + "/../escaped\n" + "other/c.epd\n")
                                   .toLatin1();
    QVERIFY(WriteFileBytes(dir.filePath(".vrk-set-" + dead + "-00000001.journal"), journal));

    // The journal has to be followed before stale temporaries are removed: in the other order the
    // new bytes of a.epd would be deleted with its temporary, leaving the set half old and half
    // new.
    SweepStaleTemporaries(dir.path());
    QCOMPARE(ReadFileBytes(dir.filePath("a.epd")), QByteArray("new a"));
    QCOMPARE(ReadFileBytes(dir.filePath("b.epd")), QByteArray("new b"));
    // The parent of the temporary folder is where ../escaped would have landed.
    QVERIFY(!QFile::exists(QFileInfo(dir.path()).dir().filePath("escaped")));
    // The journal, and the temporary it could not place, are gone; a file not ours stays.
    QCOMPARE(Entries(dir.path()), (QStringList{"a.epd", "b.epd", "other"}));
}

QTEST_GUILESS_MAIN(TestReplacedFile)
#include "tst_replacedfile.moc"
