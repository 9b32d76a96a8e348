#include "CellNumber.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace vrk {

std::optional<double> ParseLocaleNumber(const QString &text)
{
    const QString trimmed = TrimText(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(trimmed, &ok);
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
        if (IsBlankText(table.Cell(firstSuiteColumn + m, row)))
            return m / SuiteBlockWidth;
    }
    return SuiteCount;
}

} // namespace vrk
