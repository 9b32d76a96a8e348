#include "CellNumber.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace vrk {

namespace {

// The user's number format, built once per locale: converting through the system locale object
// asks the system for its separators on every call, which dominates long loops over cells.
const QLocale &NumberLocale()
{
    thread_local QLocale source = QLocale::c();
    thread_local QLocale cached = QLocale::c();
    thread_local bool ready = false;
    const QLocale current;
    if (!ready || current != source) {
        source = current;
        cached = QLocale(current.language(), current.script(), current.territory());
        cached.setNumberOptions(QLocale::RejectGroupSeparator);
        ready = true;
    }
    return cached;
}

char16_t Unit(char c)
{
    return static_cast<unsigned char>(c);
}

char16_t Unit(QChar c)
{
    return c.unicode();
}

// Plain decimal digits with an optional "-", at most 15 of them so that the value is exact as
// a double, the type the locale's conversion reads into.
template <typename Char> bool ReadPlainDigits(const Char *data, qsizetype size, qint64 &value)
{
    const bool negative = size > 0 && Unit(data[0]) == u'-';
    const qsizetype first = negative ? 1 : 0;
    if (size - first < 1 || size - first > 15)
        return false;
    qint64 number = 0;
    for (qsizetype i = first; i < size; ++i) {
        const char16_t c = Unit(data[i]);
        if (c < u'0' || c > u'9')
            return false;
        number = number * 10 + (c - u'0');
    }
    value = negative ? -number : number;
    return true;
}

qint64 SaturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (qAddOverflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace

std::optional<double> ParseLocaleNumber(const QString &text)
{
    // Unsigned plain digits, what a rating or a total nearly always is: every locale reads them
    // as this does, and the locale's conversion cost more than the rest of an estimate.
    qint64 plain = 0;
    if (!text.isEmpty() && text.front() != u'-' &&
        ReadPlainDigits(text.constData(), text.size(), plain))
        return static_cast<double>(plain);
    const QString trimmed = TrimText(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = NumberLocale().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

qint64 TruncateToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (truncated >= limit)
        return std::numeric_limits<qint64>::max();
    if (truncated < -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(truncated);
}

qint64 CellNumber(const QString &text)
{
    qint64 plain = 0;
    if (ReadPlainDigits(text.constData(), text.size(), plain))
        return plain;
    const std::optional<double> value = ParseLocaleNumber(text);
    return value ? TruncateToInteger(*value) : 1;
}

qint64 CellNumber(const EngineTable &table, int col, int row)
{
    QByteArrayView bytes;
    qint64 plain = 0;
    if (table.CellLatin1(col, row, bytes) && ReadPlainDigits(bytes.data(), bytes.size(), plain))
        return plain;
    return CellNumber(table.Cell(col, row));
}

int CountCompleteSuites(const EngineTable &table, int row, int firstSuiteColumn)
{
    constexpr int suiteCells = SuiteCount * SuiteBlockWidth;
    for (int m = 0; m < suiteCells; ++m) {
        if (table.IsCellBlank(firstSuiteColumn + m, row)) // makes no text of a held cell
            return m / SuiteBlockWidth;
    }
    return SuiteCount;
}

int ReadCompleteSuites(const EngineTable &table, int row,
                       std::array<std::array<qint64, SuiteBlockWidth>, SuiteCount> &blocks)
{
    constexpr int suiteCells = SuiteCount * SuiteBlockWidth;
    for (int m = 0; m < suiteCells; ++m) {
        const int col = SuiteStartColumn + m;
        qint64 &number = blocks[static_cast<std::size_t>(m / SuiteBlockWidth)]
                               [static_cast<std::size_t>(m % SuiteBlockWidth)];
        QByteArrayView bytes;
        if (table.CellLatin1(col, row, bytes)) {
            if (bytes.isEmpty()) // held bytes have nothing blank at their ends
                return m / SuiteBlockWidth;
            if (!ReadPlainDigits(bytes.data(), bytes.size(), number))
                number = CellNumber(table.Cell(col, row));
        } else {
            if (table.IsCellBlank(col, row))
                return m / SuiteBlockWidth;
            number = CellNumber(table.Cell(col, row));
        }
    }
    return SuiteCount;
}

std::array<qint64, SuiteBlockWidth> SuiteTotals(const EngineTable &table, int row, int suites)
{
    std::array<qint64, SuiteBlockWidth> totals{};
    for (int s = 1; s <= suites; ++s) {
        for (int k = 0; k < SuiteBlockWidth; ++k)
            totals[k] = SaturatingAdd(totals[k], CellNumber(table, SuiteColumn(s, k), row));
    }
    return totals;
}

std::array<qint64, SuiteBlockWidth>
SuiteTotals(std::span<const std::array<qint64, SuiteBlockWidth>> blocks)
{
    std::array<qint64, SuiteBlockWidth> totals{};
    for (const std::array<qint64, SuiteBlockWidth> &block : blocks) {
        for (int k = 0; k < SuiteBlockWidth; ++k)
            totals[k] = SaturatingAdd(totals[k], block[k]);
    }
    return totals;
}

void SetEngineTotals(EngineTable &table, int row, const std::array<qint64, SuiteBlockWidth> &totals)
{
    // As decimal bytes: a report writes these for every engine, and a text each was most of
    // what the report's calling thread allocated.
    const auto put = [&table, row](int col, qint64 value) {
        table.SetCellLatin1(col, row, DecimalBytes(value));
    };
    put(ColBestMoves, totals[SuiteBestMoves]);
    put(ColVrkScore, totals[SuiteScore]);
    put(ColNumber, row);
}

} // namespace vrk
