// Fuzz target: the INI reader and the result import on arbitrary bytes. The import must finish,
// save a store that reads back, write only whole numbers into the cells it fills, and give the
// same table when the same file is imported a second time.

#include "FuzzSupport.h"
#include "core/EngineStore.h"
#include "import/IniFile.h"
#include "import/ResultImport.h"

#include <QFile>

using namespace vrk;

namespace {

bool IsInteger(const QString &text)
{
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

void Snapshot(const EngineTable &table, QList<QString> &cells)
{
    cells.clear();
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount(); ++c)
            cells.append(table.Cell(c, r));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vrk::fuzz::UseUserLocale();
    IniFile ini;
    ini.Parse(vrk::fuzz::Bytes(data, size));
    (void)ini.Lines();
    (void)ini.HasSection(u"MaxValues");
    (void)ReadEngineCount(ini);
    for (int j = 1; j <= 3; ++j) {
        for (int i = 1; i <= 3; ++i) {
            (void)ReadSuiteNumber(ini, j, i);
            (void)ReadNumberPair(ini.Value(ResultSectionName(j, i), u"Score"));
        }
    }
    // Cut into pieces for threads, the text reads the same: headers, first sections, values.
    IniFile pieces;
    pieces.ParseInPieces(vrk::fuzz::Bytes(data, size), IniFile::KeepLines::Yes, 1, 5);
    FUZZ_CHECK(pieces.Text() == ini.Text() && pieces.Lines() == ini.Lines());
    FUZZ_CHECK(pieces.SectionCount() == ini.SectionCount());
    QList<QByteArray> names;
    ini.ForEachFirstSection([&](QByteArrayView name, int section) {
        names.append(name.toByteArray() + '@' + QByteArray::number(section));
    });
    qsizetype at = 0;
    pieces.ForEachFirstSection([&](QByteArrayView name, int section) {
        FUZZ_CHECK(at < names.size() &&
                   names[at++] == name.toByteArray() + '@' + QByteArray::number(section));
    });
    FUZZ_CHECK(at == names.size());
    static const QStringView keys[] = {u"Engine", u"EPD",        u"Score",
                                       u"Pts",    u"TimeNeeded", u"nEngines"};
    for (int section = 0; section < ini.SectionCount(); ++section) {
        for (QStringView key : keys)
            FUZZ_CHECK(pieces.ValueBytes(section, key) == ini.ValueBytes(section, key));
    }

    // A table with one engine the file may update, and a row emptied as Delete Engine Data does.
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetCell(ColEngine, 1, QStringLiteral("Known"));
    table.SetCell(ColEloRating, 1, QStringLiteral("2800"));
    table.SetCell(ColEngine, 3, QStringLiteral("Below a gap"));
    const QString store = vrk::fuzz::ScratchPath("VRK_Tool.INI");
    QFile::remove(store);
    const ImportResult imported = ImportResultFile(table, ini);
    if (imported.status != ImportResult::Imported)
        return 0; // without an engine count there is nothing to save
    FUZZ_CHECK(!SaveEngineTable(table, SuiteStartColumn, store).failure);
    for (int r = 1; r < table.RowCount(); ++r) {
        if (!table.IsEngineRow(r))
            continue;
        const QString name = table.Cell(ColEngine, r);
        FUZZ_CHECK(!name.contains(u';'));
        for (int c = SuiteStartColumn; c < EngineColumnCount; ++c) {
            const QString &cell = table.Cell(c, r);
            FUZZ_CHECK(cell.isEmpty() || IsInteger(cell));
        }
    }
    EngineTable reloaded;
    SetEngineTableHeaders(reloaded);
    FUZZ_CHECK(LoadEngineTable(reloaded, store).status == LoadResult::Loaded);

    QList<QString> once;
    Snapshot(table, once);
    const int rows = table.RowCount();
    const ImportResult again = ImportResultFile(table, ini);
    FUZZ_CHECK(again.status == ImportResult::Imported &&
               !SaveEngineTable(table, SuiteStartColumn, store).failure);
    FUZZ_CHECK(again.sections == imported.sections);
    QList<QString> twice;
    Snapshot(table, twice);
    FUZZ_CHECK(table.RowCount() == rows);
    for (qsizetype i = 0; i < once.size(); ++i) {
        if (once[i] != twice[i])
            std::fprintf(stderr, "cell (%d, %d): '%s' after one import, '%s' after two\n",
                         int(i % table.ColCount()), int(i / table.ColCount()), qPrintable(once[i]),
                         qPrintable(twice[i]));
    }
    FUZZ_CHECK(once == twice);
    return 0;
}
