/*
 * Writes one cell of the engine table from three arguments and saves the store. Everything that
 * can be judged from the arguments alone is checked before the store is opened, so a mistyped
 * column or a forbidden ";" ends as a usage error with the store untouched. The edit is made on
 * the context's table in memory and lasts only once SaveStore succeeds.
 */
#include "Commands.h"
#include "core/EngineColumns.h"
#include "core/EngineNames.h"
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
    // No count is checked here: the three indexes below rely on Parse having returned false when
    // an argument is missing.
    const QStringList positional = parser.positionalArguments();
    const QString engine = TrimText(positional[0]);
    QString columnError;
    const int column = FindEngineColumn(positional[1], columnError);
    // A name is kept in NFC, as the import and the merge keep it.
    const QString text = column == ColEngine ? NormalizedEngineName(positional[2]) : positional[2];
    if (text.contains(u';'))
        return context.UsageError(
            args.first(), QStringLiteral("TEXT cannot hold \";\" (the store's field separator)"));
    if (column < 0)
        return context.UsageError(args.first(), columnError);

    EngineTable &table = context.Table();
    if (!context.OpenStoreForChange(table))
        return ExitFailure;
    const int row = FindRowOfEngine(table, engine);
    if (row < 0)
        return context.Failure(
            QStringLiteral("no engine named '%1' in %2").arg(engine, context.StorePath()));
    // Only the name column has this extra check. It needs the row found above and must come before
    // SetCell, while the table still holds the old name.
    if (column == ColEngine) {
        // Two rows of one name would be folded into one at the next load.
        const QString refusal = RenameRefusal(table, row, text);
        if (!refusal.isEmpty())
            return context.Failure(QStringLiteral("cannot rename '%1': %2").arg(engine, refusal));
    }
    table.SetCell(column, row, text);
    if (!context.SaveStore(table))
        return ExitFailure;
    // Said only after the save has succeeded, and on stderr. It is a note, not a failure: the exit
    // code stays ExitOk.
    if (column == ColEngine && StoreChangesName(text)) {
        context.Err() << "vrk: " << StoredAsText(text) << "\n";
        context.Err().flush();
    }
    return ExitOk;
}

} // namespace vrk::cli
