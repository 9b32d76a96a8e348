/*
 * Checks the UTF-8 CSV that EngineTableCsvUtf8 makes of an engine table. field() puts one text at
 * a time into a table with a single engine and compares the complete line, so damage to
 * neighbouring fields shows as well. The last test checks the header, which table rows become
 * lines and which number each line bears.
 */
#include "core/EngineCsv.h"
#include "core/EngineTable.h"

#include <QTest>

using namespace vrk;

// The CSV copies held cells as bytes and sends every other cell through a QString: both kinds
// must give the same field as RFC 4180 and UTF-8 ask.
class TestEngineCsv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void field_data();
    void field();
    void rows_headerThenEngineRowsNumberedByIndex();
};

void TestEngineCsv::field_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain digits") << QStringLiteral("2800") << QByteArray("2800");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("comma") << QStringLiteral("a,b") << QByteArray("\"a,b\"");
    QTest::newRow("quote") << QStringLiteral("say \"x\"") << QByteArray("\"say \"\"x\"\"\"");
    // Above 0x7F a Latin-1 byte cannot be copied as it is: this letter is FC in Latin-1 but C3 BC
    // in UTF-8.
    QTest::newRow("latin-1 letter") << QStringLiteral("Gr\u00fcn") << QByteArray("Gr\xc3\xbcn");
    QTest::newRow("latin-1 and comma")
        << QStringLiteral("\u00e9,1") << QByteArray("\"\xc3\xa9,1\"");
    // The literal is split because a hex escape takes in all the hex digits after it: "\xac5"
    // would be read as one escape.
    QTest::newRow("above latin-1") << QStringLiteral("\u20ac5")
                                   << QByteArray("\xe2\x82\xac"
                                                 "5");
    QTest::newRow("blanks trimmed") << QStringLiteral("  7 \t") << QByteArray("7");
    QTest::newRow("semicolon") << QStringLiteral("a;b") << QByteArray("a;b");
    QTest::newRow("line break") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"");
    QTest::newRow("control character") << QStringLiteral("a\x01"
                                                         "b")
                                       << QByteArray("a\x01"
                                                     "b");
    // A spreadsheet runs a field that starts with =, +, - or @ unless it is a number.
    QTest::newRow("formula") << QStringLiteral("=SUM(A1)") << QByteArray("\"'=SUM(A1)\"");
    QTest::newRow("at sign") << QStringLiteral("@x") << QByteArray("\"'@x\"");
    QTest::newRow("minus alone") << QStringLiteral("-") << QByteArray("\"'-\"");
    QTest::newRow("minus and letters") << QStringLiteral("-e5") << QByteArray("\"'-e5\"");
    QTest::newRow("negative number") << QStringLiteral("-12") << QByteArray("-12");
    QTest::newRow("signed fraction, exponent") << QStringLiteral("+1.5e3") << QByteArray("+1.5e3");
    QTest::newRow("fraction without digits before") << QStringLiteral("-.5") << QByteArray("-.5");
    // An e needs digits after it, and in "-e5" above the digits before it are missing. Neither is
    // a number, so both get the apostrophe.
    QTest::newRow("exponent without digits") << QStringLiteral("-1e") << QByteArray("\"'-1e\"");
}

void TestEngineCsv::field()
{
    QFETCH(QString, cell);
    QFETCH(QByteArray, field);
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(ColEngine, 1, QStringLiteral("E"));
    // The second column is the last of the line, where the field is followed by the line end
    // instead of a comma.
    for (const int col : {int(ColEloRating), SuiteColumn(50, SuiteTime)}) {
        table.SetCell(col, 1, QStringLiteral("\u20ac")); // a text held apart, then replaced
        table.SetCell(col, 1, cell);
        // The expected line is built independently: number and name, then 307 fields, each led by
        // its comma and empty except the one under test.
        QByteArray line = "1,E";
        for (int c = ColEngine + 1; c < EngineColumnCount; ++c)
            line += ',' + (c == col ? field : QByteArray());
        const QByteArray csv = EngineTableCsvUtf8(table);
        // Skips the header and compares all the rest, so a second engine line would fail too.
        QCOMPARE(csv.mid(csv.indexOf("\r\n") + 2), line + "\r\n");
        // Emptied for the next pass, whose expected line has only one filled field after the name.
        table.SetCell(col, 1, QString());
    }
}

void TestEngineCsv::rows_headerThenEngineRowsNumberedByIndex()
{
    EngineTable table;
    SetEngineTableHeaders(table);
    // Row 0 holds the headers, so this leaves data rows 1 to 5.
    table.SetRowCount(6);
    table.SetCell(ColNumber, 2, QStringLiteral("17")); // a stale number: the index is shown
    table.SetCell(ColEngine, 2, QStringLiteral("B"));
    table.SetCell(ColEloRating, 3, QStringLiteral("2000")); // no name: no engine row
    table.SetCell(ColEngine, 5, QStringLiteral("D"));
    const QByteArray csv = EngineTableCsvUtf8(table);
    const QList<QByteArray> lines = csv.split('\n');
    // Header, two engines and the empty piece that split() gives after the final line feed. The
    // carriage returns stay at the ends of the lines.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith("Nr.,Engine,Elo Rating,Move Estimate,"));
    QVERIFY(lines[0].endsWith(",VRK50,VRK50\r"));
    // Rows 1, 3 and 4 have no engine name and give no line, yet the numbers do not close up: B
    // keeps 2 and D keeps 5. The 307 commas stand before the empty fields after the name.
    QCOMPARE(lines[1], QByteArray("2,B") + QByteArray(307, ',') + '\r');
    QCOMPARE(lines[2], QByteArray("5,D") + QByteArray(307, ',') + '\r');
}

QTEST_APPLESS_MAIN(TestEngineCsv)
#include "tst_enginecsv.moc"
