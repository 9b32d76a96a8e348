/*
 * Shows the calibration charts in a window of their own and writes them to picture files. Both
 * buttons lead to Save, which asks for a path, completes its suffix and writes the charts; only a
 * successful write updates the folder and emits Saved. The dialog seam is held by reference and
 * must outlive the window.
 */
#include "PlotWindow.h"

#include "Dialogs.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vrk::ui {

PlotWindow::PlotWindow(const plot::CalibrationData &data, DialogSeam &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("PlotWindow"));
    setWindowTitle(QStringLiteral("VRK Tool: Elo Estimate calibration"));
    // Closing deletes the window, so a pointer kept elsewhere dangles after that.
    setAttribute(Qt::WA_DeleteOnClose);
    charts_ = plot::CreateCalibrationCharts(data, this);
    savePng_ = new QPushButton(QStringLiteral("Save as PNG…"), this);
    savePng_->setObjectName(QStringLiteral("SavePngButton"));
    saveSvg_ = new QPushButton(QStringLiteral("Save as SVG…"), this);
    saveSvg_->setObjectName(QStringLiteral("SaveSvgButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(savePng_);
    buttons->addWidget(saveSvg_);
    auto *layout = new QVBoxLayout(this);
    // The stretch of 1 gives the charts the extra height when the window grows.
    layout->addWidget(charts_, 1);
    layout->addLayout(buttons);
    connect(savePng_, &QPushButton::clicked, this,
            [this] { Save(QStringLiteral("PNG pictures (*.png)"), QStringLiteral("png")); });
    connect(saveSvg_, &QPushButton::clicked, this,
            [this] { Save(QStringLiteral("SVG pictures (*.svg)"), QStringLiteral("svg")); });
}

void PlotWindow::Save(const QString &filter, const QString &suffix)
{
    OpenFileOptions options;
    options.fileName = QStringLiteral("VRK_Tool_plot.") + suffix;
    options.filter = filter;
    options.defaultSuffix = suffix;
    options.initialFolder = saveFolder_;
    options.mustExist = false;
    // A foreign suffix is kept and the right one added: "plot.svg" saved as PNG becomes
    // "plot.svg.png", while "plot.PNG" stays as typed.
    QString path = dialogs_.SaveFile(this, options);
    if (path.isEmpty())
        return;
    // The picture's format follows the button, whatever the name typed.
    if (!path.endsWith(u'.' + suffix, Qt::CaseInsensitive))
        path += u'.' + suffix;
    if (const std::optional<FileFailure> failure = plot::SavePlotPicture(charts_, path)) {
        dialogs_.ShowError(this, tr("Cannot save the plot %1").arg(failure->Text()));
        return;
    }
    saveFolder_ = QFileInfo(path).absolutePath();
    Q_EMIT Saved(path);
}

} // namespace vrk::ui
