// Fuzz target: WriteHtmlTable and the reports on arbitrary cell texts. The output must stay
// well-formed: only the writer's own tags, every <td> closed, no "<" that came from a cell, and
// every cell's text back after unescaping. The separate reports must land in their folder.

#include "FuzzSupport.h"
#include "core/EngineStore.h"
#include "core/StoreEncoding.h"
#include "report/HtmlTable.h"
#include "report/ReportTable.h"
#include "report/Reports.h"

#include <QDir>
#include <QFile>

using namespace vrk;

namespace {

const QByteArrayView TableTags[] = {"<table border=1 align=left>",
                                    "<tr>",
                                    "</tr>",
                                    "<td align=right>",
                                    "</td>",
                                    "</table>",
                                    "<br clear=all>"};
const QByteArrayView PageTags[] = {"<html>",   "</html>", "<head>",  "</head>", "<title>",
                                   "</title>", "<body>",  "</body>", "<pre>",   "</pre>"};

// Every "<" opens one of the known tags; the cells' texts between <td ...> and </td> are
// collected, unescaped, into `cells`.
bool WellFormed(QByteArrayView html, bool page, QList<QByteArray> *cells = nullptr)
{
    qsizetype open = 0;
    qsizetype cellStart = -1;
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html[i] != '<') {
            if (html[i] == '>')
                return false; // a ">" outside a tag came from a cell
            continue;
        }
        QByteArrayView tag;
        for (QByteArrayView known : TableTags) {
            if (html.sliced(i).startsWith(known))
                tag = known;
        }
        if (page && tag.isEmpty()) {
            for (QByteArrayView known : PageTags) {
                if (html.sliced(i).startsWith(known))
                    tag = known;
            }
        }
        if (tag.isEmpty())
            return false;
        if (tag == QByteArrayView("<td align=right>")) {
            if (open != 0)
                return false;
            ++open;
            cellStart = i + tag.size();
        } else if (tag == QByteArrayView("</td>")) {
            if (open != 1)
                return false;
            --open;
            if (cells) {
                QByteArray text = html.sliced(cellStart, i - cellStart).toByteArray();
                text.replace("&lt;", "<")
                    .replace("&gt;", ">")
                    .replace("&quot;", "\"")
                    .replace("&amp;", "&");
                cells->append(text);
            }
        } else if (open != 0) {
            return false;
        }
        i += tag.size() - 1;
    }
    return open == 0;
}

// Cell texts: the input decoded as UTF-8, cells split at TAB, rows at LF.
QList<QStringList> Cells(const QByteArray &bytes)
{
    QList<QStringList> rows;
    for (const QString &line : QString::fromUtf8(bytes).split(u'\n'))
        rows.append(line.split(u'\t'));
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vrk::fuzz::UseUserLocale();
    const QList<QStringList> rows = Cells(vrk::fuzz::Bytes(data, size));

    // One table straight through the writer.
    int columns = 1;
    for (const QStringList &row : rows)
        columns = std::max(columns, int(row.size()));
    const int rowCount = std::min(int(rows.size()), 200);
    columns = std::min(columns, 200);
    ReportTable report(columns, rowCount);
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < std::min(columns, int(rows[r].size())); ++c)
            report.SetCell(c, r, rows[r][c]);
    }
    QByteArray html;
    FUZZ_CHECK(WriteHtmlTable(report, html));
    FUZZ_CHECK(html.startsWith("<table border=1 align=left>\r\n"));
    FUZZ_CHECK(html.endsWith("</table><br clear=all>"));
    QList<QByteArray> written;
    FUZZ_CHECK(WellFormed(html, false, &written));
    QList<QByteArray> shown;
    for (const QByteArray &cell : written)
        shown.append(TrimBytes(cell));
    qsizetype next = 0;
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < std::min(columns, int(rows[r].size())); ++c) {
            const QByteArray text = EncodeStoreText(TrimText(rows[r][c]));
            if (text.isEmpty())
                continue;
            // Cells come out row by row; an empty cell is written as a blank.
            while (next < shown.size() && shown[next].isEmpty())
                ++next;
            FUZZ_CHECK(next < shown.size() && TrimBytes(text) == shown[next]);
            ++next;
        }
    }

    // The same texts as engine names and suite cells, through both reports.
    EngineTable table;
    SetEngineTableHeaders(table);
    table.SetRowCount(std::max(5, std::min(int(rows.size()), 30) + 2));
    for (int r = 0; r < std::min(int(rows.size()), 30); ++r) {
        const QStringList &row = rows[r];
        table.SetCell(ColEngine, r + 1, row.value(0));
        for (int c = SuiteStartColumn; c < SuiteColumn(3, 0); ++c)
            table.SetCell(c, r + 1, row.value(1 + (c - SuiteStartColumn) % 8, QStringLiteral("7")));
    }
    const QString folder = vrk::fuzz::ScratchPath("reports");
    QDir(folder).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(folder));
    const QString store = vrk::fuzz::ScratchPath("VRK_Tool.INI");
    ReportTable scratch;
    const ReportRun compound = GenerateCompoundHtml(table, scratch, folder);
    FUZZ_CHECK(compound.failed.isEmpty() &&
               !SaveEngineTable(table, SuiteStartColumn, store).failure);
    QFile file(QDir(folder).filePath(QString::fromLatin1(CompoundReportFileName)));
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    FUZZ_CHECK(WellFormed(file.readAll(), true));
    file.close();
    const ReportRun separate = GenerateSeparateHtmls(table, scratch, folder);
    FUZZ_CHECK(!SaveEngineTable(table, SuiteStartColumn, store).failure);
    const QStringList files =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &path : separate.written) {
        const QFileInfo info(path);
        FUZZ_CHECK(info.absolutePath() == QFileInfo(folder).absoluteFilePath());
        FUZZ_CHECK(files.contains(info.fileName()));
        QFile report(path);
        FUZZ_CHECK(report.open(QIODevice::ReadOnly));
        FUZZ_CHECK(WellFormed(report.readAll(), true));
    }
    // Nothing else appears: one file per written report and the compound file.
    FUZZ_CHECK(files.size() <= separate.written.size() + separate.failed.size() + 1);
    return 0;
}
