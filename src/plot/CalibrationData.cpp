/*
 * Sorts the engines of each line into two groups for drawing, the rows its fit holds as points and
 * the other rows with an estimate, by one helper run once per line.
 */
#include "CalibrationData.h"

#include <unordered_set>

namespace vrk::plot {

namespace {

PlotLine CollectLine(const EngineTable &table, const EstimateLine &line, const LineFit &fit)
{
    PlotLine plot{line, fit, {}, {}};
    std::unordered_set<int> referenceRows;
    for (const ReferencePoint &p : fit.points) {
        referenceRows.insert(p.row);
        // Names are read by row number, so the rows in `fit` must still be those of `table`.
        plot.references.push_back({table.TrimmedCell(ColEngine, p.row), p.x, p.y});
    }
    for (const EngineEstimate &e : EngineEstimates(table, line, fit)) {
        if (!referenceRows.count(e.row))
            plot.others.push_back({e.engine, e.total, e.interval.estimate});
    }
    return plot;
}

} // namespace

CalibrationData CollectCalibrationData(const EngineTable &table, const LineFit &move,
                                       const LineFit &score)
{
    CalibrationData data;
    data.move = CollectLine(table, MoveLine, move);
    data.score = CollectLine(table, ScoreLine, score);
    return data;
}

} // namespace vrk::plot
