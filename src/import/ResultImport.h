#pragma once

#include "IniFile.h"
#include "core/EngineTable.h"
#include "core/Pump.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vrk {

/// EPD sections per engine in a result file.
inline constexpr int ResultEpdSections = 50;

/// The result file's section of engine number `engine` and EPD index `epdIndex`:
/// "Engine%04d.Epd%07d".
QString ResultSectionName(int engine, int epdIndex);

/// "nEngines" of section "MaxValues" as the integer it begins with; no value when the key is
/// missing or does not begin with an integer.
std::optional<int> ReadEngineCount(const IniFile &file);

/// ReadSuiteNumber: the suite number named by the "EPD" value of the section (the integer after
/// the three-letter prefix, up to the first dot: "VRK01.epd" is 1), or 0 when none can be taken.
int ReadSuiteNumber(const IniFile &file, int engine, int epdIndex);
/// The same for a section found with IniFile::FindSection.
int SuiteNumberOf(const IniFile &file, int section);
/// The same rule for an "EPD" value as read.
int SuiteNumberOfName(QStringView epdValue);

/// ReadNumberPair: the two integers of a value such as "12/15" or "12 / 15"; no value when the
/// text does not hold two integers.
std::optional<std::pair<qint64, qint64>> ReadNumberPair(QStringView value);

/// FindEngineRow backed by an index: the first data row whose trimmed Engine cell names the same
/// engine; for an engine the table does not have, the first data row whose trimmed Engine cell
/// is empty; else RowCount. Names are the same engine when they are equal ignoring
/// letter case, or when the store writes them as the same text and at most one of them holds a
/// character the store cannot hold (a row "?? X" that a save made of "日本 X" is found again by
/// "日本 X"). Two different names that the store would both write as "?? X" clash: the index
/// then gives -1 and the row of the other name in `clashRow`. The index follows the table's
/// NameRevision, so edits made while the import lets the window process events (a renamed or
/// emptied row) are seen at the next lookup.
class EngineRowIndex
{
public:
    explicit EngineRowIndex(const EngineTable &table) : table_(table) { Rebuild(); }
    Q_DISABLE_COPY_MOVE(EngineRowIndex)

    int FindEngineRow(const QString &name, int *clashRow = nullptr);
    /// The caller has just written `name` into the Engine cell of `row`, a row FindEngineRow
    /// returned, possibly after growing the table.
    void EngineWritten(int row, const QString &name);
    /// Room for about `engines` more names, so that the index does not grow step by step.
    void Reserve(qsizetype engines);
    /// Times the index was built from the table's rows: once, and again only after names
    /// changed behind the import's back.
    int Builds() const { return builds_; }

private:
    void Rebuild();
    void Add(int row, const QString &trimmedName);
    const QString &LastStoredKey();

    const EngineTable &table_;
    std::uint64_t revision_ = 0;
    int builds_ = 0;
    int rowCount_ = 0;
    QHash<QString, int> firstRow_;       ///< NameKey -> first row
    QHash<QString, int> firstStoredRow_; ///< StoredNameKey -> first row
    std::set<int> emptyRows_;
    // The keys of the name asked for last: a new engine's are needed again when it is added.
    QString lastName_;
    QString lastKey_;
    std::optional<QString> lastStoredKey_;
};

/// UpdateEngineTotals: "Best Moves" and "VRK Score" of every row the import wrote
/// (`written[row]`), summed over its complete suites (64-bit), and its "Nr."; rows without a
/// complete suite keep their totals. Calls `pump` once per data row.
void UpdateEngineTotals(EngineTable &table, const std::vector<bool> &written,
                        const Pump &pump = NoPump);

/// What ImportResultFile did.
struct ImportResult
{
    enum Status
    {
        Imported,
        NoEngineCount, ///< no usable "nEngines": the table was left alone (nothing to save)
    };
    Status status = NoEngineCount;
    /// The file's "nEngines".
    int engineCount = 0;
    /// Sections written into the table.
    int sections = 0;
    /// Distinct engine rows written.
    int engines = 0;
    /// Times the index of engine rows was built (EngineRowIndex::Builds).
    int rowIndexBuilds = 0;
    /// Sections "Engine%04d.Epd%07d" found (with or without a usable suite).
    int sectionsFound = 0;
    /// The first "EPD" value that gave no suite number 1 to 50 (null when none did so).
    QString firstUnusableEpd;
    /// Names skipped because the store would write them as the text of another engine's name
    /// (as StoredNameText), each with that other name, in the order first met.
    QList<std::pair<QString, QString>> clashingNames;
    /// Names written that the store cannot hold as they are (StoreChangesName), in the order
    /// first met.
    QStringList namesChangedByStore;
    /// Sections skipped because their "Engine" name is longer than a store line may be.
    int namesTooLong = 0;
};

/// The notice for ImportResult::namesTooLong.
QString NamesTooLongText(const ImportResult &result);

/// Why an import wrote no section, for the user ("" when it wrote some): no section was
/// found, or no "EPD" value gave a suite number (the first value quoted).
QString NothingImportedReason(const ImportResult &result);

/// ImportResultFile: reads every section "Engine%04d.Epd%07d" (engine 1 to "nEngines", EPD index
/// 1 to 50) of a parsed result file into the engine's row and recomputes the totals of the rows
/// it wrote. Calls `pump` once per engine number and once per section. The table is not saved:
/// the caller saves it right after an Imported result (the window through its guarded save, `vrk`
/// through its context), so that a store is written only where its lock is held.
ImportResult ImportResultFile(EngineTable &table, const IniFile &parsed, const Pump &pump = NoPump);

} // namespace vrk
