/*
 * Builds the lines of a save from the table and compares them with the file in order, giving up at
 * the first difference. The renumbering comes first, as the numbers are among the bytes compared,
 * and it stays in the table whatever the answer.
 */
#include "StoreUpToDate.h"

#include "EngineStore.h"
#include "WholeFile.h"

#include <QFile>

namespace vrk {

bool StoreUpToDate(EngineTable &table, int firstSuiteColumn, const QString &storePath,
                   const Pump &pump)
{
    const int rows = table.RowCount();
    for (int r = 1; r < rows; ++r)
        table.SetCell(ColNumber, r, QString::number(r));

    QFile file;
    if (OpenRegularFile(storePath, file).has_value())
        return false;
    // What the save would write, compared with the file a chunk at a time.
    constexpr qsizetype chunk = 1 << 20;
    QByteArray expected;
    QByteArray stored;
    // Each call reads on where the last stopped and empties `expected`, so memory stays near two
    // chunks. A short read counts as a difference.
    const auto matches = [&] {
        stored.resize(expected.size());
        const bool same =
            file.read(stored.data(), expected.size()) == expected.size() && stored == expected;
        expected.clear();
        return same;
    };
    const int fieldCount = firstSuiteColumn + SuiteCount * SuiteBlockWidth;
    for (int r = 1; r < rows; ++r) {
        pump();
        if (AppendStoreLine(expected, table, r, fieldCount) && expected.size() >= chunk &&
            !matches())
            return false;
    }
    char extra = 0;
    return matches() && file.read(&extra, 1) == 0; // and nothing after the last line
}

} // namespace vrk
