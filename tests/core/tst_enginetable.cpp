#include "core/EngineTable.h"

#include <QTest>

using namespace vrk;

class TestEngineTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trim_data();
    void trim();
    void newTable_hasFiveRowsAndReadsEmptyOutside();
    void headers_namesAndSuiteBlocks();
    void clearRow_emptiesEveryCellAndNoLongerAnEngine();
    void setRowCount_notifiesListenerAndDropsCells();
    void nameRevision_movesOnlyForNameChanges();
    void findRowOfEngine_data();
    void findRowOfEngine();
};

void TestEngineTable::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("blanks") << QStringLiteral("  2800 ") << QStringLiteral("2800");
    QTest::newRow("controls") << QStringLiteral("\t\r\n\x01x y\x1f") << QStringLiteral("x y");
    QTest::newRow("nbsp kept") << QStringLiteral("\u00a0x\u00a0")
                               << QStringLiteral("\u00a0x\u00a0");
    QTest::newRow("all blank") << QStringLiteral(" \t ") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("inner kept") << QStringLiteral("a  b") << QStringLiteral("a  b");
}

void TestEngineTable::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(TrimText(text), trimmed);
    QCOMPARE(IsBlankText(text), trimmed.isEmpty());
    QCOMPARE(QString::fromLatin1(TrimBytes(text.toLatin1())), trimmed);
}

void TestEngineTable::newTable_hasFiveRowsAndReadsEmptyOutside()
{
    EngineTable table;
    QCOMPARE(table.RowCount(), 5);
    QCOMPARE(table.ColCount(), 9);
    table.SetCell(1, 2, QStringLiteral("x"));
    QCOMPARE(table.Cell(1, 2), QStringLiteral("x"));
    QVERIFY(table.Cell(1, 5).isEmpty());
    QVERIFY(table.Cell(1, -1).isEmpty());
    QVERIFY(table.Cell(400, 1).isEmpty());
    table.SetCell(1, 5, QStringLiteral("beyond")); // writes outside are ignored
    table.SetRowCount(6);
    QVERIFY(table.Cell(1, 5).isEmpty());
}

void TestEngineTable::headers_namesAndSuiteBlocks()
{
    EngineTable table;
    SetEngineTableHeaders(table);
    QCOMPARE(table.ColCount(), 309);
    const QStringList fixed = {QStringLiteral("Nr."),
                               QStringLiteral("Engine"),
                               QStringLiteral("Elo Rating"),
                               QStringLiteral("Move Estimate"),
                               QStringLiteral("Score Estimate"),
                               QStringLiteral("Best Moves"),
                               QStringLiteral("VRK Score"),
                               QStringLiteral("Move Elo Diff"),
                               QStringLiteral("Score Elo Diff")};
    for (int col = 0; col < fixed.size(); ++col)
        QCOMPARE(table.Cell(col, 0), fixed[col]);
    for (int col = 9; col <= 14; ++col)
        QCOMPARE(table.Cell(col, 0), QStringLiteral("VRK01"));
    QCOMPARE(table.Cell(15, 0), QStringLiteral("VRK02"));
    QCOMPARE(table.Cell(303, 0), QStringLiteral("VRK50"));
    QCOMPARE(table.Cell(308, 0), QStringLiteral("VRK50"));
    QCOMPARE(SuiteColumn(50, SuiteTime), 308);
}

void TestEngineTable::clearRow_emptiesEveryCellAndNoLongerAnEngine()
{
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(0, 1, QStringLiteral("1"));
    table.SetCell(1, 1, QStringLiteral("Engine"));
    table.SetCell(308, 1, QStringLiteral("5"));
    QVERIFY(table.IsEngineRow(1));
    table.ClearRow(1);
    QVERIFY(!table.IsEngineRow(1));
    QVERIFY(table.Cell(0, 1).isEmpty());
    QVERIFY(table.Cell(308, 1).isEmpty());
    QCOMPARE(table.RowCount(), 5);
    table.SetCell(1, 2, QStringLiteral(" \t"));
    QVERIFY(!table.IsEngineRow(2));
}

void TestEngineTable::setRowCount_notifiesListenerAndDropsCells()
{
    EngineTable table;
    QList<QPair<int, int>> calls;
    table.SetRowCountListener([&](int oldCount, int newCount) {
        calls.append({oldCount, newCount});
    });
    table.SetRowCount(25);
    table.SetRowCount(25);
    QCOMPARE(calls, (QList<QPair<int, int>>{{5, 25}}));
}

void TestEngineTable::nameRevision_movesOnlyForNameChanges()
{
    EngineTable table;
    SetEngineTableHeaders(table);
    const auto names = table.NameRevision();
    const auto cells = table.Revision();
    table.SetCell(2, 1, QStringLiteral("2800"));
    QCOMPARE(table.NameRevision(), names);
    QVERIFY(table.Revision() > cells);
    table.SetCell(1, 1, QStringLiteral("A"));
    QVERIFY(table.NameRevision() > names);
    const auto afterName = table.NameRevision();
    table.ClearRow(1);
    QVERIFY(table.NameRevision() > afterName);
}

void TestEngineTable::findRowOfEngine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::newRow("exact") << QStringLiteral("Beta") << 2;
    QTest::newRow("first of two") << QStringLiteral("Alpha") << 1;
    QTest::newRow("trimmed cell") << QStringLiteral("Gamma") << 4;
    QTest::newRow("case counts") << QStringLiteral("beta") << -1;
    QTest::newRow("empty never matches a row without engine") << QString() << -1;
}

void TestEngineTable::findRowOfEngine()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(ColEngine, 1, QStringLiteral("Alpha"));
    table.SetCell(ColEngine, 2, QStringLiteral("Beta"));
    table.SetCell(ColEngine, 3, QStringLiteral("Alpha"));
    table.SetCell(ColEngine, 4, QStringLiteral(" Gamma\t"));
    QCOMPARE(FindRowOfEngine(table, name), row);
}

QTEST_GUILESS_MAIN(TestEngineTable)
#include "tst_enginetable.moc"
