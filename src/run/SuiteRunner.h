#pragma once

#include "ResultFile.h"
#include "RunSettings.h"
#include "core/Pump.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vrk::run {

/// How far one engine is.
struct EngineProgress
{
    QString name;
    int done = 0;
    int total = 0;
    bool stopped = false;
};

/// How far a run is: positions done of all (those of a resumed journal included).
struct RunProgress
{
    int done = 0;
    int total = 0;
    int jobs = 0;
    /// Positions per second played in this run so far (0 before the first).
    double rate = 0;
    /// Estimated time left in ms, -1 while unknown.
    qint64 remainingMs = -1;
    QList<EngineProgress> engines;
};

/// What the front end hears while a run goes on. Every member may be left empty.
struct RunCallbacks
{
    /// Called at least every 50 ms while the run waits for its engines.
    Pump pump;
    /// Called when a position ends and about four times a second.
    std::function<void(const RunProgress &)> progress;
    /// Events the user should see (a timeout, a restart, a stopped engine, skipped lines).
    std::function<void(const QString &)> notice;
    /// Polled with the pump; true ends the run at once, keeping the journal.
    std::function<bool()> stopRequested;
};

/// What a run did.
struct RunReport
{
    enum Status
    {
        Finished,    ///< every position played (or its engine stopped); the files are written
        Refused,     ///< nothing ran: the settings, a suite or an engine are unusable
        Interrupted, ///< stopped by request; the journal keeps what was done
        Failed,      ///< the result files could not be written
    };
    Status status = Refused;
    /// The reason for Refused and Failed.
    QString error;
    RunFiles files{QString()};
    QList<SuiteFileName> suites;
    /// The engines' names in the result file, in the given order.
    QStringList engineNames;
    /// Engines stopped after failures in a row; their unfinished suites are not in the result.
    QStringList stoppedEngines;
    /// Positions of the run (engines × usable positions), taken from the journal, played now.
    int positions = 0;
    int fromJournal = 0;
    int played = 0;
    /// Positions that count unsolved because the engine failed on them.
    int failures = 0;
    /// Suite lines skipped: neither "bm" nor "am", or wrong in the file.
    int skipped = 0;
    /// The sections written to the result file.
    QList<ResultSection> sections;
};

/// RunSuites: plays every engine over every position of the suites with at most `jobs`
/// engine processes at once, each started once and reused, and writes the result file
/// (atomically), the position log and the engine log; keeps a journal until the run is
/// complete. The result does not depend on the order in which positions finish.
RunReport RunSuites(const RunSettings &settings, const RunCallbacks &callbacks = {});

} // namespace vrk::run
