// Fuzz target: the store reader on arbitrary bytes. The line reader and both field splitters
// must agree with a plain model of the format, and a load, save and reload must give the same
// table and, saved again, the same bytes.

#include "FuzzSupport.h"
#include "core/EngineStore.h"
#include "core/StoreEncoding.h"

#include <QBuffer>
#include <QFile>

using namespace vrk;

namespace {

bool SameTables(const EngineTable &a, const EngineTable &b)
{
    const int rows = std::max(a.RowCount(), b.RowCount());
    for (int r = 1; r < rows; ++r) {
        for (int c = 1; c < EngineColumnCount; ++c) {
            if (a.Cell(c, r) != b.Cell(c, r))
                return false;
        }
    }
    return true;
}

int EngineRows(const EngineTable &table)
{
    int count = 0;
    for (int r = 1; r < table.RowCount(); ++r)
        count += table.IsEngineRow(r) ? 1 : 0;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vrk::fuzz::UseUserLocale();
    const QByteArray bytes = vrk::fuzz::Bytes(data, size);

    // ReadStoreLine and both SplitStoreFields against the model.
    QBuffer buffer;
    buffer.setData(bytes);
    FUZZ_CHECK(buffer.open(QIODevice::ReadOnly));
    StoreLineReader reader(buffer);
    const QList<QByteArray> model = vrk::fuzz::ModelLines(bytes);
    qsizetype index = 0;
    QString line;
    while (ReadStoreLine(reader, line)) {
        FUZZ_CHECK(index < model.size());
        FUZZ_CHECK(line == QString::fromLatin1(model[index]));
        const QStringList fields = SplitStoreFields(line);
        FUZZ_CHECK(fields == SplitStoreFields(QByteArrayView(model[index])));
        // Every ";"-ended field, and the text after the last ";" when it is not blank.
        const qsizetype rest = line.lastIndexOf(u';') + 1;
        FUZZ_CHECK(fields.size() == line.count(u';') + (IsBlankText(line.mid(rest)) ? 0 : 1));
        for (const QString &field : fields)
            FUZZ_CHECK(field == TrimText(field) && !field.contains(u';'));
        FUZZ_CHECK(SplitStoreFields(line, 2) == fields.mid(0, 2));
        ++index;
    }
    FUZZ_CHECK(index == model.size());
    FUZZ_CHECK(!reader.HasError());

    // Load, save, reload, save again.
    const QString input = vrk::fuzz::ScratchPath("input.INI");
    const QString first = vrk::fuzz::ScratchPath("first.INI");
    const QString second = vrk::fuzz::ScratchPath("second.INI");
    FUZZ_CHECK(vrk::fuzz::WriteFile(input, bytes));
    EngineTable loaded;
    SetEngineTableHeaders(loaded);
    const LoadResult load = LoadEngineTable(loaded, input);
    if (load.status == LoadResult::Unreadable) {
        // Refused only as a file with text but without a single store line.
        bool anyStoreLine = false;
        for (qsizetype i = 0; i < model.size(); ++i)
            anyStoreLine = anyStoreLine || IsStoreLine(WithoutByteOrderMark(model[i], i == 0));
        FUZZ_CHECK(!anyStoreLine && load.engines == 0);
        return 0;
    }
    FUZZ_CHECK(load.status == LoadResult::Loaded);
    FUZZ_CHECK(EngineRows(loaded) == load.engines);
    for (int r = 1; r <= load.engines; ++r)
        FUZZ_CHECK(loaded.IsEngineRow(r));
    FUZZ_CHECK(!SaveEngineTable(loaded, SuiteStartColumn, first).failure);

    EngineTable reloaded;
    SetEngineTableHeaders(reloaded);
    const LoadResult reload = LoadEngineTable(reloaded, first);
    FUZZ_CHECK(reload.status == LoadResult::Loaded);
    FUZZ_CHECK(reload.engines == load.engines);
    // ISO 8859-1 text can also be valid UTF-8 ("\xC3\xA9" is "Ã©" or "é"): a file that is
    // valid UTF-8 with multi-byte sequences is read as UTF-8, so once the save has dropped what
    // made the input invalid UTF-8 (fields past the last column, say), the reload decodes the
    // same bytes otherwise. Nothing more to compare then.
    if (load.encoding == StoreTextEncoding::Latin1 && reload.encoding == StoreTextEncoding::Utf8)
        return 0;
    FUZZ_CHECK(SameTables(loaded, reloaded));
    FUZZ_CHECK(!SaveEngineTable(reloaded, SuiteStartColumn, second).failure);
    const QByteArray saved = vrk::fuzz::ReadFile(first);
    FUZZ_CHECK(saved == vrk::fuzz::ReadFile(second));
    FUZZ_CHECK(saved.count('\n') == load.engines);
    FUZZ_CHECK(saved.count(';') == qsizetype(load.engines) * EngineColumnCount);
    return 0;
}
