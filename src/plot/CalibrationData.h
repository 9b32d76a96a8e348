#pragma once

#include "estimate/EloEstimation.h"
#include "estimate/EstimateDetails.h"

#include <QString>
#include <vector>

// What the calibration plot shows, taken from the table on Qt Core alone: `vrk` collects it
// without the GUI libraries that draw it.
namespace vrk::plot {

/// One engine as the plot shows it.
struct PlotPoint
{
    QString engine;
    double total = 0.0;
    /// The known rating of a reference engine; the estimate of any other.
    double rating = 0.0;
};

/// One side of the plot: a line, its reference engines and the other engines at their
/// estimates.
struct PlotLine
{
    EstimateLine line;
    LineFit fit;
    std::vector<PlotPoint> references;
    std::vector<PlotPoint> others;
};

/// What the plot shows: the move line on the left, the score line on the right.
struct CalibrationData
{
    PlotLine move{MoveLine, {}, {}, {}};
    PlotLine score{ScoreLine, {}, {}, {}};
};

/// The plot's data from the table and the last fit of each line (a line not fitted shows as
/// such). Reference engines are the fit's own rows; the others are the engine rows with a
/// total as a number that are not among them.
CalibrationData CollectCalibrationData(const EngineTable &table, const LineFit &move,
                                       const LineFit &score);

} // namespace vrk::plot
