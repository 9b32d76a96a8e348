#include "DataFolder.h"

#include "EngineStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

namespace vrk {

namespace {

QString NativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Creates the folder and its parents; the system's reason when that fails (mkpath gives none).
QString CreateFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return {};
    if (info.exists() || info.isSymLink())
        return QStringLiteral("cannot use the data folder %1: it is not a folder")
            .arg(NativePath(folder));
    std::error_code error;
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error || !QFileInfo(folder).isDir())
        return QStringLiteral("cannot create the data folder %1: %2")
            .arg(NativePath(folder),
                 error ? QString::fromLocal8Bit(error.message()) : QStringLiteral("not created"));
    return {};
}

} // namespace

QString UserDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("VRK_Tool"));
}

DataFolderChoice ChooseDataFolder(const std::optional<QString> &dirOption,
                                  const QString &executableFolder, const QString &userDataFolder,
                                  bool create)
{
    DataFolderChoice choice;
    if (dirOption) {
        choice.folder = *dirOption;
        choice.source = DataFolderSource::Option;
        if (!create)
            return choice;
        // A folder named by the user is never created: a typing error must not start an
        // empty store somewhere else.
        const QFileInfo info(choice.folder);
        if (!info.exists())
            choice.error = QStringLiteral("--dir %1: no such folder").arg(choice.folder);
        else if (!info.isDir())
            choice.error = QStringLiteral("--dir %1: not a folder").arg(choice.folder);
        return choice;
    }
    // Any entry of the store's name counts, also one that cannot be read: its load then says
    // why, instead of the program silently starting an empty store elsewhere.
    const QFileInfo portable(StorePath(executableFolder));
    if (!executableFolder.isEmpty() && (portable.exists() || portable.isSymLink())) {
        choice.folder = executableFolder;
        choice.source = DataFolderSource::Portable;
        return choice;
    }
    choice.folder = userDataFolder;
    choice.source = DataFolderSource::UserData;
    if (!create)
        return choice;
    if (userDataFolder.isEmpty())
        choice.error = QStringLiteral("cannot find the user's data folder (is HOME set?)");
    else
        choice.error = CreateFolder(userDataFolder);
    return choice;
}

DataFolderChoice ChooseDataFolder(const std::optional<QString> &dirOption, bool create)
{
    return ChooseDataFolder(dirOption, QCoreApplication::applicationDirPath(), UserDataFolder(),
                            create);
}

QStringList DataFolderRuleLines()
{
    return {
        QStringLiteral("The data folder holds VRK_Tool.INI and receives the reports. It is:"),
        QStringLiteral("- the folder given with --dir DIR, if given;"),
        QStringLiteral("- else the program's own folder, if VRK_Tool.INI is already there (a "
                       "portable copy);"),
        QStringLiteral("- else the user's data folder (%1), created on first use.")
            .arg(NativePath(UserDataFolder())),
    };
}

} // namespace vrk
