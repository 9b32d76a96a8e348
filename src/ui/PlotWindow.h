#pragma once

#include "plot/CalibrationPlot.h"

#include <QWidget>

class QPushButton;

namespace vrk::ui {

class DialogSeam;

/// The calibration plot's window: both lines side by side and "Save as PNG…" / "Save as
/// SVG…" below them.
class PlotWindow final : public QWidget
{
    Q_OBJECT
public:
    PlotWindow(const plot::CalibrationData &data, DialogSeam &dialogs, QWidget *parent = nullptr);

    /// The two charts (what the pictures show).
    QWidget *Charts() const { return charts_; }
    QPushButton *SavePngButton() const { return savePng_; }
    QPushButton *SaveSvgButton() const { return saveSvg_; }
    /// Where the next "Save as …" dialog opens ("." until set); each save moves it to the
    /// folder of the picture saved.
    void SetSaveFolder(const QString &folder) { saveFolder_ = folder; }

Q_SIGNALS:
    /// A picture was written to `path`.
    void Saved(const QString &path);

private:
    void Save(const QString &filter, const QString &suffix);

    DialogSeam &dialogs_;
    QWidget *charts_ = nullptr;
    QPushButton *savePng_ = nullptr;
    QPushButton *saveSvg_ = nullptr;
    QString saveFolder_ = QStringLiteral(".");
};

} // namespace vrk::ui
