// Handlers of the HTML reports.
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

QString FailureText(const QList<vrk::ReportFailure> &failed)
{
    QString text = failed.size() == 1 ? QStringLiteral("This report could not be written:\n")
                                      : QStringLiteral("These reports could not be written:\n");
    for (const vrk::ReportFailure &failure : failed)
        text +=
            QStringLiteral("\n%1: %2").arg(QDir::toNativeSeparators(failure.path), failure.reason);
    return text;
}

void GenerateReports(TForm1 &form, ReportKind kind)
{
    form.Label15->clear();
    if (form.Busy)
        return;
    QList<vrk::ReportFailure> failed;
    {
        vrk::ui::BusyScope busy(form);
        ShowReportTable(form);
        const auto progress = [&form](int row) { form.Label15->setText(QString::number(row)); };
        const vrk::ReportRun run =
            kind == ReportKind::Separate
                ? vrk::WriteSeparateHtmls(form.EngineTable, form.ReportTable, form.DataFolder(),
                                          form.WindowPump, progress)
                : vrk::WriteCompoundHtml(form.EngineTable, form.ReportTable, form.DataFolder(),
                                         form.WindowPump, progress);
        failed = run.failed;
        // The window's save: it never writes over a store that could not be read at start,
        // and shows its own error when it fails.
        form.SaveTable();
    }
    form.Label15->setText(QStringLiteral("finished"));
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
