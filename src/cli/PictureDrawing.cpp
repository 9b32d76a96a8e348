/*
 * Loads the drawing module as a shared library while the program runs and calls the two functions
 * it exports, so the drawing code is needed only by runs that draw. The order matters:
 * CommandLineDraws is asked first, its answer tells CreateCliApplication which application object
 * to make, and WritePlotPicture later depends on that choice. A failed load is kept as text and
 * reported only when a picture is to be written.
 */
#include "PictureDrawing.h"

#include "plot/PictureModule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace vrk::cli {

namespace {

// The module, once loaded; never unloaded, since the application it made lives on.
struct PictureModule
{
    plot::CreateDrawingApplicationFunction createApplication = nullptr;
    plot::WritePictureFunction writePicture = nullptr;
    // Empty means that both pointers are set. Callers test this and not the pointers, since one of
    // them may be set even when the other was not found.
    QString failure;
};

// The first call does the loading and every later one gets the same result, a failure included:
// nothing is tried twice in one run.
const PictureModule &LoadPictureModule()
{
    static const PictureModule module = [] {
        PictureModule loaded;
        // Beside this very program (not the working folder, not a search path), so what is
        // loaded is the copy installed or built with it.
        const QString programFolder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
        const QString path = QDir::cleanPath(
            programFolder + u'/' + QString::fromLatin1(plot::PictureModuleFromBinary) + u'/' +
            QString::fromLatin1(plot::PictureModuleFileName));
        static QLibrary library;
        library.setFileName(path);
        if (!QFileInfo::exists(path)) {
            loaded.failure = QStringLiteral("the drawing module %1 is missing")
                                 .arg(QDir::toNativeSeparators(path));
            return loaded;
        }
        if (!library.load()) {
            loaded.failure =
                QStringLiteral("cannot load the drawing module: %1").arg(library.errorString());
            return loaded;
        }
        // A name that is not found resolves to null, which is tested below. The cast itself checks
        // nothing, so the function types in the plot header must match what the module exports.
        loaded.createApplication = reinterpret_cast<plot::CreateDrawingApplicationFunction>(
            library.resolve(plot::CreateDrawingApplicationName));
        loaded.writePicture =
            reinterpret_cast<plot::WritePictureFunction>(library.resolve(plot::WritePictureName));
        if (!loaded.createApplication || !loaded.writePicture)
            loaded.failure = QStringLiteral("the drawing module %1 is not this version's")
                                 .arg(QDir::toNativeSeparators(path));
        return loaded;
    }();
    return module;
}

} // namespace

bool CommandLineDraws(int argc, char **argv)
{
    // Works on the raw arguments because no application object exists yet. "--plot" and
    // "--plot=x.png" match, "--plotter" does not.
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg == "--plot" || arg.startsWith("--plot="))
            return true;
    }
    return false;
}

std::unique_ptr<QCoreApplication> CreateCliApplication(int &argc, char **argv, bool draws)
{
    if (draws) {
        const PictureModule &module = LoadPictureModule();
        if (module.failure.isEmpty())
            return std::unique_ptr<QCoreApplication>(module.createApplication(&argc, argv));
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

std::optional<FileFailure> WritePlotPicture(const plot::CalibrationData &data, const QString &path)
{
    const PictureModule &module = LoadPictureModule();
    if (!module.failure.isEmpty())
        return FileFailure{path, module.failure};
    // Widgets need the GUI application, which only a run found to draw has made.
    if (!QCoreApplication::instance() || !QCoreApplication::instance()->inherits("QApplication"))
        return FileFailure{path, QStringLiteral("this run cannot draw")};
    FileFailure failure;
    if (module.writePicture(&data, &path, &failure))
        return std::nullopt;
    return failure;
}

} // namespace vrk::cli
