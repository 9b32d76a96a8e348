/*
 * Fits the two calibration lines to the engines with a known rating, prints the outcome and saves
 * the estimates. The table is opened for change, checked for odd ratings and handed to the fit,
 * whose result then feeds the printed text, the plot, the warnings and the decision to save.
 * Results go to stdout, while progress, warnings and errors go to stderr, so stdout can be piped.
 * A failed plot is remembered to the end and only changes the exit status.
 */
#include "Commands.h"
#include "PictureDrawing.h"
#include "TerminalProgress.h"
#include "estimate/EloEstimation.h"
#include "estimate/EstimateDetails.h"
#include "estimate/RatingCheck.h"
#include "plot/CalibrationData.h"

#include <QCommandLineParser>

namespace vrk::cli {

int RunEstimate(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Fit \"Move Estimate = A * Moves + B\" and \"Score Estimate = C * Score + D\" to the "
        "engines with a known Elo Rating, as \"Calculate Estimates\" does: print the coefficients "
        "of every fitted line and its fit statistics (reference engines n, R², residual standard "
        "error, RMSE, leave-one-out RMSE), write every engine's estimates and differences and "
        "save the store. A falling line or an R² below 0.5 is pointed out on stderr. When the "
        "score line cannot be fitted, nothing is saved and the exit status is 1."));
    const QCommandLineOption details(
        QStringLiteral("details"),
        QStringLiteral("Print instead, as CSV, every engine's estimate of each fitted line with "
                       "its 95 % prediction interval: engine,line,total,estimate,low,high,"
                       "extrapolated (extrapolated: the total lies outside the reference "
                       "engines' range)."));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("Print instead the same as JSON, with the coefficients and statistics."));
    const QCommandLineOption plot(
        QStringLiteral("plot"),
        QStringLiteral("Also draw both lines with their reference engines, 95 % prediction "
                       "bands and the other engines at their estimates into FILE: SVG when it "
                       "ends in .svg, else PNG. Needs no display."),
        QStringLiteral("FILE"));
    parser.addOption(details);
    parser.addOption(json);
    parser.addOption(plot);
    int exitCode = ExitOk;
    if (!context.Parse(parser, args, exitCode, QString()))
        return exitCode;
    // Each of the two replaces the normal text on stdout, so only one can apply; --plot adds a
    // file and goes with either.
    if (parser.isSet(details) && parser.isSet(json))
        return context.UsageError(QStringLiteral("estimate"),
                                  QStringLiteral("--details and --json exclude each other"));

    EngineTable &table = context.Table();
    if (!context.OpenStoreForChange(table))
        return ExitFailure;
    // Pointed out before the fit: a typo in a rating wrecks a line without a trace otherwise.
    for (const QString &text : ImplausibleRatingTexts(FindImplausibleRatings(table)))
        context.Err() << "vrk: " << text << "\n";
    context.Err().flush();
    TerminalProgress progress(context.Err(), context.ShowsProgress(), context.ProgressClock());
    // The fit writes the estimates into the table in memory. They reach the disk only through
    // SaveStore at the end, so each return before that drops them.
    const EstimateResult result = CalculateEstimates(table, progress.AsPump());
    progress.Finish();

    // The pairs point into result, which must stay alive and in place as long as this array is
    // used. The order sets the order of output: move line first, then score line.
    const std::pair<EstimateLine, const LineFit *> lines[] = {{MoveLine, &result.move},
                                                              {ScoreLine, &result.score}};
    if (parser.isSet(details)) {
        context.Out() << EstimateDetailsCsv(table, result);
    } else if (parser.isSet(json)) {
        context.Out() << QString::fromUtf8(EstimateDetailsJson(table, result));
    } else {
        // Two passes, so that the coefficients of both lines come before the statistics of either.
        // A line that was not fitted is left out of both.
        for (const auto &[line, fit] : lines) {
            if (fit->IsFitted())
                context.Out() << fit->slopeCaption << "\n" << fit->interceptCaption << "\n";
        }
        for (const auto &[line, fit] : lines) {
            if (fit->IsFitted())
                context.Out() << StatisticsLine(line, *fit) << "\n";
        }
    }
    // Flushed before anything more goes to stderr, so that on a terminal the results stand above
    // the warnings.
    context.Out().flush();
    // Empty means that no plot was asked for or that it was written. A failure is kept here
    // instead of returned, because the warnings and the save must still follow.
    std::optional<FileFailure> plotFailure;
    if (parser.isSet(plot))
        plotFailure = WritePlotPicture(
            plot::CollectCalibrationData(table, result.move, result.score), parser.value(plot));
    if (plotFailure)
        context.Err() << "vrk: cannot write the plot " << plotFailure->Text() << "\n";
    for (const auto &[line, fit] : lines) {
        const QString warning = FitWarning(line, *fit);
        if (!warning.isEmpty())
            context.Err() << "vrk: " << warning << "\n";
    }
    // Only a message, no return: a missing move line does not decide the exit status here,
    // ShouldSave below has the say.
    if (!result.move.IsFitted())
        context.Err() << "vrk: " << NotFittedText(MoveLine, result.move) << "\n";
    context.Err().flush();
    // As in the window: without a score line nothing is saved, whatever the move line wrote.
    if (!result.ShouldSave())
        return context.Failure(NotFittedText(ScoreLine, result.score));
    // The estimates are saved even when the picture could not be written; the status says so.
    if (!context.SaveStore(table))
        return ExitFailure;
    return plotFailure ? ExitFailure : ExitOk;
}

} // namespace vrk::cli
