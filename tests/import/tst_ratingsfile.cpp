/*
 * Checks how a ratings file is parsed, how its entries are written into the "Elo Rating" column,
 * and which ratings are pointed out as implausible. The bytes go through ParseRatingsFile to
 * entries and problems, ApplyRatings matches the entries to engine rows, and
 * FindImplausibleRatings reads the cells again. Results are flattened to lists of strings or
 * numbers, so one comparison covers a whole case. Several tests change the default locale, because
 * the file is read with a decimal point while the cells follow the locale.
 */
#include "estimate/RatingCheck.h"
#include "import/RatingsFile.h"
#include "support/TableSnapshot.h"

#include <QLocale>
#include <QTest>

using namespace vrk;

namespace {

// Entries as "line:name=rating", problems as their line numbers: one comparison per case.
QStringList Entries(const RatingsFile &file)
{
    // "%3" without an L formats in the C locale, so a rating of 2900.5 keeps its point here even
    // while the test has set a German default.
    QStringList out;
    for (const RatingEntry &e : file.entries)
        out << QStringLiteral("%1:%2=%3").arg(e.line).arg(e.name).arg(e.rating);
    return out;
}

QList<int> ProblemLines(const RatingsFile &file)
{
    QList<int> out;
    for (const RatingsFileProblem &p : file.problems)
        out << p.line;
    return out;
}

// Row 0 is the header row, so n names need n + 1 rows and name i goes to row i + 1.
void FillEngines(EngineTable &table, const QStringList &names)
{
    SetEngineTableHeaders(table);
    table.SetRowCount(int(names.size()) + 1);
    for (int i = 0; i < names.size(); ++i)
        table.SetCell(ColEngine, i + 1, names[i]);
}

// Takes every row below the headers, empty ones too, so list index i stands for row i + 1.
QStringList Ratings(const EngineTable &table)
{
    QStringList out;
    for (int r = 1; r < table.RowCount(); ++r)
        out << table.Cell(ColEloRating, r);
    return out;
}

} // namespace

class TestRatingsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The default locale belongs to the whole process. Qt Test calls this after each test and each
    // data row, so one that sets de_DE cannot change the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void parse_linesAndProblems_data();
    void parse_linesAndProblems();
    void apply_matchesTrimmedIgnoringCase();
    void apply_writesWhatTheLocaleReadsBack_data();
    void apply_writesWhatTheLocaleReadsBack();
    void appliedText_namesFewAndCountsTheRest();
    void implausibleRatings_found_data();
    void implausibleRatings_found();
    void implausibleRatings_summary();
};

void TestRatingsFile::parse_linesAndProblems_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<int>>("problems");
    QTest::newRow("header row, CR LF")
        << QByteArray("name,rating\r\nStockfish 16,3540\r\nToga II,2900.5\r\n")
        << QStringList{"2:Stockfish 16=3540", "3:Toga II=2900.5"} << QList<int>{};
    QTest::newRow("no header, blanks around fields")
        << QByteArray("  Glaurung 2.2 , 2650 \nEthereal,3300")
        << QStringList{"1:Glaurung 2.2=2650", "2:Ethereal=3300"} << QList<int>{};
    QTest::newRow("anchor format: quoted name, blank after the comma")
        << QByteArray("\"Stockfish 1350\", 1350\n\"GNU Chess 6\",2750\n")
        << QStringList{"1:Stockfish 1350=1350", "2:GNU Chess 6=2750"} << QList<int>{};
    QTest::newRow("quoted comma and doubled quote")
        << QByteArray("\"Fruit, \"\"reloaded\"\"\",2800\n")
        << QStringList{"1:Fruit, \"reloaded\"=2800"} << QList<int>{};
    QTest::newRow("semicolon and tab separators")
        << QByteArray("Alpha;3000\nBeta\t2800\n") << QStringList{"1:Alpha=3000", "2:Beta=2800"}
        << QList<int>{};
    QTest::newRow("comments and empty lines skipped")
        << QByteArray("# anchors\n\nAlpha,3000\n   \n#Beta,1\n") << QStringList{"3:Alpha=3000"}
        << QList<int>{};
    // The literal is split after \xBF because a hex escape takes every hex digit that follows, and
    // the C of the name is one.
    QTest::newRow("byte-order mark and UTF-8 name")
        << QByteArray("\xEF\xBB\xBF"
                      "Ch\xC3\xA8vre,2500\n")
        << QStringList{"1:Ch\u00E8vre=2500"} << QList<int>{};
    // \xE8 followed by "v" is not valid UTF-8, so the name is read as ISO 8859-1 and gives the
    // same text as the case above.
    QTest::newRow("ISO 8859-1 name")
        << QByteArray("Ch\xE8vre,2500\n") << QStringList{"1:Ch\u00E8vre=2500"} << QList<int>{};
    // Only the first line may be a header; later lines without a number are reported.
    QTest::newRow("malformed rows")
        << QByteArray("Alpha,3000\nBeta\nGamma,high\n\"Delta,2700\n\"Eps\"x,2600\n,2500\n"
                      "Zeta,2,800\nEta,2400\n")
        << QStringList{"1:Alpha=3000", "8:Eta=2400"} << QList<int>{2, 3, 4, 5, 6, 7};
    // A header alone is neither an entry nor a problem.
    QTest::newRow("header only") << QByteArray("engine;elo\n") << QStringList{} << QList<int>{};
}

void TestRatingsFile::parse_linesAndProblems()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, problems);
    // Files carry a point whatever the user's locale.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    const RatingsFile file = ParseRatingsFile(bytes);
    QCOMPARE(Entries(file), entries);
    QCOMPARE(ProblemLines(file), problems);
}

void TestRatingsFile::apply_matchesTrimmedIgnoringCase()
{
    EngineTable table;
    // The third name shows that whole names are compared and not their beginnings; the empty last
    // row must stay without a rating.
    FillEngines(table, {"Stockfish 16", " Toga II ", "stockfish 16 (old)", "GNU Chess", ""});
    const RatingsFile file =
        ParseRatingsFile("STOCKFISH 16,3500\ntoga ii,2900\nNobody,2000\nstockfish 16,3540\n"
                         "NOBODY,2100\nGnu Chess,2750\n");
    const auto before = vrk::test::Snapshot(table);

    const RatingsApplied applied = ApplyRatings(table, file);

    // The later of two entries for one engine wins; an unmatched name is listed once.
    QCOMPARE(Ratings(table), (QStringList{"3540", "2900", "", "2750", ""}));
    // Counts engines, not entries: four of the six entries match, two of them the same engine.
    QCOMPARE(applied.enginesSet, 3);
    QCOMPARE(applied.unmatched, QStringList{"Nobody"});
    // Puts the old ratings back into the later snapshot, so any difference that remains lies in
    // another column.
    auto after = vrk::test::Snapshot(table);
    for (int r = 1; r < table.RowCount(); ++r)
        after[r][ColEloRating] = before[r][ColEloRating];
    QCOMPARE(after, before); // nothing but "Elo Rating" changed
}

void TestRatingsFile::apply_writesWhatTheLocaleReadsBack_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("cell");
    QTest::newRow("C") << "C"
                       << "2850.5";
    QTest::newRow("German: decimal comma") << "de_DE"
                                           << "2850,5";
    // The decimal sign is a point here as well; the 3000 of Beta must come out without the group
    // separator that Swiss formatting would put in.
    QTest::newRow("Swiss: no group separator") << "de_CH"
                                               << "2850.5";
}

void TestRatingsFile::apply_writesWhatTheLocaleReadsBack()
{
    QFETCH(QString, locale);
    QFETCH(QString, cell);
    QLocale::setDefault(QLocale(locale));
    EngineTable table;
    FillEngines(table, {"Alpha", "Beta"});
    ApplyRatings(table, ParseRatingsFile("Alpha,2850.5\nBeta,3000\n"));
    QCOMPARE(Ratings(table), (QStringList{cell, "3000"}));
    // Reads the cells under the same locale: a text the locale could not read as a number would be
    // found here.
    QVERIFY(FindImplausibleRatings(table).empty());
}

void TestRatingsFile::appliedText_namesFewAndCountsTheRest()
{
    EngineTable table;
    FillEngines(table, {"Alpha"});
    const RatingsFile file = ParseRatingsFile("Alpha,3000\nB,1\nC,1\nD,1\nE,1\nF,1\nbad\n");
    const RatingsApplied applied = ApplyRatings(table, file);
    QCOMPARE(RatingsAppliedText(file, applied),
             QStringLiteral("Ratings set for 1 engine; not matched: B, C, D, E and 1 more; 1 line "
                            "not read (line 7)"));
}

// Expected texts are "row:cell text:kind". Both ends of the range belong to it, so 0 and 4000
// pass, as do an empty cell and a number with blanks around it. The text is reported as typed.
void TestRatingsFile::implausibleRatings_found_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("ratings");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("range and letters")
        << "C" << QStringList{"3000", "28000", "-5", "high", "", "0", "4000", " 2800 "}
        << QStringList{"2:28000:number", "3:-5:number", "4:high:text"};
    // "2.800" with a decimal comma: a group separator, which the fit refuses as no number.
    QTest::newRow("German: typed with a point") << "de_DE" << QStringList{"2.800", "2800,5", "2.8"}
                                                << QStringList{"1:2.800:text", "3:2.8:text"};
}

void TestRatingsFile::implausibleRatings_found()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, ratings);
    QFETCH(QStringList, found);
    QLocale::setDefault(QLocale(locale));
    EngineTable table;
    QStringList names;
    // E1, E2 and so on are in the row of their number, so the row in a result is the position in
    // the list of ratings.
    for (int i = 0; i < ratings.size(); ++i)
        names << QStringLiteral("E%1").arg(i + 1);
    FillEngines(table, names);
    for (int i = 0; i < ratings.size(); ++i)
        table.SetCell(ColEloRating, i + 1, ratings[i]);
    QStringList got;
    for (const ImplausibleRating &r : FindImplausibleRatings(table))
        got << QStringLiteral("%1:%2:%3")
                   .arg(r.row)
                   .arg(r.text, r.notANumber ? QStringLiteral("text") : QStringLiteral("number"));
    QCOMPARE(got, found);
}

void TestRatingsFile::implausibleRatings_summary()
{
    EngineTable table;
    FillEngines(table, {"A", "B", "C", "D", "E"});
    // Gives 10000 to 50000, all above 4000: the summary names three engines and counts the other
    // two.
    for (int r = 1; r <= 5; ++r)
        table.SetCell(ColEloRating, r, QStringLiteral("%1").arg(r * 10000));
    const auto found = FindImplausibleRatings(table);
    QCOMPARE(ImplausibleRatingsSummary(found),
             QStringLiteral("Check Elo Rating of A (10000), B (20000), C (30000) and 2 more"));
    QCOMPARE(ImplausibleRatingTexts(found).first(),
             QStringLiteral("Elo Rating of A is not a plausible rating: 10000 (outside 0 to 4000, "
                            "used as it is)"));
    // Nothing found gives an empty text, so a caller can test the summary itself.
    QCOMPARE(ImplausibleRatingsSummary({}), QString());
}

QTEST_GUILESS_MAIN(TestRatingsFile)
#include "tst_ratingsfile.moc"
