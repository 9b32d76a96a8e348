#include "Commands.h"
#include "estimate/EloEstimation.h"

#include <QCommandLineParser>

namespace vrk::cli {

int RunEstimate(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Fit \"Move Estimate = A * Moves + B\" and \"Score Estimate = C * Score + D\" to the "
        "engines with a known Elo Rating, as \"Calculate Estimates\" does: print the coefficients "
        "of every fitted line, write every engine's estimates and differences and save the store. "
        "When the score line cannot be fitted, nothing is saved and the exit status is 1."));
    int exitCode = ExitOk;
    if (!context.Parse(parser, args, exitCode, QString()))
        return exitCode;

    EngineTable table;
    if (!context.OpenStoreForChange(table))
        return ExitFailure;
    const EstimateResult result = CalculateEstimates(table);

    for (const LineFit *fit : {&result.move, &result.score}) {
        if (fit->IsFitted())
            context.Out() << fit->slopeCaption << "\n" << fit->interceptCaption << "\n";
    }
    context.Out().flush();
    if (!result.move.IsFitted()) {
        context.Err() << "vrk: " << NotFittedText(MoveLine, result.move) << "\n";
        context.Err().flush();
    }
    // As in the window: without a score line nothing is saved, whatever the move line wrote.
    if (!result.ShouldSave())
        return context.Failure(NotFittedText(ScoreLine, result.score));
    return context.SaveStore(table) ? ExitOk : ExitFailure;
}

} // namespace vrk::cli
