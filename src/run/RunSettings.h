#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vrk::run {

/// How long every search may run.
struct SearchLimit
{
    enum Kind
    {
        MoveTime, ///< milliseconds
        Depth,    ///< plies
        Nodes,
    };
    Kind kind = MoveTime;
    qint64 value = 0;

    /// The "go ..." command of the limit.
    QByteArray GoCommand() const;
    /// "movetime 100", "depth 12", "nodes 100000".
    QString Text() const { return QString::fromLatin1(GoCommand().mid(3)); }
};

/// One engine of a run: the command that starts it and what tells it apart from others.
struct EngineSpec
{
    /// The command line: a program and its arguments ("gnuchess --uci"), run without a shell.
    QString command;
    /// The name in the result file; empty for the engine's own "id name".
    QString name;
    /// "setoption" pairs, sent in this order after "uciok".
    QList<QPair<QString, QString>> options;

    /// The value of option `name` (letter case does not count), empty when not set.
    QString Option(const QString &name) const;
};

/// Everything a run needs to know.
struct RunSettings
{
    QList<EngineSpec> engines;
    /// The EPD suite files, in the order of the result file's sections.
    QStringList suites;
    SearchLimit limit;
    /// Engine processes at once; 0 for the number of cores divided by the largest number of
    /// threads an engine searches with: its "Threads" option, else the engine's own default
    /// of that option (at least 1).
    int jobs = 0;
    /// Longest wait for "bestmove" after "go", in ms; 0 for the movetime plus 5 s, or 60 s
    /// under a depth or node limit.
    qint64 timeoutMs = 0;
    /// Longest wait for "uciok" and "readyok", in ms.
    qint64 handshakeMs = 10000;
    /// Failures in a row that stop an engine.
    int failuresToStop = 3;
    /// The result file; the position log, the engine log and the journal go beside it.
    QString resultPath;
    /// Continue from the journal of an interrupted run with the same settings.
    bool resume = false;

    /// The jobs the run uses: `jobs`, or the default above, given the "Threads" default each
    /// engine announced (0 when it has no such option).
    int EffectiveJobs(const QList<int> &engineDefaultThreads) const;
    /// The bestmove wait that applies.
    qint64 EffectiveTimeoutMs() const;
};

/// The files written beside the result file "NAME.txt": "NAME.csv" (one line per position),
/// "NAME.log" (the engines' standard error and the run's events) and "NAME.journal".
struct RunFiles
{
    explicit RunFiles(const QString &resultPath);
    QString result;
    QString positions;
    QString log;
    QString journal;
};

} // namespace vrk::run
