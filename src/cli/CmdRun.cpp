/*
 * Turns the command line into run settings, plays the engines over the suites through RunSuites
 * and reports the outcome. Options that belong to a certain engine are grouped from the raw
 * arguments, the others are read from the parser. During the run, callbacks draw the progress
 * line, print notices and pass on a stop request, which a signal handler leaves in one shared
 * atomic. The status of the run then decides what follows: an error, an interruption with a hint
 * to resume, or the result lines and, if asked for, the import.
 */
#include "Commands.h"
#include "run/SuiteRunner.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <unistd.h>

namespace vrk::cli {

namespace {

// The number of the last stop signal, 0 while none has come. The run polls it through
// stopRequested, and the exit status of an interrupted run is made from it.
std::atomic<int> stopSignal{0};

// Does no more than store the number, because a signal handler may not print, allocate or lock.
// The stopping itself is done by the run when it next asks stopRequested.
void OnStopSignal(int signal)
{
    stopSignal.store(signal);
}

// Ctrl-C, SIGTERM and SIGHUP end the run in order: the engines are stopped, the journal kept.
// Without SA_RESTART the signal also wakes the run from its wait.
class StopSignals
{
public:
    StopSignals()
    {
        // Reset before the handlers are installed; the other way round, a signal arriving in
        // between would be wiped out.
        stopSignal.store(0);
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i)
            sigaction(Signals[i], &action, &previous_[i]);
    }
    // Puts back the actions that were in force before. A copy of the object would do this a second
    // time, which is why copying is disabled.
    ~StopSignals()
    {
        for (int i = 0; i < 3; ++i)
            sigaction(Signals[i], &previous_[i], nullptr);
    }
    Q_DISABLE_COPY_MOVE(StopSignals)

private:
    // previous_[i] holds the old action of Signals[i]. The array sizes and both loops share the
    // count 3, so a further signal means changing all of them.
    static constexpr int Signals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[3] = {};
};

QString Clock(qint64 ms)
{
    // Rounds up to whole seconds, so a rest of 1 ms shows as 0:01 and not as 0:00. For example,
    // 61001 ms gives 62 s, shown as 1:02, and 3725 s is shown as 1:02:05.
    const qint64 s = (ms + 999) / 1000;
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The one progress line of a terminal, rewritten in place.
class ProgressLine
{
public:
    // Tests descriptor 2, not the stream, so err has to be the one that writes to standard error.
    // When that is redirected to a file, no progress and no control sequences end up in it.
    explicit ProgressLine(QTextStream &err) : err_(err), shown_(::isatty(2) == 1) {}
    void Show(const run::RunProgress &progress)
    {
        if (!shown_)
            return;
        QString text = QStringLiteral("%1/%2 positions, %3 engine(s), %4 job(s)")
                           .arg(progress.done)
                           .arg(progress.total)
                           .arg(progress.engines.size())
                           .arg(progress.jobs);
        // Without a rate there is no basis for the time left, so both are omitted until positions
        // have been timed.
        if (progress.rate > 0)
            text += QStringLiteral(", %1/s, %2 left")
                        .arg(progress.rate, 0, 'f', 1)
                        .arg(Clock(progress.remainingMs));
        // Goes back to the start of the line and erases to its end, so a shorter text leaves no
        // tail of a longer one. There is no newline, hence the explicit flush.
        err_ << "\r\033[K" << text;
        err_.flush();
        active_ = true;
    }
    // Must be called before other text goes to stderr, or that text would be appended to the
    // progress line. Does nothing when no line is showing.
    void Clear()
    {
        if (!active_)
            return;
        err_ << "\r\033[K";
        err_.flush();
        active_ = false;
    }

private:
    QTextStream &err_;
    bool shown_;
    bool active_ = false;
};

// --engine, --name and --option in the order given: a --name or --option belongs to the
// --engine before it.
bool GroupEngines(const QStringList &args, QList<run::EngineSpec> &engines, QString &error)
{
    // The parser returns the values of each option separately and so loses which --name followed
    // which --engine; that is why the raw arguments are walked again. This list names the other
    // options that take a value, so that their value is skipped and not mistaken for an option. A
    // new option with a value has to be added here.
    static const QStringList valueOptions = {
        QStringLiteral("--movetime"), QStringLiteral("--depth"), QStringLiteral("--nodes"),
        QStringLiteral("--jobs"),     QStringLiteral("--out"),   QStringLiteral("--timeout")};
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        // After "--" everything is a suite file, even if it looks like an option.
        if (arg == QStringLiteral("--"))
            break;
        QString name = arg;
        QString value;
        // Cuts at the first equals sign only: "--option=Hash=64" becomes the name "--option" and
        // the value "Hash=64", which is split again further down.
        const qsizetype equals = arg.indexOf(u'=');
        const bool inline_ = arg.startsWith(QStringLiteral("--")) && equals > 0;
        if (inline_) {
            name = arg.left(equals);
            value = arg.mid(equals + 1);
        }
        const bool ours = name == QStringLiteral("--engine") || name == QStringLiteral("--name") ||
                          name == QStringLiteral("--option");
        if (!ours) {
            if (valueOptions.contains(name) && !inline_)
                ++i;
            continue;
        }
        // Takes the next argument and steps over it. value() yields an empty string past the end
        // of the list, where operator[] would be out of bounds.
        if (!inline_)
            value = args.value(++i);
        if (name == QStringLiteral("--engine")) {
            // Starts a new engine with no name and no options; what follows is added to it through
            // engines.last().
            engines.append({value, {}, {}});
            continue;
        }
        if (engines.isEmpty()) {
            error = QStringLiteral("%1 must follow the --engine it belongs to").arg(name);
            return false;
        }
        run::EngineSpec &engine = engines.last();
        if (name == QStringLiteral("--name")) {
            // An empty name stands for "not given yet". This works because a blank --name is
            // refused just below, so an accepted name is never empty.
            if (!engine.name.isEmpty()) {
                error = QStringLiteral("two names for the engine '%1'").arg(engine.command);
                return false;
            }
            engine.name = value;
            if (value.trimmed().isEmpty()) {
                error = QStringLiteral("an empty --name");
                return false;
            }
        } else {
            // Cuts at the first equals sign, so the value may contain more of them: "Book=a=b"
            // sets Book to "a=b". "=5" and a text without the sign are refused, while "Hash="
            // passes with an empty value.
            const qsizetype split = value.indexOf(u'=');
            if (split <= 0) {
                error = QStringLiteral("--option '%1' is not NAME=VALUE").arg(value);
                return false;
            }
            engine.options.append({value.left(split).trimmed(), value.mid(split + 1).trimmed()});
        }
    }
    return true;
}

// Refuses zero, negative numbers, trailing text such as "12x" and numbers too large for 64 bits.
// value is overwritten even then, so callers must not use it after false.
bool PositiveNumber(const QString &text, qint64 &value)
{
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value > 0;
}

} // namespace

int RunRun(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Play UCI engines over EPD suites and write a result file that 'vrk import' reads.\n"
        "\n"
        "Each position: ucinewgame, isready, position fen, go with the limit. It is solved when\n"
        "the played move is one of its bm moves and none of its am moves (only am: none of\n"
        "them); lines with neither, or with moves that are not legal there, are skipped.\n"
        "Numbers per engine and suite:\n"
        "  t_found     the engine's info time (else the clock since go) from which the first\n"
        "              move of the principal variation was a solving move without change to\n"
        "              the end; an unsolved position counts its whole search time\n"
        "  Score       solved / positions\n"
        "  Pts         with a c0 list: the points of the played move (0 when not listed) over\n"
        "              the list's highest points; without one, a solved position scores\n"
        "              1 + floor(9 * (T - t_found) / T) of 10, an unsolved one 0 of 10\n"
        "              (T: the movetime, or the search's own time under --depth or --nodes)\n"
        "  TimeNeeded  the sum of t_found over the sum of T, in whole seconds rounded half up\n"
        "\n"
        "A suite whose name gives a suite number (VRK07.epd) keeps it; any other is written as\n"
        "the next free VRKnn.epd, with a key Source naming the file. Beside RESULT.txt go\n"
        "RESULT.csv (one line per position), RESULT.log (the engines' standard error and the\n"
        "run's events) and, until the run is complete, RESULT.journal. An engine that does not\n"
        "answer uciok or readyok within 10 s, or bestmove within the timeout, is restarted and\n"
        "the position counts unsolved; three failures in a row stop that engine."));
    parser.addOption({QStringLiteral("engine"),
                      QStringLiteral("A UCI engine: its command, which may hold arguments "
                                     "(\"gnuchess --uci\"). Repeat for more engines."),
                      QStringLiteral("CMD")});
    parser.addOption({QStringLiteral("name"),
                      QStringLiteral("The name of the --engine before it in the result file "
                                     "(default: its id name)."),
                      QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("option"),
                      QStringLiteral("A UCI option of the --engine before it (repeatable)."),
                      QStringLiteral("NAME=VALUE")});
    parser.addOption({QStringLiteral("movetime"), QStringLiteral("Search each position MS ms."),
                      QStringLiteral("MS")});
    parser.addOption({QStringLiteral("depth"), QStringLiteral("Search each position to depth N."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("nodes"), QStringLiteral("Search each position N nodes."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("jobs"),
                      QStringLiteral("Engine processes at once (default: the cores divided by the "
                                     "most threads an engine uses: its Threads option, else the "
                                     "engine's own default for it)."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("timeout"),
                      QStringLiteral("Seconds to wait for bestmove after go (default: the "
                                     "movetime plus 5 s; 60 s under --depth or --nodes)."),
                      QStringLiteral("SECONDS")});
    parser.addOption({QStringLiteral("out"),
                      QStringLiteral("The result file (default: VRK_Run.txt in the current "
                                     "folder)."),
                      QStringLiteral("RESULT.txt")});
    parser.addOption({QStringLiteral("import"),
                      QStringLiteral("Import the result file into the store when the run ends, "
                                     "as 'vrk import' does.")});
    parser.addOption({QStringLiteral("resume"),
                      QStringLiteral("Continue an interrupted run from its journal (give the "
                                     "same arguments).")});
    parser.addPositionalArgument(QStringLiteral("SUITE.epd"),
                                 QStringLiteral("EPD suite files (at most 50)."),
                                 QStringLiteral("SUITE.epd..."));
    int exitCode = ExitOk;
    // No required argument is named to Parse here; missing engines and suites are reported below
    // with messages of their own.
    if (!context.Parse(parser, args, exitCode))
        return exitCode;
    const QString command = QStringLiteral("run");

    run::RunSettings settings;
    QString error;
    if (!GroupEngines(args, settings.engines, error))
        return context.UsageError(command, error);
    if (settings.engines.isEmpty())
        return context.UsageError(command, QStringLiteral("no --engine given"));
    settings.suites = parser.positionalArguments();
    if (settings.suites.isEmpty())
        return context.UsageError(command, QStringLiteral("no suite file given"));

    // Counts the limits given. With two of them the later one in kinds overwrites the earlier in
    // settings, which does no harm because any count but 1 is refused after the loop.
    int limits = 0;
    const std::pair<const char *, run::SearchLimit::Kind> kinds[] = {
        {"movetime", run::SearchLimit::MoveTime},
        {"depth", run::SearchLimit::Depth},
        {"nodes", run::SearchLimit::Nodes}};
    for (const auto &[option, kind] : kinds) {
        const QString name = QString::fromLatin1(option);
        if (!parser.isSet(name))
            continue;
        ++limits;
        settings.limit.kind = kind;
        if (!PositiveNumber(parser.value(name), settings.limit.value))
            return context.UsageError(
                command, QStringLiteral("--%1 needs a positive whole number").arg(name));
    }
    if (limits != 1)
        return context.UsageError(
            command, QStringLiteral("give exactly one of --movetime, --depth, --nodes"));
    // Without --jobs the field keeps its default, and the run picks the number. The upper bound
    // also means that the cast to int loses nothing.
    if (parser.isSet(QStringLiteral("jobs"))) {
        qint64 jobs = 0;
        if (!PositiveNumber(parser.value(QStringLiteral("jobs")), jobs) || jobs > 1024)
            return context.UsageError(command,
                                      QStringLiteral("--jobs needs a number of 1 to 1024"));
        settings.jobs = int(jobs);
    }
    if (parser.isSet(QStringLiteral("timeout"))) {
        bool ok = false;
        const double seconds = parser.value(QStringLiteral("timeout")).toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > 1e7)
            return context.UsageError(command, QStringLiteral("--timeout needs a positive number "
                                                              "of seconds"));
        // Seconds may have a fraction; adding 0.5 before the cast rounds to the nearest
        // millisecond, so 1.2347 s becomes 1235 ms.
        settings.timeoutMs = qint64(seconds * 1000.0 + 0.5);
    }
    settings.resultPath = parser.isSet(QStringLiteral("out")) ? parser.value(QStringLiteral("out"))
                                                              : QStringLiteral("VRK_Run.txt");
    settings.resume = parser.isSet(QStringLiteral("resume"));

    // Installed before the run starts any engine, so an early Ctrl-C already ends it in order. The
    // old actions return when this function is left.
    StopSignals signals;
    ProgressLine progress(context.Err());
    run::RunCallbacks callbacks;
    // The callbacks hold references to progress and context, so they must not be kept beyond this
    // function.
    callbacks.progress = [&progress](const run::RunProgress &now) { progress.Show(now); };
    // The progress line is removed first, so that the notice gets a line of its own; the next
    // progress call draws it again.
    callbacks.notice = [&](const QString &text) {
        progress.Clear();
        context.Err() << "vrk run: " << text << "\n";
        context.Err().flush();
    };
    callbacks.stopRequested = [] { return stopSignal.load() != 0; };
    const run::RunReport report = run::RunSuites(settings, callbacks);
    progress.Clear();

    const auto shown = [](const QString &path) { return QDir::toNativeSeparators(path); };
    // Only Finished goes on to the output below; every other status returns from within the
    // switch.
    switch (report.status) {
    case run::RunReport::Refused:
        return context.Failure(report.error);
    case run::RunReport::Failed:
        return context.Failure(report.error);
    case run::RunReport::Interrupted:
        // Nothing was played, so the message does not point to a journal or to --resume.
        if (report.positions == 0) {
            context.Err() << "vrk run: interrupted while the engines started; nothing was played\n";
            context.Err().flush();
            // Follows the shell's convention of 128 plus the signal number: 130 for SIGINT, 143
            // for SIGTERM. SIGINT stands in when the run was interrupted with no signal recorded.
            return 128 + (stopSignal.load() ? stopSignal.load() : SIGINT);
        }
        // Positions taken over from an earlier journal count as done too: 40 from there and 25
        // played now are told as 65.
        context.Err() << "vrk run: interrupted; " << (report.fromJournal + report.played) << " of "
                      << report.positions << " position(s) done are kept in "
                      << shown(report.files.journal)
                      << ". Run the same command with --resume to finish.\n";
        context.Err().flush();
        return 128 + (stopSignal.load() ? stopSignal.load() : SIGINT);
    case run::RunReport::Finished:
        break;
    }

    QTextStream &out = context.Out();
    for (const run::SuiteFileName &suite : report.suites) {
        // Only suites that got another name are listed, so the user can match the names in the
        // result lines to the files given.
        if (suite.renamed)
            out << shown(suite.path) << " -> " << suite.epdName << "\n";
    }
    for (const run::ResultSection &section : report.sections)
        out << section.engineName << "  " << section.suite.epdName << "  Score "
            << section.tally.ScoreText() << "  Pts " << section.tally.PtsText() << "  TimeNeeded "
            << section.tally.TimeNeededText() << "\n";
    out << "result: " << shown(report.files.result)
        << "\npositions: " << shown(report.files.positions) << "\nlog: " << shown(report.files.log)
        << "\n";
    out.flush();
    // Skipped lines and failed positions are told on stderr but leave the exit status as it is;
    // only stopped engines and a failed import change it.
    if (report.skipped > 0)
        context.Err() << "vrk run: " << report.skipped
                      << " suite line(s) skipped (no bm or am move, or wrong in the file)\n";
    if (report.failures > 0)
        context.Err() << "vrk run: " << report.failures
                      << " position(s) count unsolved because the engine failed on them (see "
                      << shown(report.files.positions) << ")\n";
    context.Err().flush();

    int status = ExitOk;
    if (!report.stoppedEngines.isEmpty()) {
        // Kept instead of returned, so that the results that were completed can still be imported
        // below.
        status = context.Failure(
            QStringLiteral("stopped after failures: %1; their unfinished suites are not in the "
                           "result file. Run the same command with --resume once they work.")
                .arg(report.stoppedEngines.join(QStringLiteral(", "))));
    }
    if (parser.isSet(QStringLiteral("import"))) {
        const int imported = ImportResultPath(context, report.files.result);
        // A failed import decides the status. After a successful one the earlier status stands, so
        // stopped engines still show in the exit code.
        if (imported != ExitOk)
            return imported;
    }
    return status;
}

} // namespace vrk::cli
