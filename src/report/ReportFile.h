#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vrk {

/// A report file written atomically: the bytes go to a temporary file beside the target, which
/// replaces the target only once every byte is written. A failure at any step leaves an
/// existing report as it was and no partial file behind. Unlike QSaveFile it does not force the
/// data to disk: thousands of reports in one run would otherwise wait on one sync each.
class ReportFile
{
public:
    explicit ReportFile(QString path);
    ~ReportFile();
    Q_DISABLE_COPY_MOVE(ReportFile)

    const QString &Path() const { return path_; }

    /// Creates the temporary file.
    bool Open();
    /// Appends bytes; false (and nothing more is written) once a write has failed.
    bool Write(const QByteArray &bytes);
    /// Closes the temporary file and moves it over the target.
    bool Commit();

    /// Why the last step failed.
    const QString &Error() const { return error_; }

private:
    void Discard();

    QString path_;
    QFile temp_;
    QString error_;
    bool failed_ = false;
};

/// Writes the bytes as the whole file at path through ReportFile; the empty text on success,
/// otherwise the reason.
QString WriteReportFile(const QString &path, const QByteArray &bytes);

} // namespace vrk
