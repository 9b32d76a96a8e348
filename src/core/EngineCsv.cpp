#include "EngineCsv.h"

#include "CsvField.h"
#include "Pieces.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vrk {

QString ShownEngineCell(const EngineTable &table, int col, int row)
{
    // Column 0 shows the number the window shows: the row index, as every save writes it.
    if (col == ColNumber && row > 0)
        return QString::number(row);
    return table.TrimmedCell(col, row);
}

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// What CsvField takes for a number, on ASCII bytes: an optional sign, digits with an optional
// fraction, an optional exponent.
bool IsAsciiNumber(const char *text, qsizetype size)
{
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < size && IsDigit(text[i]))
            ++i;
        return i - from;
    };
    if (i < size && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (digits() > 0) {
        if (i < size && text[i] == '.') {
            ++i;
            digits();
        }
    } else if (i < size && text[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    } else {
        return false;
    }
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < size && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == size;
}

// A row whose cells are all printable ASCII held as bytes, none needing quotes (no comma, no
// quote, nothing a spreadsheet would run), is its store line with "," for ";": written that
// way in one piece. `line` is scratch space.
bool AppendPlainCsvRow(QByteArray &out, const EngineTable &table, int row, QByteArray &line)
{
    if (!table.RowHoldsOnlyBytes(row))
        return false;
    line.clear();
    table.AppendStoreFields(line, row, EngineColumnCount);
    const qsizetype first = line.indexOf(';'); // after the stored row number, never shown
    const char *in = line.constData() + first;
    const qsizetype size = line.size() - first - 1; // without the last field's ";"
    // A formula start that begins a field must be a number. in[0] is the ";" before the
    // first field, so in[i - 1] exists.
    const auto formulaFits = [&](qsizetype i) {
        if (in[i - 1] != ';')
            return true;
        const char *end = static_cast<const char *>(std::memchr(in + i, ';', size - i));
        return IsAsciiNumber(in + i, (end ? end - in : size) - i);
    };
    const auto isFormulaStart = [](char c) { return c == '=' || c == '+' || c == '-' || c == '@'; };
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: 1,500 bytes a row at 20,000 rows.
    const auto splat = [](char c) { return _mm_set1_epi8(c); };
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        // Signed bytes: below 0x20 catches 0x80-0xFF too.
        const __m128i bad = _mm_or_si128(
            _mm_or_si128(_mm_cmplt_epi8(v, splat(0x20)), _mm_cmpeq_epi8(v, splat(0x7F))),
            _mm_or_si128(_mm_cmpeq_epi8(v, splat(',')), _mm_cmpeq_epi8(v, splat('"'))));
        if (_mm_movemask_epi8(bad))
            return false;
        const __m128i starts = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, splat('=')), _mm_cmpeq_epi8(v, splat('+'))),
            _mm_or_si128(_mm_cmpeq_epi8(v, splat('-')), _mm_cmpeq_epi8(v, splat('@'))));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(starts)); mask; mask &= mask - 1) {
            if (!formulaFits(i + __builtin_ctz(mask)))
                return false;
        }
    }
#endif
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x20 || c > 0x7E || c == ',' || c == '"')
            return false;
        if (isFormulaStart(static_cast<char>(c)) && !formulaFits(i))
            return false;
    }
    out.append(QByteArray::number(row));
    const qsizetype at = out.size();
    out.resize(at + size);
    char *to = out.data() + at;
    i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i semi = _mm_cmpeq_epi8(v, splat(';'));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i),
                         _mm_or_si128(_mm_andnot_si128(semi, v), _mm_and_si128(semi, splat(','))));
    }
#endif
    for (; i < size; ++i)
        to[i] = in[i] == ';' ? ',' : in[i];
    out.append("\r\n", 2);
    return true;
}

// One row's line, appended to `out`; `scratch` is the caller's, reused from row to row.
void AppendCsvRow(QByteArray &out, const EngineTable &table, int row,
                  const std::function<QString(const QString &)> &shown, QByteArray &scratch)
{
    // Six million cells at 20,000 engines: a plain row is copied as its bytes instead of
    // passing through a QString per cell.
    if (row > 0 && AppendPlainCsvRow(out, table, row, scratch))
        return;
    QString line;
    for (int col = 0; col < EngineColumnCount; ++col) {
        if (col > 0)
            line += u',';
        line += CsvField(ShownEngineCell(table, col, row));
    }
    line += QStringLiteral("\r\n");
    out.append((shown ? shown(line) : line).toUtf8());
}

// Gives `take` the text in order, in pieces: the header row, then the engine rows in runs of
// about `rowsPerPart` rows, made side by side on threads (the rows lie far apart in memory, and
// one thread mostly waited for them). At most a run per thread is held at a time.
template <typename Take>
void BuildEngineTableCsv(const EngineTable &table,
                         const std::function<QString(const QString &)> &shown, int rowsPerPart,
                         Take &&take)
{
    std::vector<QByteArray> texts(static_cast<std::size_t>(std::min(WorkThreads(), 8)));
    std::vector<QByteArray> scratch(texts.size());
    AppendCsvRow(texts[0], table, 0, shown, scratch[0]);
    take(texts[0]);
    InRunsOfRows(
        1, table.RowCount(), rowsPerPart, int(texts.size()),
        [&](int part, int from, int to) {
            QByteArray &text = texts[static_cast<std::size_t>(part)];
            text.resize(0); // keeps the room: clear() would give it back
            for (int row = from; row < to; ++row) {
                if (table.IsEngineRow(row))
                    AppendCsvRow(text, table, row, shown, scratch[static_cast<std::size_t>(part)]);
            }
        },
        [&](int part, int) {
            take(texts[static_cast<std::size_t>(part)]);
            return true;
        });
}

} // namespace

QString EngineTableCsv(const EngineTable &table)
{
    return QString::fromUtf8(EngineTableCsvUtf8(table));
}

QByteArray EngineTableCsvUtf8(const EngineTable &table)
{
    QByteArray out;
    BuildEngineTableCsv(table, {}, 2048, [&](const QByteArray &text) { out.append(text); });
    return out;
}

bool WriteEngineTableCsv(const EngineTable &table, QIODevice &device,
                         const std::function<QString(const QString &)> &shown)
{
    // In pieces of about half a MiB (400 rows of 300 numbers), so the text of a whole rating
    // list never sits in memory beside the table.
    bool ok = true;
    BuildEngineTableCsv(table, shown, 400, [&](const QByteArray &text) {
        ok = ok && device.write(text) == text.size();
    });
    return ok;
}

} // namespace vrk
