// Handlers of the HTML reports.
#include "StatusTexts.h"
#include "VRK_Tool1.h"
#include "report/Reports.h"

#include <QDir>
#include <QLabel>

namespace {

enum class ReportKind
{
    Separate,
    Compound
};

// StringGrid1 reads ReportTable straight, repainting when its revision moves. Until the first
// report the table is empty, which is what the grid shows without a reader too.
void ShowReportTable(TForm1 &form)
{
    vrk::ReportTable &table = form.ReportTable;
    form.ReportModel()->SetCellReader([&table](int col, int row) { return table.Cell(col, row); },
                                      [&table] { return table.Revision(); });
}

QString FailureText(const QList<vrk::FileFailure> &failed)
{
    QString text = failed.size() == 1 ? QStringLiteral("This report could not be written:\n")
                                      : QStringLiteral("These reports could not be written:\n");
    for (const vrk::FileFailure &failure : failed)
        text += QLatin1Char('\n') + failure.Text();
    return text;
}

void GenerateReports(TForm1 &form, ReportKind kind)
{
    form.Label15->clear();
    if (form.Busy)
        return;
    QList<vrk::FileFailure> failed;
    QStringList written;
    {
        vrk::ui::BusyScope busy(form);
        ShowReportTable(form);
        const int rows = form.EngineTable.RowCount();
        const auto progress = [&form, rows](int row) {
            form.Label15->setText(QString::number(row));
            form.ShowProgress(static_cast<double>(row) / rows);
        };
        const vrk::ReportRun run =
            kind == ReportKind::Separate
                ? vrk::GenerateSeparateHtmls(form.EngineTable, form.ReportTable, form.DataFolder(),
                                             form.WindowPump, progress)
                : vrk::GenerateCompoundHtml(form.EngineTable, form.ReportTable, form.DataFolder(),
                                            form.WindowPump, progress);
        failed = run.failed;
        written = run.written;
        // The window's save: it never writes over a store that could not be read at start,
        // and shows its own error when it fails.
        form.SaveTable();
    }
    if (!failed.isEmpty())
        form.Label15->setText(vrk::ui::ReportsWrittenText(
            written.size(), written.size() + failed.size(), form.DataFolder()));
    else
        form.Label15->setText(kind == ReportKind::Separate
                                  ? vrk::ui::SeparateReportsText(written.size(), form.DataFolder())
                                  : vrk::ui::CompoundReportText(written.value(0)));
    if (!failed.isEmpty())
        form.Dialogs().ShowError(&form, FailureText(failed));
}

} // namespace

void TForm1::Button4Click()
{
    GenerateReports(*this, ReportKind::Separate);
}

void TForm1::Button10Click()
{
    GenerateReports(*this, ReportKind::Compound);
}
