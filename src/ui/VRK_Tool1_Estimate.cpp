// Handlers of the Elo estimation.
#include "VRK_Tool1.h"
#include "estimate/EloEstimation.h"

#include <QLabel>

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
    }
    if (result.score.IsFitted()) {
        Label10->setText(result.score.slopeCaption);
        Label11->setText(result.score.interceptCaption);
    }
    Label15->setText(vrk::EstimateStatusText(result));
    RefreshViews();
    if (!result.ShouldSave())
        return;
    AutoSizeColumns(StringGrid2, true);
    SaveTable();
}
