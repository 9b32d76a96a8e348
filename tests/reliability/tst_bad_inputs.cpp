// One table of bad inputs run through every reader: the store, the extra-data merge, the INI
// reader with the result import, the EPD classification, and the reports on the same kinds of
// text as engine names. Each case names its expected outcome (the documented reading or a
// clear refusal); every case also checks that the process goes on and the store stays whole.

#include "ReliabilitySupport.h"
#include "core/EngineStore.h"
#include "core/WholeFile.h"
#include "epd/EpdClassification.h"
#include "import/ExtraMerge.h"
#include "import/IniFile.h"
#include "import/ResultImport.h"
#include "report/ReportTable.h"
#include "report/Reports.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace vrk;
using namespace vrk::test;

namespace {

constexpr qsizetype BigLine = 50 * 1024 * 1024;

QByteArray Garbage(qsizetype size)
{
    std::mt19937 random(8);
    QByteArray bytes(size, '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

QByteArray Utf16(const QString &text, bool bigEndian, bool bom)
{
    QByteArray bytes;
    if (bom)
        bytes += bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

// A result file of one section for engine 1, EPD index 1, with the given lines in it.
QByteArray Result(const QByteArray &body, const QByteArray &count = "1")
{
    return "[MaxValues]\r\nnEngines=" + count + "\r\n\r\n[Engine0001.Epd0000001]\r\n" + body;
}

const QByteArray Epd = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// The bad inputs by name, in the form each reader takes. An empty result: no such case for it.
QByteArray Input(const QString &reader, const QString &name)
{
    const bool store = reader == QLatin1String("store") || reader == QLatin1String("merge");
    const bool import = reader == QLatin1String("import");
    const auto pick = [&](QByteArray forStore, QByteArray forImport, QByteArray forEpd) {
        return store ? forStore : import ? forImport : forEpd;
    };
    if (name == QLatin1String("empty file"))
        return QByteArray();
    if (name == QLatin1String("binary garbage"))
        return Garbage(64 * 1024);
    if (name == QLatin1String("NUL bytes only"))
        return QByteArray(4096, '\0');
    if (name == QLatin1String("NUL inside a line"))
        return pick(StoreLine({"1", QByteArray("Al\0pha", 6), "2800"}),
                    Result(QByteArray("Engine=Al\0pha\r\nEPD=VRK01.epd\r\nScore=1/2\r\n", 40)),
                    Epd + QByteArray(" bm N\0f3; id \"n\";\r\n", 19));
    if (name == QLatin1String("0x1A mid-file"))
        return pick(StoreLine({"1", "Before"}) + "\x1A" + StoreLine({"2", "After"}),
                    Result("Engine=Before\r\nEPD=VRK01.epd\r\n\x1AScore=1/2\r\n"),
                    Epd + " bm Nf3;\r\n\x1A" + Epd + " bm Qd1;\r\n");
    if (name == QLatin1String("50 MB single line"))
        return pick("1;" + QByteArray(BigLine, 'n') + ";2800;",
                    Result("Engine=" + QByteArray(BigLine, 'n') + "\r\nEPD=VRK01.epd\r\nScore=1/2"),
                    Epd + " bm Nf3; " + QByteArray(BigLine, 'c'));
    if (name == QLatin1String("10,000 fields on a line")) {
        QByteArray many;
        for (int i = 0; i < 10000; ++i)
            many += QByteArray::number(i % 10) + (import ? "/" : ";");
        return pick("1;Wide;" + many + "\r\n",
                    Result("Engine=Wide\r\nEPD=VRK01.epd\r\nScore=" + many + "\r\n"),
                    Epd + " bm Nf3; " + many.replace('/', ';') + "\r\n");
    }
    if (name == QLatin1String("signs, exponents, blanks, overflow"))
        return pick(
            StoreLine({"+1", "Numbers", "+2800", " 1e3 ", "99999999999999999999", "-5", "- 7"}),
            Result("Engine=Numbers\r\nEPD=VRK01.epd\r\nScore=+12/-3\r\nPts=1e3/2\r\n"
                   "TimeNeeded=99999999999999999999/1\r\n"),
            Epd + " bm +Nf3 1e3; c0 \"99999999999999999999\";\r\n");
    if (name == QLatin1String("negative counts and times"))
        return pick(
            StoreLine({"-1", "Negative", "-2800", "", "", "-800", "-8000", "", "", "-7", "-10"}),
            Result("Engine=Negative\r\nEPD=VRK01.epd\r\nScore=-7/-10\r\nPts=-70/"
                   "-100\r\nTimeNeeded=-1/-2\r\n"),
            Epd + " bm -Nf3;\r\n");
    if (name == QLatin1String("names with / .. < and quotes"))
        return pick(StoreLine({"1", "../../x/<script>\"q\"'"}),
                    Result("Engine=\"../../x/<script>;\"q\"'\"\r\nEPD=VRK01.epd\r\nScore=1/2\r\n"),
                    Epd + " bm Nf3; id \"../../x/<script>\";\r\n");
    if (name == QLatin1String("characters above U+00FF (UTF-8)"))
        return pick(StoreLine({"1", QStringLiteral("\u0141\u00f3d\u017a").toUtf8()}),
                    Result("Engine=" + QStringLiteral("\u0141\u00f3d\u017a").toUtf8() +
                           "\r\nEPD=VRK01.epd\r\n"),
                    Epd + " bm Nf3; id \"" + QStringLiteral("\u0141\u00f3d\u017a").toUtf8() +
                        "\";\r\n");
    if (name == QLatin1String("4-byte UTF-8"))
        return pick(StoreLine({"1", "Engine \xF0\x9F\x98\x80"}),
                    Result("Engine=Engine \xF0\x9F\x98\x80\r\nEPD=VRK01.epd\r\n"),
                    Epd + " bm Nf3; id \"\xF0\x9F\x98\x80\";\r\n");
    if (name == QLatin1String("invalid UTF-8"))
        return pick(StoreLine({"1", "Bad \xFF\xFE\xC3("}),
                    Result("Engine=Bad \xFF\xFE\xC3(\r\nEPD=VRK01.epd\r\n"),
                    Epd + " bm Nf3; id \"\xFF\xC3(\";\r\n");
    if (name == QLatin1String("UTF-16 LE with BOM") ||
        name == QLatin1String("UTF-16 BE without BOM")) {
        const bool bom = name.contains(QLatin1String("with BOM"));
        const bool be = name.contains(QLatin1String("BE"));
        const QString text =
            store ? QStringLiteral("1;Sixteen;2800;\r\n")
            : import
                ? QString::fromLatin1(Result("Engine=Sixteen\r\nEPD=VRK01.epd\r\nScore=1/2\r\n"))
                : QString::fromLatin1(Epd + " bm Nf3;\r\n");
        return Utf16(text, be, bom);
    }
    if (name == QLatin1String("CR-only line ends"))
        return pick("1;First;\r2;Second;\r",
                    "[MaxValues]\rnEngines=1\r[Engine0001.Epd0000001]\rEngine=CR\rEPD=VRK01."
                    "epd\rScore=1/2\r",
                    Epd + " bm Nf3;\r" + Epd + " bm Qd1;\r");
    if (name == QLatin1String("sections and keys repeated"))
        return pick(StoreLine({"1", "Twice", "1"}) + StoreLine({"2", "twice", "", "2"}),
                    "[MaxValues]\r\nnEngines=1\r\nnEngines=7\r\n[maxvalues]\r\nnEngines=9\r\n"
                    "[Engine0001.Epd0000001]\r\nEngine=First\r\nENGINE=Second\r\nEPD=VRK01.epd\r\n"
                    "[ENGINE0001.EPD0000001]\r\nEngine=Third\r\n",
                    Epd + " bm Nf3;\r\n" + Epd + " bm Nf3;\r\n");
    if (name == QLatin1String("nEngines 1,000,000 with few sections") && import)
        return Result("Engine=Few\r\nEPD=VRK01.epd\r\nScore=1/2\r\n", "1000000");
    if (name == QLatin1String("EPD value of 10,000 characters") && import)
        return Result("Engine=Long\r\nEPD=VRK01" + QByteArray(10000, 'x') +
                      ".epd\r\nScore=1/2\r\n");
    for (const char *suite : {"00", "51", "-1", "99"}) {
        if (name == QLatin1String("suite ") + QLatin1String(suite) && import)
            return Result("Engine=Suite\r\nEPD=VRK" + QByteArray(suite) + ".epd\r\nScore=1/2\r\n");
    }
    return QByteArray();
}

} // namespace

namespace {

// Resident memory of this process (kB) as the kernel counts it: now, and the peak since the
// last ResetPeakMemory.
qint64 StatusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts the peak (VmHWM) afresh at the present size; false where the kernel does not allow it,
// and under Address- or ThreadSanitizer, whose shadow memory (and quarantine of freed blocks)
// would count.
bool ResetPeakMemory()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#endif
#endif
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
}

// A file of `size` bytes that takes no room on the disk: the given head, a hole of NUL bytes
// (no line end in it) and the given tail.
bool WriteSparse(const QString &path, qint64 size, const QByteArray &head, const QByteArray &tail)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() ||
        !file.resize(size - tail.size()) || !file.seek(size - tail.size()))
        return false;
    return file.write(tail) == tail.size();
}

} // namespace

class TestBadInputs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void store_data();
    void store();
    void merge_data();
    void merge();
    void import_data();
    void import();
    void importTwice_sameTable_data();
    void importTwice_sameTable();
    void importHighEngineNumber_finishes_data();
    void importHighEngineNumber_finishes();
    void largeInputs_data();
    void largeInputs();
    void classify_data();
    void classify();
    void reportNames_data();
    void reportNames();
    void reportHugeNumbers_totalsSaturate_data();
    void reportHugeNumbers_totalsSaturate();

private:
    QString Write(const QString &name, const QByteArray &bytes);
    // A store with one engine, as a save wrote it, that failed readers must leave whole.
    void WriteOldStore();
    void CheckStoreReadsBack();

    std::unique_ptr<QTemporaryDir> dir_;
    QString store_;
    QByteArray oldStore_;
};

void TestBadInputs::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    store_ = StorePath(dir_->path());
    WriteOldStore();
}

QString TestBadInputs::Write(const QString &name, const QByteArray &bytes)
{
    const QString path = dir_->filePath(name);
    if (!WriteFileBytes(path, bytes))
        return QString();
    return path;
}

void TestBadInputs::WriteOldStore()
{
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(ColEngine, 1, QStringLiteral("Known"));
    table.SetCell(ColEloRating, 1, QStringLiteral("2800"));
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store_).failure);
    oldStore_ = ReadFileBytes(store_);
}

void TestBadInputs::CheckStoreReadsBack()
{
    EngineTable table;
    SetEngineTableHeaders(table);
    QCOMPARE(LoadEngineTable(table, store_).status, LoadResult::Loaded);
    const QByteArray bytes = ReadFileBytes(store_);
    QCOMPARE(bytes.count(';'), qsizetype(bytes.count('\n')) * EngineColumnCount);
}

namespace {

const QStringList CommonInputs = {
    "empty file",
    "binary garbage",
    "NUL bytes only",
    "NUL inside a line",
    "0x1A mid-file",
    "50 MB single line",
    "10,000 fields on a line",
    "signs, exponents, blanks, overflow",
    "negative counts and times",
    "names with / .. < and quotes",
    "characters above U+00FF (UTF-8)",
    "4-byte UTF-8",
    "invalid UTF-8",
    "UTF-16 LE with BOM",
    "UTF-16 BE without BOM",
    "CR-only line ends",
    "sections and keys repeated",
};

} // namespace

// Engines of a store that the load refuses as no store at all.
constexpr int Refused = -2;

void TestBadInputs::store_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("engines");
    QTest::addColumn<QString>("firstName"); // name of row 1 as read, byte for byte as Latin-1
    const QList<std::tuple<const char *, int, QString>> cases = {
        {"empty file", 0, QString()},
        // No line of it is a store line: refused, so that no save wipes it.
        {"binary garbage", Refused, QString()},
        {"NUL bytes only", 0, QString()},
        {"NUL inside a line", 1, QString::fromLatin1("Al\0pha", 6)},
        {"0x1A mid-file", 1, QStringLiteral("Before")},
        {"50 MB single line", 1, QString(BigLine, u'n')},
        {"10,000 fields on a line", 1, QStringLiteral("Wide")},
        {"signs, exponents, blanks, overflow", 1, QStringLiteral("Numbers")},
        {"negative counts and times", 1, QStringLiteral("Negative")},
        {"names with / .. < and quotes", 1, QStringLiteral("../../x/<script>\"q\"'")},
        // Valid UTF-8 with multi-byte sequences is read as UTF-8; anything else byte by byte.
        // A character above U+00FF is held as the "?" the save writes (the line is set aside).
        {"characters above U+00FF (UTF-8)", 1, QStringLiteral("?\u00f3d?")},
        {"4-byte UTF-8", 1, QStringLiteral("Engine ?")},
        {"invalid UTF-8", 1, QString::fromLatin1("Bad \xFF\xFE\xC3(")},
        {"UTF-16 LE with BOM", Refused, QString()},
        {"UTF-16 BE without BOM", 1, QString::fromLatin1("S\0i\0x\0t\0e\0e\0n", 13)},
        // CR bytes are dropped wherever they stand: one line.
        {"CR-only line ends", 1, QStringLiteral("First")},
        {"sections and keys repeated", 1, QStringLiteral("twice")},
    };
    for (const auto &[input, engines, name] : cases)
        QTest::newRow(input) << QString::fromLatin1(input) << engines << name;
}

void TestBadInputs::store()
{
    QFETCH(QString, input);
    QFETCH(int, engines);
    QFETCH(QString, firstName);
    QVERIFY(WriteFileBytes(store_, Input(QStringLiteral("store"), input)));
    EngineTable table;
    SetEngineTableHeaders(table);
    const LoadResult loaded = LoadEngineTable(table, store_);
    QCOMPARE(loaded.status, engines == Refused ? LoadResult::Unreadable : LoadResult::Loaded);
    if (engines >= 0)
        QCOMPARE(loaded.engines, engines);
    if (!firstName.isNull())
        QVERIFY2(table.Cell(ColEngine, 1) == firstName,
                 qPrintable(table.Cell(ColEngine, 1).left(60)));
    if (input == QLatin1String("10,000 fields on a line"))
        QCOMPARE(table.Cell(EngineColumnCount - 1, 1),
                 QString::number((EngineColumnCount - 3) % 10));
    if (input == QLatin1String("sections and keys repeated")) {
        QCOMPARE(table.Cell(ColEloRating, 1), QString()); // the later line's empty field wins
        QCOMPARE(table.Cell(ColMoveEstimate, 1), QStringLiteral("2"));
    }
    if (input == QLatin1String("CR-only line ends"))
        QCOMPARE(table.Cell(ColMoveEstimate, 1), QStringLiteral("Second"));

    // The save that follows start-up, and a reload: the same table, also where the load set
    // a line aside (the table already holds what the save writes).
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store_).failure);
    EngineTable reloaded;
    SetEngineTableHeaders(reloaded);
    QCOMPARE(LoadEngineTable(reloaded, store_).engines, loaded.engines);
    QString difference;
    QVERIFY2(SameCells(table, reloaded, &difference), qPrintable(difference));
    CheckStoreReadsBack();
}

void TestBadInputs::merge_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("newEngines");
    const QList<std::pair<const char *, int>> cases = {
        {"empty file", Refused},
        {"binary garbage", Refused},
        {"NUL bytes only", Refused},
        {"NUL inside a line", 1},
        {"0x1A mid-file", 1},
        {"50 MB single line", 1},
        {"10,000 fields on a line", 1},
        {"signs, exponents, blanks, overflow", 1},
        {"negative counts and times", 1},
        {"names with / .. < and quotes", 1},
        {"characters above U+00FF (UTF-8)", 1},
        {"4-byte UTF-8", 1},
        {"invalid UTF-8", 1},
        {"UTF-16 LE with BOM", Refused},
        {"UTF-16 BE without BOM", 1},
        {"CR-only line ends", 1},
        {"sections and keys repeated", 1},
    };
    for (const auto &[input, engines] : cases)
        QTest::newRow(input) << QString::fromLatin1(input) << engines;
}

void TestBadInputs::merge()
{
    QFETCH(QString, input);
    QFETCH(int, newEngines);
    const QString extra = Write(QStringLiteral("extra.ini"), Input(QStringLiteral("merge"), input));
    QVERIFY(!extra.isEmpty());
    EngineTable table;
    SetEngineTableHeaders(table);
    QCOMPARE(LoadEngineTable(table, store_).engines, 1);
    QByteArray bytes;
    QVERIFY(!ReadWholeFile(extra, bytes));
    const MergeResult merged = MergeExtraIni(table, extra, bytes);
    QCOMPARE(merged.status, newEngines == Refused ? MergeResult::NotAStore : MergeResult::Merged);
    if (merged.status == MergeResult::Merged) {
        const SaveResult saved = SaveEngineTable(table, SuiteStartColumn, store_);
        QVERIFY2(!saved.failure, qPrintable(saved.FailureText()));
    }
    if (newEngines >= 0)
        QCOMPARE(merged.newEngines, newEngines);
    QCOMPARE(table.Cell(ColEngine, 1), QStringLiteral("Known"));
    QCOMPARE(table.Cell(ColEloRating, 1), QStringLiteral("2800")); // a known cell never changes
    CheckStoreReadsBack();
}

void TestBadInputs::import_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<int>("sections");      // -1: not checked
    QTest::addColumn<QString>("firstName"); // the engine row 2 receives (row 1 is "Known")
    const QString none;
    const QList<std::tuple<const char *, bool, int, QString>> cases = {
        {"empty file", false, 0, none},
        {"binary garbage", false, 0, none},
        {"NUL bytes only", false, 0, none},
        {"NUL inside a line", true, 1, QString::fromUtf8("Al\0pha", 6)},
        {"0x1A mid-file", true, 1, QStringLiteral("Before")},
        {"50 MB single line", true, 1, QString(BigLine, u'n')},
        {"10,000 fields on a line", true, 1, QStringLiteral("Wide")},
        {"signs, exponents, blanks, overflow", true, 1, QStringLiteral("Numbers")},
        {"negative counts and times", true, 1, QStringLiteral("Negative")},
        // Quotes unwrapped, ";" stored as ",".
        {"names with / .. < and quotes", true, 1, QStringLiteral("../../x/<script>,\"q\"'")},
        {"characters above U+00FF (UTF-8)", true, 1, QStringLiteral("\u0141\u00f3d\u017a")},
        {"4-byte UTF-8", true, 1, QStringLiteral("Engine \U0001F600")},
        // Not valid UTF-8: ISO 8859-1.
        {"invalid UTF-8", true, 1, QString::fromLatin1("Bad \xFF\xFE\xC3(")},
        {"UTF-16 LE with BOM", true, 1, QStringLiteral("Sixteen")},
        // Without a byte-order mark the NUL bytes are valid UTF-8: no section is found.
        {"UTF-16 BE without BOM", false, 0, none},
        // A lone CR ends no line of a result file: the whole file is one line without a count.
        {"CR-only line ends", false, 0, none},
        // The first section of a name counts, and in it the first key.
        {"sections and keys repeated", true, 1, QStringLiteral("First")},
        {"nEngines 1,000,000 with few sections", true, 1, QStringLiteral("Few")},
        {"EPD value of 10,000 characters", true, 1, QStringLiteral("Long")},
        // A suite outside 1 to 50 skips the whole section, the name included.
        {"suite 00", true, 0, none},
        {"suite 51", true, 0, none},
        {"suite -1", true, 0, none},
        {"suite 99", true, 0, none},
    };
    for (const auto &[input, imported, sections, name] : cases)
        QTest::newRow(input) << QString::fromLatin1(input) << imported << sections << name;
}

void TestBadInputs::import()
{
    QFETCH(QString, input);
    QFETCH(bool, imported);
    QFETCH(int, sections);
    QFETCH(QString, firstName);
    IniFile ini;
    const QString path =
        Write(QStringLiteral("result.txt"), Input(QStringLiteral("import"), input));
    QVERIFY(!ini.Load(path));
    EngineTable table;
    SetEngineTableHeaders(table);
    QCOMPARE(LoadEngineTable(table, store_).engines, 1);
    const ImportResult result = ImportResultFile(table, ini);
    QCOMPARE(result.status == ImportResult::Imported, imported);
    if (!imported) {
        QCOMPARE(ReadFileBytes(store_), oldStore_); // no engine count: the store is not touched
        return;
    }
    const SaveResult saved = SaveEngineTable(table, SuiteStartColumn, store_);
    QVERIFY2(!saved.failure, qPrintable(saved.FailureText()));
    if (sections >= 0)
        QCOMPARE(result.sections, sections);
    if (!firstName.isNull())
        QVERIFY2(table.Cell(ColEngine, 2) == firstName,
                 qPrintable(table.Cell(ColEngine, 2).left(60)));
    if (sections == 0)
        QVERIFY(!table.IsEngineRow(2));
    // Whatever the values, suite cells hold whole numbers or nothing.
    for (int r = 1; r < table.RowCount(); ++r) {
        for (int c = SuiteStartColumn; c < EngineColumnCount; ++c) {
            bool isNumber = table.Cell(c, r).isEmpty();
            if (!isNumber)
                table.Cell(c, r).toLongLong(&isNumber);
            QVERIFY2(isNumber, qPrintable(table.Cell(c, r).left(60)));
        }
    }
    if (input == QLatin1String("signs, exponents, blanks, overflow")) {
        QCOMPARE(table.Cell(SuiteColumn(1, SuiteBestMoves), 2), QStringLiteral("12"));
        QCOMPARE(table.Cell(SuiteColumn(1, SuitePositions), 2), QStringLiteral("-3"));
        QCOMPARE(table.Cell(SuiteColumn(1, SuiteRatedTime), 2), QString()); // overflow: absent
    }
    CheckStoreReadsBack();
}

void TestBadInputs::importTwice_sameTable_data()
{
    QTest::addColumn<QByteArray>("engine");
    QTest::newRow("plain name") << QByteArray("Stockfish");
    QTest::newRow("quoted, trailing blank") << QByteArray("\"Stockfish \"");
    QTest::newRow("quoted, leading blank") << QByteArray("' Stockfish'");
    QTest::newRow("quoted, trailing tab") << QByteArray("\"Stockfish\t\"");
    QTest::newRow("quoted, trailing control character") << QByteArray("\"Stockfish\x01\"");
}

// Importing the same file again must not add rows: the name the file gives is matched to the
// row the first import wrote it into.
void TestBadInputs::importTwice_sameTable()
{
    QFETCH(QByteArray, engine);
    IniFile ini;
    ini.Parse(Result("Engine=" + engine + "\r\nEPD=VRK01.epd\r\nScore=1/2\r\n"));
    EngineTable table;
    SetEngineTableHeaders(table);
    QCOMPARE(ImportResultFile(table, ini).sections, 1);
    const int rows = table.RowCount();
    QStringList once;
    for (int r = 1; r < rows; ++r)
        once.append(table.Cell(ColEngine, r));
    QCOMPARE(ImportResultFile(table, ini).sections, 1);
    QCOMPARE(table.RowCount(), rows);
    QStringList twice;
    for (int r = 1; r < rows; ++r)
        twice.append(table.Cell(ColEngine, r));
    QCOMPARE(twice, once);
}

void TestBadInputs::importHighEngineNumber_finishes_data()
{
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QByteArray>("section");
    QTest::newRow("engine 1,000,000")
        << QByteArray("1000000") << QByteArray("Engine1000000.Epd0000001");
    QTest::newRow("engine 2147483647")
        << QByteArray("2147483647") << QByteArray("Engine2147483647.Epd0000050");
}

// A file of a few bytes must not keep the import busy for hours: the work follows the sections
// the file holds, not the engine numbers it could hold. The pump counts the steps (no clock).
void TestBadInputs::importHighEngineNumber_finishes()
{
    QFETCH(QByteArray, count);
    QFETCH(QByteArray, section);
    IniFile ini;
    ini.Parse("[MaxValues]\r\nnEngines=" + count + "\r\n[" + section +
              "]\r\nEngine=Last\r\nEPD=VRK01.epd\r\nScore=1/2\r\n");
    EngineTable table;
    SetEngineTableHeaders(table);
    struct TooManySteps
    {
    };
    qint64 steps = 0;
    const auto pump = [&steps] {
        if (++steps > 1000000)
            throw TooManySteps();
    };
    bool finished = false;
    ImportResult result;
    try {
        result = ImportResultFile(table, ini, pump);
        finished = true;
    } catch (const TooManySteps &) {
    }
    QVERIFY2(finished, "the import of one section was still going after 1,000,000 steps");
    QCOMPARE(result.sections, 1);
    QCOMPARE(table.Cell(ColEngine, 1), QStringLiteral("Last"));
}

void TestBadInputs::largeInputs_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("refusal"); // part of the message; empty: read
    QTest::addColumn<qint64>("maxGrowthMiB");
    QTest::addColumn<qint64>("maxSteps"); // pump calls; -1: the reader takes no pump

    const QString tooLarge = QStringLiteral("too large (the limit is 1 GiB)");
    const QString longLine = QStringLiteral("a line is longer than 64 MiB");
    const QString device = QStringLiteral("is a device, not a regular file");
    const QString fifo = QStringLiteral("is a pipe (FIFO), not a regular file");
    // A refusal reads at most the 64 MiB of one line; reading the file whole would take 1 GiB.
    constexpr qint64 bound = 320;
    const QList<std::tuple<const char *, const char *, QString, qint64, qint64>> cases = {
        {"import", "1 GiB line", tooLarge, 16, -1},
        {"import", "1 GiB field", tooLarge, 16, -1},
        {"import", "/dev/zero", device, 16, -1},
        {"import", "FIFO", fifo, 16, -1},
        // One step per section present, not 50 per engine number: 1,000,000 empty sections
        // claiming 2,000,000,000 engines.
        {"import", "1,000,000 empty sections", QStringLiteral("was found: nothing imported"), bound,
         3000000},
        {"import", "1,000,000 result sections without keys",
         QStringLiteral("no section names its engine"), bound, 3000000},
        // A name the store could not read back is skipped before it is decoded: one copy.
        {"import", "70 MB name",
         QStringLiteral("1 section(s) skipped: an \"Engine\" name longer "
                        "than 64 MiB"),
         bound, 100},
        {"merge", "1 GiB line", tooLarge, 16, 0},
        {"merge", "1 GiB field", tooLarge, 16, 0},
        {"merge", "/dev/zero", device, 16, 0},
        {"merge", "FIFO", fifo, 16, 0},
        {"store", "1 GiB line", longLine, bound, 10},
        {"store", "1 GiB field", longLine, bound, 10},
        {"store", "/dev/zero", device, 16, 0},
        {"store", "FIFO", fifo, 16, 0},
        {"classify", "1 GiB line", longLine, bound, 10},
        {"classify", "1 GiB field", longLine, bound, 10},
        {"classify", "/dev/zero", device, 16, 0},
        {"classify", "FIFO", fifo, 16, 0},
    };
    for (const auto &[reader, input, refusal, growth, steps] : cases)
        QTest::addRow("%s: %s", reader, input)
            << QString::fromLatin1(reader) << QString::fromLatin1(input) << refusal << growth
            << steps;
}

// Inputs too large to hold, or without an end: refused at once or after reading a bounded part,
// with a message naming the file, never read whole; checked by memory and by steps, not time.
void TestBadInputs::largeInputs()
{
    QFETCH(QString, reader);
    QFETCH(QString, input);
    QFETCH(QString, refusal);
    QFETCH(qint64, maxGrowthMiB);
    QFETCH(qint64, maxSteps);

    QString path = dir_->filePath(QStringLiteral("input"));
    constexpr qint64 GiB = qint64(1) << 30;
    if (input == QLatin1String("1 GiB line")) {
        QVERIFY(WriteSparse(path, GiB, reader == QLatin1String("import") ? "[MaxValues]\nx" : "x",
                            QByteArray()));
    } else if (input == QLatin1String("1 GiB field")) {
        const QByteArray head = reader == QLatin1String("import")
                                    ? "[MaxValues]\r\nnEngines=1\r\n[Engine0001.Epd0000001]\r\n"
                                      "Engine="
                                : reader == QLatin1String("classify") ? Epd + " bm Nf3; id \""
                                                                      : "1;";
        QVERIFY(WriteSparse(path, GiB + 3, head,
                            reader == QLatin1String("classify") ? "\";\n" : ";\r\n"));
    } else if (input == QLatin1String("/dev/zero")) {
        path = input;
    } else if (input == QLatin1String("FIFO")) {
        // No writer ever comes: an open that waited for one would hang the test.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (input == QLatin1String("70 MB name")) {
        QVERIFY(WriteFileBytes(path, "[MaxValues]\r\nnEngines=1\r\n[Engine0001.Epd0000001]\r\n"
                                     "Engine=" +
                                         QByteArray(70 << 20, 'n') +
                                         "\r\nEPD=VRK01.epd\r\nScore=1/2\r\n"));
    } else {
        const bool named = input.contains(QLatin1String("result sections"));
        QByteArray text = "[MaxValues]\r\nnEngines=2000000000\r\n";
        for (int j = 1; j <= 1000000; ++j) {
            text += named ? "[" + ResultSectionName(j, 1).toLatin1() + "]\r\n"
                          : "[Engine" + QByteArray::number(j) + "]\r\n";
        }
        QVERIFY(WriteFileBytes(path, text));
    }

    qint64 steps = 0;
    const auto pump = [&steps] { ++steps; };
    const bool peakKnown = ResetPeakMemory();
    const qint64 before = StatusKb("VmRSS:");
    QString error;
    if (reader == QLatin1String("import")) {
        IniFile ini;
        if (const std::optional<FileFailure> failure = ini.Load(path)) {
            error = failure->Text();
        } else {
            EngineTable table;
            SetEngineTableHeaders(table);
            const ImportResult result = ImportResultFile(table, ini, pump);
            QCOMPARE(result.sections, 0);
            error = QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                    NothingImportedReason(result);
        }
    } else if (reader == QLatin1String("merge")) {
        // Refused as the front ends read it, before the merge could take a step.
        QByteArray bytes;
        const std::optional<FileFailure> failure = ReadWholeFile(path, bytes);
        QVERIFY(failure);
        error = failure->Text();
    } else if (reader == QLatin1String("store")) {
        EngineTable table;
        SetEngineTableHeaders(table);
        const LoadResult loaded = LoadEngineTable(table, path, pump);
        QCOMPARE(loaded.status, LoadResult::Unreadable);
        error = loaded.failure.Text();
    } else {
        EpdClassification classification;
        classification.FixEpdOutputFolder(dir_->path());
        QVERIFY(classification.AddEpdFile(path));
        const EpdClassifyResult result = classification.ClassifyEpdFiles(pump);
        QCOMPARE(result.status, EpdClassifyResult::InputUnreadable);
        error = result.input.Text();
    }
    const qint64 peak = StatusKb("VmHWM:");

    if (refusal.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
    } else {
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    }
    if (maxSteps >= 0)
        QVERIFY2(steps <= maxSteps, qPrintable(QString::number(steps)));
    if (peakKnown && before > 0 && peak > 0) {
        qInfo("%s, %s: peak %lld MiB above the start, %lld steps", qPrintable(reader),
              qPrintable(input), (peak - before) / 1024, steps);
        QVERIFY2(peak - before <= maxGrowthMiB * 1024,
                 qPrintable(QStringLiteral("%1 MiB").arg((peak - before) / 1024)));
    }
    QCOMPARE(ReadFileBytes(store_), oldStore_);
}

void TestBadInputs::classify_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<qint64>("counted"); // lines with a best-move operand; -1: not checked
    const QList<std::pair<const char *, qint64>> cases = {
        {"empty file", 0},
        {"binary garbage", -1},
        {"NUL bytes only", 0},
        {"NUL inside a line", 1},
        {"0x1A mid-file", 1},
        {"50 MB single line", 1},
        {"10,000 fields on a line", 1},
        {"signs, exponents, blanks, overflow", 1},
        {"negative counts and times", 1},
        {"names with / .. < and quotes", 1},
        {"characters above U+00FF (UTF-8)", 1},
        {"4-byte UTF-8", 1},
        {"invalid UTF-8", 1},
        // The NUL bytes between the characters leave no " bm ".
        {"UTF-16 LE with BOM", 0},
        {"UTF-16 BE without BOM", 0},
        // CR bytes are dropped: the two lines are one.
        {"CR-only line ends", 1},
        {"sections and keys repeated", 2},
    };
    for (const auto &[input, counted] : cases)
        QTest::newRow(input) << QString::fromLatin1(input) << counted;
}

void TestBadInputs::classify()
{
    QFETCH(QString, input);
    QFETCH(qint64, counted);
    const QByteArray bytes = Input(QStringLiteral("epd"), input);
    const QString path = Write(QStringLiteral("input.epd"), bytes);
    QVERIFY(!path.isEmpty());
    const QString out = dir_->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    EpdClassification classification;
    classification.FixEpdOutputFolder(out);
    QVERIFY(classification.AddEpdFile(path));
    const EpdClassifyResult result = classification.ClassifyEpdFiles();
    QCOMPARE(result.status, EpdClassifyResult::Finished);
    if (counted >= 0)
        QCOMPARE(result.linesCounted, counted);
    // Every written line is a line of the input (CR bytes dropped), byte for byte.
    QByteArray read = bytes;
    read.replace("\r", "");
    for (int k = 0; k < EpdClassCount; ++k) {
        const QByteArray written = ReadFileBytes(QDir(out).filePath(EpdOutputFileName(k)));
        QCOMPARE(qint64(written.count('\n')), result.linesWritten[k]);
        for (const QByteArray &line : written.split('\n')) {
            const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
            if (!text.isEmpty())
                QVERIFY(read.contains(text));
        }
    }
    QCOMPARE(ReadFileBytes(store_), oldStore_);
}

void TestBadInputs::reportNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("path up") << QStringLiteral("../../evil");
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("markup") << QStringLiteral("<script>alert(\"x\")</script>");
    QTest::newRow("quotes and ampersand") << QStringLiteral("'A' & \"B\"");
    QTest::newRow("semicolon") << QStringLiteral("A;B");
    QTest::newRow("above U+00FF") << QStringLiteral("\u0141\u00f3d\u017a");
    QTest::newRow("4-byte character") << QStringLiteral("Engine \U0001F600");
    QTest::newRow("NUL and controls") << QString::fromLatin1("A\0B\x01\x1A", 5);
    QTest::newRow("Windows device name") << QStringLiteral("CON");
    QTest::newRow("10,000 characters") << QString(10000, u'n');
}

void TestBadInputs::reportNames()
{
    QFETCH(QString, name);
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(ColEngine, 1, name);
    table.SetCell(ColEngine, 2, QStringLiteral("Plain"));
    for (int r = 1; r <= 2; ++r) {
        for (int sub = 0; sub < SuiteBlockWidth; ++sub)
            table.SetCell(SuiteColumn(1, sub), r, QString::number(sub + 5));
    }
    const QString folder = dir_->filePath(QStringLiteral("reports"));
    QVERIFY(QDir().mkpath(folder));
    ReportTable report;
    const ReportRun separate = GenerateSeparateHtmls(table, report, folder);
    // The other engine's report is written whatever the first name does.
    QVERIFY(separate.written.contains(QDir(folder).filePath(QStringLiteral("Plain.html"))));
    QCOMPARE(separate.written.size() + separate.failed.size(), 2);
    for (const QString &path : separate.written)
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    // Nothing lands anywhere else (beside the folder: the store and its backup).
    QCOMPARE(QDir(dir_->path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                 .filter(QRegularExpression(QStringLiteral("^(?!VRK_Tool\\.INI(\\.bak)?$)"))),
             QStringList{QStringLiteral("reports")});
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), separate.written.size());

    const ReportRun compound = GenerateCompoundHtml(table, report, folder);
    QVERIFY(compound.failed.isEmpty());
    const QByteArray html =
        ReadFileBytes(QDir(folder).filePath(QString::fromLatin1(CompoundReportFileName)));
    QCOMPARE(html.count("<td align=right>"), html.count("</td>"));
    // Every "<" opens one of the report's own tags.
    static const QRegularExpression ownTag(
        QStringLiteral("^</?(html|head|title|body|pre|table|tr|td|br)( border=1 align=left| "
                       "align=right| clear=all)?>"));
    for (qsizetype i = html.indexOf('<'); i >= 0; i = html.indexOf('<', i + 1))
        QVERIFY2(ownTag.match(QString::fromLatin1(html.mid(i, 40))).hasMatch(),
                 html.mid(i, 40).constData());
    // The front ends save the table after the reports: it must read back with such a name.
    QVERIFY(!SaveEngineTable(table, SuiteStartColumn, store_).failure);
    CheckStoreReadsBack();
}

void TestBadInputs::reportHugeNumbers_totalsSaturate_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("total");
    QTest::newRow("largest and 7") << QStringLiteral("9223372036854775807") << QStringLiteral("7")
                                   << QStringLiteral("9223372036854775807");
    QTest::newRow("beyond 64 bits and 7")
        << QStringLiteral("99999999999999999999") << QStringLiteral("7")
        << QStringLiteral("9223372036854775807");
    QTest::newRow("smallest and -7")
        << QStringLiteral("-9223372036854775808") << QStringLiteral("-7")
        << QStringLiteral("-9223372036854775808");
}

// Suite cells can hold any number a user types or a file brings; the totals of a report are
// 64-bit sums and must saturate, never wrap to the other sign.
void TestBadInputs::reportHugeNumbers_totalsSaturate()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, total);
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(ColEngine, 1, QStringLiteral("Huge"));
    for (int s = 1; s <= 2; ++s) {
        for (int sub = 0; sub < SuiteBlockWidth; ++sub)
            table.SetCell(SuiteColumn(s, sub), 1, s == 1 ? first : second);
    }
    ReportTable report;
    const ReportRun run = GenerateCompoundHtml(table, report, dir_->path());
    QVERIFY(run.failed.isEmpty());
    QCOMPARE(table.Cell(ColBestMoves, 1), total);
    QCOMPARE(table.Cell(ColVrkScore, 1), total);
}

QTEST_GUILESS_MAIN(TestBadInputs)
#include "tst_bad_inputs.moc"
