#pragma once

#include "core/FileFailure.h"
#include "plot/CalibrationData.h"

#include <QCoreApplication>
#include <memory>
#include <optional>

namespace vrk::cli {

/// True when the command line asks for a picture (`--plot` among the arguments).
bool CommandLineDraws(int argc, char **argv);

/// The application object of `vrk`: a plain QCoreApplication, or for a run that draws, the
/// picture module's GUI application on the offscreen platform, so that no display is needed
/// either way. A run that draws but cannot load the module gets the plain one; its drawing
/// then fails with the reason.
std::unique_ptr<QCoreApplication> CreateCliApplication(int &argc, char **argv, bool draws);

/// The calibration plot drawn into `path` by the picture module: PNG, or SVG for a path
/// ending in ".svg". Returns the failure, or nothing once the file is written.
std::optional<FileFailure> WritePlotPicture(const plot::CalibrationData &data, const QString &path);

} // namespace vrk::cli
