/*
 * Checks how a cell's text becomes a qint64 and how the filled suites of a table row are counted.
 * The _data functions supply rows that Qt Test feeds one at a time to the function of the same
 * name. Number tests compare CellNumber with fixed values and ParseLocaleNumber with QLocale's own
 * conversion; the suite test demands that CountCompleteSuites and ReadCompleteSuites agree on one
 * table. The conversion depends on the process-wide default locale, so tests that change it must
 * do so before they parse.
 */
#include "core/CellNumber.h"

#include <QLocale>
#include <QTest>

using namespace vrk;

class TestCellNumber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each data row, failed ones included. Without it a German default
    // could outlive its row, and cellNumber() would then get 1 instead of 2983 for "2983.9", as
    // the point groups digits there.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void cellNumber_data();
    void cellNumber();
    void plainDigits_readAsEveryLocaleReadsThem_data();
    void plainDigits_readAsEveryLocaleReadsThem();
    void parse_followsUserLocale_data();
    void parse_followsUserLocale();
    void countCompleteSuites_data();
    void countCompleteSuites();
};

void TestCellNumber::cellNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("number");
    QTest::newRow("integer") << QStringLiteral("12") << qint64(12);
    QTest::newRow("blanks") << QStringLiteral(" 12 ") << qint64(12);
    QTest::newRow("truncated") << QStringLiteral("2983.9") << qint64(2983);
    // Tells truncation from rounding down: -0.7 gives 0, not -1, and below -5.5 gives -5, not -6.
    QTest::newRow("negative truncated toward zero") << QStringLiteral("-0.7") << qint64(0);
    QTest::newRow("negative") << QStringLiteral("-5.5") << qint64(-5);
    QTest::newRow("exponent") << QStringLiteral("1e3") << qint64(1000);
    QTest::newRow("word counts 1") << QStringLiteral("seven") << qint64(1);
    QTest::newRow("empty counts 1") << QString() << qint64(1);
    // In the C locale the comma groups digits, so accepting it would give 1000. Refusing it makes
    // the text fail to convert, and it counts 1 like a word.
    QTest::newRow("group separator refused") << QStringLiteral("1,000") << qint64(1);
    QTest::newRow("beyond 32 bits") << QStringLiteral("99999999999") << qint64(99999999999);
    // 1e30 lies far above the qint64 maximum of about 9.2e18. Casting such a double directly is
    // undefined in C++, so the expected result is the maximum itself.
    QTest::newRow("beyond 64 bits saturates")
        << QStringLiteral("1e30") << std::numeric_limits<qint64>::max();
    QTest::newRow("infinity is no number") << QStringLiteral("inf") << qint64(1);
}

void TestCellNumber::cellNumber()
{
    QFETCH(QString, text);
    QFETCH(qint64, number);
    QCOMPARE(CellNumber(text), number);
}

// Digit texts skip the locale's conversion; they must give what it gives, in every locale, and
// a cell of the table what its text gives.
void TestCellNumber::plainDigits_readAsEveryLocaleReadsThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << QStringLiteral("0");
    // Converts to a negative zero, which compares equal to 0.0, so the test does not tell the two
    // zeros apart.
    QTest::newRow("minus zero") << QStringLiteral("-0");
    QTest::newRow("leading zeros") << QStringLiteral("007");
    QTest::newRow("negative") << QStringLiteral("-123");
    QTest::newRow("rating") << QStringLiteral("2750");
    QTest::newRow("15 digits") << QStringLiteral("999999999999999");
    // A double holds 15 digits exactly but not these 16: they round to 1e16. Reading them as an
    // integer without that rounding would differ from the locale by one.
    QTest::newRow("16 digits") << QStringLiteral("9999999999999999");
    QTest::newRow("19 digits") << QStringLiteral("9223372036854775807");
    QTest::newRow("minus alone") << QStringLiteral("-");
    QTest::newRow("plus sign") << QStringLiteral("+5");
    QTest::newRow("inner minus") << QStringLiteral("1-2");
    // Reads as 3 only where the locale's digits are Arabic-Indic. That is why these rows carry no
    // expected value: the test asks each locale for it.
    QTest::newRow("arabic-indic three") << QStringLiteral("\u0663");
    QTest::newRow("latin-1 byte") << QStringLiteral("1\u00b2");
}

// The table is filled once, before the loop, so its cell must be read by the locale in force at
// the time of the call and not by the one in force at SetCell().
void TestCellNumber::plainDigits_readAsEveryLocaleReadsThem()
{
    QFETCH(QString, text);
    EngineTable table;
    table.SetCell(1, 1, text);
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale &locale : locales) {
        QLocale::setDefault(locale);
        const std::optional<double> converted = ParseLocaleNumber(text);
        // The locale's own conversion, which plain digits are not put through.
        QLocale own(locale.language(), locale.script(), locale.territory());
        // ParseLocaleNumber refuses group separators too, so the yardstick has to follow the same
        // rule.
        own.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double value = own.toDouble(text, &ok);
        if (converted.has_value() != ok || (ok && *converted != value))
            QFAIL(qPrintable(QStringLiteral("%1: the locale reads %2 as %3")
                                 .arg(locale.name(), text)
                                 .arg(value)));
        const qint64 expected = converted ? TruncateToInteger(*converted) : 1;
        if (CellNumber(text) != expected || CellNumber(table, 1, 1) != expected)
            QFAIL(qPrintable(QStringLiteral("%1: %2 and %3 instead of %4")
                                 .arg(locale.name())
                                 .arg(CellNumber(text))
                                 .arg(CellNumber(table, 1, 1))
                                 .arg(expected)));
    }
}

void TestCellNumber::parse_followsUserLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<double>("value");
    QTest::newRow("C point") << QStringLiteral("C") << QStringLiteral("2800.5") << true << 2800.5;
    QTest::newRow("C comma refused")
        << QStringLiteral("C") << QStringLiteral("2800,5") << false << 0.0;
    QTest::newRow("German comma") << QStringLiteral("de_DE") << QStringLiteral("2800,5") << true
                                  << 2800.5;
    // The point groups thousands in German. Accepting it would give 2800, and reading it as a
    // decimal point 2.8; neither is wanted.
    QTest::newRow("German group refused")
        << QStringLiteral("de_DE") << QStringLiteral("2.800") << false << 0.0;
}

void TestCellNumber::parse_followsUserLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, converts);
    QFETCH(double, value);
    QLocale::setDefault(QLocale(locale));
    const std::optional<double> parsed = ParseLocaleNumber(text);
    // QCOMPARE leaves the function on a mismatch, so the optional is not dereferenced below when
    // it is empty.
    QCOMPARE(parsed.has_value(), converts);
    if (converts)
        QCOMPARE(*parsed, value);
}

void TestCellNumber::countCompleteSuites_data()
{
    QTest::addColumn<QList<int>>("filledSuites");
    QTest::addColumn<int>("holeCell");
    QTest::addColumn<int>("count");
    QTest::newRow("none") << QList<int>{} << -1 << 0;
    // Counting stops at the first suite that is not complete: with 3 missing, suite 4 does not
    // count and the result is 2.
    QTest::newRow("1, 2 and 4") << QList<int>{1, 2, 4} << -1 << 2;
    // One empty cell spoils its whole suite, and as that is the first one, the complete suite 2
    // does not count either.
    QTest::newRow("first block incomplete") << QList<int>{1, 2} << SuiteColumn(1, SuiteTime) << 0;
    QTest::newRow("blank cell is empty") << QList<int>{1, 2, 3} << SuiteColumn(3, SuiteScore) << 2;
    QList<int> all;
    for (int s = 1; s <= 50; ++s)
        all.append(s);
    QTest::newRow("all fifty") << all << -1 << 50;
}

void TestCellNumber::countCompleteSuites()
{
    QFETCH(QList<int>, filledSuites);
    QFETCH(int, holeCell);
    QFETCH(int, count);
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(1, 1, QStringLiteral("E"));
    // Texts held as bytes and beside the row, read directly and through the locale.
    const QStringList texts{QStringLiteral("1"),
                            QStringLiteral(" 12 "),
                            QStringLiteral("2983.9"),
                            QStringLiteral("-5"),
                            QStringLiteral("seven"),
                            QStringLiteral("1e30"),
                            QStringLiteral("7") + QChar(0x0100)};
    // Runs on across suites: seven texts over blocks of six cells shift by one each time, so suite
    // 2 starts with the seventh text and a sub-column meets different kinds of text.
    int next = 0;
    for (int suite : filledSuites) {
        for (int sub = 0; sub < SuiteBlockWidth; ++sub)
            table.SetCell(SuiteColumn(suite, sub), 1, texts[next++ % texts.size()]);
    }
    // Must follow the filling, as it overwrites a filled cell. Two blanks have to count as empty,
    // while a word such as "seven" counts as filled.
    if (holeCell >= 0)
        table.SetCell(holeCell, 1, QStringLiteral("  "));
    QCOMPARE(CountCompleteSuites(table, 1), count);
    // The one pass a report makes gives the same count and every cell's number.
    std::array<std::array<qint64, SuiteBlockWidth>, SuiteCount> blocks{};
    QCOMPARE(ReadCompleteSuites(table, 1, blocks), count);
    // Suites count from 1 and blocks from 0. Only the counted blocks are compared; nothing is
    // checked about the contents of those after them.
    for (int s = 1; s <= count; ++s) {
        for (int sub = 0; sub < SuiteBlockWidth; ++sub)
            QCOMPARE(blocks[s - 1][sub], CellNumber(table, SuiteColumn(s, sub), 1));
    }
}

QTEST_GUILESS_MAIN(TestCellNumber)
#include "tst_cellnumber.moc"
