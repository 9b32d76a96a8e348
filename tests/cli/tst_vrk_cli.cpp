/*
 * Runs the vrk program on a store in a temporary folder and judges it by what a script would see:
 * exit code, stdout, stderr and the bytes left in VRK_Tool.INI. A fresh two-engine store is laid
 * down before each test function and each data row, so no case sees what another wrote; tests that
 * need other contents write over it before the run. That store is out of order, which lets the
 * tests tell a command that only reads from one that saves, as saving sorts by name and renumbers.
 */
#include "support/TestFiles.h"
#include "support/VrkProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vrk::test::ReadFileBytes;
using vrk::test::StoreLine;

using vrk::test::RunVrk;
using vrk::test::VrkRun;

namespace {} // namespace

// Columns are counted from 0: row number, engine name and Elo rating come first, and suites VRK01
// to VRK50 take six columns each, from 9 to 308. The expected store lines place their values by
// these positions.
class TestVrkCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void show_alignedTable();
    void show_alignsByCharactersNotBytes();
    void show_csvQuotesAndHasAllColumns();
    void show_doesNotWrite();
    void show_namesCannotDriveTheTerminal_data();
    void show_namesCannotDriveTheTerminal();
    void show_columnsListsEveryIndexAndName();
    void quiet_acceptedAndStderrUnchangedWithoutTerminal();
    void set_writesCellAndSaves_data();
    void set_writesCellAndSaves();
    void set_errors_data();
    void set_errors();
    void set_engineName_data();
    void set_engineName();
    void usage_data();
    void usage();
    void unreadableStore_isNeverOverwritten_data();
    void unreadableStore_isNeverOverwritten();

private:
    QString Store() const { return dir_->filePath(QStringLiteral("VRK_Tool.INI")); }
    void WriteStore(const QByteArray &bytes)
    {
        QFile file(Store());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestVrkCli::init()
{
    // Assigning the new folder destroys the previous one, which removes it from disk with its
    // store.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Zeta comes first with row number 4 and alpha second with 9. Sorted without regard to letter
    // case they swap and become 1 and 2; a plain byte order would keep Zeta first.
    WriteStore(StoreLine({"4", "Zeta", "2700", "", "", "800", "8000"}) +
               StoreLine({"9", "alpha, \"the\" first", "3000"}));
}

void TestVrkCli::show_alignedTable()
{
    const VrkRun run = RunVrk(dir_->path(), {QStringLiteral("show")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QStringLiteral("Nr.  Engine")));
    QVERIFY(lines[1].startsWith(QStringLiteral("  1  alpha, \"the\" first  ")));
    QVERIFY(lines[2].startsWith(QStringLiteral("  2  Zeta               ")));
    // Numbers end where their header ends.
    const qsizetype ratingEnd = lines[0].indexOf(QStringLiteral("Elo Rating")) + 10;
    // ratingEnd is the position just past the ten characters of the header. Taking five characters
    // for a four-digit number also checks the blank before it, so the number is right-aligned and
    // not cut.
    QCOMPARE(lines[1].mid(ratingEnd - 5, 5), QStringLiteral(" 3000"));
    QCOMPARE(lines[2].mid(ratingEnd - 5, 5), QStringLiteral(" 2700"));
}

// Names beyond ASCII take more bytes than characters in the UTF-8 output: the columns still
// line up by characters.
void TestVrkCli::show_alignsByCharactersNotBytes()
{
    WriteStore(StoreLine({"1", "Caf\xe9 \xc6", "2500"}) + StoreLine({"2", "Zeta Long", "2700"}));
    const VrkRun run = RunVrk(dir_->path(), {QStringLiteral("show")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // The six characters of this name and 11 blanks reach the same place as the nine of Zeta Long
    // and 8 blanks: 17 either way. Counting UTF-8 bytes would make this name 8 long and pull its
    // number two places left.
    QCOMPARE(lines[1], QStringLiteral("  1  Caf\u00e9 \u00c6           2500"));
    QCOMPARE(lines[2], QStringLiteral("  2  Zeta Long        2700"));
}

void TestVrkCli::show_csvQuotesAndHasAllColumns()
{
    const VrkRun run = RunVrk(dir_->path(), {QStringLiteral("show"), QStringLiteral("--csv")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].count(u','), 308);
    QVERIFY(lines[0].startsWith(QStringLiteral("Nr.,Engine,Elo Rating,")));
    // The six columns of a suite share its name as their header, so the last two read the same.
    QVERIFY(lines[0].endsWith(QStringLiteral(",VRK50,VRK50")));
    QVERIFY(lines[1].startsWith(QStringLiteral("1,\"alpha, \"\"the\"\" first\",3000,")));
    // Empty cells keep their commas, so 800 stays in column 5 after two empty ones.
    QVERIFY(lines[2].startsWith(QStringLiteral("2,Zeta,2700,,,800,8000,")));
}

void TestVrkCli::show_namesCannotDriveTheTerminal_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("aligned") << QStringList{QStringLiteral("show")}
                             << QStringLiteral("x\\x1b[7mINV\\x07ERTED  ");
    QTest::newRow("csv") << QStringList{QStringLiteral("show"), QStringLiteral("--csv")}
                         << QStringLiteral(",x\\x1b[7mINV\\x07ERTED,");
}

void TestVrkCli::show_namesCannotDriveTheTerminal()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
    // and the E of ERTED is one.
    WriteStore(StoreLine({"1",
                          "x\x1b[7mINV\x07"
                          "ERTED",
                          "2800"}) +
               StoreLine({"2", "=HYPERLINK(\"http://h\")", "-12"}));
    const VrkRun run = RunVrk(dir_->path(), args);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(!run.out.contains(QChar(0x1b)) && !run.out.contains(QChar(0x07)), qPrintable(run.out));
    QVERIFY2(run.out.contains(expected), qPrintable(run.out));
    // The engine whose name starts with = sorts before x, so its record is number 1 although the
    // store has it as 2. The CR LF in the pattern ties the match to the start of a record.
    if (args.contains(QStringLiteral("--csv"))) {
        // A formula name is text for a spreadsheet; a signed number stays a number.
        QVERIFY2(run.out.contains(QStringLiteral("\r\n1,\"'=HYPERLINK(\"\"http://h\"\")\",-12,")),
                 qPrintable(run.out));
    }
}

void TestVrkCli::show_doesNotWrite()
{
    // Since show prints these rows sorted and renumbered, writing its view back would change the
    // bytes and fail the comparison.
    const QByteArray before = ReadFileBytes(Store());
    QCOMPARE(RunVrk(dir_->path(), {QStringLiteral("show")}).exitCode, 0);
    QCOMPARE(ReadFileBytes(Store()), before);
}

void TestVrkCli::show_columnsListsEveryIndexAndName()
{
    const VrkRun run = RunVrk(dir_->path(), {QStringLiteral("show"), QStringLiteral("--columns")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // One line per column, in order, so the line at position n describes column n and the last is
    // 308.
    QCOMPARE(lines.size(), 309);
    QCOMPARE(lines[0], QStringLiteral("  0  Nr."));
    QCOMPARE(lines[2], QStringLiteral("  2  Elo Rating"));
    QCOMPARE(lines[9], QStringLiteral("  9  VRK01.Best Moves"));
    QCOMPARE(lines[14], QStringLiteral(" 14  VRK01.Time"));
    QCOMPARE(lines[308], QStringLiteral("308  VRK50.Time"));
    // Every listed name is one vrk set takes for that column.
    const QStringList name = lines[12].mid(5).split(u'.');
    QCOMPARE(name, (QStringList{QStringLiteral("VRK01"), QStringLiteral("Max Score")}));
}

void TestVrkCli::quiet_acceptedAndStderrUnchangedWithoutTerminal()
{
    // Not a terminal here: no progress bar either way, so --quiet changes nothing a script sees.
    const QStringList estimate = {QStringLiteral("estimate")};
    const VrkRun plain = RunVrk(dir_->path(), estimate);
    for (const QString &quiet : {QStringLiteral("--quiet"), QStringLiteral("-q")}) {
        const VrkRun run = RunVrk(dir_->path(), QStringList{quiet} + estimate);
        QCOMPARE(run.exitCode, plain.exitCode);
        QCOMPARE(run.out, plain.out);
        QCOMPARE(run.err, plain.err);
    }
}

// Each row gives the line that must stand for Zeta after the save. It is row 2, not the 4 of the
// fixture, because saving sorts alpha first and renumbers both.
void TestVrkCli::set_writesCellAndSaves_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("zetaLine");
    QTest::newRow("by header") << QStringLiteral("Zeta") << QStringLiteral("Elo Rating")
                               << QStringLiteral("2750")
                               << StoreLine({"2", "Zeta", "2750", "", "", "800", "8000"});
    // The 7 lands at index 9 of the line. The blanks around the engine's name are ignored when it
    // is looked up.
    QTest::newRow("by index, trimmed name")
        << QStringLiteral(" Zeta ") << QStringLiteral("9") << QStringLiteral("7")
        << StoreLine({"2", "Zeta", "2700", "", "", "800", "8000", "", "", "7"});
    // A text that starts with a minus sign must reach the cell and not be taken for an option.
    QTest::newRow("negative number")
        << QStringLiteral("Zeta") << QStringLiteral("Move Elo Diff") << QStringLiteral("-17")
        << StoreLine({"2", "Zeta", "2700", "", "", "800", "8000", "-17"});
    // Without a suite prefix the header means column 5, not VRK01.Best Moves in column 9; the
    // blanks around 801 are not stored.
    QTest::newRow("header ignoring case")
        << QStringLiteral("Zeta") << QStringLiteral("best moves") << QStringLiteral(" 801 ")
        << StoreLine({"2", "Zeta", "2700", "", "", "801", "8000"});
    // Score is the third of the suite's six columns: 9 + 2 gives index 11.
    QTest::newRow("suite column by name")
        << QStringLiteral("Zeta") << QStringLiteral("VRK01.Score") << QStringLiteral("65")
        << StoreLine({"2", "Zeta", "2700", "", "", "800", "8000", "", "", "", "", "65"});
    QTest::newRow("suite column, case and blanks ignored")
        << QStringLiteral("Zeta") << QStringLiteral("vrk01.maxscore") << QStringLiteral("100")
        << StoreLine({"2", "Zeta", "2700", "", "", "800", "8000", "", "", "", "", "", "100"});
}

void TestVrkCli::set_writesCellAndSaves()
{
    QFETCH(QString, engine);
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(QByteArray, zetaLine);
    const VrkRun run = RunVrk(dir_->path(), {QStringLiteral("set"), engine, column, text});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(ReadFileBytes(Store()), StoreLine({"1", "alpha, \"the\" first", "3000"}) + zetaLine);
}

// Exit code 1 means the request was well formed but this store cannot serve it; 2 means the
// arguments themselves are wrong.
void TestVrkCli::set_errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // The store has Zeta: looking up the engine to change heeds letter case, unlike the check for
    // duplicate names when renaming.
    QTest::newRow("unknown engine")
        << QStringList{"set", "zeta", "2", "1"} << 1 << QStringLiteral("no engine named 'zeta'");
    QTest::newRow("unknown column") << QStringList{"set", "Zeta", "Rating", "1"} << 2
                                    << QStringLiteral("unknown column 'Rating'");
    // Column 0 holds the row number, which saving assigns, so it cannot be set.
    QTest::newRow("column 0") << QStringList{"set", "Zeta", "0", "1"} << 2
                              << QStringLiteral("out of range");
    QTest::newRow("column 309") << QStringList{"set", "Zeta", "309", "1"} << 2
                                << QStringLiteral("out of range");
    QTest::newRow("suite header names six")
        << QStringList{"set", "Zeta", "VRK01", "1"} << 2 << QStringLiteral("names 6 columns");
    // The store ends each field with a semicolon, so one inside a text would split the cell in
    // two.
    QTest::newRow("semicolon") << QStringList{"set", "Zeta", "2", "1;2"} << 2
                               << QStringLiteral("\";\"");
    QTest::newRow("missing text") << QStringList{"set", "Zeta", "2"} << 2
                                  << QStringLiteral("expected ENGINE COLUMN TEXT");
    QTest::newRow("unknown option")
        << QStringList{"set", "--bogus", "Zeta", "2", "1"} << 2 << QStringLiteral("bogus");
}

void TestVrkCli::set_errors()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QByteArray before = ReadFileBytes(Store());
    const VrkRun run = RunVrk(dir_->path(), args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    if (exitCode == 2)
        QCOMPARE(ReadFileBytes(Store()), before); // a usage error touches nothing
}

void TestVrkCli::set_engineName_data()
{
    // The store: "?? X" (a name the store made of one above U+00FF), "alpha", "Zeta".
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QByteArray>("zetaLine"); // empty: the store is unchanged
    QTest::newRow("another engine's name in other letter case: refused")
        << QStringLiteral("ALPHA") << 1
        << QStringLiteral("vrk: cannot rename 'Zeta': another engine is already named \"alpha\" "
                          "(row 2; names are compared ignoring letter case)\n")
        << QByteArray();
    QTest::newRow("a name the store writes as another's: refused")
        << QStringLiteral("日本 X") << 1
        << QStringLiteral("vrk: cannot rename 'Zeta': \"日本 X\" would be stored as \"?? X\", "
                          "the name of \"?? X\" (row 1)\n")
        << QByteArray();
    // The row being renamed is left out of the duplicate check, or changing only letter case would
    // be refused.
    QTest::newRow("its own name in other letter case")
        << QStringLiteral("ZETA") << 0 << QString() << StoreLine({"3", "ZETA", "2700"});
    // The a and the combining acute U+0301 join to U+00E1, which fits the store's one byte, so
    // nothing is lost and nothing is said.
    QTest::newRow("decomposed accent stored composed")
        << QStringLiteral("Zeta\u0301") << 0 << QString() << StoreLine({"3", "Zet\xe1", "2700"});
    // Losing a character is no failure when no other engine has the resulting name: exit code 0,
    // with the note on stderr.
    QTest::newRow("a character above U+00FF: saved and told")
        << QStringLiteral("Zeta 日") << 0
        << QStringLiteral("vrk: \"Zeta 日\" is stored as \"Zeta ?\" (the store holds no "
                          "character above U+00FF)\n")
        << StoreLine({"3", "Zeta ?", "2700"});
}

void TestVrkCli::set_engineName()
{
    QFETCH(QString, name);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QByteArray, zetaLine);
    const QByteArray others = StoreLine({"1", "?? X", "2600"}) + StoreLine({"2", "alpha", "3000"});
    const QByteArray before = others + StoreLine({"3", "Zeta", "2700"});
    WriteStore(before);
    const VrkRun run = RunVrk(dir_->path(), {QStringLiteral("set"), QStringLiteral("Zeta"),
                                             QStringLiteral("Engine"), name});
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, err);
    QCOMPARE(ReadFileBytes(Store()), zetaLine.isEmpty() ? before : others + zetaLine);
}

// Each row fills one of the two expected texts; the other is empty, which any output contains.
void TestVrkCli::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << QStringLiteral("Usage: vrk [options] COMMAND") << QString();
    QTest::newRow("subcommand help")
        << QStringList{"set", "--help"} << 0
        << QStringLiteral("Usage: vrk set [options] ENGINE COLUMN TEXT") << QString();
    QTest::newRow("version") << QStringList{"--version"} << 0 << QStringLiteral("vrk 1.1")
                             << QString();
    QTest::newRow("no command") << QStringList{} << 2 << QString()
                                << QStringLiteral("no command given");
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << QString()
                                     << QStringLiteral("unknown command 'frobnicate'");
    QTest::newRow("unknown option")
        << QStringList{"--bogus", "show"} << 2 << QString() << QStringLiteral("bogus");
    QTest::newRow("show with argument")
        << QStringList{"show", "x"} << 2 << QString() << QStringLiteral("unexpected argument 'x'");
}

void TestVrkCli::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    const VrkRun run = RunVrk(dir_->path(), args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.out.contains(stdoutHas), qPrintable(run.out));
    QVERIFY2(run.err.contains(stderrHas), qPrintable(run.err));
}

void TestVrkCli::unreadableStore_isNeverOverwritten_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("show") << QStringList{"show"};
    QTest::newRow("set") << QStringList{"set", "Zeta", "2", "1"};
}

void TestVrkCli::unreadableStore_isNeverOverwritten()
{
    QFETCH(QStringList, args);
    // A folder where the store should be cannot be read (even by root); it must survive.
    QVERIFY(QFile::remove(Store()));
    // The folder can be made only once the file that init wrote at this path is gone.
    QVERIFY(QDir().mkpath(Store()));
    // A file inside shows whether the folder itself was kept: replacing it by a new store would
    // take this file away.
    QFile inside(Store() + QStringLiteral("/keep"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.close();
    const VrkRun run = RunVrk(dir_->path(), args);
    // Both commands must fail rather than go on as if the store were empty.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("VRK_Tool.INI")), qPrintable(run.err));
    QVERIFY(QFile::exists(Store() + QStringLiteral("/keep")));
}

QTEST_GUILESS_MAIN(TestVrkCli)
#include "tst_vrk_cli.moc"
