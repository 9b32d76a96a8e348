#include "ReportFile.h"

#include "core/FileFaults.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>
#include <system_error>

namespace vrk {

namespace {

std::filesystem::path NativePath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

ReportFile::ReportFile(QString path) : path_(std::move(path)) {}

ReportFile::~ReportFile()
{
    Discard();
}

void ReportFile::Discard()
{
    if (temp_.fileName().isEmpty())
        return;
    temp_.close();
    temp_.remove();
    temp_.setFileName(QString());
}

bool ReportFile::Open()
{
    const QDir folder = QFileInfo(path_).dir();
    // A short name of its own, so a target name near the file system's length limit still
    // gets a temporary file; NewOnly never reuses a file that is already there.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            QStringLiteral(".vrk-report-%1.tmp")
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        temp_.setFileName(folder.filePath(name));
        if (temp_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        const bool taken = QFileInfo::exists(temp_.fileName());
        error_ = temp_.errorString();
        temp_.setFileName(QString());
        if (!taken)
            break;
    }
    failed_ = true;
    return false;
}

bool ReportFile::Write(const QByteArray &bytes)
{
    if (failed_ || !temp_.isOpen())
        return false;
    if (!WriteAll(temp_, bytes, error_)) {
        failed_ = true;
        Discard();
        return false;
    }
    return true;
}

bool ReportFile::Commit()
{
    if (failed_ || !temp_.isOpen())
        return false;
    if (!temp_.flush()) {
        error_ = temp_.errorString();
        failed_ = true;
        Discard();
        return false;
    }
    temp_.close();
    const std::filesystem::path target = NativePath(path_);
    std::error_code code;
    // A rename over an existing file makes ext4 write the new data out at once (its guard for
    // programs that never sync), which made replacing thousands of reports six times slower.
    // So an old report is removed first: a crash in between loses it, but never leaves a part
    // of a report in its place. Anything but a file (a folder of that name) is left alone and
    // makes the rename fail.
    const std::filesystem::file_status status = std::filesystem::symlink_status(target, code);
    if (!code && (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status)))
        std::filesystem::remove(target, code);
    if (!code || code == std::errc::no_such_file_or_directory) {
        code.clear();
        std::filesystem::rename(NativePath(temp_.fileName()), target, code);
    }
    if (code) {
        error_ = QString::fromLocal8Bit(code.message());
        failed_ = true;
        Discard();
        return false;
    }
    temp_.setFileName(QString());
    return true;
}

QString WriteReportFile(const QString &path, const QByteArray &bytes)
{
    ReportFile file(path);
    if (file.Open() && file.Write(bytes) && file.Commit())
        return QString();
    return file.Error();
}

} // namespace vrk
