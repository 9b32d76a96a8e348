// Handlers of the Elo estimation.
#include "PlotWindow.h"
#include "StatusTexts.h"
#include "VRK_Tool1.h"
#include "core/CellNumber.h"
#include "estimate/EloEstimation.h"
#include "estimate/EstimateDetails.h"
#include "estimate/RatingCheck.h"
#include "import/RatingsFile.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>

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
    // Under "Calculate Estimates", whose row has no room left beside "Delete Engine Data".
    Button11 = new QPushButton(QStringLiteral("Load Ratings…"), Panel11);
    Button11->setObjectName(QStringLiteral("Button11"));
    PlaceControl(Button11, 306, 82, 153, 25);
    connect(Button11, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { RunStoreChanging([this] { Button11Click(); }); }); });
    Button12 = new QPushButton(QStringLiteral("Show Plot"), Panel11);
    Button12->setObjectName(QStringLiteral("Button12"));
    PlaceControl(Button12, 484, 82, 161, 25);
    connect(Button12, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { Button12Click(); }); });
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
    // Read before the fit: the fit leaves a rating that is no number out, and uses one that
    // is out of range, both without a word.
    const QString ratingsCheck =
        vrk::ImplausibleRatingsSummary(vrk::FindImplausibleRatings(EngineTable));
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
    QStringList status;
    for (const QString &part : {ratingsCheck, vrk::EstimateStatusText(result)}) {
        if (!part.isEmpty())
            status << part;
    }
    Label15->setText(status.join(QStringLiteral("; ")));
    RefreshViews();
    if (!result.ShouldSave())
        return;
    AutoSizeColumns(StringGrid2, true);
    if (SaveTable() && status.isEmpty())
        Label15->setText(
            vrk::ui::EstimatedText(result.move.referenceRows, result.score.referenceRows));
}

void TForm1::Button11Click()
{
    if (Busy)
        return;
    vrk::ui::OpenFileOptions options;
    options.filter = QStringLiteral("Ratings (*.csv *.txt);;All files (*)");
    options.defaultSuffix = QStringLiteral("csv");
    options.initialFolder = DialogFolder(QStringLiteral("ratings"), QStringLiteral("."));
    options.mustExist = true;
    const QString path = Dialogs().OpenFile(this, options);
    if (path.isEmpty())
        return;
    RememberDialogFolder(QStringLiteral("ratings"), path);

    vrk::RatingsFile file;
    if (const std::optional<vrk::FileFailure> failure = vrk::ReadRatingsFile(path, file)) {
        Dialogs().ShowError(this, tr("Cannot read the ratings file %1").arg(failure->Text()));
        return;
    }
    const vrk::ui::BusyScope busy(*this);
    const vrk::RatingsApplied applied = vrk::ApplyRatings(EngineTable, file);
    QStringList status = {vrk::RatingsAppliedText(file, applied)};
    const QString check = vrk::ImplausibleRatingsSummary(vrk::FindImplausibleRatings(EngineTable));
    if (!check.isEmpty())
        status << check;
    Label15->setText(status.join(QStringLiteral("; ")));
    RefreshViews();
    if (applied.enginesSet > 0)
        SaveTable();
}

void TForm1::Button12Click()
{
    if (!LastMoveFit.IsFitted() && !LastScoreFit.IsFitted()) {
        Label15->setText(QStringLiteral("No line fitted yet: click Calculate Estimates first"));
        return;
    }
    if (PlotWindow1)
        PlotWindow1->close();
    PlotWindow1 = new vrk::ui::PlotWindow(
        vrk::plot::CollectCalibrationData(EngineTable, LastMoveFit, LastScoreFit), Dialogs(), this);
    // Pictures go beside the reports unless the user saved one elsewhere before.
    PlotWindow1->SetSaveFolder(DialogFolder(QStringLiteral("plot"), DataFolder()));
    connect(PlotWindow1, &vrk::ui::PlotWindow::Saved, this,
            [this](const QString &path) { RememberDialogFolder(QStringLiteral("plot"), path); });
    // Scaled like the main window, but never beyond the screen: at 1024 x 768 the design size
    // would put its right edge off the screen.
    QSize size(ScaleNumerator * 1100 / ScaleDenominator, ScaleNumerator * 560 / ScaleDenominator);
    if (const QScreen *screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    PlotWindow1->resize(size);
    PlotWindow1->show();
}
