/*
 * Checks SolveLinearSystem, InvertMatrix, MultiplyMatrixVector and CopyMatrixBlock from a single
 * data table. routines_data() supplies one row per case and names the routine in "op"; routines()
 * builds a two-by-three input and an output full of Untouched, calls that routine and compares its
 * return value and results. At the end it checks that the input still holds what it held before
 * the call. Results are compared exactly, without a tolerance, so even a rounding difference fails
 * a case.
 */
#include "estimate/SmallSolver.h"

#include <QList>
#include <QTest>
#include <cmath>

using namespace vrk;

namespace {

using Values = QList<double>;

// A value that no routine computes, to see which elements a call left alone.
constexpr double Untouched = 99.0;

// Element i goes to [i / 3][i % 3], so the fifth value (i = 4) lands in [1][1]. A short list
// leaves the remaining elements at Untouched, and an empty one marks the whole matrix. m must
// point to two rows.
void Fill(SmallMatrixRow *m, const Values &values)
{
    for (int i = 0; i < 6; ++i)
        m[i / 3][i % 3] = i < values.size() ? values[i] : Untouched;
}

// Reads the two rows in the order Fill writes them, so the result can be compared with a table row
// directly.
Values Flat(const SmallMatrixRow *m)
{
    Values out;
    for (int i = 0; i < 6; ++i)
        out << m[i / 3][i % 3];
    return out;
}

// Equal values with equal signs, so a flushed tiny value must be +0.0, not -0.0.
bool SameValues(const Values &actual, const Values &expected)
{
    // The loop indexes both lists by the length of actual, so the sizes must agree first.
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        // -0.0 == 0.0 is true, so the signs need their own comparison. A NaN fails as well, since
        // it differs even from itself.
        if (actual[i] != expected[i] || std::signbit(actual[i]) != std::signbit(expected[i]))
            return false;
    }
    return true;
}

QByteArray Describe(const Values &values)
{
    // Seventeen significant digits tell any two doubles apart, so a failure message does not round
    // the difference away.
    QStringList parts;
    for (double v : values)
        parts << QString::number(v, 'g', 17);
    return parts.join(QStringLiteral(", ")).toUtf8();
}

} // namespace

class TestSmallSolver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest pairs the two slots by name: routines_data() fills the table, then routines() runs
    // once per row.
    void routines_data();
    void routines();
};

// One table for the four routines. "args" are the routine's integers: n for solve and invert;
// rows and cols for multiply; rowStart, colStart, rowCount, colCount for copy. "matrix" is the
// two-row input (missing values are Untouched); "vector" the multiply's v. "expected" is x for
// solve, the whole output matrix (pre-filled with Untouched) for invert and copy, the result for
// multiply. "pivotRow", when given, is row 0 of SolverWorkMatrix after a solve, which shows
// whether the rows were exchanged.
void TestSmallSolver::routines_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QList<int>>("args");
    QTest::addColumn<Values>("matrix");
    QTest::addColumn<Values>("vector");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Values>("expected");
    QTest::addColumn<Values>("pivotRow");

    // An empty pivotRow turns off the check of SolverWorkMatrix. An empty expected on a refused
    // solve is not looked at.
    const Values none;
    const QString solve = QStringLiteral("solve");
    // |4| > |2|, so the second row must move up and the work matrix starts with 4, 3, 7. The
    // answer (1, 1) fits both rows: 2 + 1 = 3 and 4 + 3 = 7.
    QTest::newRow("solve: larger magnitude below exchanges")
        << solve << QList<int>{2} << Values{2, 1, 3, 4, 3, 7} << none << true << Values{1, 1}
        << Values{4, 3, 7};
    QTest::newRow("solve: equal magnitudes do not exchange")
        << solve << QList<int>{2} << Values{-2, 1, 0, 2, 1, 4} << none << true << Values{1, 2}
        << Values{-2, 1, 0};
    QTest::newRow("solve: n = 1") << solve << QList<int>{1} << Values{4, 2} << none << true
                                  << Values{0.5} << none;
    QTest::newRow("solve: n = 1 zero coefficient")
        << solve << QList<int>{1} << Values{0, 2} << none << false << none << none;
    // With n = 1 the right side is the second value of the row, and 1e-40 / 1 comes back as it is,
    // unlike the first unknown of the 2 x 2 cases below.
    QTest::newRow("solve: n = 1 keeps a tiny value")
        << solve << QList<int>{1} << Values{1, 1e-40} << none << true << Values{1e-40} << none;
    QTest::newRow("solve: singular rows")
        << solve << QList<int>{2} << Values{1, 2, 3, 2, 4, 6} << none << false << none << none;
    QTest::newRow("solve: zero column fails at the pivot")
        << solve << QList<int>{2} << Values{0, 1, 1, 0, 2, 2} << none << false << none << none;
    // Neither diagonal value is zero, but their product, 1e-20 * 1e-20 = 1e-40, is small enough
    // for the system to be refused.
    QTest::newRow("solve: determinant 1e-40 counts as zero")
        << solve << QList<int>{2} << Values{1e-20, 0, 1, 0, 1e-20, 1} << none << false << none
        << none;
    QTest::newRow("solve: tiny first value set to zero")
        << solve << QList<int>{2} << Values{1, 0, 1e-40, 0, 1, 1} << none << true << Values{0, 1}
        << none;
    QTest::newRow("solve: tiny negative first value set to +0")
        << solve << QList<int>{2} << Values{1, 0, -1e-40, 0, 1, 1} << none << true << Values{0, 1}
        << none;
    // The same tiny size, now in x[1]: the flush to zero applies to x[0] and must not reach the
    // last unknown.
    QTest::newRow("solve: tiny last value kept")
        << solve << QList<int>{2} << Values{1, 0, 1, 0, 1, 1e-40} << none << true
        << Values{1, 1e-40} << none;
    QTest::newRow("solve: n = 0 refused")
        << solve << QList<int>{0} << Values{1} << none << false << none << none;
    QTest::newRow("solve: n = 3 refused")
        << solve << QList<int>{3} << Values{1, 0, 0, 0, 1, 0} << none << false << none << none;

    const QString invert = QStringLiteral("invert");
    // The determinant is 2 * 3 - 1 * 4 = 2, so the inverse is (3, -1; -4, 2) / 2.
    QTest::newRow("invert: 2 x 2, third values left alone")
        << invert << QList<int>{2} << Values{2, 1, Untouched, 4, 3, Untouched} << none << true
        << Values{1.5, -0.5, Untouched, -2, 1, Untouched} << none;
    QTest::newRow("invert: n = 1")
        << invert << QList<int>{1} << Values{4} << none << true
        << Values{0.25, Untouched, Untouched, Untouched, Untouched, Untouched} << none;
    QTest::newRow("invert: singular leaves the inverse as it was")
        << invert << QList<int>{2} << Values{1, 2, 0, 2, 4, 0} << none << false
        << Values{Untouched, Untouched, Untouched, Untouched, Untouched, Untouched} << none;
    QTest::newRow("invert: n = 0 refused")
        << invert << QList<int>{0} << Values{1} << none << false
        << Values{Untouched, Untouched, Untouched, Untouched, Untouched, Untouched} << none;
    QTest::newRow("invert: n = 3 refused")
        << invert << QList<int>{3} << Values{1, 0, 0, 0, 1, 0} << none << false
        << Values{Untouched, Untouched, Untouched, Untouched, Untouched, Untouched} << none;

    const QString multiply = QStringLiteral("multiply");
    // 1.5 * 3 - 0.5 * 7 = 1 and -2 * 3 + 1 * 7 = 1: the inverse from above, applied to the right
    // side of the first solve case, gives that case's solution.
    QTest::newRow("multiply: inverse times (3, 7)")
        << multiply << QList<int>{2, 2} << Values{1.5, -0.5, Untouched, -2, 1, Untouched}
        << Values{3, 7} << true << Values{1, 1} << none;
    QTest::newRow("multiply: 1 x 3") << multiply << QList<int>{1, 3} << Values{1, 2, 3}
                                     << Values{1, 10, 100} << true << Values{321} << none;

    const QString copy = QStringLiteral("copy");
    // Three columns from column 1 would end at column 3, one past the last.
    QTest::newRow("copy: too wide refused")
        << copy << QList<int>{0, 1, 2, 3} << Values{1, 2, 3, 4, 5, 6} << none << false
        << Values{Untouched, Untouched, Untouched, Untouched, Untouched, Untouched} << none;
    // The starts place the block in the output, while reading begins at input[0][0]. Element
    // [1][2] has flat index 1 * 3 + 2 = 5, hence the 1 in the last place.
    QTest::newRow("copy: one value to [1][2]")
        << copy << QList<int>{1, 2, 1, 1} << Values{1, 2, 3, 4, 5, 6} << none << true
        << Values{Untouched, Untouched, Untouched, Untouched, Untouched, 1} << none;
    QTest::newRow("copy: whole block") << copy << QList<int>{0, 0, 2, 3} << Values{1, 2, 3, 4, 5, 6}
                                       << none << true << Values{1, 2, 3, 4, 5, 6} << none;
    // -1 + 2 = 1 lies within the width, so a check of the upper end alone would let this call
    // through.
    QTest::newRow("copy: negative column refused")
        << copy << QList<int>{0, -1, 1, 2} << Values{1, 2, 3, 4, 5, 6} << none << false
        << Values{Untouched, Untouched, Untouched, Untouched, Untouched, Untouched} << none;
}

void TestSmallSolver::routines()
{
    QFETCH(QString, op);
    QFETCH(QList<int>, args);
    QFETCH(Values, matrix);
    QFETCH(Values, vector);
    QFETCH(bool, ok);
    QFETCH(Values, expected);
    QFETCH(Values, pivotRow);

    SmallMatrixRow input[2];
    Fill(input, matrix);
    const Values inputBefore = Flat(input);
    SmallMatrixRow output[2];
    Fill(output, {});

    if (op == QLatin1String("solve")) {
        double x[3] = {Untouched, Untouched, Untouched};
        QCOMPARE(SolveLinearSystem(args[0], input, x), ok);
        if (ok) {
            // n is 1 or 2 here, as the cases with other sizes expect ok to be false.
            const Values solution(x, x + args[0]);
            QVERIFY2(SameValues(solution, expected), Describe(solution).constData());
        }
        if (!pivotRow.isEmpty())
            QCOMPARE(Values(SolverWorkMatrix[0], SolverWorkMatrix[0] + 3), pivotRow);
    } else if (op == QLatin1String("invert")) {
        QCOMPARE(InvertMatrix(args[0], input, output), ok);
        QVERIFY2(SameValues(Flat(output), expected), Describe(Flat(output)).constData());
    } else if (op == QLatin1String("multiply")) {
        double result[2] = {Untouched, Untouched};
        QCOMPARE(MultiplyMatrixVector(args[0], args[1], input, vector.constData(), result), ok);
        QCOMPARE(Values(result, result + args[0]), expected);
    } else {
        QCOMPARE(CopyMatrixBlock(args[0], args[1], output, args[2], args[3], input), ok);
        QCOMPARE(Flat(output), expected);
    }
    // This holds for refused calls too, so a routine that needs to exchange or scale rows must do
    // it outside the caller's matrix.
    QCOMPARE(Flat(input), inputBefore);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSmallSolver)
#include "tst_smallsolver.moc"
