#pragma once

namespace vrk {

/// Distribution function of Student's t with `degreesOfFreedom` (> 0) at t.
double StudentTCdf(double t, double degreesOfFreedom);

/// The p-quantile (0 < p < 1) of Student's t with `degreesOfFreedom` (> 0): the t with
/// StudentTCdf(t) = p. NaN outside those ranges.
double StudentTQuantile(double p, double degreesOfFreedom);

} // namespace vrk
