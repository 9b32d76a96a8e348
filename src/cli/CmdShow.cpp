#include "Commands.h"
#include "core/CsvField.h"
#include "core/EngineTable.h"

#include <QCommandLineParser>

namespace vrk::cli {

namespace {

// Column 0 shows the number the window shows: the row index, as every save writes it.
QString ShownCell(const EngineTable &table, int col, int row)
{
    if (col == ColNumber && row > 0)
        return QString::number(row);
    return table.TrimmedCell(col, row);
}

void PrintCsv(QTextStream &out, const EngineTable &table)
{
    for (int row = 0; row < table.RowCount(); ++row) {
        if (row > 0 && !table.IsEngineRow(row))
            continue;
        for (int col = 0; col < EngineColumnCount; ++col) {
            if (col > 0)
                out << ',';
            out << CsvField(ShownCell(table, col, row));
        }
        out << "\r\n";
    }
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
            widths[col] = std::max(widths[col], ShownCell(table, col, row).size());
    }
    for (int row : rows) {
        QString line;
        for (int col = 0; col < shownColumns; ++col) {
            const QString text = ShownCell(table, col, row);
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
    int exitCode = ExitOk;
    if (!context.Parse(parser, args, exitCode, QString()))
        return exitCode;

    EngineTable table;
    if (!context.OpenStoreReadOnly(table))
        return ExitFailure;
    if (parser.isSet(csv))
        PrintCsv(context.Out(), table);
    else
        PrintAligned(context.Out(), table);
    context.Out().flush();
    return ExitOk;
}

} // namespace vrk::cli
