#pragma once

#include "CalibrationData.h"
#include "core/FileFailure.h"

class QCoreApplication;

// `vrk` draws the calibration plot through a module of its own that it loads only for a run
// that draws: Qt's GUI libraries, which Qt Charts needs, cost every other command about 12 ms
// and 10 MiB at its start. These are the module's entry points, looked up by name.
namespace vrk::plot {

/// The module's file name, and where it lies seen from the folder of `vrk` (the same in the
/// build tree and in an installed copy).
inline constexpr const char *PictureModuleFileName = "vrk-plot-picture.so";
inline constexpr const char *PictureModuleFromBinary = VRK_PICTURE_MODULE_FROM_BIN;

/// A GUI application on the offscreen platform, so that drawing needs no display. `argc`
/// must outlive it, as for any Qt application.
using CreateDrawingApplicationFunction = QCoreApplication *(*)(int *argc, char **argv);
inline constexpr const char *CreateDrawingApplicationName = "vrk_CreateDrawingApplication";

/// WriteCalibrationPlot: true once the picture is written, else false with `failure` set.
using WritePictureFunction = bool (*)(const CalibrationData *data, const QString *path,
                                      FileFailure *failure);
inline constexpr const char *WritePictureName = "vrk_WriteCalibrationPicture";

} // namespace vrk::plot
