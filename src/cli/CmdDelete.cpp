/*
 * Empties the row of one engine, looked up by its exact name, and writes the store back. The name
 * is checked before the store is opened, and the store is saved only after a row was found and
 * cleared, so a mistyped name leaves the file as it was.
 */
#include "Commands.h"
#include "core/EngineTable.h"

#include <QCommandLineParser>

namespace vrk::cli {

// `vrk delete ENGINE`: what "Delete Engine Data" does in the window, without the question.
int RunDelete(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Delete all data of one engine (its whole row) from the engine table and save the "
        "store. Nothing is asked."));
    parser.addPositionalArgument(QStringLiteral("ENGINE"),
                                 QStringLiteral("The engine's name (letter case counts)."));
    int exitCode = ExitOk;
    if (!context.Parse(parser, args, exitCode, QStringLiteral("ENGINE")))
        return exitCode;
    const QStringList positional = parser.positionalArguments();
    // Trimmed before the check below, so an argument of blanks ends as a usage error instead of a
    // search for an empty name.
    const QString engine = TrimText(positional[0]);
    if (engine.isEmpty())
        return context.UsageError(args.first(), QStringLiteral("ENGINE is empty"));

    EngineTable &table = context.Table();
    if (!context.OpenStoreForChange(table))
        return ExitFailure;
    const int row = FindRowOfEngine(table, engine);
    if (row < 0)
        return context.Failure(
            QStringLiteral("no engine named '%1' in %2").arg(engine, context.StorePath()));
    table.ClearRow(row);
    if (!context.SaveStore(table))
        return ExitFailure;
    // Printed after the save, so "deleted" is never claimed for a store that could not be written.
    context.Out() << "deleted " << engine << "\n";
    context.Out().flush();
    return ExitOk;
}

} // namespace vrk::cli
