#pragma once

#include "core/EngineTable.h"
#include "core/FileFailure.h"
#include "core/Pieces.h"
#include "core/Pump.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

namespace vrk {

/// What MergeExtraIni did.
struct MergeResult
{
    enum Status
    {
        Merged,
        Unreadable, ///< a line is too long for the store to read back: the table was left alone
        NotAStore,  ///< the file holds no store line: nothing was merged
    };
    Status status = Unreadable;
    /// Why the extra file could not be merged (Unreadable, NotAStore).
    FileFailure failure;
    /// Non-blank lines of the extra file.
    int lines = 0;
    /// Non-blank lines that are not store lines (IsStoreLine), skipped.
    int skippedLines = 0;
    /// 1-based number of the first of them (0 when none).
    int firstSkippedLine = 0;
    /// Engines appended to the table.
    int newEngines = 0;
    /// Lines that went to an engine the table already held.
    int knownEngineLines = 0;
    /// Cells written: every non-empty field of a new engine, and the empty cells of known
    /// engines that the file filled.
    int cellsWritten = 0;
    /// Times the index of known engine names was built from the table: once, and again only
    /// when names in the table changed while the merge let the window process events.
    int nameIndexBuilds = 0;
    /// Lines skipped because their name would be stored as the text of another engine's name
    /// (each name once, with that other name), in the order first met.
    QList<std::pair<QString, QString>> clashingNames;
    /// Names of new engines that the store cannot hold as they are (StoreChangesName).
    QStringList namesChangedByStore;
    /// Memory the merge still gives back on a thread of its own (its index of names): done at
    /// the latest when the last copy of the result goes.
    std::shared_ptr<Background> releasing;
};

/// "3 lines of the extra file are not store lines and were skipped (the first is line 4)".
QString SkippedLinesText(const MergeResult &result);

/// MergeExtraIni: merges a second store file ("Extra VRK_Tool.ini") into the table. The caller
/// reads the file whole first (ReadWholeFile), before it touches the store, and passes its
/// bytes; `extraPath` names the file in `failure`. Only store lines are merged, decoded as UTF-8
/// when the file is (StoreEncodingProbe); a file without a single store line is NotAStore and
/// changes nothing; a line longer than the store's line reader takes (MaxStoreLineBytes) makes
/// it Unreadable, also without a change. The known engines are those of every row that has one
/// (below a row without an engine too), matched ignoring letter case: their empty cells are
/// filled, cells that hold a value are never changed. Other engines go into the first row
/// without an engine and the rows after it that have none, with every non-empty field. Totals
/// are not recomputed. The table is not saved: the caller saves it right after a Merged result.
/// Calls `pump` once per table row scanned and once per line of the file.
MergeResult MergeExtraIni(EngineTable &table, const QString &extraPath, QByteArray extraBytes,
                          const Pump &pump = NoPump);

} // namespace vrk
