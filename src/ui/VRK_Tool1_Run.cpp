// "Run Suites...": plays engines over suites in a dialog, then imports the result file as
// "Browse ..." beside "VRK Result File" does.
#include "RunSuitesDialog.h"
#include "VRK_Tool1.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

void TForm1::CreateRunControls()
{
    // At the right end of the line of Label1, above "Browse ..." and as wide as the room that
    // the caption's longest font leaves.
    RunSuitesButton = new QPushButton(QStringLiteral("Run Suites..."), Panel7);
    RunSuitesButton->setObjectName(QStringLiteral("RunSuitesButton"));
    PlaceControl(RunSuitesButton, 824, 4, 105, 25);
    connect(RunSuitesButton, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { RunStoreChanging([this] { RunSuitesClick(); }); }); });
}

QString TForm1::RunSettingsPath() const
{
    return QDir(DataFolder()).filePath(QStringLiteral("VRK_RunSuites.ini"));
}

void TForm1::RunSuitesClick()
{
    if (Busy)
        return;
    QString result;
    QStringList stopped;
    {
        vrk::ui::BusyScope busy(*this);
        vrk::ui::RunSuitesDialog dialog(Dialogs(), RunSettingsPath(),
                                        QDir(DataFolder()).filePath(QStringLiteral("VRK_Run.txt")),
                                        this);
        dialog.exec();
        result = dialog.FinishedResult();
        stopped = dialog.StoppedEngines();
    }
    if (result.isEmpty())
        return;
    ImportRunResult(result); // as if the file had been chosen with "Browse ..."
    if (!stopped.isEmpty())
        Dialogs().ShowMessage(
            this, tr("Stopped after failures in a row: %1. Their unfinished suites are not in "
                     "the result file; Start in \"Run Suites...\" continues them.")
                      .arg(stopped.join(QStringLiteral(", "))));
}
