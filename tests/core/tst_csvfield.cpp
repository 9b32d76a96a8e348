/*
 * Checks that CsvField turns a text into one CSV field, quoted where its characters need it and
 * led by an apostrophe where a spreadsheet would take it for a formula. Each row pairs a text with
 * its exact field, and field() compares the two.
 */
#include "core/CsvField.h"

#include <QTest>

using vrk::CsvField;

class TestCsvField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void field_data();
    void field();
};

void TestCsvField::field_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "Stockfish 16"
                           << "Stockfish 16";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("comma quoted") << "a, b"
                                  << "\"a, b\"";
    // Each inner quote is doubled before the whole is wrapped, so the field ends in three quotes:
    // two for the last inner one and one that closes it.
    QTest::newRow("quote doubled") << "say \"hi\""
                                   << "\"say \"\"hi\"\"\"";
    QTest::newRow("line feed quoted") << "a\nb"
                                      << "\"a\nb\"";
    QTest::newRow("carriage return quoted") << "a\rb"
                                            << "\"a\rb\"";
    // A spreadsheet runs these as formulas: shown as text with an apostrophe in front.
    QTest::newRow("equals") << "=1+2"
                            << "\"'=1+2\"";
    QTest::newRow("plus text") << "+cmd|' /C calc'!A0"
                               << "\"'+cmd|' /C calc'!A0\"";
    QTest::newRow("minus text") << "-2+3"
                                << "\"'-2+3\"";
    QTest::newRow("at") << "@SUM(A1:A9)"
                        << "\"'@SUM(A1:A9)\"";
    QTest::newRow("lone minus") << "-"
                                << "\"'-\"";
    // Both rules at once: the apostrophe goes inside the outer quotes, before the equals sign.
    QTest::newRow("formula with quote and comma") << "=HYPERLINK(\"http://x\",\"y\")"
                                                  << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
    // Numbers stay numbers: Elo differences are signed.
    QTest::newRow("negative integer") << "-12"
                                      << "-12";
    QTest::newRow("positive sign") << "+35"
                                   << "+35";
    QTest::newRow("negative fraction") << "-0.75"
                                       << "-0.75";
    QTest::newRow("fraction without leading digit") << "-.5"
                                                    << "-.5";
    QTest::newRow("exponent") << "-1.5e3"
                              << "-1.5e3";
    // The blank breaks the number, so this gets the apostrophe that "-12" does without.
    QTest::newRow("sign then blank is text") << "- 12"
                                             << "\"'- 12\"";
    // U+0663 is a decimal digit in Unicode, so a check with QChar::isDigit() would wrongly pass
    // this as a number. Only 0 to 9 count.
    QTest::newRow("non-ASCII digits are text")
        << QString::fromUtf8("-\u0663") << QString::fromUtf8("\"'-\u0663\"");
    // Only the first character counts.
    QTest::newRow("equals inside") << "a=b"
                                   << "a=b";
}

void TestCsvField::field()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CsvField(text), expected);
}

QTEST_APPLESS_MAIN(TestCsvField)
#include "tst_csvfield.moc"
