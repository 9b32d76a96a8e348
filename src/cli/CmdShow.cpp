#include "Commands.h"
#include "TerminalText.h"
#include "core/EngineColumns.h"
#include "core/EngineCsv.h"
#include "core/EngineTable.h"
#include "core/Pieces.h"

#include <QCommandLineParser>
#include <QIODevice>
#include <algorithm>
#include <cstring>

namespace vrk::cli {

namespace {

// A shown cell as UTF-8 bytes and its width in characters (UTF-16 units, as the columns were
// always measured). Held printable ASCII cells are their own bytes and a data row's number is
// written from the row index: no text is made for either, which at 20,000 engines is nearly
// every cell. Names come from result files: any other cell's control characters are shown,
// never sent.
struct ShownBytes
{
    QByteArrayView bytes;
    qsizetype width = 0;
    QByteArray made; ///< the bytes, when they had to be made
};

// The decimal digits of a row number (at most ten) into `digits`; returns their count.
qsizetype RowNumberDigits(int row, char *digits)
{
    char reversed[12];
    qsizetype count = 0;
    auto n = static_cast<unsigned>(row);
    do {
        reversed[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    for (qsizetype i = 0; i < count; ++i)
        digits[i] = reversed[count - 1 - i];
    return count;
}

bool IsPrintableAscii(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (c < 0x20 || c >= 0x7F)
            return false;
    }
    return true;
}

// Any cell but a data row's number.
void ShownCellBytes(const EngineTable &table, int col, int row, ShownBytes &cell)
{
    QByteArrayView held;
    if (table.CellLatin1(col, row, held) && IsPrintableAscii(held)) {
        cell.bytes = held;
        cell.width = held.size();
        return;
    }
    const QString text = TerminalSafe(ShownEngineCell(table, col, row));
    cell.made = text.toUtf8();
    cell.bytes = cell.made;
    cell.width = text.size();
}

void PrintAligned(QTextStream &out, const EngineTable &table)
{
    constexpr int shownColumns = SuiteStartColumn;
    // Each cell is looked at once: its bytes (held, or made and kept in `made`) and width.
    struct Shown
    {
        const char *bytes;
        qsizetype size;
        qsizetype width;
    };
    // A run of the table's rows, looked at and written on a thread of its own: at 20,000
    // engines the rows lie in memory far apart, and one thread mostly waited for them.
    struct Part
    {
        std::vector<int> rows;
        std::vector<Shown> cells;
        std::vector<QByteArray> made;
        qsizetype widths[shownColumns] = {};
        QByteArray text;
    };
    const int rowCount = table.RowCount();
    const auto rowsOf = [&](std::size_t size) {
        // A few thousand rows a thread at least: a thread costs more than a short run.
        return std::clamp<std::size_t>(size / 2048, 1,
                                       static_cast<std::size_t>(std::min(WorkThreads(), 8)));
    };
    std::vector<Part> parts(rowsOf(static_cast<std::size_t>(std::max(rowCount - 1, 0))) + 1);
    parts[0].rows.push_back(0); // the header row
    const auto look = [&](Part &part) {
        part.cells.resize(part.rows.size() * shownColumns);
        ShownBytes cell;
        char digits[12];
        for (std::size_t i = 0; i < part.rows.size(); ++i) {
            const int row = part.rows[i];
            for (int col = 0; col < shownColumns; ++col) {
                Shown &shown = part.cells[i * shownColumns + static_cast<std::size_t>(col)];
                if (col == ColNumber && row > 0) {
                    shown = {nullptr, 0, RowNumberDigits(row, digits)}; // written from the index
                } else {
                    ShownCellBytes(table, col, row, cell);
                    if (!cell.made.isNull())
                        part.made.push_back(std::move(cell.made)); // its bytes stay where they are
                    shown = {cell.bytes.data(), cell.bytes.size(), cell.width};
                    cell.made = QByteArray();
                }
                part.widths[col] = std::max(part.widths[col], shown.width);
            }
        }
    };
    const std::size_t dataParts = parts.size() - 1;
    const auto dataRows = static_cast<std::size_t>(std::max(rowCount - 1, 0));
    RunPieces(static_cast<int>(parts.size()), [&](int index) {
        Part &part = parts[static_cast<std::size_t>(index)];
        if (index > 0) {
            const auto i = static_cast<std::size_t>(index - 1);
            const int first = 1 + static_cast<int>(dataRows * i / dataParts);
            const int end = 1 + static_cast<int>(dataRows * (i + 1) / dataParts);
            for (int row = first; row < end; ++row) {
                if (table.IsEngineRow(row))
                    part.rows.push_back(row);
            }
        }
        look(part);
    });
    qsizetype widths[shownColumns] = {};
    for (const Part &part : parts) {
        for (int col = 0; col < shownColumns; ++col)
            widths[col] = std::max(widths[col], part.widths[col]);
    }
    RunPieces(static_cast<int>(parts.size()), [&](int index) {
        Part &part = parts[static_cast<std::size_t>(index)];
        QByteArray &text = part.text;
        qsizetype used = 0;
        // Room for `bytes` more, keeping what is written so far.
        const auto room = [&](qsizetype bytes) {
            if (used + bytes > text.size())
                text.resize(std::max(used + bytes, text.size() + text.size() / 2 + 4096));
            return text.data() + used;
        };
        const auto put = [&](const char *bytes, qsizetype size) {
            if (size > 0) { // an empty cell may have no bytes at all
                std::memcpy(room(size), bytes, static_cast<size_t>(size));
                used += size;
            }
        };
        const auto blanks = [&](qsizetype count) {
            if (count > 0) {
                std::memset(room(count), ' ', static_cast<size_t>(count));
                used += count;
            }
        };
        char digits[12];
        for (std::size_t i = 0; i < part.rows.size(); ++i) {
            const int row = part.rows[i];
            for (int col = 0; col < shownColumns; ++col) {
                Shown shown = part.cells[i * shownColumns + static_cast<std::size_t>(col)];
                if (!shown.bytes && col == ColNumber && row > 0)
                    shown = {digits, RowNumberDigits(row, digits), shown.width};
                // Numbers and the row number line up on the right, names on the left.
                const bool leftAligned = col == ColEngine || row == 0;
                if (col > 0)
                    put("  ", 2);
                const qsizetype fill = std::max<qsizetype>(0, widths[col] - shown.width);
                if (!leftAligned)
                    blanks(fill);
                put(shown.bytes, shown.size);
                if (leftAligned)
                    blanks(fill);
            }
            while (used > 0 && text.at(used - 1) == ' ')
                --used;
            put("\n", 1);
        }
        text.truncate(used);
        part.cells = {};
        part.made = {};
    });
    // Written as bytes: the stream would convert every line from UTF-16 once more.
    out.flush();
    QIODevice &device = *out.device();
    for (const Part &part : parts)
        device.write(part.text);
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
    EngineTable &table = context.Table();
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
