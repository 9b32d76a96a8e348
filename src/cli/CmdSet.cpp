#include "Commands.h"
#include "core/EngineTable.h"

#include <QCommandLineParser>

namespace vrk::cli {

namespace {

// A column index 1..308, or a header text that names exactly one column.
int ResolveColumn(const QString &column, QString &error)
{
    bool isNumber = false;
    const int index = column.toInt(&isNumber);
    if (isNumber) {
        if (index < 1 || index >= EngineColumnCount) {
            error = QStringLiteral("column %1 is out of range (1 to %2)")
                        .arg(index)
                        .arg(EngineColumnCount - 1);
            return -1;
        }
        return index;
    }
    int found = -1;
    int matches = 0;
    for (int col = 1; col < EngineColumnCount; ++col) {
        if (EngineColumnHeader(col).compare(TrimText(column), Qt::CaseInsensitive) == 0) {
            found = col;
            ++matches;
        }
    }
    if (matches == 0)
        error = QStringLiteral("unknown column '%1'").arg(column);
    else if (matches > 1)
        error = QStringLiteral("'%1' names %2 columns; give the column index instead")
                    .arg(column)
                    .arg(matches);
    return matches == 1 ? found : -1;
}

} // namespace

int RunSet(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    // TEXT may be a negative number ("-17"): after ENGINE everything is an argument, not an option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // TEXT may be a negative number ("-17"): everything after ENGINE is an argument, not an option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.setApplicationDescription(QStringLiteral(
        "Write one cell of the engine table, as typing into the grid does, and save the store."));
    parser.addPositionalArgument(QStringLiteral("ENGINE"),
                                 QStringLiteral("The engine's name (exact, first row)."));
    parser.addPositionalArgument(
        QStringLiteral("COLUMN"),
        QStringLiteral("A column index 1 to 308, or a header text such as \"Elo Rating\"."));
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
    const int column = ResolveColumn(positional[1], columnError);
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
