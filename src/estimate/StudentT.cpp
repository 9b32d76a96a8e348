#include "StudentT.h"

#include <cmath>
#include <limits>

namespace vrk {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Continued fraction of the incomplete beta function (modified Lentz), valid for
// x < (a + 1) / (a + b + 2). It needs about sqrt(max(a, b)) terms: thousands of reference
// engines stay well inside the bound.
double BetaContinuedFraction(double a, double b, double x)
{
    constexpr int maxTerms = 100000;
    constexpr double epsilon = 1e-16;
    constexpr double tiny = 1e-300;
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    // Keeps a denominator off zero.
    const auto awayFromZero = [](double v) { return std::fabs(v) < tiny ? tiny : v; };
    double c = 1.0;
    double d = 1.0 / awayFromZero(1.0 - qab * x / qap);
    double h = d;
    // One term of the fraction: updates d and c and returns the factor it applies to h.
    const auto term = [&](double aa) {
        d = 1.0 / awayFromZero(1.0 + aa * d);
        c = awayFromZero(1.0 + aa / c);
        return d * c;
    };
    for (int m = 1; m <= maxTerms; ++m) {
        const double m2 = 2.0 * m;
        h *= term(m * (b - m) * x / ((qam + m2) * (a + m2)));
        const double step = term(-(a + m) * (qab + m) * x / ((a + m2) * (qap + m2)));
        h *= step;
        if (std::fabs(step - 1.0) < epsilon)
            break;
    }
    return h;
}

// Regularized incomplete beta function I_x(a, b).
double RegularizedBeta(double a, double b, double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    const double logFront =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    const double front = std::exp(logFront);
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * BetaContinuedFraction(a, b, x) / a;
    return 1.0 - front * BetaContinuedFraction(b, a, 1.0 - x) / b;
}

} // namespace

double StudentTCdf(double t, double degreesOfFreedom)
{
    if (!(degreesOfFreedom > 0.0) || std::isnan(t))
        return NaN;
    if (std::isinf(t))
        return t > 0 ? 1.0 : 0.0;
    const double nu = degreesOfFreedom;
    // P(|T| > |t|) = I_{nu / (nu + t^2)}(nu / 2, 1 / 2).
    const double tail = 0.5 * RegularizedBeta(0.5 * nu, 0.5, nu / (nu + t * t));
    return t > 0 ? 1.0 - tail : tail;
}

double StudentTQuantile(double p, double degreesOfFreedom)
{
    if (!(p > 0.0 && p < 1.0) || !(degreesOfFreedom > 0.0))
        return NaN;
    if (p == 0.5)
        return 0.0;
    if (p < 0.5)
        return -StudentTQuantile(1.0 - p, degreesOfFreedom);
    // Upper half: bracket the root, then bisect to the last bit. The distribution function is
    // monotone, so bisection cannot miss; it runs once per fitted line.
    double low = 0.0;
    double high = 1.0;
    while (StudentTCdf(high, degreesOfFreedom) < p) {
        low = high;
        high *= 2.0;
        if (std::isinf(high))
            return NaN;
    }
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (low + high);
        if (mid <= low || mid >= high)
            break;
        if (StudentTCdf(mid, degreesOfFreedom) < p)
            low = mid;
        else
            high = mid;
    }
    return 0.5 * (low + high);
}

} // namespace vrk
