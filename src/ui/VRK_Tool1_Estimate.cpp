// Handlers of the Elo estimation.
#include "VRK_Tool1.h"
#include "core/CellNumber.h"
#include "estimate/EloEstimation.h"
#include "estimate/EstimateDetails.h"

#include <QLabel>

namespace {

// Line 1 the statistics, line 2 the flag of a line not to be trusted; the full warning in the
// tooltip and the flagged label in dark red.
void ShowStatistics(QLabel *label, const vrk::EstimateLine &line, const vrk::LineFit &fit)
{
    const QString flag = vrk::FitFlag(fit);
    label->setText(flag.isEmpty() ? vrk::StatisticsCaption(fit)
                                  : vrk::StatisticsCaption(fit) + u'\n' + flag);
    label->setToolTip(vrk::FitWarning(line, fit));
    QPalette palette = label->parentWidget()->palette();
    if (!flag.isEmpty())
        palette.setColor(QPalette::WindowText, QColor(0xA0, 0x00, 0x00));
    label->setPalette(palette);
}

} // namespace

void TForm1::CreateEstimateControls()
{
    const int twoLines = QFontMetrics(font()).lineSpacing() * 2 + 2;
    auto statistics = [&](const char *name, int x, int y, int width) {
        auto *l = new QLabel(Panel11);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        PlaceControl(l, x, y, width, twoLines);
        return l;
    };
    // Under Label12/Label13 and under Label10/Label11.
    Label16 = statistics("Label16", 32, 76, 270);
    Label17 = statistics("Label17", 699, 79, 270);
    EngineModel()->SetToolTipReader(
        [this](int col, int row) { return EstimateCellToolTip(col, row); });
}

QString TForm1::EstimateCellToolTip(int col, int row) const
{
    const vrk::LineFit *fit = nullptr;
    const vrk::EstimateLine *line = nullptr;
    if (col == vrk::MoveLine.estimateColumn) {
        fit = &LastMoveFit;
        line = &vrk::MoveLine;
    } else if (col == vrk::ScoreLine.estimateColumn) {
        fit = &LastScoreFit;
        line = &vrk::ScoreLine;
    } else {
        return {};
    }
    if (!fit->IsFitted())
        return {};
    const std::optional<double> x = vrk::ParseLocaleNumber(EngineTable.Cell(line->xColumn, row));
    if (!x)
        return {};
    // A total or an estimate changed since the fit: the interval would describe another cell.
    const QString written =
        QString::number(vrk::TruncateToInteger(fit->slope * *x + fit->intercept));
    if (EngineTable.TrimmedCell(col, row) != written)
        return {};
    return vrk::EstimateToolTip(*fit, *x);
}

void TForm1::Button5Click()
{
    if (Busy)
        return;
    const vrk::ui::BusyScope busy(*this);
    const vrk::EstimateResult result = vrk::CalculateEstimates(EngineTable, WindowPump);

    // A line that was not fitted keeps the captions of its last fit.
    if (result.move.IsFitted()) {
        Label12->setText(result.move.slopeCaption);
        Label13->setText(result.move.interceptCaption);
        LastMoveFit = result.move;
        ShowStatistics(Label16, vrk::MoveLine, result.move);
    }
    if (result.score.IsFitted()) {
        Label10->setText(result.score.slopeCaption);
        Label11->setText(result.score.interceptCaption);
        LastScoreFit = result.score;
        ShowStatistics(Label17, vrk::ScoreLine, result.score);
    }
    Label15->setText(vrk::EstimateStatusText(result));
    RefreshViews();
    if (!result.ShouldSave())
        return;
    AutoSizeColumns(StringGrid2, true);
    SaveTable();
}
