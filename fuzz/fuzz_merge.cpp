// Fuzz target: the extra-data merge on an arbitrary extra file. Cells that held a value before
// the merge never change, the merged table saves a store that reads back, and no cell holds ";".

#include "FuzzSupport.h"
#include "core/EngineStore.h"
#include "import/ExtraMerge.h"

using namespace vrk;

// Merges the input into a small fixed table and compares it with a snapshot taken before. A
// refused input must leave the table as it was; an accepted one may fill empty cells and add rows,
// and the result must save and load again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vrk::fuzz::UseUserLocale();
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(ColEngine, 1, QStringLiteral("Alpha"));
    table.SetCell(ColEloRating, 1, QStringLiteral("2800"));
    table.SetCell(SuiteColumn(1, SuiteBestMoves), 1, QStringLiteral("7"));
    table.SetCell(ColEngine, 2, QStringLiteral("beta"));
    // Row 3 stays empty, so the merge also meets a gap between engine rows.
    table.SetCell(ColEngine, 4, QStringLiteral("Below a gap"));
    QList<QString> before;
    // Cells are stored row by row, header row and column 0 included: column 1 of row 2 is at 2 *
    // EngineColumnCount + 1.
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < EngineColumnCount; ++c)
            before.append(table.Cell(c, r));
    }
    const int rowsBefore = table.RowCount();

    const QString store = vrk::fuzz::ScratchPath("VRK_Tool.INI");
    const MergeResult merged =
        MergeExtraIni(table, QStringLiteral("extra.ini"), vrk::fuzz::Bytes(data, size));
    if (merged.status == MergeResult::NotAStore) {
        // Refused whole: not one cell changed.
        FUZZ_CHECK(table.RowCount() == rowsBefore && merged.newEngines == 0);
        for (int r = 0; r < rowsBefore; ++r) {
            for (int c = 0; c < EngineColumnCount; ++c)
                FUZZ_CHECK(table.Cell(c, r) == before[r * EngineColumnCount + c]);
        }
        return 0;
    }
    FUZZ_CHECK(merged.status == MergeResult::Merged);
    FUZZ_CHECK(!SaveEngineTable(table, SuiteStartColumn, store).failure);
    FUZZ_CHECK(table.RowCount() >= rowsBefore);
    // Compared by position and after the save, so neither the merge nor the save may move a filled
    // cell to another row. Column 0 is left out here, unlike in the refused case.
    for (int r = 0; r < rowsBefore; ++r) {
        for (int c = 1; c < EngineColumnCount; ++c) {
            const QString &old = before[r * EngineColumnCount + c];
            if (!old.isEmpty())
                FUZZ_CHECK(table.Cell(c, r) == old);
        }
    }
    // The store ends its fields with ";", so one inside a cell would split it in two on reading
    // and shift the cells after it.
    for (int r = 1; r < table.RowCount(); ++r) {
        for (int c = 1; c < EngineColumnCount; ++c)
            FUZZ_CHECK(!table.Cell(c, r).contains(u';'));
    }
    EngineTable reloaded;
    SetEngineTableHeaders(reloaded);
    FUZZ_CHECK(LoadEngineTable(reloaded, store).status == LoadResult::Loaded);
    return 0;
}
