/*
 * Turns column numbers into names and help texts, and typed text back into a column number. Fixed
 * columns go by their header alone; a suite column adds a sub-column found from its offset within
 * the block. The lookup builds the same names again and compares them, so spelling lives in one
 * place.
 */
#include "EngineColumns.h"

namespace vrk {

namespace {

// Names compare without letter case and blanks: "VRK01.MaxScore" is "VRK01.Max Score".
QString ComparableName(const QString &name)
{
    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        // Drops everything up to U+0020, so tabs go as well as blanks; a no-break space (U+00A0)
        // stays and counts.
        if (c > u' ')
            result += c.toCaseFolded();
    }
    return result;
}

} // namespace

QString SuiteSubColumnName(int sub)
{
    static const char *const names[SuiteBlockWidth] = {"Best Moves", "Positions",  "Score",
                                                       "Max Score",  "Rated Time", "Time"};
    if (sub < 0 || sub >= SuiteBlockWidth)
        return QString();
    return QString::fromLatin1(names[sub]);
}

QString EngineColumnName(int col)
{
    if (col < SuiteStartColumn)
        return EngineColumnHeader(col);
    if (col >= EngineColumnCount)
        return QString();
    // Column 11 gives (11 - 9) % 6 = 2, "Score"; column 15 gives 0 again, the next suite's "Best
    // Moves".
    return EngineColumnHeader(col) + u'.' +
           SuiteSubColumnName((col - SuiteStartColumn) % SuiteBlockWidth);
}

QString EngineColumnHelp(int col)
{
    static const char *const fixed[SuiteStartColumn] = {
        "the row number",
        "the engine's name",
        "the known rating you type in (see CCRL)",
        "A * Best Moves + B, from \"Calculate Estimates\"",
        "C * VRK Score + D, from \"Calculate Estimates\"",
        "best moves found, summed over the complete suites",
        "score points, summed over the complete suites",
        "Move Estimate minus Elo Rating",
        "Score Estimate minus Elo Rating",
    };
    if (col < 0 || col >= EngineColumnCount)
        return QString();
    if (col < SuiteStartColumn)
        return EngineColumnHeader(col) + QStringLiteral(": ") + QString::fromLatin1(fixed[col]);
    return EngineColumnHeader(col) + QStringLiteral(": ") +
           SuiteSubColumnName((col - SuiteStartColumn) % SuiteBlockWidth);
}

int FindEngineColumn(const QString &text, QString &error)
{
    bool isNumber = false;
    // Digits too large for an int leave isNumber false and are looked up as a name instead.
    const int index = TrimText(text).toInt(&isNumber);
    if (isNumber) {
        if (index < 1 || index >= EngineColumnCount) {
            error = QStringLiteral("column %1 is out of range (1 to %2)")
                        .arg(index)
                        .arg(EngineColumnCount - 1);
            return -1;
        }
        return index;
    }
    const QString wanted = ComparableName(text);
    int found = -1;
    int headerMatches = 0;
    for (int col = 1; col < EngineColumnCount; ++col) {
        // A full name wins at once. A fixed column's name is its header, so the header count below
        // sees suite columns only.
        if (ComparableName(EngineColumnName(col)) == wanted)
            return col;
        if (ComparableName(EngineColumnHeader(col)) == wanted) {
            found = col;
            ++headerMatches;
        }
    }
    if (headerMatches == 1)
        return found;
    // With several matches `found` is the last one. For columns 9 to 14 that gives 14 - 6 + 1 = 9,
    // the block's first column, and SuiteScore moves on to "Score"; this needs a suite's columns
    // side by side.
    if (headerMatches == 0)
        error = QStringLiteral("unknown column '%1' (vrk show --columns lists them)").arg(text);
    else
        error = QStringLiteral("'%1' names %2 columns; give one such as '%3' or its index")
                    .arg(text)
                    .arg(headerMatches)
                    .arg(EngineColumnName(found - headerMatches + 1 + SuiteScore));
    return -1;
}

} // namespace vrk
