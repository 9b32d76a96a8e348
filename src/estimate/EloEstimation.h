#pragma once

#include "FitStatistics.h"
#include "core/EngineTable.h"
#include "core/Pump.h"

#include <QString>
#include <vector>

namespace vrk {

/// One of the two estimate lines: "Move Estimate = A * Moves + B" and
/// "Score Estimate = C * Score + D".
struct EstimateLine
{
    /// Name used in status texts ("Move line", "Score line").
    const char *name;
    /// Column of the total that is the line's x.
    int xColumn;
    /// Column that receives the estimate.
    int estimateColumn;
    /// Column that receives the estimate minus the known rating.
    int differenceColumn;
    /// Caption formats of the slope and the intercept label ("A = %.6f", "B = %.6f").
    const char *slopeFormat;
    const char *interceptFormat;
};

/// The move line: x "Best Moves", estimate "Move Estimate", difference "Move Elo Diff".
inline constexpr EstimateLine MoveLine = {"Move line",    ColBestMoves, ColMoveEstimate,
                                          ColMoveEloDiff, "A = %.6f",   "B = %.6f"};
/// The score line: x "VRK Score", estimate "Score Estimate", difference "Score Elo Diff".
inline constexpr EstimateLine ScoreLine = {"Score line",    ColVrkScore, ColScoreEstimate,
                                           ColScoreEloDiff, "C = %.6f",  "D = %.6f"};

/// What became of one line.
struct LineFit
{
    enum Outcome
    {
        /// Coefficients computed; estimates and differences written.
        Fitted,
        /// Fewer than two rows with both a rating and the line's total.
        TooFewReferenceRows,
        /// Every reference row has the same total: no line runs through them.
        SameTotal,
        /// The normal equations count as singular or give a coefficient that is not finite.
        NoFiniteSolution,
    };
    Outcome outcome = TooFewReferenceRows;
    /// Rows that held both a rating and the line's total.
    int referenceRows = 0;
    double slope = 0.0;
    double intercept = 0.0;
    /// Label captions, always with a point as decimal separator; empty unless Fitted.
    QString slopeCaption;
    QString interceptCaption;
    /// The reference rows as the accumulation read them, in row order.
    std::vector<ReferencePoint> points;
    /// How well the line fits its reference rows; only set when Fitted.
    LineStatistics statistics;

    bool IsFitted() const { return outcome == Fitted; }
};

/// Outcome of CalculateEstimates.
struct EstimateResult
{
    LineFit move;
    LineFit score;

    /// The table is resized and saved only when the score line was fitted, even if the move
    /// line wrote cells.
    bool ShouldSave() const { return score.IsFitted(); }
};

/// Why a line was not fitted, for the user ("Move line not fitted: ..."); empty when it was.
QString NotFittedText(const EstimateLine &line, const LineFit &fit);
/// The status of a whole run: the NotFittedText of each line that was not fitted, "; "-joined;
/// empty when both were fitted.
QString EstimateStatusText(const EstimateResult &result);

/// FitEstimateLine: least-squares fit of the known rating (column 2) on the line's total over
/// the rows that hold both as numbers in the user's locale; when fitted, writes every row's
/// estimate ("%d", truncated toward zero) and, where a rating is known, the estimate read back
/// minus the rating ("%d" when negative, else "+%d"). Three passes over the row count read at
/// the start, with a pump that lets others in before every row; with any other pump the rows'
/// estimates and differences are written on several threads, the pump telling progress before
/// and after. A line that is not fitted changes no cell.
LineFit FitEstimateLine(EngineTable &table, const EstimateLine &line, const Pump &pump = NoPump);

/// CalculateEstimates: fits the move line, then the score line whatever the first gave. Saving
/// (and fitting the grid's columns) is the caller's, as ShouldSave says.
EstimateResult CalculateEstimates(EngineTable &table, const Pump &pump = NoPump);

} // namespace vrk
