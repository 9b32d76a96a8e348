#include "Commands.h"
#include "TerminalText.h"
#include "core/EngineColumns.h"
#include "core/EngineCsv.h"
#include "core/EngineTable.h"

#include <QCommandLineParser>
#include <QIODevice>

namespace vrk::cli {

namespace {

// Names come from result files: their control characters are shown, never sent.
QString ShownText(const EngineTable &table, int col, int row)
{
    return TerminalSafe(ShownEngineCell(table, col, row));
}

void PrintAligned(QTextStream &out, const EngineTable &table)
{
    constexpr int shownColumns = SuiteStartColumn;
    std::vector<int> rows;
    rows.push_back(0);
    for (int row = 1; row < table.RowCount(); ++row) {
        if (table.IsEngineRow(row))
            rows.push_back(row);
    }
    qsizetype widths[shownColumns] = {};
    for (int row : rows) {
        for (int col = 0; col < shownColumns; ++col)
            widths[col] = std::max(widths[col], ShownText(table, col, row).size());
    }
    for (int row : rows) {
        QString line;
        for (int col = 0; col < shownColumns; ++col) {
            const QString text = ShownText(table, col, row);
            // Numbers and the row number line up on the right, names on the left.
            const bool leftAligned = col == ColEngine || row == 0;
            if (col > 0)
                line += QStringLiteral("  ");
            line +=
                leftAligned ? text.leftJustified(widths[col]) : text.rightJustified(widths[col]);
        }
        while (line.endsWith(u' '))
            line.chop(1);
        out << line << '\n';
    }
}

// Every column's index and name, the names `vrk set` takes.
void PrintColumns(QTextStream &out)
{
    for (int col = 0; col < EngineColumnCount; ++col)
        out << QString::number(col).rightJustified(3) << "  " << EngineColumnName(col) << '\n';
}

} // namespace

int RunShow(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Print the engine rows of the store: columns Nr. to Score Elo Diff as an aligned table, "
        "or with --csv every column as CSV, the header row first. Changes nothing."));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Print all 309 columns as CSV (RFC 4180)."));
    parser.addOption(csv);
    const QCommandLineOption columns(
        QStringLiteral("columns"),
        QStringLiteral("List every column's index and name (such as \"VRK01.Score\"), the "
                       "names vrk set takes; reads no store."));
    parser.addOption(columns);
    int exitCode = ExitOk;
    if (!context.Parse(parser, args, exitCode, QString()))
        return exitCode;

    if (parser.isSet(columns)) {
        PrintColumns(context.Out());
        context.Out().flush();
        return ExitOk;
    }
    EngineTable table;
    if (!context.OpenStoreReadOnly(table))
        return ExitFailure;
    if (parser.isSet(csv)) {
        // UTF-8 bytes, the stream's encoding: they go to its device as they are.
        context.Out().flush();
        WriteEngineTableCsv(table, *context.Out().device(),
                            [](const QString &line) { return TerminalSafe(line, true); });
    } else
        PrintAligned(context.Out(), table);
    context.Out().flush();
    return ExitOk;
}

} // namespace vrk::cli
