#include "Commands.h"
#include "TerminalText.h"
#include "core/EngineColumns.h"
#include "core/EngineCsv.h"
#include "core/EngineTable.h"

#include <QCommandLineParser>
#include <QIODevice>
#include <algorithm>

namespace vrk::cli {

namespace {

// A shown cell as UTF-8 bytes and its width in characters (UTF-16 units, as the columns were
// always measured). Held printable ASCII cells are their own bytes: no text is made for them.
// Names come from result files: any other cell's control characters are shown, never sent.
struct ShownBytes
{
    QByteArray bytes;
    qsizetype width = 0;
};

ShownBytes ShownCellBytes(const EngineTable &table, int col, int row)
{
    QByteArrayView held;
    if (!(col == ColNumber && row > 0) && table.CellLatin1(col, row, held)) {
        bool printable = true;
        for (char c : held)
            printable = printable && c >= 0x20 && c < 0x7F;
        if (printable)
            return {QByteArray::fromRawData(held.data(), held.size()), held.size()};
    }
    const QString text = TerminalSafe(ShownEngineCell(table, col, row));
    return {text.toUtf8(), text.size()};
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
            widths[col] = std::max(widths[col], ShownCellBytes(table, col, row).width);
    }
    // Written as bytes in pieces: the stream would convert every line from UTF-16 once more.
    out.flush();
    QIODevice &device = *out.device();
    QByteArray text;
    for (int row : rows) {
        for (int col = 0; col < shownColumns; ++col) {
            const ShownBytes cell = ShownCellBytes(table, col, row);
            // Numbers and the row number line up on the right, names on the left.
            const bool leftAligned = col == ColEngine || row == 0;
            if (col > 0)
                text.append("  ", 2);
            const qsizetype fill = std::max<qsizetype>(0, widths[col] - cell.width);
            if (!leftAligned)
                text.append(fill, ' ');
            text.append(cell.bytes);
            if (leftAligned)
                text.append(fill, ' ');
        }
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == ' ')
            --end;
        text.truncate(end);
        text.append('\n');
        if (text.size() >= (1 << 20)) {
            device.write(text);
            text.clear();
        }
    }
    device.write(text);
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
