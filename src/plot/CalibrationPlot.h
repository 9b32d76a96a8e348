#pragma once

#include "core/FileFailure.h"
#include "estimate/EloEstimation.h"
#include "estimate/EstimateDetails.h"

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace vrk::plot {

/// One engine as the plot shows it.
struct PlotPoint
{
    QString engine;
    double total = 0.0;
    /// The known rating of a reference engine; the estimate of any other.
    double rating = 0.0;
};

/// One side of the plot: a line, its reference engines and the other engines at their
/// estimates.
struct PlotLine
{
    EstimateLine line;
    LineFit fit;
    std::vector<PlotPoint> references;
    std::vector<PlotPoint> others;
};

/// What the plot shows: the move line on the left, the score line on the right.
struct CalibrationData
{
    PlotLine move{MoveLine, {}, {}, {}};
    PlotLine score{ScoreLine, {}, {}, {}};
};

/// The plot's data from the table and the last fit of each line (a line not fitted shows as
/// such). Reference engines are the fit's own rows; the others are the engine rows with a
/// total as a number that are not among them.
CalibrationData CollectCalibrationData(const EngineTable &table, const LineFit &move,
                                       const LineFit &score);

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

/// The same picture without a window, at a fixed size, for `vrk estimate --plot`.
std::optional<FileFailure> WriteCalibrationPlot(const CalibrationData &data, const QString &path);

/// The application object of `vrk`: a plain QCoreApplication, or for a command that draws a
/// QApplication on the offscreen platform, so that no display is needed either way.
std::unique_ptr<QCoreApplication> CreateCliApplication(int &argc, char **argv, bool draws);

/// True when the command line asks for a picture (`--plot` among the arguments).
bool CommandLineDraws(int argc, char **argv);

} // namespace vrk::plot
