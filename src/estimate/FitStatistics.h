#pragma once

#include <limits>
#include <vector>

namespace vrk {

/// One reference engine of a line: its table row, total (x) and known rating (y).
struct ReferencePoint
{
    int row = 0;
    double x = 0.0;
    double y = 0.0;
};

/// How well a fitted line describes its reference engines. A figure that the data cannot
/// give (R² when every rating is the same, the residual standard error with two engines,
/// the leave-one-out error when leaving one engine out leaves no line) is NaN.
struct LineStatistics
{
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    /// Reference engines.
    int n = 0;
    double rSquared = NaN;
    /// sqrt(SSE / (n - 2)): the spread of the ratings around the line.
    double residualStandardError = NaN;
    /// sqrt(SSE / n).
    double rmse = NaN;
    /// Root mean square of the errors of each reference engine estimated by the line fitted
    /// without it: the honest predictive error.
    double looRmse = NaN;
    /// Mean, sum of squared deviations, and range of the reference totals, which the
    /// prediction intervals need.
    double meanX = NaN;
    double sxx = NaN;
    double minX = NaN;
    double maxX = NaN;
    /// The 0.975 quantile of Student's t with n - 2 degrees of freedom; NaN below three
    /// engines.
    double tQuantile = NaN;
};

/// The statistics of the line `slope` · x + `intercept` fitted to `points` (at least two
/// with different x). The leave-one-out error comes in closed form from the leverages
/// h = 1/n + (x - mean)² / Sxx: the residual of the refit without engine i is e_i / (1 - h_i).
LineStatistics ComputeLineStatistics(const std::vector<ReferencePoint> &points, double slope,
                                     double intercept);

/// The 95 % prediction interval of a new engine's rating at total x.
struct PredictionInterval
{
    /// slope · x + intercept, not truncated.
    double estimate = 0.0;
    /// NaN when the line has fewer than three reference engines (no spread is known).
    double low = LineStatistics::NaN;
    double high = LineStatistics::NaN;
    /// x lies outside the range of the reference totals.
    bool extrapolated = false;

    bool HasBounds() const { return low == low && high == high; }
};

/// estimate ± t · s · sqrt(1 + 1/n + (x - mean)² / Sxx), with the leverage of x included.
PredictionInterval PredictAt(const LineStatistics &statistics, double slope, double intercept,
                             double x);

} // namespace vrk
