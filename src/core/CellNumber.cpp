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

} // namespace

std::optional<double> ParseLocaleNumber(const QString &text)
{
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
    const std::optional<double> value = ParseLocaleNumber(text);
    return value ? TruncateToInteger(*value) : 1;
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

} // namespace vrk
