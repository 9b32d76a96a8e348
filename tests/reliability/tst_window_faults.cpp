// The window under faults: a store that cannot be read or saved at start-up, input files that
// vanish or cannot be read between the dialog and the read, outputs that cannot be written.
// The user is told (an error box through the dialog seam), the window stays usable (Busy
// cleared) and a store that was whole stays whole.

#include "ReliabilitySupport.h"
#include "ui/WindowFixture.h"

#include <QLabel>
#include <QTest>

using namespace vrk;
using namespace vrk::test;
using Kind = vrk::ui::ScriptedDialogs::Kind;

namespace {

// Two engines with every suite filled, "Engine 00000" and "Zeta", as a save writes them.
void WriteTwoEngines(const QString &store)
{
    EngineTable table;
    FillTable(table, 2);
    table.SetCell(ColEngine, 2, QStringLiteral("Zeta"));
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store).failure);
}

// Makes `path` unreadable in the way named: gone, a folder, or a read that fails (EIO).
void Spoil(const QString &path, const QString &how)
{
    QFile::remove(path);
    if (how == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (how == QLatin1String("eio"))
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
    else if (how == QLatin1String("loop"))
        QVERIFY(QFile::link(QFileInfo(path).fileName(), path));
}

} // namespace

class TestWindowFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startUp_unreadableStore_toldAndNeverSaved_data();
    void startUp_unreadableStore_toldAndNeverSaved();
    void startUp_storeCannotBeSaved_told();
    void inputFile_goneOrUnreadable_toldAndStoreKept_data();
    void inputFile_goneOrUnreadable_toldAndStoreKept();
    void epdInput_gone_classificationFinishes();
    void output_blocked_toldAndRestWritten_data();
    void output_blocked_toldAndRestWritten();
};

void TestWindowFaults::startUp_unreadableStore_toldAndNeverSaved_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("store is a folder") << QStringLiteral("folder");
    QTest::newRow("store is a link to itself") << QStringLiteral("loop");
    QTest::newRow("reading the store fails") << QStringLiteral("eio");
}

void TestWindowFaults::startUp_unreadableStore_toldAndNeverSaved()
{
    QFETCH(QString, how);
    WindowFixture fixture;
    Spoil(fixture.StorePath(), how);
    if (how == QLatin1String("folder"))
        QVERIFY(WriteFileBytes(fixture.StorePath() + QStringLiteral("/inside"), "keep"));
    const auto before = FolderSnapshot(fixture.dir.path());
    TForm1 &form = fixture.Show();
    const QStringList errors = fixture.dialogs->TextsOf(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("VRK_Tool.INI")), qPrintable(errors.first()));
    // No start-up save; only the window's own lock, held for its life, is new.
    auto now = FolderSnapshot(fixture.dir.path());
    QVERIFY(now.remove(QStringLiteral("VRK_Tool.INI.window.lock")));
    QCOMPARE(now, before);

    // An operation that would save afterwards refuses to replace the store it could not read.
    form.Button10Click();
    QVERIFY(!form.Busy);
    QCOMPARE(fixture.dialogs->TextsOf(Kind::Error).size(), 2);
    const auto after = FolderSnapshot(fixture.dir.path());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
}

void TestWindowFaults::startUp_storeCannotBeSaved_told()
{
    WindowFixture fixture;
    TForm1 &form = fixture.Show(QStringLiteral("/proc"));
    const QStringList errors = fixture.dialogs->TextsOf(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first(),
             QStringLiteral("The data folder /proc is read-only.\n\nThe table is shown as it is "
                            "stored, but nothing can be saved there: typing is off, and "
                            "operations that would save say so before they run."));
    QVERIFY(form.StoreIsReadOnly());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/VRK_Tool.INI")));
}

void TestWindowFaults::inputFile_goneOrUnreadable_toldAndStoreKept_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("how");
    for (const char *handler : {"result file", "extra file"}) {
        for (const char *how : {"gone", "folder", "eio"}) {
            QTest::addRow("%s %s", handler, how)
                << QString::fromLatin1(handler) << QString::fromLatin1(how);
        }
    }
}

void TestWindowFaults::inputFile_goneOrUnreadable_toldAndStoreKept()
{
    QFETCH(QString, handler);
    QFETCH(QString, how);
    WindowFixture fixture;
    WriteTwoEngines(fixture.StorePath());
    TForm1 &form = fixture.Show();
    QCOMPARE(fixture.dialogs->calls.size(), size_t(0));
    const QByteArray before = ReadFileBytes(fixture.StorePath());

    // The dialog saw the file; it is gone or spoilt by the time it is read.
    const QString path = fixture.dir.filePath(QStringLiteral("input.txt"));
    QVERIFY(WriteFileBytes(path, "[MaxValues]\r\nnEngines=1\r\n"));
    fixture.dialogs->files.push_back(path);
    Spoil(path, how);
    if (handler == QLatin1String("result file"))
        form.Button2Click();
    else
        form.Button3Click();
    QVERIFY(!form.Busy);
    const QStringList errors = fixture.dialogs->TextsOf(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("input.txt")), qPrintable(errors.first()));
    QVERIFY(
        fixture.dialogs->TextsOf(Kind::Message).isEmpty()); // no restart message after a failure
    QCOMPARE(ReadFileBytes(fixture.StorePath()), before);
}

void TestWindowFaults::epdInput_gone_classificationFinishes()
{
    WindowFixture fixture;
    TForm1 &form = fixture.Show();
    const QString epd = fixture.dir.filePath(QStringLiteral("suite.epd"));
    QVERIFY(WriteFileBytes(epd, "8/8/8/8/8/8/8/K6k w - - bm Kb2;\r\n"));
    fixture.dialogs->files.push_back(epd);
    form.Button6Click();
    QCOMPARE(form.EpdState.InputCount(), 1);
    QVERIFY(QFile::remove(epd));
    form.Button7Click();
    QVERIFY(!form.Busy);
    // As the classification describes it: reading stops at the file, the six files are still
    // written, "finished !" is shown and the entry stays listed.
    QVERIFY(form.Label4->text().startsWith(QStringLiteral("finished ! ")));
    QCOMPARE(form.EpdState.InputCount(), 1);
    for (int k = 0; k < EpdClassCount; ++k)
        QVERIFY(QFileInfo(fixture.dir.filePath(EpdOutputFileName(k))).isFile());
}

void TestWindowFaults::output_blocked_toldAndRestWritten_data()
{
    QTest::addColumn<QString>("output");
    QTest::newRow("separate report") << QStringLiteral("Zeta.html");
    QTest::newRow("compound report") << QStringLiteral("VRK_Tool.html");
    QTest::newRow("EPD output file") << QStringLiteral("VRK_Queen.epd");
}

void TestWindowFaults::output_blocked_toldAndRestWritten()
{
    QFETCH(QString, output);
    WindowFixture fixture;
    WriteTwoEngines(fixture.StorePath());
    TForm1 &form = fixture.Show();
    // A folder where the output file should go stops even root.
    QVERIFY(QDir().mkpath(fixture.dir.filePath(output)));
    if (output == QLatin1String("Zeta.html")) {
        form.Button4Click();
        QVERIFY(QFileInfo(fixture.dir.filePath(QStringLiteral("Engine 00000.html"))).isFile());
    } else if (output == QLatin1String("VRK_Tool.html")) {
        form.Button10Click();
    } else {
        const QString epd = fixture.dir.filePath(QStringLiteral("suite.epd"));
        QVERIFY(WriteFileBytes(epd, "8/8/8/8/8/8/8/K6k w - - bm Kb2;\r\n"));
        fixture.dialogs->files.push_back(epd);
        form.Button6Click();
        form.Button7Click();
        // The six EPD files are one set: none is written, not even the king's before it.
        QVERIFY(!QFileInfo::exists(fixture.dir.filePath(QStringLiteral("VRK_King.epd"))));
    }
    QVERIFY(!form.Busy);
    const QStringList errors = fixture.dialogs->TextsOf(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(output), qPrintable(errors.first()));
    QVERIFY(QFileInfo(fixture.dir.filePath(output)).isDir());
    EngineTable reloaded;
    SetEngineTableHeaders(reloaded);
    QCOMPARE(LoadEngineTable(reloaded, fixture.StorePath()).engines, 2);
}

QTEST_MAIN(TestWindowFaults)
#include "tst_window_faults.moc"
