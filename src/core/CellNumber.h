#pragma once

#include "EngineTable.h"

#include <QString>
#include <optional>

namespace vrk {

/// Reads a trimmed text as a decimal number in the number format of the user's locale (its
/// decimal separator; group separators are refused). Empty, unconvertible and non-finite texts
/// give no value.
std::optional<double> ParseLocaleNumber(const QString &text);

/// Truncates toward zero to a 64-bit integer, saturating at the ends of its range.
qint64 TruncateToInteger(double value);

/// CellNumber: the number of one suite cell, truncated toward zero; 1 for a text that does not
/// convert (an empty one included).
qint64 CellNumber(const QString &text);

/// CountCompleteSuites: the complete six-cell suite blocks of a row in front of its first empty
/// suite cell, 0 to 50. A row whose 300 suite cells are all filled counts 50.
int CountCompleteSuites(const EngineTable &table, int row, int firstSuiteColumn = SuiteStartColumn);

} // namespace vrk
