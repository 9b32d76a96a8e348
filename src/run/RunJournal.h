#pragma once

#include "RunNumbers.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace vrk::run {

/// Where one position of a run belongs: engine name, suite index (0-based) and EPD line.
QString JournalKey(const QString &engine, int suite, int line);

/// The record of a run's finished positions, one line each, appended as each one ends, so that
/// an interrupted run can go on where it stopped. Its first line names the run's settings
/// (a fingerprint); a journal of other settings is never resumed.
class RunJournal
{
public:
    RunJournal() = default;
    ~RunJournal();
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    /// Starts a new journal (refused when one is there and `resume` is not set: it holds the
    /// work of an unfinished run) or reads the existing one and appends to it. False with the
    /// reason in `error`.
    bool Open(const QString &path, const QByteArray &fingerprint, bool resume, QString &error);
    /// True when Open found a journal to resume.
    bool Resumed() const { return resumed_; }

    /// The positions already done, by JournalKey.
    const QHash<QString, PositionOutcome> &Done() const { return done_; }

    /// Appends one finished position; false (with the reason) when it could not be written.
    bool Append(const QString &key, const PositionOutcome &outcome, QString &error);

    /// Closes and deletes the journal: the run it recorded is complete.
    void Remove();

    /// The line a position is recorded as, and back (exposed for tests).
    static QByteArray RecordLine(const QString &key, const PositionOutcome &outcome);
    static bool ParseRecord(QByteArrayView line, QString &key, PositionOutcome &outcome);

private:
    QString path_;
    int fd_ = -1;
    bool resumed_ = false;
    QHash<QString, PositionOutcome> done_;
};

} // namespace vrk::run
