#pragma once

// Runs the `vrk` executable of this build and collects what it printed.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vrk::test {

struct VrkRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

inline QString VrkExecutable()
{
    return QStringLiteral(VRK_BIN_DIR "/vrk");
}

/// Runs `vrk --dir dataDir args...` (no --dir when dataDir is empty) and waits for it.
inline VrkRun RunVrk(const QString &dataDir, const QStringList &args, int timeoutMs = 60000)
{
    QProcess process;
    QStringList all;
    if (!dataDir.isEmpty())
        all << QStringLiteral("--dir") << dataDir;
    all << args;
    process.start(VrkExecutable(), all);
    VrkRun run;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace vrk::test
