/*
 * Measures how well a given line describes its reference points and predicts new ratings from it.
 * ComputeLineStatistics runs first and stores the mean, Sxx, range and t quantile; PredictAt then
 * needs no points. Figures that cannot be computed stay NaN, and PredictAt passes that on as
 * missing bounds.
 */
#include "FitStatistics.h"

#include "StudentT.h"

#include <algorithm>
#include <cmath>

namespace vrk {

LineStatistics ComputeLineStatistics(const std::vector<ReferencePoint> &points, double slope,
                                     double intercept)
{
    LineStatistics s;
    s.n = static_cast<int>(points.size());
    if (s.n < 2)
        return s;
    const double n = s.n;

    // Deviations from the means, not raw sums of squares: totals in the thousands would lose
    // most digits of Sxx to cancellation.
    double sumX = 0.0;
    double sumY = 0.0;
    s.minX = points.front().x;
    s.maxX = points.front().x;
    for (const ReferencePoint &p : points) {
        sumX += p.x;
        sumY += p.y;
        s.minX = std::min(s.minX, p.x);
        s.maxX = std::max(s.maxX, p.x);
    }
    s.meanX = sumX / n;
    const double meanY = sumY / n;
    double sxx = 0.0;
    double sst = 0.0;
    double sse = 0.0;
    for (const ReferencePoint &p : points) {
        sxx += (p.x - s.meanX) * (p.x - s.meanX);
        sst += (p.y - meanY) * (p.y - meanY);
        const double e = p.y - (slope * p.x + intercept);
        sse += e * e;
    }
    s.sxx = sxx;
    s.rmse = std::sqrt(sse / n);
    // Equal ratings make SST zero, and the division would be meaningless.
    if (sst > 0.0)
        s.rSquared = 1.0 - sse / sst;
    // Two points leave n - 2 = 0 degrees of freedom. R² and RMSE are already set and remain valid.
    if (s.n < 3 || !(sxx > 0.0))
        return s;

    s.residualStandardError = std::sqrt(sse / (n - 2.0));
    s.tQuantile = StudentTQuantile(0.975, n - 2.0);

    double looSum = 0.0;
    for (const ReferencePoint &p : points) {
        // Totals 1, 2 and 3 have mean 2 and Sxx 2, so the first has leverage 1/3 + 1/2 = 5/6, and
        // its residual of 10 counts as 60 below.
        const double leverage = 1.0 / n + (p.x - s.meanX) * (p.x - s.meanX) / sxx;
        // h = 1: every other engine shares one total, so the line without this one is not
        // defined.
        if (1.0 - leverage < 1e-9)
            return s;
        const double e = (p.y - (slope * p.x + intercept)) / (1.0 - leverage);
        looSum += e * e;
    }
    s.looRmse = std::sqrt(looSum / n);
    return s;
}

PredictionInterval PredictAt(const LineStatistics &statistics, double slope, double intercept,
                             double x)
{
    PredictionInterval interval;
    interval.estimate = slope * x + intercept;
    // A total equal to the smallest or largest reference total is still inside the range.
    interval.extrapolated = x < statistics.minX || x > statistics.maxX;
    const double s = statistics.residualStandardError;
    const double t = statistics.tQuantile;
    if (!std::isfinite(s) || !std::isfinite(t) || !(statistics.sxx > 0.0))
        return interval;
    const double dx = x - statistics.meanX;
    // Narrowest at the mean total, where four engines give t · s · sqrt(1.25), and wider with the
    // distance from it.
    const double halfWidth = t * s * std::sqrt(1.0 + 1.0 / statistics.n + dx * dx / statistics.sxx);
    interval.low = interval.estimate - halfWidth;
    interval.high = interval.estimate + halfWidth;
    return interval;
}

} // namespace vrk
