#include "Commands.h"
#include "TerminalText.h"
#include "core/EngineColumns.h"
#include "core/EngineCsv.h"
#include "core/EngineTable.h"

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
    std::vector<int> rows;
    rows.push_back(0);
    for (int row = 1; row < table.RowCount(); ++row) {
        if (table.IsEngineRow(row))
            rows.push_back(row);
    }
    // Each cell is looked at once: its bytes (held, or made and kept in `made`) and width.
    struct Shown
    {
        const char *bytes;
        qsizetype size;
        qsizetype width;
    };
    std::vector<Shown> cells(rows.size() * shownColumns);
    std::vector<QByteArray> made;
    char digits[12];
    ShownBytes cell;
    qsizetype widths[shownColumns] = {};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        for (int col = 0; col < shownColumns; ++col) {
            Shown &shown = cells[i * shownColumns + static_cast<std::size_t>(col)];
            if (col == ColNumber && row > 0) {
                shown = {nullptr, 0, RowNumberDigits(row, digits)}; // written from the index
            } else {
                ShownCellBytes(table, col, row, cell);
                if (!cell.made.isNull())
                    made.push_back(std::move(cell.made)); // its bytes stay where they are
                shown = {cell.bytes.data(), cell.bytes.size(), cell.width};
                cell.made = QByteArray();
            }
            widths[col] = std::max(widths[col], shown.width);
        }
    }
    // Written as bytes in pieces: the stream would convert every line from UTF-16 once more.
    out.flush();
    QIODevice &device = *out.device();
    constexpr qsizetype piece = 1 << 20;
    QByteArray text;
    qsizetype used = 0;
    // Room for `bytes` more, keeping what is written so far.
    const auto room = [&](qsizetype bytes) {
        if (used + bytes > text.size())
            text.resize(std::max(used + bytes, piece + piece / 4));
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
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        for (int col = 0; col < shownColumns; ++col) {
            Shown shown = cells[i * shownColumns + static_cast<std::size_t>(col)];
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
        if (used >= piece) {
            device.write(text.constData(), used);
            used = 0;
        }
    }
    device.write(text.constData(), used);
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
