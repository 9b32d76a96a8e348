/*
 * Checks the estimate line's statistics, prediction intervals, texts and exports in process,
 * against figures worked out by a second route. FitLong and StatisticsLong rebuild the line and
 * its errors in long double by refitting, while other tables hold closed forms and hand
 * arithmetic. Points go either straight into ComputeLineStatistics and PredictAt, or through an
 * EngineTable that FitEstimateLine or CalculateEstimates fits. The default QLocale is the one
 * state the tests share: three of them switch it to German, and cleanup puts the C locale back.
 */
#include "estimate/EstimateDetails.h"
#include "estimate/FitStatistics.h"
#include "estimate/StudentT.h"
#include "support/CsvReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTest>
#include <cmath>
#include <random>

using namespace vrk;

namespace {

using Points = std::vector<ReferencePoint>;

// The reference rows of the estimation's worked example: ratings 3000, 2800, 2700.
const Points WorkedMoves = {{1, 900, 3000}, {2, 800, 2800}, {3, 700, 2700}};
const Points WorkedScores = {{1, 9000, 3000}, {2, 8600, 2800}, {3, 8500, 2700}};

// The least-squares line of `points`, computed apart from the program's solver.
struct LongFit
{
    long double slope = 0;
    long double intercept = 0;
};

// Two passes: the means first, then sums of centred products, which avoids the large cancelling
// squares of raw totals. The default `skip` matches no index, so all points count. The points kept
// must hold at least two different x, as sxx is zero otherwise and the division gives no usable
// slope. WorkedMoves gives means 800 and 2833.33, sxx 20000, sxy 30000, slope 1.5 and intercept
// 1633.33.
LongFit FitLong(const Points &points, std::size_t skip = SIZE_MAX)
{
    long double n = 0, mx = 0, my = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == skip)
            continue;
        n += 1;
        mx += points[i].x;
        my += points[i].y;
    }
    mx /= n;
    my /= n;
    long double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == skip)
            continue;
        sxx += (points[i].x - mx) * (points[i].x - mx);
        sxy += (points[i].x - mx) * (points[i].y - my);
    }
    const long double slope = sxy / sxx;
    return {slope, my - slope * mx};
}

// Every statistic the direct way: residuals of the long double fit, and n refits for the
// leave-one-out error instead of the leverages.
struct LongStatistics
{
    long double rSquared, residualStandardError, rmse, looRmse;
};

// Needs at least three points and ratings that differ, since n - 2 and sst are divisors. The
// refits make the cost grow with the square of n: with 2000 engines, each of the 2000 refits
// passes over all the points twice.
LongStatistics StatisticsLong(const Points &points)
{
    const LongFit fit = FitLong(points);
    const long double n = points.size();
    long double my = 0;
    for (const ReferencePoint &p : points)
        my += p.y;
    my /= n;
    long double sse = 0, sst = 0, loo = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const long double e = points[i].y - (fit.slope * points[i].x + fit.intercept);
        sse += e * e;
        sst += (points[i].y - my) * (points[i].y - my);
        // The error of each engine under a line fitted without it. For the worked moves, leaving
        // out the first gives a line through 800 and 700 with slope 1, which predicts 2900 at 900,
        // an error of 100; the others give -50 and 100, so the result is sqrt(22500 / 3) = 86.60.
        const LongFit without = FitLong(points, i);
        const long double looE = points[i].y - (without.slope * points[i].x + without.intercept);
        loo += looE * looE;
    }
    // The order must follow the members of LongStatistics, since the values are bound by position
    // and share one type. The residual standard error divides by n - 2 because slope and intercept
    // were taken from the same points; RMSE divides by n.
    return {1 - sse / sst, std::sqrt(sse / (n - 2)), std::sqrt(sse / n), std::sqrt(loo / n)};
}

double RelativeError(double value, long double expected)
{
    // `expected` must not be zero. `value` is widened to long double before the subtraction, so
    // the small difference is not rounded to double first.
    return static_cast<double>(std::fabs((value - expected) / expected));
}

// A table with the worked example: rows 1 to 3 rated, row 4 only with totals.
void FillWorkedExample(EngineTable &table, const QString &name1 = QStringLiteral("Engine 1"))
{
    SetEngineTableHeaders(table);
    // Engine rows are counted from 1, so four engines need five rows. Row 4 has no rating: it gets
    // estimates but is not a point of either line.
    table.SetRowCount(5);
    const char *rows[4][3] = {{"3000", "900", "9000"},
                              {"2800", "800", "8600"},
                              {"2700", "700", "8500"},
                              {"", "850", "8800"}};
    for (int r = 1; r <= 4; ++r) {
        table.SetCell(ColEngine, r, r == 1 ? name1 : QStringLiteral("Engine %1").arg(r));
        table.SetCell(ColEloRating, r, QString::fromLatin1(rows[r - 1][0]));
        table.SetCell(ColBestMoves, r, QString::fromLatin1(rows[r - 1][1]));
        table.SetCell(ColVrkScore, r, QString::fromLatin1(rows[r - 1][2]));
    }
}

} // namespace

Q_DECLARE_METATYPE(Points)

class TestFitStatistics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row, also after a failed one, so a German default set in
    // one test cannot reach the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void tQuantile_matchesTheTable_data();
    void tQuantile_matchesTheTable();
    void tQuantile_outsideItsDomain_isNaN();
    void workedExample_handComputedFigures_data();
    void workedExample_handComputedFigures();
    void randomData_matchesLongDoubleRefits_data();
    void randomData_matchesLongDoubleRefits();
    void interval_matchesTextbookFormula_data();
    void interval_matchesTextbookFormula();
    void degenerateData_givesNaNNotNonsense_data();
    void degenerateData_givesNaNNotNonsense();
    void fittedLine_carriesItsStatistics();
    void texts_captionWarningAndTooltip_data();
    void texts_captionWarningAndTooltip();
    void detailsCsv_readsBackWithPointDecimals();
    void detailsJson_readsBackWithStatistics();
};

void TestFitStatistics::tQuantile_matchesTheTable_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("df");
    QTest::addColumn<double>("expected");
    // Closed forms: df 1 is Cauchy, df 2 has t = (2p - 1) / sqrt(2p(1 - p)).
    QTest::newRow("df 1, closed form") << 0.975 << 1.0 << std::tan(M_PI * (0.975 - 0.5));
    QTest::newRow("df 2, closed form")
        << 0.975 << 2.0 << (2 * 0.975 - 1) / std::sqrt(2 * 0.975 * 0.025);
    // Published quantiles to 12 digits.
    QTest::newRow("df 3") << 0.975 << 3.0 << 3.18244630528371;
    QTest::newRow("df 5") << 0.975 << 5.0 << 2.57058183563631;
    QTest::newRow("df 10") << 0.975 << 10.0 << 2.22813885198627;
    QTest::newRow("df 20") << 0.975 << 20.0 << 2.08596344726586;
    QTest::newRow("df 30") << 0.975 << 30.0 << 2.04227245630124;
    QTest::newRow("df 100") << 0.975 << 100.0 << 1.98397151852355;
    QTest::newRow("df 10, p 0.95") << 0.95 << 10.0 << 1.81246112281168;
    QTest::newRow("df 10, lower tail") << 0.025 << 10.0 << -2.22813885198627;
    // Thousands of engines: the Cornish-Fisher series around the normal 1.959964.
    QTest::newRow("df 100000") << 0.975 << 100000.0 << 1.95998770753461;
}

void TestFitStatistics::tQuantile_matchesTheTable()
{
    QFETCH(double, p);
    QFETCH(double, df);
    QFETCH(double, expected);
    // The quantile is checked in two ways: against the table to a relative 1e-9, then by putting
    // it back into the CDF, which must return p to within 1e-13. For p 0.975 and df 1 the table
    // value is tan(0.475π) = 12.7062.
    const double t = StudentTQuantile(p, df);
    QVERIFY2(std::fabs(t - expected) < 1e-9 * std::fabs(expected),
             qPrintable(QString::number(t, 'g', 17)));
    QVERIFY(std::fabs(StudentTCdf(t, df) - p) < 1e-13);
}

void TestFitStatistics::tQuantile_outsideItsDomain_isNaN()
{
    // At p 0 and 1 the quantile is infinite, and zero degrees of freedom define no distribution,
    // so NaN is expected for each. The median is valid input; QCOMPARE's tolerance is relative, so
    // against 0.0 the result has to be exactly zero.
    QVERIFY(std::isnan(StudentTQuantile(0.0, 3)));
    QVERIFY(std::isnan(StudentTQuantile(1.0, 3)));
    QVERIFY(std::isnan(StudentTQuantile(0.975, 0)));
    QCOMPARE(StudentTQuantile(0.5, 7), 0.0);
}

void TestFitStatistics::workedExample_handComputedFigures_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<double>("slope");
    QTest::addColumn<double>("intercept");
    QTest::addColumn<double>("rSquared");
    QTest::addColumn<double>("sse");
    QTest::addColumn<double>("looRmse");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("halfWidth");
    // Move line: residuals 50/3, -100/3, 50/3 (SSE 5000/3, SST 140000/3, R² 27/28); leverages
    // 5/6, 1/3, 5/6 give leave-one-out residuals 100, -50, 100 (the refits through the other
    // two points). At x0 = 850: se = s sqrt(1 + 1/3 + 2500/20000), t(0.975, 1) = 12.7062...
    const double t1 = std::tan(M_PI * 0.475);
    QTest::newRow("move line") << WorkedMoves << 1.5 << 4900.0 / 3 << 27.0 / 28 << 5000.0 / 3
                               << std::sqrt(22500.0 / 3) << 850.0
                               << t1 * std::sqrt(5000.0 / 3 * (1 + 1.0 / 3 + 0.125));
    // Score line: Sxx 140000, Sxy 80000, SSE = SST - Sxy²/Sxx = 20000/21, R² 48/49.
    // Leverages 1/3 + dx²/140000: 41/42, 17/42, 26/42 for dx 300, -100, -200 (the refit
    // without the first engine, through (8600, 2800) and (8500, 2700), misses it by 200).
    const double b = 4.0 / 7;
    const double e1 = 500.0 / 3 - b * 300, e2 = -100.0 / 3 + b * 100, e3 = -400.0 / 3 + b * 200;
    // Dividing each residual by one minus its leverage gives the leave-one-out error without a
    // refit. The residuals of about -4.76, 23.81 and -19.05 become -200, 40 and -50, so the result
    // is sqrt(44100 / 3) = 121.24.
    const double l1 = e1 / (1.0 / 42), l2 = e2 / (25.0 / 42), l3 = e3 / (16.0 / 42);
    QTest::newRow("score line") << WorkedScores << b << 8500.0 / 3 - b * 8700 << 48.0 / 49
                                << 20000.0 / 21 << std::sqrt((l1 * l1 + l2 * l2 + l3 * l3) / 3)
                                << 8800.0
                                << t1 * std::sqrt(20000.0 / 21 * (1 + 1.0 / 3 + 10000.0 / 140000));
}

void TestFitStatistics::workedExample_handComputedFigures()
{
    QFETCH(Points, points);
    QFETCH(double, slope);
    QFETCH(double, intercept);
    QFETCH(double, rSquared);
    QFETCH(double, sse);
    QFETCH(double, looRmse);
    QFETCH(double, x0);
    QFETCH(double, halfWidth);

    const LineStatistics s = ComputeLineStatistics(points, slope, intercept);
    QCOMPARE(s.n, 3);
    QCOMPARE(s.rSquared, rSquared);
    QCOMPARE(s.residualStandardError, std::sqrt(sse));
    QCOMPARE(s.rmse, std::sqrt(sse / 3));
    QCOMPARE(s.looRmse, looRmse);

    // The estimate is compared at full precision here, not as the cut whole number of the texts
    // and exports. Both ends are checked because the interval has to be symmetric around it. 850
    // and 8800 lie inside the reference ranges 700 to 900 and 8500 to 9000, hence no
    // extrapolation.
    const PredictionInterval interval = PredictAt(s, slope, intercept, x0);
    QCOMPARE(interval.estimate, slope * x0 + intercept);
    QCOMPARE(interval.high - interval.estimate, halfWidth);
    QCOMPARE(interval.estimate - interval.low, halfWidth);
    QVERIFY(!interval.extrapolated);
}

void TestFitStatistics::randomData_matchesLongDoubleRefits_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("noise");
    QTest::newRow("3 engines") << 1 << 3 << 60.0;
    QTest::newRow("12 engines") << 2 << 12 << 40.0;
    QTest::newRow("40 engines, weak fit") << 3 << 40 << 400.0;
    QTest::newRow("2000 engines") << 4 << 2000 << 80.0;
}

void TestFitStatistics::randomData_matchesLongDoubleRefits()
{
    QFETCH(int, seed);
    QFETCH(int, count);
    QFETCH(double, noise);
    std::mt19937 random(static_cast<unsigned>(seed));
    std::uniform_real_distribution<double> totals(6000, 16000);
    std::normal_distribution<double> scatter(0, noise);
    Points points;
    for (int i = 0; i < count; ++i) {
        // Whole numbers survive the trip through table text: QString::number writes six
        // significant digits by default, enough for totals up to 16000. Unrounded values would be
        // cut, and the program would fit other points than StatisticsLong.
        const double x = std::round(totals(random));
        points.push_back({i + 1, x, std::round(0.12 * x + 1500 + scatter(random))});
    }
    // The program's own line: the estimation's normal equations, as the window fits it.
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetRowCount(count + 1);
    for (int i = 0; i < count; ++i) {
        table.SetCell(ColEngine, i + 1, QStringLiteral("E%1").arg(i));
        table.SetCell(ColEloRating, i + 1, QString::number(points[i].y));
        table.SetCell(ColVrkScore, i + 1, QString::number(points[i].x));
    }
    const LineFit fit = FitEstimateLine(table, ScoreLine);
    QVERIFY(fit.IsFitted());
    const LineStatistics &s = fit.statistics;
    const LongStatistics expected = StatisticsLong(points);

    // The normal equations of totals near 10,000 lose digits to the condition number; 1e-7
    // is still far below any digit the program shows.
    const double tolerance = 1e-7;
    const double errors[] = {RelativeError(s.rSquared, expected.rSquared),
                             RelativeError(s.residualStandardError, expected.residualStandardError),
                             RelativeError(s.rmse, expected.rmse),
                             RelativeError(s.looRmse, expected.looRmse)};
    double worst = 0;
    for (double e : errors)
        worst = std::max(worst, e);
    qInfo("largest relative difference from the long double refits: %.3g", worst);
    QVERIFY2(worst < tolerance, qPrintable(QString::number(worst)));
}

void TestFitStatistics::interval_matchesTextbookFormula_data()
{
    QTest::addColumn<double>("x0");
    QTest::addColumn<bool>("extrapolated");
    QTest::newRow("at the mean") << 10500.0 << false;
    // The range limits are inclusive: 8000 is the lowest total and counts as inside, 7999 as
    // outside. The highest is 13500.
    QTest::newRow("at the lowest reference") << 8000.0 << false;
    QTest::newRow("beyond the highest reference") << 14500.0 << true;
    QTest::newRow("below the lowest reference") << 7999.0 << true;
}

void TestFitStatistics::interval_matchesTextbookFormula()
{
    QFETCH(double, x0);
    QFETCH(bool, extrapolated);
    // Twelve engines at 8000 to 13500: df 10, whose t(0.975) the table gives as 2.228139.
    Points points;
    const double ys[] = {2310, 2395, 2440, 2530, 2580, 2700, 2690, 2800, 2850, 2905, 3010, 3040};
    for (int i = 0; i < 12; ++i)
        points.push_back({i + 1, 8000.0 + 500 * i, ys[i]});
    const LongFit line = FitLong(points);
    const LineStatistics s =
        ComputeLineStatistics(points, double(line.slope), double(line.intercept));
    const PredictionInterval interval =
        PredictAt(s, double(line.slope), double(line.intercept), x0);

    // ŷ ± t(n-2) · s · sqrt(1 + 1/n + (x0 - x̄)² / Σ(x - x̄)²), x̄ = 10750, Σ(x - x̄)² = 35750000.
    long double sse = 0;
    for (const ReferencePoint &p : points) {
        const long double e = p.y - (line.slope * p.x + line.intercept);
        sse += e * e;
    }
    // Twelve points less two coefficients leave 10 as the divisor of sse. The 1 under the second
    // root stands for the scatter of a single engine around the line; without it the band would
    // cover only the uncertainty of the line itself and come out too narrow.
    const long double se = std::sqrt(sse / 10) *
                           std::sqrt(1 + 1.0L / 12 + (x0 - 10750.0L) * (x0 - 10750.0L) / 35750000);
    const long double yHat = line.slope * x0 + line.intercept;
    QVERIFY(RelativeError(interval.low, yHat - 2.22813885198627L * se) < 1e-12);
    QVERIFY(RelativeError(interval.high, yHat + 2.22813885198627L * se) < 1e-12);
    QCOMPARE(interval.extrapolated, extrapolated);
}

void TestFitStatistics::degenerateData_givesNaNNotNonsense_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<bool>("hasRSquared");
    QTest::addColumn<bool>("hasSpread");
    QTest::addColumn<bool>("hasLoo");
    // A line through two points fits them exactly but says nothing about its error.
    QTest::newRow("two engines") << Points{{1, 800, 2800}, {2, 900, 3000}} << true << false
                                 << false;
    // R² divides by the spread of the ratings, which is zero here. The points still lie exactly on
    // a flat line, so the other errors stay finite.
    QTest::newRow("every rating the same")
        << Points{{1, 700, 2800}, {2, 800, 2800}, {3, 900, 2800}} << false << true << true;
    // Without the one engine at 900 the others share one total: that refit has no line.
    QTest::newRow("one engine carries the slope")
        << Points{{1, 800, 2800}, {2, 800, 2750}, {3, 800, 2850}, {4, 900, 3000}} << true << true
        << false;
}

void TestFitStatistics::degenerateData_givesNaNNotNonsense()
{
    QFETCH(Points, points);
    QFETCH(bool, hasRSquared);
    QFETCH(bool, hasSpread);
    QFETCH(bool, hasLoo);
    const LongFit line = FitLong(points);
    const LineStatistics s =
        ComputeLineStatistics(points, double(line.slope), double(line.intercept));
    QCOMPARE(std::isfinite(s.rSquared), hasRSquared);
    QCOMPARE(std::isfinite(s.residualStandardError), hasSpread);
    QCOMPARE(std::isfinite(s.looRmse), hasLoo);
    QVERIFY(std::isfinite(s.rmse));
    const PredictionInterval interval =
        PredictAt(s, double(line.slope), double(line.intercept), 850);
    // The bounds are built on the residual standard error, so they exist just when it does; a
    // missing R² or leave-one-out error does not remove them.
    QCOMPARE(interval.HasBounds(), hasSpread);
}

void TestFitStatistics::fittedLine_carriesItsStatistics()
{
    EngineTable table;
    FillWorkedExample(table);
    const EstimateResult result = CalculateEstimates(table);
    // Row 4 has no rating and is left out. `points` is indexed from 0 but keeps table rows counted
    // from 1, so index 1 is row 2. The cast gives both sides of QCOMPARE the same type.
    QCOMPARE(int(result.move.points.size()), 3);
    QCOMPARE(result.move.points[1].row, 2);
    QCOMPARE(result.move.statistics.n, 3);
    QVERIFY(std::fabs(result.move.statistics.rSquared - 27.0 / 28) < 1e-12);
    QVERIFY(std::fabs(result.score.statistics.rSquared - 48.0 / 49) < 1e-12);
}

void TestFitStatistics::texts_captionWarningAndTooltip_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<double>("x0");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("tooltip");
    // The tooltip cuts the estimate but rounds the bounds: 2890.48 shows as 2890, and 2890.48 -
    // 464.76 = 2425.72 as 2426.
    QTest::newRow("worked example")
        << WorkedScores << 8800.0 << QStringLiteral("n = 3  R² = 0.980  RMSE 18  LOO 121")
        << QString() << QString() << QStringLiteral("2890, 95 %: 2426 to 3355");
    // The slope is -0.175, so at 11000 the estimate is 2816.67 - 350 = 2466.67, cut to 2466. R² is
    // high, so it is the sign of the slope, not the quality of the fit, that raises the flag.
    QTest::newRow("falling line, outside the range")
        << Points{{1, 8000, 3000}, {2, 9000, 2800}, {3, 10000, 2650}} << 11000.0
        << QStringLiteral("n = 3  R² = 0.993  RMSE 12  LOO 43")
        << QStringLiteral("falling line: check the ratings")
        << QStringLiteral("the score line falls as the score rises: check the ratings")
        << QStringLiteral("2466, 95 %: 1993 to 2940; outside the reference range");
    QTest::newRow("poor fit")
        << Points{{1, 8000, 2900}, {2, 9000, 2600}, {3, 10000, 3100}, {4, 11000, 2800}} << 9500.0
        << QStringLiteral("n = 4  R² = 0.015  RMSE 179  LOO 307")
        << QStringLiteral("R² below 0.5: check the ratings")
        << QStringLiteral("the score line fits poorly (R² = 0.015, below 0.5): check the ratings")
        << QStringLiteral("2850, 95 %: 1633 to 4067");
    QTest::newRow("two engines: no interval")
        << Points{{1, 8000, 2800}, {2, 9000, 3000}} << 8500.0
        << QStringLiteral("n = 2  R² = 1.000  RMSE 0  LOO -") << QString() << QString()
        << QStringLiteral("2900, no interval with 2 reference engines");
}

void TestFitStatistics::texts_captionWarningAndTooltip()
{
    QFETCH(Points, points);
    QFETCH(double, x0);
    QFETCH(QString, caption);
    QFETCH(QString, flag);
    QFETCH(QString, warning);
    QFETCH(QString, tooltip);
    // Set before the texts are built: the expected strings keep the decimal point, so a number
    // formatted through the default locale, such as 0,980, would fail.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    const LongFit line = FitLong(points);
    // The fit is put together by hand, so the texts are tested without the table and the solver.
    // The statistics come last because they need the slope and intercept.
    LineFit fit;
    fit.outcome = LineFit::Fitted;
    fit.slope = double(line.slope);
    fit.intercept = double(line.intercept);
    fit.points = points;
    fit.statistics = ComputeLineStatistics(points, fit.slope, fit.intercept);
    QCOMPARE(StatisticsCaption(fit), caption);
    QCOMPARE(FitFlag(fit), flag);
    QCOMPARE(FitWarning(ScoreLine, fit), warning);
    QCOMPARE(EstimateToolTip(fit, x0), tooltip);
}

void TestFitStatistics::detailsCsv_readsBackWithPointDecimals()
{
    // A comma locale must not leak into the CSV, and a name with a comma and quotes is quoted.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EngineTable table;
    FillWorkedExample(table, QStringLiteral("Stock, \"fish\""));
    const EstimateResult result = CalculateEstimates(table);

    const auto records = vrk::test::ParseRfc4180(EstimateDetailsCsv(table, result));
    QVERIFY(records);
    // One header plus four engines for each of the two lines, the move line first: records 1 to 4
    // are moves, 5 to 8 scores.
    QCOMPARE(records->size(), 1 + 8);
    QCOMPARE(records->at(0),
             QStringList({"engine", "line", "total", "estimate", "low", "high", "extrapolated"}));
    QCOMPARE(records->at(1).at(0), QStringLiteral("Stock, \"fish\""));
    QCOMPARE(records->at(4),
             QStringList({"Engine 4", "move", "850", "2908", "2281.9", "3534.8", "false"}));
    QCOMPARE(records->at(5).mid(0, 4), QStringList({"Stock, \"fish\"", "score", "9000", "3004"}));
    for (const QStringList &record : records->mid(1)) {
        QCOMPARE(record.size(), 7);
        bool ok = false;
        // The C locale is named because the default is German here, where a point groups
        // thousands.
        const double low = QLocale::c().toDouble(record[4], &ok);
        QVERIFY(ok);
        QVERIFY(low < QLocale::c().toDouble(record[3]));
    }
}

void TestFitStatistics::detailsJson_readsBackWithStatistics()
{
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EngineTable table;
    FillWorkedExample(table);
    table.SetCell(ColVrkScore, 4, QString()); // row 4 gets a move estimate only
    const EstimateResult result = CalculateEstimates(table);

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(EstimateDetailsJson(table, result), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject move = doc[QStringLiteral("lines")][QStringLiteral("move")].toObject();
    QCOMPARE(move[QStringLiteral("fitted")].toBool(), true);
    QCOMPARE(move[QStringLiteral("slope")].toDouble(), 1.5);
    QCOMPARE(move[QStringLiteral("captions")].toArray().at(1).toString(),
             QStringLiteral("B = 1633.333333"));
    QVERIFY(std::fabs(move[QStringLiteral("rSquared")].toDouble() - 27.0 / 28) < 1e-12);
    QVERIFY(std::fabs(move[QStringLiteral("looRmse")].toDouble() - std::sqrt(7500.0)) < 1e-9);
    // isNull is false for a missing key, so the key has to be there with a null value. Row 4's
    // score is the opposite case: with no total, the key itself must be absent.
    QVERIFY(move[QStringLiteral("warning")].isNull());

    const QJsonArray engines = doc[QStringLiteral("engines")].toArray();
    QCOMPARE(engines.size(), 4);
    const QJsonObject fourth = engines.at(3).toObject();
    QCOMPARE(fourth[QStringLiteral("engine")].toString(), QStringLiteral("Engine 4"));
    QCOMPARE(fourth[QStringLiteral("move")][QStringLiteral("estimate")].toDouble(), 2908.0);
    QVERIFY(fourth[QStringLiteral("move")][QStringLiteral("low")].toDouble() < 2908.0);
    QVERIFY(!fourth.contains(QStringLiteral("score")));
}

// Starts with QCoreApplication, so the test needs no display. The .moc is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFitStatistics)
#include "tst_fitstatistics.moc"
