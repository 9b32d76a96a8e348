#pragma once

#include "EngineTable.h"

#include <QByteArrayView>
#include <QString>
#include <array>
#include <charconv>
#include <optional>
#include <span>

namespace vrk {

/// The decimal text of a number as the bytes a cell holds, made on the stack: the import, the
/// save and the reports write millions of them.
class DecimalBytes
{
public:
    explicit DecimalBytes(qint64 value)
        : end_(std::to_chars(text_, text_ + sizeof text_, value).ptr)
    {}
    operator QByteArrayView() const { return QByteArrayView(text_, end_ - text_); }

private:
    char text_[24];
    char *end_;
};

/// Reads a trimmed text as a decimal number in the number format of the user's locale (its
/// decimal separator; group separators are refused). Empty, unconvertible and non-finite texts
/// give no value.
std::optional<double> ParseLocaleNumber(const QString &text);

/// Truncates toward zero to a 64-bit integer, saturating at the ends of its range.
qint64 TruncateToInteger(double value);

/// CellNumber: the number of one suite cell, truncated toward zero; 1 for a text that does not
/// convert (an empty one included). Plain decimal digits (an optional "-" and up to 15 digits,
/// what nearly every suite cell holds) are read directly: every locale reads them so, and the
/// locale's conversion would cost more than the rest of an import or a report.
qint64 CellNumber(const QString &text);
/// The same for a cell of the table; makes no text when the cell holds plain digits.
qint64 CellNumber(const EngineTable &table, int col, int row);

/// CountCompleteSuites: the complete six-cell suite blocks of a row in front of its first empty
/// suite cell, 0 to 50. A row whose 300 suite cells are all filled counts 50.
int CountCompleteSuites(const EngineTable &table, int row, int firstSuiteColumn = SuiteStartColumn);

/// CountCompleteSuites of a row and the CellNumber of every cell of those suites, in one pass
/// over the row: a report reads both for every engine. Blocks past the count are left as they
/// are, or partly filled.
int ReadCompleteSuites(const EngineTable &table, int row,
                       std::array<std::array<qint64, SuiteBlockWidth>, SuiteCount> &blocks);

/// The sums over a row's first `suites` suite blocks, one per sub-column (SuiteBestMoves ...),
/// of the cells' CellNumber; a sum stops at the ends of the 64-bit range instead of wrapping
/// (a cell such as 1e30 reads as the largest number).
std::array<qint64, SuiteBlockWidth> SuiteTotals(const EngineTable &table, int row, int suites);
/// The same sums over numbers already read, one block of six per suite.
std::array<qint64, SuiteBlockWidth>
SuiteTotals(std::span<const std::array<qint64, SuiteBlockWidth>> blocks);

/// Writes a row's totals into "Best Moves" and "VRK Score", and the row's number into "Nr.".
void SetEngineTotals(EngineTable &table, int row,
                     const std::array<qint64, SuiteBlockWidth> &totals);

} // namespace vrk
