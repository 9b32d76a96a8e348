#pragma once

#include "core/EngineTable.h"
#include "core/StoreLines.h"
#include "core/StoreLock.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QCommandLineParser;

namespace vrk::cli {

/// Exit status of every command.
enum ExitCode : int
{
    ExitOk = 0,
    ExitFailure = 1, ///< the operation failed (a file could not be read or written, ...)
    ExitUsage = 2,   ///< the command line was wrong
};

/// The parser's help with the usage line naming "vrk COMMAND".
QString HelpText(const QCommandLineParser &parser, const QString &command);

/// What every subcommand gets: the data folder and the output streams.
class CliContext
{
public:
    explicit CliContext(QString dataDir);
    ~CliContext();
    Q_DISABLE_COPY_MOVE(CliContext)

    const QString &DataDir() const { return dataDir_; }
    QString StorePath() const;

    QTextStream &Out() { return out_; }
    QTextStream &Err() { return err_; }

    /// --quiet: no progress bar on stderr.
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    /// True when long work may draw its progress bar: stderr is a terminal and not --quiet.
    bool ShowsProgress() const;
    /// Milliseconds since the command began: a progress bar counts the store's load and the
    /// reading of input files as part of the work the user waits for.
    std::function<qint64()> ProgressClock() const;

    /// The command's engine table, made on the first call. It is not freed: the process ends
    /// right after the command, and the system takes the memory of 20,000 engines' rows back at
    /// once, where freeing them row by row took a tenth of `vrk show`. Sanitizer builds free
    /// it, so their leak checks still see everything.
    EngineTable &Table();

    /// Loads the store for a command that changes it: checks that the data folder can be
    /// written, takes the store's lock (waiting up to 10 s for another program's; held until
    /// the command ends), sets the headers and loads. Nothing is written: the command's one
    /// SaveStore does that once it has succeeded. Prints the reason and returns false when the
    /// folder is read-only, the lock is held or the store cannot be read (an unreadable store
    /// is never overwritten).
    bool OpenStoreForChange(EngineTable &table);
    /// Loads the store for a command that only reads it.
    bool OpenStoreReadOnly(EngineTable &table);
    /// Saves the table. Before the first save, a store whose load set lines aside is copied
    /// beside it, and the user is told on stderr. Prints the reason and returns false on
    /// failure.
    bool SaveStore(EngineTable &table);

    /// While held, the messages of Failure and SaveStore are kept instead of printed, in order.
    /// For a command that saves while the output to be printed before the save's messages is
    /// not yet known.
    void HoldMessages() { held_.emplace(); }
    /// Stops holding; returns what was held, for the caller to print where it belongs.
    QString TakeHeldMessages() { return std::exchange(held_, std::nullopt).value_or(QString()); }
    /// Prints "vrk COMMAND: message" and a hint to the help; returns ExitUsage.
    int UsageError(const QString &command, const QString &message);
    /// Prints "vrk: message"; returns ExitFailure.
    int Failure(const QString &message);

    /// Parses a subcommand's arguments (args[0] is the command name). Returns false when the
    /// caller should return `exitCode` at once: help was printed, or the line was wrong.
    bool Parse(QCommandLineParser &parser, const QStringList &args, int &exitCode);
    /// Parse for a command that takes exactly the positional arguments named in `expected`
    /// ("ENGINE COLUMN TEXT"; empty for none).
    bool Parse(QCommandLineParser &parser, const QStringList &args, int &exitCode,
               const QString &expected);

private:
    /// Headers and load; prints why the store cannot be read.
    bool LoadStore(EngineTable &table);
    /// Prints "vrk: message", or keeps it while messages are held.
    void Say(const QString &message);

    QString dataDir_;
    QElapsedTimer started_;
    std::unique_ptr<EngineTable> table_;
    std::unique_ptr<StoreLock> lock_;
    SetAsideLines setAside_;
    QByteArray setAsideBytes_;
    QTextStream out_;
    QTextStream err_;
    bool quiet_ = false;
    std::optional<QString> held_;
};

} // namespace vrk::cli
