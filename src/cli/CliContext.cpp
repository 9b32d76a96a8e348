/*
 * Provides what the commands share: argument parsing, the engine store, and messages paired with
 * exit codes. A command that changes the store calls OpenStoreForChange, edits the table and then
 * calls SaveStore. The load leaves the lines it set aside in the context, and SaveStore writes
 * them to a copy before it replaces the store. The lock is a member, so it spans both steps. Store
 * errors pass through Failure and Say, which prints them or keeps them while messages are held.
 */
#include "CliContext.h"

#include "core/EngineStore.h"

#include <QCommandLineParser>
#include <QDir>
#include <cstdio>
#include <unistd.h>

namespace vrk::cli {

QString HelpText(const QCommandLineParser &parser, const QString &command)
{
    // The parser names the program by its path; users type "vrk COMMAND".
    QString text = parser.helpText();
    const qsizetype end = text.indexOf(u'\n');
    const QString usage =
        QStringLiteral("Usage: vrk") + (command.isEmpty() ? QString() : u' ' + command);
    const qsizetype options = text.indexOf(QStringLiteral(" [options]"));
    // Only the part before " [options]" on the first line is replaced, so "Usage: /usr/bin/vrk
    // [options]" becomes "Usage: vrk show [options]". Requiring the match before the line end
    // keeps the same words further down from swallowing the text between; any other layout is
    // returned unchanged.
    if (text.startsWith(QStringLiteral("Usage: ")) && options > 0 && options < end)
        text.replace(0, options, usage);
    return text;
}

CliContext::CliContext(QString dataDir) : dataDir_(std::move(dataDir)), out_(stdout), err_(stderr)
{
    started_.start();
}

// Sanitizer builds free the command's table, so their leak checks still see everything.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VRK_FREE_TABLE_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(leak_sanitizer) || __has_feature(memory_sanitizer)
#define VRK_FREE_TABLE_AT_EXIT 1
#endif
#endif

// release() gives up ownership without running the table's destructor. The other members, the lock
// among them, are still destroyed as usual.
CliContext::~CliContext()
{
#if !defined(VRK_FREE_TABLE_AT_EXIT)
    (void)table_.release(); // see Table()
#endif
}

EngineTable &CliContext::Table()
{
    if (!table_)
        table_ = std::make_unique<EngineTable>();
    return *table_;
}

bool CliContext::ShowsProgress() const
{
    return !quiet_ && isatty(fileno(stderr)) == 1;
}

// The function captures `this`, so it must not be called after the context is gone.
std::function<qint64()> CliContext::ProgressClock() const
{
    return [this] { return started_.elapsed(); };
}

QString CliContext::StorePath() const
{
    return vrk::StorePath(dataDir_);
}

bool CliContext::LoadStore(EngineTable &table)
{
    SetEngineTableHeaders(table);
    const LoadResult loaded = LoadEngineTable(table, StorePath());
    // Unreadable is the one status treated as failure; with any other, the load counts as done.
    if (loaded.status == LoadResult::Unreadable) {
        Failure(QStringLiteral("cannot read the store %1").arg(loaded.failure.Text()));
        return false;
    }
    // Kept for SaveStore, which needs these bytes after the load result is gone.
    setAside_ = loaded.setAside;
    setAsideBytes_ = loaded.setAsideBytes;
    return true;
}

// Takes no lock, so a table opened this way must not be passed to SaveStore.
bool CliContext::OpenStoreReadOnly(EngineTable &table)
{
    return LoadStore(table);
}

bool CliContext::OpenStoreForChange(EngineTable &table)
{
    // Tested before the lock, so a read-only folder gets its own message without the wait.
    if (FolderIsReadOnly(dataDir_)) {
        Failure(QStringLiteral("the data folder %1 is read-only: nothing could be saved")
                    .arg(QDir::toNativeSeparators(dataDir_)));
        return false;
    }
    // The lock comes before the load. Loading first would let another program save in between, and
    // this command's save would then undo that change.
    lock_ = std::make_unique<StoreLock>(StoreLockPath(StorePath()));
    QString error;
    if (!lock_->Acquire(StoreLockWaitMs, error)) {
        Failure(QStringLiteral("the store is in use: %1 (waited %2 s); nothing was changed")
                    .arg(error)
                    .arg(StoreLockWaitMs / 1000));
        return false;
    }
    return LoadStore(table);
}

bool CliContext::SaveStore(EngineTable &table)
{
    QString copy;
    if (!setAside_.IsEmpty()) {
        // A failed copy stops the save, which leaves the store file, and the lines in it, as they
        // were.
        if (const std::optional<FileFailure> failure =
                WriteSetAsideCopy(StorePath(), setAsideBytes_, copy)) {
            Failure(QStringLiteral("cannot keep a copy of the store's lines that are set aside: "
                                   "%1; nothing was saved")
                        .arg(failure->Text()));
            return false;
        }
        Say(SetAsideMessage(setAside_, copy));
        // Cleared once the copy exists, so a second save in the same command neither writes
        // another copy nor repeats the message.
        setAside_ = {};
        setAsideBytes_.clear();
    }
    const SaveResult saved = SaveEngineTable(table, SuiteStartColumn, StorePath());
    if (saved.failure) {
        Failure(QStringLiteral("cannot save the store %1").arg(saved.FailureText()));
        return false;
    }
    return true;
}

int CliContext::UsageError(const QString &command, const QString &message)
{
    const QString prefix =
        command.isEmpty() ? QStringLiteral("vrk") : QStringLiteral("vrk ") + command;
    // Written straight to the stream rather than through Say, so it appears even while messages
    // are held.
    err_ << prefix << ": " << message << "\n"
         << "Try '" << prefix << " --help'.\n";
    err_.flush();
    return ExitUsage;
}

int CliContext::Failure(const QString &message)
{
    Say(message);
    return ExitFailure;
}

void CliContext::Say(const QString &message)
{
    // Held text has the same prefix and line end as printed text, so the caller can print it as it
    // is.
    if (held_) {
        *held_ += QStringLiteral("vrk: ") + message + u'\n';
        return;
    }
    err_ << "vrk: " << message << "\n";
    err_.flush();
}

// `exitCode` is set only when the result is false. The caller adds its own options beforehand,
// since parsing happens here.
bool CliContext::Parse(QCommandLineParser &parser, const QStringList &args, int &exitCode)
{
    const QCommandLineOption help = parser.addHelpOption();
    const QString command = args.value(0);
    // parse() is used because QCommandLineParser::process() would print and end the process
    // itself. Errors are looked at before help, so an unknown option wins over --help.
    if (!parser.parse(args)) {
        exitCode = UsageError(command, parser.errorText());
        return false;
    }
    if (parser.isSet(help)) {
        out_ << HelpText(parser, command);
        out_.flush();
        exitCode = ExitOk;
        return false;
    }
    return true;
}

bool CliContext::Parse(QCommandLineParser &parser, const QStringList &args, int &exitCode,
                       const QString &expected)
{
    if (!Parse(parser, args, exitCode))
        return false;
    const QStringList given = parser.positionalArguments();
    // The words of `expected` are counted, so each argument's name must be a single word: "ENGINE
    // COLUMN TEXT" wants three, an empty text none.
    const qsizetype wanted = expected.split(u' ', Qt::SkipEmptyParts).size();
    if (given.size() == wanted)
        return true;
    // first() has an element here: the counts differ, so when none are wanted at least one was
    // given.
    exitCode = wanted == 0
                   ? UsageError(args.value(0),
                                QStringLiteral("unexpected argument '%1'").arg(given.first()))
                   : UsageError(args.value(0), QStringLiteral("expected %1, got %2 argument(s)")
                                                   .arg(expected)
                                                   .arg(given.size()));
    return false;
}

} // namespace vrk::cli
