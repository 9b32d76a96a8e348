/*
 * Checks the link between a column's index in the engine table and the name and help shown for it,
 * in both directions. Fixed rows pin names at the edges of the index range, a loop sends the names
 * back through FindEngineColumn(), and find() covers other spellings and the exact error texts. A
 * failed search gives -1 and a reason.
 */
#include "core/EngineColumns.h"

#include <QTest>

using namespace vrk;

class TestEngineColumns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesAndHelp_data();
    void namesAndHelp();
    void everyNameFindsItsColumn();
    void find_data();
    void find();
};

void TestEngineColumns::namesAndHelp_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("help");
    QTest::newRow("Elo Rating") << 2 << QStringLiteral("Elo Rating")
                                << QStringLiteral("Elo Rating: the known rating you type in "
                                                  "(see CCRL)");
    // Suite blocks start at column 9 and are six columns wide, so suite s starts at 9 + 6 * (s -
    // 1): VRK02 at 15, and VRK50 at 303, which puts its sixth column, Time, at 308.
    QTest::newRow("first suite cell")
        << 9 << QStringLiteral("VRK01.Best Moves") << QStringLiteral("VRK01: Best Moves");
    QTest::newRow("positions") << 10 << QStringLiteral("VRK01.Positions")
                               << QStringLiteral("VRK01: Positions");
    QTest::newRow("score") << 11 << QStringLiteral("VRK01.Score") << QStringLiteral("VRK01: Score");
    QTest::newRow("max score") << 12 << QStringLiteral("VRK01.Max Score")
                               << QStringLiteral("VRK01: Max Score");
    QTest::newRow("rated time") << 13 << QStringLiteral("VRK01.Rated Time")
                                << QStringLiteral("VRK01: Rated Time");
    QTest::newRow("time") << 14 << QStringLiteral("VRK01.Time") << QStringLiteral("VRK01: Time");
    QTest::newRow("second suite") << 15 << QStringLiteral("VRK02.Best Moves")
                                  << QStringLiteral("VRK02: Best Moves");
    QTest::newRow("last column") << 308 << QStringLiteral("VRK50.Time")
                                 << QStringLiteral("VRK50: Time");
    // The first index after the last column gives empty texts.
    QTest::newRow("past the end") << 309 << QString() << QString();
}

void TestEngineColumns::namesAndHelp()
{
    QFETCH(int, column);
    QFETCH(QString, name);
    QFETCH(QString, help);
    QCOMPARE(EngineColumnName(column), name);
    QCOMPARE(EngineColumnHelp(column), help);
}

// The way there and back works only if the names are unique: of two columns sharing a name, one
// would come back with the other's index. Column 0 is left out because the search does not accept
// it.
void TestEngineColumns::everyNameFindsItsColumn()
{
    for (int col = 1; col < EngineColumnCount; ++col) {
        QString error;
        QCOMPARE(FindEngineColumn(EngineColumnName(col), error), col);
        QVERIFY(!EngineColumnHelp(col).isEmpty());
    }
}

void TestEngineColumns::find_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("error");
    QTest::newRow("index") << QStringLiteral("12") << 12 << QString();
    QTest::newRow("header, any case") << QStringLiteral(" vrk score ") << 6 << QString();
    // Blanks inside a name may be missing as well. Max Score is the fourth column of its block, so
    // the index is 15 + 3 = 18.
    QTest::newRow("without blanks") << QStringLiteral("VRK02.MaxScore") << 18 << QString();
    // A suite's header alone fits six columns, so the search refuses to pick one and suggests a
    // full name.
    QTest::newRow("suite header names six")
        << QStringLiteral("VRK01") << -1
        << QStringLiteral("'VRK01' names 6 columns; give one such as 'VRK01.Score' or its index");
    QTest::newRow("no such sub-column") << QStringLiteral("VRK01.Pts") << -1
                                        << QStringLiteral("unknown column 'VRK01.Pts' (vrk show "
                                                          "--columns lists them)");
    QTest::newRow("no suite 51") << QStringLiteral("VRK51.Score") << -1
                                 << QStringLiteral("unknown column 'VRK51.Score' (vrk show "
                                                   "--columns lists them)");
    // A text of digits is taken as an index, so it fails with the range and not as an unknown
    // name.
    QTest::newRow("Nr. is not writable")
        << QStringLiteral("0") << -1 << QStringLiteral("column 0 is out of range (1 to 308)");
}

void TestEngineColumns::find()
{
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(QString, error);
    QString reason;
    QCOMPARE(FindEngineColumn(text, reason), column);
    QCOMPARE(reason, error);
}

QTEST_GUILESS_MAIN(TestEngineColumns)
#include "tst_enginecolumns.moc"
