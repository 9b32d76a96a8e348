#include "report/HtmlTable.h"
#include "report/ReportTable.h"

#include <QTest>

using namespace vrk;

namespace {

struct CellText
{
    int col;
    int row;
    QString text;
};

QByteArray Crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

QByteArray Written(const ReportTable &table)
{
    QByteArray out;
    WriteHtmlTable(table, out);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QList<CellText>)

class TestHtmlTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeHtmlTable_data();
    void writeHtmlTable();
    void writeHtmlTable_wideAndLongTexts();
    void writeHtmlTable_pumpsWhileWriting();
    void writeHtmlTable_readsTableAfterClear();
    void escapeHtml_data();
    void escapeHtml();
    void percentOf_data();
    void percentOf();
    void letterGrade_data();
    void letterGrade();
    void reportTable_outsideReadsEmptyAndIgnoresWrites();
};

void TestHtmlTable::writeHtmlTable_data()
{
    QTest::addColumn<QList<CellText>>("cells");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty table") << QList<CellText>{}
                                 << Crlf("<table border=1 align=left>\n</table><br clear=all>");
    QTest::newRow("blank texts count as empty")
        << QList<CellText>{{3, 4, QStringLiteral(" \t ")}}
        << Crlf("<table border=1 align=left>\n</table><br clear=all>");
    QTest::newRow("lone (0,0) text") << QList<CellText>{{0, 0, QStringLiteral("Stockfish 16")}}
                                     << Crlf("<table border=1 align=left>\n"
                                             "<tr><td align=right>Stockfish 16</td></tr>\n"
                                             "</table><br clear=all>");
    QTest::newRow("7 and an empty cell under VRK01")
        << QList<CellText>{{1, 0, QStringLiteral("VRK01")},
                           {1, 1, QStringLiteral("7")},
                           {0, 2, QStringLiteral("x")}}
        << Crlf("<table border=1 align=left>\n"
                "<tr><td align=right> </td><td align=right>VRK01</td></tr>\n"
                "<tr><td align=right> </td><td align=right>    7</td></tr>\n"
                "<tr><td align=right>x</td><td align=right>     </td></tr>\n"
                "</table><br clear=all>");
    QTest::newRow("empty column of width 0 inside the area")
        << QList<CellText>{{0, 0, QStringLiteral("a")}, {2, 0, QStringLiteral("b")}}
        << Crlf("<table border=1 align=left>\n"
                "<tr><td align=right>a</td><td align=right> </td><td align=right>b</td></tr>\n"
                "</table><br clear=all>");
    QTest::newRow("texts trimmed, widths over all rows, top row included")
        << QList<CellText>{{0, 0, QStringLiteral(" Best Moves\t")},
                           {0, 1, QStringLiteral("  12  ")},
                           {0, 2, QStringLiteral("Time\n")}}
        << Crlf("<table border=1 align=left>\n"
                "<tr><td align=right>Best Moves</td></tr>\n"
                "<tr><td align=right>        12</td></tr>\n"
                "<tr><td align=right>      Time</td></tr>\n"
                "</table><br clear=all>");
    QTest::newRow("empty rows below and columns right of the text are left out")
        << QList<CellText>{{0, 0, QStringLiteral("a")},
                           {5, 9, QString()},
                           {7, 3, QStringLiteral(" ")}}
        << Crlf("<table border=1 align=left>\n"
                "<tr><td align=right>a</td></tr>\n"
                "</table><br clear=all>");
    // Widths count the text as the reader sees it, so the column still lines up.
    QTest::newRow("< and & escaped, alignment kept")
        << QList<CellText>{{0, 0, QStringLiteral("a<b")},
                           {0, 1, QStringLiteral("&")},
                           {0, 2, QStringLiteral("\"x\">")}}
        << Crlf("<table border=1 align=left>\n"
                "<tr><td align=right> a&lt;b</td></tr>\n"
                "<tr><td align=right>   &amp;</td></tr>\n"
                "<tr><td align=right>&quot;x&quot;&gt;</td></tr>\n"
                "</table><br clear=all>");
    QTest::newRow("latin-1 as one byte, above U+00FF as ?, one ? per surrogate pair")
        << QList<CellText>{{0, 0,
                            QString::fromUtf8("\xC5\x81"
                                              "ca")},
                           {0, 1, QString::fromUtf8("\xF0\x9F\x98\x80")},
                           {0, 2, QString::fromUtf8("\xC3\xA9")}}
        << QByteArray("<table border=1 align=left>\r\n"
                      "<tr><td align=right>?ca</td></tr>\r\n"
                      "<tr><td align=right>  ?</td></tr>\r\n"
                      "<tr><td align=right>  \xE9</td></tr>\r\n"
                      "</table><br clear=all>");
}

void TestHtmlTable::writeHtmlTable()
{
    QFETCH(QList<CellText>, cells);
    QFETCH(QByteArray, expected);
    ReportTable table;
    for (const CellText &cell : cells)
        table.SetCell(cell.col, cell.row, cell.text);
    QByteArray out("before:");
    QVERIFY(WriteHtmlTable(table, out));
    QCOMPARE(out, "before:" + expected);
}

void TestHtmlTable::writeHtmlTable_wideAndLongTexts()
{
    // Beyond the 100 columns and 1023 characters a fixed-size writer would hold.
    ReportTable table;
    const QString longText(3000, u'x');
    table.SetCell(102, 0, longText);
    table.SetCell(102, 1, QStringLiteral("1"));
    const QByteArray out = Written(table);
    QByteArray expectedRow0 = "<tr>";
    QByteArray expectedRow1 = "<tr>";
    for (int c = 0; c < 102; ++c) {
        expectedRow0 += "<td align=right> </td>";
        expectedRow1 += "<td align=right> </td>";
    }
    expectedRow0 += "<td align=right>" + longText.toLatin1() + "</td></tr>\r\n";
    expectedRow1 += "<td align=right>" + QByteArray(2999, ' ') + "1</td></tr>\r\n";
    QCOMPARE(out, "<table border=1 align=left>\r\n" + expectedRow0 + expectedRow1 +
                      "</table><br clear=all>");

    ReportTable wider(300, 3);
    wider.SetCell(299, 2, QStringLiteral("z"));
    QVERIFY(Written(wider).endsWith("<td align=right>z</td></tr>\r\n</table><br clear=all>"));
}

void TestHtmlTable::writeHtmlTable_pumpsWhileWriting()
{
    ReportTable table;
    table.SetCell(2, 1, QStringLiteral("x"));
    int pumps = 0;
    QByteArray out;
    WriteHtmlTable(table, out, [&pumps] { ++pumps; });
    QVERIFY(pumps >= 2);
}

void TestHtmlTable::writeHtmlTable_readsTableAfterClear()
{
    ReportTable table;
    table.SetCell(5, 5, QStringLiteral("old"));
    table.Clear();
    table.SetCell(0, 0, QStringLiteral("new"));
    QCOMPARE(Written(table), Crlf("<table border=1 align=left>\n"
                                  "<tr><td align=right>new</td></tr>\n"
                                  "</table><br clear=all>"));
}

void TestHtmlTable::escapeHtml_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain unchanged")
        << QStringLiteral("Komodo 14.1 x64") << QStringLiteral("Komodo 14.1 x64");
    QTest::newRow("script") << QStringLiteral("<script>alert(1)</script>")
                            << QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;");
    QTest::newRow("ampersand first") << QStringLiteral("a&lt;") << QStringLiteral("a&amp;lt;");
    QTest::newRow("quote") << QStringLiteral("\"q\"") << QStringLiteral("&quot;q&quot;");
    QTest::newRow("apostrophe kept") << QStringLiteral("it's") << QStringLiteral("it's");
}

void TestHtmlTable::escapeHtml()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(EscapeHtml(text), escaped);
    QByteArray bytes;
    AppendHtmlText(bytes, text);
    QCOMPARE(bytes, escaped.toLatin1());
}

void TestHtmlTable::percentOf_data()
{
    QTest::addColumn<qint64>("part");
    QTest::addColumn<qint64>("whole");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<QString>("grade");
    QTest::newRow("2 of 3") << qint64(2) << qint64(3) << QStringLiteral("66.67 %") << qint64(66)
                            << QStringLiteral("B+");
    QTest::newRow("5 of 0 counts 100")
        << qint64(5) << qint64(0) << QStringLiteral("5.00 %") << qint64(5) << QStringLiteral("F");
    QTest::newRow("7 of 10 exact") << qint64(7) << qint64(10) << QStringLiteral("70.00 %")
                                   << qint64(70) << QStringLiteral("A-");
    QTest::newRow("29 of 50 exact") << qint64(29) << qint64(50) << QStringLiteral("58.00 %")
                                    << qint64(58) << QStringLiteral("C+");
    QTest::newRow("above 100") << qint64(12) << qint64(10) << QStringLiteral("120.00 %")
                               << qint64(120) << QStringLiteral("S");
    QTest::newRow("negative truncated toward zero")
        << qint64(-1) << qint64(3) << QStringLiteral("-33.33 %") << qint64(-33)
        << QStringLiteral("F");
    QTest::newRow("beyond 32 bits")
        << qint64(6000000000) << qint64(8000000000) << QStringLiteral("75.00 %") << qint64(75)
        << QStringLiteral("A");
}

void TestHtmlTable::percentOf()
{
    QFETCH(qint64, part);
    QFETCH(qint64, whole);
    QFETCH(QString, shown);
    QFETCH(qint64, integer);
    QFETCH(QString, grade);
    QCOMPARE(QString::asprintf("%.2f %%", PercentOf(part, whole)), shown);
    QCOMPARE(IntegerPercentOf(part, whole), integer);
    QCOMPARE(LetterGrade(IntegerPercentOf(part, whole)), grade);
}

void TestHtmlTable::letterGrade_data()
{
    QTest::addColumn<qint64>("percent");
    QTest::addColumn<QString>("grade");
    const struct
    {
        qint64 percent;
        const char *grade;
    } bounds[] = {{120, "S"}, {85, "S"},  {84, "A+"}, {80, "A+"}, {79, "A"}, {75, "A"},
                  {74, "A-"}, {70, "A-"}, {69, "B+"}, {65, "B+"}, {64, "B"}, {60, "B"},
                  {59, "C+"}, {55, "C+"}, {54, "C"},  {50, "C"},  {49, "D"}, {45, "D"},
                  {44, "E"},  {40, "E"},  {39, "F"},  {0, "F"},   {-5, "F"}};
    for (const auto &bound : bounds)
        QTest::addRow("%lld", static_cast<long long>(bound.percent))
            << bound.percent << QString::fromLatin1(bound.grade);
}

void TestHtmlTable::letterGrade()
{
    QFETCH(qint64, percent);
    QFETCH(QString, grade);
    QCOMPARE(LetterGrade(percent), grade);
}

void TestHtmlTable::reportTable_outsideReadsEmptyAndIgnoresWrites()
{
    ReportTable table;
    QCOMPARE(table.ColumnCount(), 103);
    QCOMPARE(table.RowCount(), 20);
    table.SetCell(103, 0, QStringLiteral("x"));
    table.SetCell(0, 20, QStringLiteral("x"));
    table.SetCell(-1, 0, QStringLiteral("x"));
    QCOMPARE(table.UsedColumns(), 0);
    QCOMPARE(table.UsedRows(), 0);
    QVERIFY(table.Cell(103, 0).isEmpty());
    QVERIFY(table.Cell(0, -1).isEmpty());
    table.SetCell(102, 19, QStringLiteral("corner"));
    QCOMPARE(table.Cell(102, 19), QStringLiteral("corner"));
    table.Clear();
    QVERIFY(table.Cell(102, 19).isEmpty());
}

QTEST_GUILESS_MAIN(TestHtmlTable)
#include "tst_htmltable.moc"
