/*
 * Derives from the settings what a run works with: the go command, an option's value, the job
 * count and timeout when they are left at 0, and the names of the files beside the result.
 */
#include "RunSettings.h"

#include <QThread>
#include <algorithm>

namespace vrk::run {

QByteArray SearchLimit::GoCommand() const
{
    // In the order of the enumerators of Kind, which index it.
    static const char *const words[] = {"movetime", "depth", "nodes"};
    return QByteArray("go ") + words[kind] + ' ' + QByteArray::number(value);
}

QString EngineSpec::Option(const QString &optionName) const
{
    for (const auto &option : options) {
        if (option.first.compare(optionName, Qt::CaseInsensitive) == 0)
            return option.second;
    }
    return {};
}

int RunSettings::EffectiveJobs(const QList<int> &engineDefaultThreads) const
{
    if (jobs > 0)
        return jobs;
    int threads = 1;
    for (qsizetype i = 0; i < engines.size(); ++i) {
        const int set = engines[i].Option(QStringLiteral("Threads")).toInt();
        threads = std::max(threads, set > 0 ? set : engineDefaultThreads.value(i));
    }
    // Eight cores and 3 threads give 2 jobs; more threads than cores still give 1.
    return std::max(1, QThread::idealThreadCount() / threads);
}

qint64 RunSettings::EffectiveTimeoutMs() const
{
    if (timeoutMs > 0)
        return timeoutMs;
    return limit.kind == SearchLimit::MoveTime ? limit.value + 5000 : 60000;
}

RunFiles::RunFiles(const QString &resultPath) : result(resultPath)
{
    QString base = resultPath;
    // Other endings stay: run.TXT gives run.csv, run.out gives run.out.csv.
    if (base.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        base.chop(4);
    positions = base + QStringLiteral(".csv");
    log = base + QStringLiteral(".log");
    journal = base + QStringLiteral(".journal");
}

} // namespace vrk::run
