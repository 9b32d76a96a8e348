#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vrk {

/// Which step of the data-folder rule chose the folder.
enum class DataFolderSource
{
    Option,   ///< `--dir DIR` was given
    Portable, ///< the executable's folder already holds the store
    UserData, ///< the user's data folder
};

/// The data folder in use: it holds the store and receives the reports.
struct DataFolderChoice
{
    QString folder;
    DataFolderSource source = DataFolderSource::UserData;
    /// Why the folder cannot be used (empty when it can), naming the folder.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

/// The user's data folder of VRK Tool (~/.local/share/VRK_Tool on Linux): the window's
/// AppDataLocation, spelt out so that `vrk`, a program of another name, gets the same folder.
QString UserDataFolder();

/// The data-folder rule, shared by the window and `vrk`: `dirOption` (the value of `--dir`, when
/// given) wins and must be an existing folder; else `executableFolder` when it already holds the
/// store (a portable copy); else `userDataFolder`, created when missing. With `create` false
/// nothing is created or checked: the choice alone, for help texts.
DataFolderChoice ChooseDataFolder(const std::optional<QString> &dirOption,
                                  const QString &executableFolder, const QString &userDataFolder,
                                  bool create = true);
/// The same for this program: its executable's folder and UserDataFolder().
DataFolderChoice ChooseDataFolder(const std::optional<QString> &dirOption, bool create = true);

/// The rule in words, one line each, for the Help page, `--help` texts and the README.
QStringList DataFolderRuleLines();

} // namespace vrk
