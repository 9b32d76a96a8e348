#pragma once

#include "EloEstimation.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace vrk {

/// The label under a line's coefficients: "n = 12  R² = 0.934  RMSE 41  LOO 47" (a figure
/// the data cannot give shows as "-"); empty unless the line was fitted.
QString StatisticsCaption(const LineFit &fit);

/// One line of `vrk estimate`: "Move line: n = 3, R² = 0.964286, residual standard error
/// 40.82, RMSE 23.57, LOO RMSE 86.60"; empty unless the line was fitted.
QString StatisticsLine(const EstimateLine &line, const LineFit &fit);

/// Why a fitted line should not be trusted, or empty: it falls as its total rises ("the
/// score line falls as the score rises: check the ratings"), or its R² is below 0.5.
QString FitWarning(const EstimateLine &line, const LineFit &fit);

/// The short form of FitWarning for the label under the coefficients; empty when none.
QString FitFlag(const LineFit &fit);

/// One engine's estimate of one line.
struct EngineEstimate
{
    int row = 0;
    QString engine;
    /// The line's total (x).
    double total = 0.0;
    /// The whole number the estimate cell holds: slope · total + intercept truncated.
    qint64 estimate = 0;
    PredictionInterval interval;
};

/// Every engine row with the line's total as a number, in row order; empty unless fitted.
std::vector<EngineEstimate> EngineEstimates(const EngineTable &table, const EstimateLine &line,
                                            const LineFit &fit);

/// The tooltip of an estimate cell: "2983, 95 %: 2921 to 3045; outside the reference range"
/// (without the range part inside it, and "no interval with 2 reference engines" where no
/// spread is known).
QString EstimateToolTip(const LineFit &fit, double total);

/// `vrk estimate --details`: RFC 4180 CSV (CR LF, header row) with one record per engine and
/// fitted line: engine,line,total,estimate,low,high,extrapolated. Numbers with a point
/// whatever the locale; low and high empty where no interval exists.
QString EstimateDetailsCsv(const EngineTable &table, const EstimateResult &result);

/// `vrk estimate --json`: the same records with the coefficients and statistics of both lines.
QByteArray EstimateDetailsJson(const EngineTable &table, const EstimateResult &result);

} // namespace vrk
