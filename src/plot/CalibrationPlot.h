#pragma once

#include "CalibrationData.h"
#include "core/FileFailure.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace vrk::plot {

/// Names of the series each chart holds, in order.
inline constexpr const char *ReferenceSeriesName = "Reference engines";
inline constexpr const char *LineSeriesName = "Fitted line";
inline constexpr const char *BandSeriesName = "95 % prediction band";
inline constexpr const char *OtherSeriesName = "Other engines";

/// A widget with the two charts side by side (object names "MoveChart" and "ScoreChart"):
/// reference engines as points, the fitted line, the 95 % prediction band (three or more
/// reference engines), the other engines at their estimates; hovering a point shows the
/// engine's name.
QWidget *CreateCalibrationCharts(const CalibrationData &data, QWidget *parent = nullptr);

/// Writes a picture of `charts` as PNG, or as SVG when `path` ends in ".svg" (any letter
/// case); replaces the file whole or leaves it as it was. Returns the failure, or nothing once
/// the file is written.
std::optional<FileFailure> SavePlotPicture(QWidget *charts, const QString &path);

/// The same picture without a window, at a fixed size, for `vrk estimate --plot` (through the
/// picture module, PictureModule.h).
std::optional<FileFailure> WriteCalibrationPlot(const CalibrationData &data, const QString &path);

} // namespace vrk::plot
