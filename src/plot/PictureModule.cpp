// The picture module of `vrk`: the calibration plot drawn into a file (see PictureModule.h).
#include "PictureModule.h"

#include "CalibrationPlot.h"

#include <QApplication>

extern "C" {

Q_DECL_EXPORT QCoreApplication *vrk_CreateDrawingApplication(int *argc, char **argv)
{
    // Only this run draws, and it draws into a file: no display is needed or touched.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(*argc, argv);
}

Q_DECL_EXPORT bool vrk_WriteCalibrationPicture(const vrk::plot::CalibrationData *data,
                                               const QString *path, vrk::FileFailure *failure)
{
    const std::optional<vrk::FileFailure> failed = vrk::plot::WriteCalibrationPlot(*data, *path);
    if (failed)
        *failure = *failed;
    return !failed;
}

} // extern "C"

// Both match the types `vrk` looks them up as.
static_assert(std::is_same_v<decltype(&vrk_CreateDrawingApplication),
                             vrk::plot::CreateDrawingApplicationFunction>);
static_assert(
    std::is_same_v<decltype(&vrk_WriteCalibrationPicture), vrk::plot::WritePictureFunction>);
