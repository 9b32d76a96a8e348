#include "Commands.h"
#include "core/EngineColumns.h"
#include "core/EngineTable.h"

#include <QCommandLineParser>

namespace vrk::cli {

int RunSet(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    // TEXT may be a negative number ("-17"): after ENGINE everything is an argument, not an option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.setApplicationDescription(QStringLiteral(
        "Write one cell of the engine table, as typing into the grid does, and save the store."));
    parser.addPositionalArgument(QStringLiteral("ENGINE"),
                                 QStringLiteral("The engine's name (exact, first row)."));
    parser.addPositionalArgument(
        QStringLiteral("COLUMN"),
        QStringLiteral("A column index 1 to 308, or a name such as \"Elo Rating\" or "
                       "\"VRK01.Score\" (vrk show --columns lists them)."));
    parser.addPositionalArgument(QStringLiteral("TEXT"),
                                 QStringLiteral("The new text of the cell (no \";\")."));
    int exitCode = ExitOk;
    if (!context.Parse(parser, args, exitCode, QStringLiteral("ENGINE COLUMN TEXT")))
        return exitCode;
    const QStringList positional = parser.positionalArguments();
    const QString engine = TrimText(positional[0]);
    const QString &text = positional[2];
    if (text.contains(u';'))
        return context.UsageError(
            args.first(), QStringLiteral("TEXT cannot hold \";\" (the store's field separator)"));
    QString columnError;
    const int column = FindEngineColumn(positional[1], columnError);
    if (column < 0)
        return context.UsageError(args.first(), columnError);

    EngineTable table;
    if (!context.OpenStoreForChange(table))
        return ExitFailure;
    const int row = FindRowOfEngine(table, engine);
    if (row < 0)
        return context.Failure(
            QStringLiteral("no engine named '%1' in %2").arg(engine, context.StorePath()));
    table.SetCell(column, row, text);
    return context.SaveStore(table) ? ExitOk : ExitFailure;
}

} // namespace vrk::cli
