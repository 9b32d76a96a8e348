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

/// Runs one program with the given environment and waits for it; exitCode stays -1 when it
/// did not end normally within the time.
inline VrkRun
RunProgram(const QString &program, const QStringList &args,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
           int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    VrkRun run;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

/// Runs `vrk --dir dataDir args...` (no --dir when dataDir is empty) and waits for it.
inline VrkRun RunVrk(const QString &dataDir, const QStringList &args, int timeoutMs = 60000)
{
    QStringList all;
    if (!dataDir.isEmpty())
        all << QStringLiteral("--dir") << dataDir;
    all << args;
    return RunProgram(VrkExecutable(), all, QProcessEnvironment::systemEnvironment(), timeoutMs);
}

} // namespace vrk::test
