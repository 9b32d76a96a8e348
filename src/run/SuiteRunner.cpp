/*
 * Plays the positions of EPD suites with UCI engines, several processes at a time, and writes a
 * result file and a position log. RunSuites builds one Runner, whose Run checks the settings,
 * probes the engines and opens the files before it makes and plays the tasks. Play binds slots to
 * engines and hands out tasks; WaitForEngines polls the processes and passes their lines to
 * HandleLine, where the slot's state decides what a line means. Searches end in FinishSearch or
 * Fail, and both store the outcome through Record. Engines, suites and tasks refer to one another
 * by index, so their order must not change once built.
 */
#include "SuiteRunner.h"

#include "EngineProcess.h"
#include "PositionLog.h"
#include "RunJournal.h"
#include "UciInfo.h"
#include "chess/Board.h"
#include "chess/EpdRecord.h"
#include "chess/Notation.h"
#include "core/EngineTable.h"
#include "core/WholeFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <poll.h>
#include <vector>

namespace vrk::run {

namespace {

using Clock = std::chrono::steady_clock;

// Standard error lines of one engine process that go to the log.
constexpr int MaxStderrLines = 1000;

// The steady clock does not follow changes of the system time. The cast cuts fractions: 1.9 ms
// gives 1, which WaitForEngines makes up for.
qint64 MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

bool HasControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QString Seconds(qint64 ms)
{
    // 10000 gives "10 s", 2500 gives "2.5 s".
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000)
                          : QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1);
}

// A usable position of a suite.
struct Position
{
    // Points into the records of the suite's own `file`, so that list must not change while
    // positions refer to it.
    const chess::EpdRecord *record = nullptr;
    chess::Board board;
};

struct Suite
{
    QString path;
    chess::EpdSuite file;
    // Only the records that can be played, in file order; Task::position counts in this list, not
    // in the file's records.
    std::vector<Position> positions;
    QByteArray digest;
};

// One position for one engine.
struct Task
{
    // Indices into engines_, suites_ and that suite's positions. The task itself is known by its
    // index in tasks_, which also finds its outcome in outcomes_.
    int engine = 0;
    int suite = 0;
    int position = 0;
};

// An engine with its work and the counters that scheduling rests on: PickEngine weighs `pending`
// against `slots` and `starting`, which StartSlot, HandleLine, ReleaseSlot and Fail keep in step
// with the slot states.
struct Engine
{
    EngineSpec config;
    QString program;
    QStringList arguments;
    QString name;
    // Indices into tasks_ not yet handed to a slot. A task leaves before BeginTask gets it, and a
    // failed one does not come back.
    std::deque<int> pending;
    int slots = 0;    // slots bound to it
    int starting = 0; // of those, still in their handshake
    // Goes back to 0 only in FinishSearch. A completed handshake does not clear it, so an engine
    // that starts well but never answers a search is still stopped.
    int failuresInRow = 0;
    bool stopped = false;
    int done = 0;
    int total = 0;
};

struct Slot
{
    // A process goes from WaitUciOk ("uci" sent) through WaitReady (options and "isready" sent) to
    // Idle. Each task then leads through WaitNewGame and Searching back to Idle. ReleaseSlot, and
    // Fail outside the probe, take it to Off.
    enum class State
    {
        Off,
        WaitUciOk,
        WaitReady,
        Idle,
        WaitNewGame,
        Searching,
    };
    int engine = -1;
    std::unique_ptr<EngineProcess> process = std::make_unique<EngineProcess>();
    State state = State::Off;
    // Counts in the waiting states and in Searching; in Off and Idle it is an old value that
    // WaitForEngines must pass over.
    Clock::time_point deadline{};
    Clock::time_point goAt{};
    // Index into tasks_ from BeginTask until the outcome is recorded or the engine is stopped,
    // else -1; inFlight_ counts the slots where it is set.
    int task = -1;
    std::optional<SolveTracker> tracker;
    bool cutNoted = false;
    int stderrLines = 0;
    // What the handshake told.
    QString idName;
    QStringList optionNames;
    int defaultThreads = 0;
};

// An avoid move loses even when it is also listed as a best move. With avoid moves only, every
// other move solves; a record with neither list would accept any move, which is why ReadSuites
// leaves those out.
bool IsSolving(const chess::EpdRecord &record, chess::Move move)
{
    if (record.avoidMoves.contains(move))
        return false;
    return record.bestMoves.isEmpty() || record.bestMoves.contains(move);
}

// Gives the solution as text, such as "bm Nf3 Nc3; am Qh5". SAN depends on the position, so the
// board must be the one before the move.
QString Expected(const Position &position)
{
    const chess::EpdRecord &record = *position.record;
    QStringList parts;
    const auto moves = [&](const char *op, const QList<chess::Move> &list) {
        if (list.isEmpty())
            return;
        QString text = QString::fromLatin1(op);
        for (const chess::Move move : list)
            text += u' ' + chess::ToSan(position.board, move);
        parts << text;
    };
    moves("bm", record.bestMoves);
    moves("am", record.avoidMoves);
    return parts.join(QStringLiteral("; "));
}

qint64 HighestPoints(const chess::EpdRecord &record)
{
    qint64 highest = 0;
    for (const auto &entry : record.points)
        highest = std::max<qint64>(highest, entry.second);
    return highest;
}

class Runner
{
public:
    Runner(const RunSettings &settings, const RunCallbacks &callbacks)
        : settings_(settings), callbacks_(callbacks)
    {
        report_.files = RunFiles(settings.resultPath);
    }

    RunReport Run();

private:
    bool Refuse(const QString &reason)
    {
        report_.status = RunReport::Refused;
        report_.error = reason;
        return false;
    }
    bool CheckSettings();
    bool ResolveEngines();
    bool ReadSuites();
    bool Probe();
    int JobsKnownAhead() const;
    bool NameEngines();
    QByteArray Fingerprint() const;
    bool OpenFiles();
    void MakeTasks();
    bool Play();
    bool WriteResults();

    void Notice(const QString &text);
    void Log(const QString &text);
    QString Who(const Slot &slot) const;

    void StartSlot(Slot &slot, int engine);
    /// Ends the slot's process: at once, or (not `wait`) by asking it to quit, so that the
    /// run does not stop for it; QuitAll or the slot's next start collects it then.
    void ReleaseSlot(Slot &slot, bool wait = true);
    void BeginTask(Slot &slot, int task);
    void HandleLine(Slot &slot, const QByteArray &line);
    void FinishSearch(Slot &slot, const QByteArray &move);
    void Fail(Slot &slot, const QString &reason);
    void Record(int task, const PositionOutcome &outcome);
    void StopEngine(int engine);
    int PickEngine() const;
    bool WaitForEngines(int maxWaitMs);
    void Pump();
    void Progress(bool force);
    RunProgress CurrentProgress() const;
    void QuitAll();

    // References to the caller's objects, which must outlive the runner; the settings are read up
    // to the last steps.
    const RunSettings &settings_;
    const RunCallbacks &callbacks_;
    RunReport report_;
    std::vector<Engine> engines_;
    std::vector<Suite> suites_;
    std::vector<Task> tasks_;
    // Runs parallel to tasks_. An entry without a value is a position not answered so far; one
    // that stays so keeps its section out of the result file.
    std::vector<std::optional<PositionOutcome>> outcomes_;
    std::vector<std::unique_ptr<Slot>> slots_;
    RunJournal journal_;
    QFile log_;
    int jobs_ = 1;
    // While set, Fail only notes the reason in probeFailure_ and leaves the slot as it is, instead
    // of restarting the engine.
    bool probing_ = false;
    QString probeFailure_;
    Clock::time_point started_{};
    Clock::time_point lastProgress_{};
    int inFlight_ = 0;
    bool journalBroken_ = false;
};

void Runner::Notice(const QString &text)
{
    // Before OpenFiles the log is closed, so an early notice reaches the callback alone.
    Log(text);
    if (callbacks_.notice)
        callbacks_.notice(text);
}

void Runner::Log(const QString &text)
{
    if (!log_.isOpen())
        return;
    const QByteArray line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toUtf8() +
        text.toUtf8() + '\n';
    log_.write(line);
    log_.flush();
}

QString Runner::Who(const Slot &slot) const
{
    // Needs a bound slot, so callers use this before they set the slot's `engine` to -1.
    const Engine &engine = engines_[size_t(slot.engine)];
    const QString name = engine.name.isEmpty() ? engine.config.command : engine.name;
    return QStringLiteral("%1 (process %2)").arg(name).arg(slot.process->Pid());
}

bool Runner::CheckSettings()
{
    if (settings_.engines.isEmpty())
        return Refuse(QStringLiteral("no engine given"));
    if (settings_.suites.isEmpty())
        return Refuse(QStringLiteral("no suite file given"));
    if (settings_.suites.size() > SuiteCount)
        return Refuse(QStringLiteral("%1 suite files given: a result file holds at most %2")
                          .arg(settings_.suites.size())
                          .arg(SuiteCount));
    if (settings_.limit.value <= 0)
        return Refuse(QStringLiteral("the search limit must be a positive number"));
    if (settings_.resultPath.isEmpty())
        return Refuse(QStringLiteral("no result file given"));
    QSet<QString> seen;
    for (const QString &path : settings_.suites) {
        const QString canonical = QFileInfo(path).absoluteFilePath();
        if (seen.contains(canonical))
            return Refuse(
                QStringLiteral("the suite %1 is given twice").arg(QDir::toNativeSeparators(path)));
        seen.insert(canonical);
    }
    // The outputs share the result's base name, so a suite "run.csv" clashes with a result
    // "run.txt" although the two settings differ.
    for (const QString &file : {report_.files.result, report_.files.positions, report_.files.log,
                                report_.files.journal}) {
        if (seen.contains(QFileInfo(file).absoluteFilePath()))
            return Refuse(QStringLiteral("the run would write %1 over a suite file")
                              .arg(QDir::toNativeSeparators(file)));
    }
    for (const EngineSpec &config : settings_.engines) {
        // An empty name is allowed and means the engine's own. A name of blanks is refused, since
        // trimming would silently turn it into that case.
        if (!config.name.isEmpty() && (config.name.trimmed().isEmpty() || HasControl(config.name)))
            return Refuse(QStringLiteral("the engine name '%1' is empty or holds control "
                                         "characters")
                              .arg(config.name));
    }
    return true;
}

bool Runner::ResolveEngines()
{
    for (const EngineSpec &config : settings_.engines) {
        Engine engine;
        engine.config = config;
        engine.config.name = config.name.trimmed();
        QStringList words = SplitEngineCommand(config.command);
        if (words.isEmpty())
            return Refuse(QStringLiteral("an engine command is empty"));
        QString error;
        engine.program = ResolveEngineProgram(words.takeFirst(), error);
        if (engine.program.isEmpty())
            return Refuse(
                QStringLiteral("the engine '%1' cannot be started: %2").arg(config.command, error));
        engine.arguments = words;
        engines_.push_back(std::move(engine));
    }
    return true;
}

bool Runner::ReadSuites()
{
    for (const QString &path : settings_.suites) {
        Suite suite;
        suite.path = path;
        suite.file = chess::ReadEpdSuite(path);
        if (!suite.file.error.isEmpty())
            return Refuse(suite.file.error);
        for (const QString &problem : suite.file.problems)
            Notice(QStringLiteral("skipped %1").arg(problem));
        for (const chess::EpdRecord &record : suite.file.records) {
            if (!record.problem.isEmpty())
                continue; // named in the problems above
            // A record needs a readable position and at least one bm or am move, or no answer
            // could be judged. These are counted here one by one, those with a problem together
            // below.
            std::optional<chess::Board> board = chess::Board::FromFen(record.fen);
            if (!board || (record.bestMoves.isEmpty() && record.avoidMoves.isEmpty())) {
                ++report_.skipped;
                continue;
            }
            suite.positions.push_back({&record, *board});
        }
        report_.skipped += int(suite.file.problems.size());
        if (suite.positions.empty())
            return Refuse(QStringLiteral("%1 has no position with a \"bm\" or \"am\" move")
                              .arg(QDir::toNativeSeparators(path)));
        // Hashed as it is read, and only a regular file: it may have changed since it was parsed.
        QFile file;
        QCryptographicHash digest(QCryptographicHash::Sha256);
        if (!OpenRegularFile(path, file).has_value() && digest.addData(&file))
            suite.digest = digest.result();
        suites_.push_back(std::move(suite));
    }
    report_.suites = AssignSuiteNames(settings_.suites);
    return true;
}

// Binds the slot and sends "uci"; HandleLine carries the handshake on as the answers arrive. A
// failure calls Fail, which after the probe may call back here for another try, so the slot can be
// bound or Off on return. Such nested calls end when the engine reaches failuresToStop.
void Runner::StartSlot(Slot &slot, int engine)
{
    Engine &e = engines_[size_t(engine)];
    slot.engine = engine;
    slot.task = -1;
    slot.tracker.reset();
    slot.idName.clear();
    slot.optionNames.clear();
    slot.defaultThreads = 0;
    slot.cutNoted = false;
    slot.stderrLines = 0;
    // Counted, and put in WaitUciOk, before the start is tried, because Fail takes both counters
    // back by that state.
    ++e.slots;
    ++e.starting;
    slot.state = Slot::State::WaitUciOk;
    QString error;
    if (!slot.process->Start(e.program, e.arguments, error)) {
        Fail(slot, QStringLiteral("cannot be started: %1").arg(error));
        return;
    }
    Log(QStringLiteral("%1: started").arg(Who(slot)));
    slot.deadline = Clock::now() + std::chrono::milliseconds(settings_.handshakeMs);
    if (!slot.process->Send("uci"))
        Fail(slot, QStringLiteral("does not read its input"));
}

// Takes back the counts of StartSlot, so the old state must be read before it becomes Off. A task
// still in the slot is dropped without lowering inFlight_: the caller has to settle that first, as
// StopEngine does.
void Runner::ReleaseSlot(Slot &slot, bool wait)
{
    if (slot.engine >= 0) {
        Engine &e = engines_[size_t(slot.engine)];
        --e.slots;
        if (slot.state == Slot::State::WaitUciOk || slot.state == Slot::State::WaitReady)
            --e.starting;
    }
    if (slot.process->Running()) {
        if (wait) {
            slot.process->Send("quit");
            slot.process->Kill();
        } else {
            slot.process->AskToQuit();
        }
    }
    slot.state = Slot::State::Off;
    slot.engine = -1;
    slot.task = -1;
}

// Expects an Idle slot and a task already removed from `pending`. The search does not start yet:
// "readyok" first tells that the engine is done with "ucinewgame", so that work such as clearing
// its hash does not count as search time.
void Runner::BeginTask(Slot &slot, int task)
{
    slot.task = task;
    ++inFlight_;
    slot.state = Slot::State::WaitNewGame;
    slot.deadline = Clock::now() + std::chrono::milliseconds(settings_.handshakeMs);
    if (!slot.process->Send("ucinewgame") || !slot.process->Send("isready"))
        Fail(slot, QStringLiteral("does not read its input"));
}

// Reads a line by what the slot waits for: the same "readyok" ends the handshake in one state and
// starts a search in another, and words that do not fit the state are ignored. After a failed send
// the slot may already hold a new process or none, hence the immediate returns.
void Runner::HandleLine(Slot &slot, const QByteArray &line)
{
    const QByteArrayView command = FirstWord(line);
    switch (slot.state) {
    case Slot::State::WaitUciOk:
        if (command == "id") {
            // "id name Foo 2" loses "id", then "name ", and leaves "Foo 2". A later name line does
            // not replace the first.
            const QByteArray rest = line.trimmed().mid(2).trimmed();
            if (rest.startsWith("name ") && slot.idName.isEmpty())
                slot.idName = QString::fromUtf8(rest.mid(5)).trimmed();
        } else if (command == "option") {
            const QByteArray text = line.trimmed();
            // Option names may hold spaces, so the name is what lies between " name " and " type
            // ". In "option name Threads type spin default 1" these are found at 6 and 19, and the
            // 7 characters from 12 on are "Threads".
            const qsizetype name = text.indexOf(" name ");
            if (name >= 0) {
                qsizetype end = text.indexOf(" type ", name + 6);
                if (end < 0)
                    end = text.size();
                const QString option =
                    QString::fromUtf8(text.mid(name + 6, end - name - 6)).trimmed();
                slot.optionNames << option;
                // The threads the engine searches with unless told otherwise.
                const qsizetype preset = text.indexOf(" default ", end);
                // Probe passes this value to EffectiveJobs. Without a default in the line it stays
                // 0, which counts as one thread there.
                if (option.compare(QStringLiteral("Threads"), Qt::CaseInsensitive) == 0 &&
                    preset > 0)
                    slot.defaultThreads =
                        FirstWord(QByteArrayView(text).sliced(preset + 9)).toInt();
            }
        } else if (command == "uciok") {
            const Engine &e = engines_[size_t(slot.engine)];
            for (const auto &option : e.config.options) {
                // Checked in the probe alone: processes started later run the same command with
                // options that passed here.
                if (probing_ && !slot.optionNames.contains(option.first, Qt::CaseInsensitive)) {
                    probeFailure_ = QStringLiteral("the engine '%1' has no option '%2'")
                                        .arg(e.config.command, option.first);
                    return;
                }
                // An empty value leaves out the "value" part, the form UCI has for a button, as in
                // "setoption name Clear Hash".
                QByteArray set = "setoption name " + option.first.toUtf8();
                if (!option.second.isEmpty())
                    set += " value " + option.second.toUtf8();
                if (!slot.process->Send(set))
                    return Fail(slot, QStringLiteral("does not read its input"));
            }
            // The "readyok" to this shows that the engine has worked through the options. The wait
            // for it gets a full handshakeMs of its own.
            if (!slot.process->Send("isready"))
                return Fail(slot, QStringLiteral("does not read its input"));
            slot.state = Slot::State::WaitReady;
            slot.deadline = Clock::now() + std::chrono::milliseconds(settings_.handshakeMs);
        }
        break;
    case Slot::State::WaitReady:
        if (command == "readyok") {
            slot.state = Slot::State::Idle;
            --engines_[size_t(slot.engine)].starting;
        }
        break;
    case Slot::State::WaitNewGame:
        if (command == "readyok") {
            const Task &task = tasks_[size_t(slot.task)];
            const Position &position = suites_[size_t(task.suite)].positions[size_t(task.position)];
            const chess::EpdRecord *record = position.record;
            const chess::Board board = position.board;
            // The tracker keeps its own copy of the board and a pointer to the record, which stays
            // in suites_ for the whole run. A move that ParseUci rejects counts as not solving.
            slot.tracker.emplace([record, board](QByteArrayView uci) {
                const std::optional<chess::Move> move =
                    chess::ParseUci(board, QString::fromLatin1(uci));
                return move && IsSolving(*record, *move);
            });
            if (!slot.process->Send("position fen " + record->fen.toLatin1()) ||
                !slot.process->Send(settings_.limit.GoCommand()))
                return Fail(slot, QStringLiteral("does not read its input"));
            // Entered only after both sends, so that under a depth or node limit Fail charges a
            // failed send with 0 ms, not with a stale goAt.
            slot.state = Slot::State::Searching;
            slot.goAt = Clock::now();
            slot.deadline = slot.goAt + std::chrono::milliseconds(settings_.EffectiveTimeoutMs());
        }
        break;
    case Slot::State::Searching:
        if (command == "info") {
            if (const std::optional<UciInfo> info = ParseInfoLine(line))
                slot.tracker->Info(*info, MsBetween(slot.goAt, Clock::now()));
        } else if (command == "bestmove") {
            FinishSearch(slot, ParseBestMove(line).value_or(QByteArray()));
        }
        break;
    case Slot::State::Off:
    case Slot::State::Idle:
        break; // late or stray output: nothing waits for it
    }
}

// Judges the played move, not the variation: an engine that showed the solution but played
// something else is unsolved, and its foundMs is the whole search time. Any answer, even an
// illegal move, clears the row of failures.
void Runner::FinishSearch(Slot &slot, const QByteArray &moveText)
{
    const Task &task = tasks_[size_t(slot.task)];
    const Position &position = suites_[size_t(task.suite)].positions[size_t(task.position)];
    const chess::EpdRecord &record = *position.record;
    const SolveTracker &tracker = *slot.tracker;
    const qint64 elapsed = MsBetween(slot.goAt, Clock::now());

    PositionOutcome outcome;
    // A movetime search is measured by the time it was given, even if the engine answered sooner.
    // A depth or node search takes the engine's last reported time, or the measured time when it
    // reported none.
    if (settings_.limit.kind == SearchLimit::MoveTime)
        outcome.searchMs = settings_.limit.value;
    else
        outcome.searchMs = tracker.LastTimeMs() >= 0 ? tracker.LastTimeMs() : elapsed;
    const std::optional<chess::Move> move =
        chess::ParseUci(position.board, QString::fromLatin1(moveText));
    outcome.solved = move && IsSolving(record, *move);
    outcome.foundMs = outcome.solved ? tracker.FoundMs(outcome.searchMs) : outcome.searchMs;
    // With c0 points the move earns what the list gives it, whether or not it solves: for Nf3=10
    // and Nc3=6, playing Nc3 scores 6 of 10 and an unlisted move 0.
    if (!record.points.isEmpty()) {
        outcome.maxPoints = HighestPoints(record);
        outcome.points = 0;
        for (const auto &entry : record.points) {
            if (move && entry.first == *move)
                outcome.points = entry.second;
        }
    } else {
        outcome.maxPoints = 10;
        // Example: a movetime of 1000 ms with the solution held from 250 ms on gives 1 + floor(9 ×
        // 750 / 1000) = 7 of 10.
        outcome.points = outcome.solved ? TimePoints(outcome.foundMs, outcome.searchMs) : 0;
    }
    outcome.played = move ? chess::ToSan(position.board, *move) : QString::fromUtf8(moveText);
    outcome.depth = tracker.Depth();
    outcome.nodes = tracker.Nodes();
    outcome.score = tracker.Score();
    if (!move)
        Log(QStringLiteral("%1: \"bestmove %2\" is no legal move in %3 line %4")
                .arg(Who(slot), QString::fromUtf8(moveText),
                     QDir::toNativeSeparators(suites_[size_t(task.suite)].path))
                .arg(record.lineNumber));

    const int finished = slot.task;
    slot.task = -1;
    // Ends the life of what `tracker` refers to, so its values have to be copied into the outcome
    // before this.
    slot.tracker.reset();
    slot.state = Slot::State::Idle;
    --inFlight_;
    engines_[size_t(slot.engine)].failuresInRow = 0;
    Record(finished, outcome);
}

// Stores an outcome of this run, so that `done`, `played` and the journal advance together.
// FinishSearch and Fail take the task off the slot before they call it. Failures go to the journal
// like answers.
void Runner::Record(int task, const PositionOutcome &outcome)
{
    const Task &t = tasks_[size_t(task)];
    outcomes_[size_t(task)] = outcome;
    Engine &engine = engines_[size_t(t.engine)];
    ++engine.done;
    ++report_.played;
    if (!outcome.failure.isEmpty())
        ++report_.failures;
    const int line = suites_[size_t(t.suite)].positions[size_t(t.position)].record->lineNumber;
    QString error;
    // The same key that MakeTasks looks up. Later outcomes are still tried after an error; only
    // the notice is given once.
    if (!journal_.Append(JournalKey(engine.name, t.suite, line), outcome, error) &&
        !journalBroken_) {
        journalBroken_ = true;
        Notice(QStringLiteral("cannot write the journal %1: an interrupted run cannot be resumed")
                   .arg(error));
    }
    Progress(true);
}

// Handles a process that cannot start, does not read, ends or misses a deadline. In the probe it
// only notes the reason. Later it records the open position as failed, kills the process, and
// restarts the engine in the same slot or stops it for good.
void Runner::Fail(Slot &slot, const QString &reason)
{
    Engine &engine = engines_[size_t(slot.engine)];
    if (probing_) {
        probeFailure_ = QStringLiteral("the engine '%1' %2").arg(engine.config.command, reason);
        return;
    }
    QString where;
    if (slot.task >= 0) {
        const Task &task = tasks_[size_t(slot.task)];
        const Position &position = suites_[size_t(task.suite)].positions[size_t(task.position)];
        where = QStringLiteral(" on %1 line %2")
                    .arg(QDir::toNativeSeparators(suites_[size_t(task.suite)].path))
                    .arg(position.record->lineNumber);
        if (!position.record->id.isEmpty())
            where += QStringLiteral(" (%1)").arg(position.record->id);
        PositionOutcome outcome;
        // A failed position is charged the full movetime. Under the other limits it is charged the
        // time it searched, or 0 when no search had begun.
        outcome.searchMs =
            settings_.limit.kind == SearchLimit::MoveTime
                ? settings_.limit.value
                : (slot.state == Slot::State::Searching ? MsBetween(slot.goAt, Clock::now()) : 0);
        outcome.foundMs = outcome.searchMs;
        outcome.maxPoints =
            position.record->points.isEmpty() ? 10 : HighestPoints(*position.record);
        outcome.failure = reason;
        const int failed = slot.task;
        slot.task = -1;
        --inFlight_;
        Record(failed, outcome);
    }
    // Read before the state becomes Off: `starting` may be lowered only for a slot that is still
    // counted in it.
    const bool wasStarting =
        slot.state == Slot::State::WaitUciOk || slot.state == Slot::State::WaitReady;
    Notice(QStringLiteral("%1 %2%3").arg(Who(slot), reason, where));
    slot.process->Kill();
    slot.state = Slot::State::Off;
    if (wasStarting)
        --engine.starting;
    --engine.slots;
    const int index = slot.engine;
    slot.engine = -1;
    // With failuresToStop at 3, two failures in a row each restart the engine and the third stops
    // it. This slot is unbound by now, so StopEngine passes it over.
    if (++engine.failuresInRow >= settings_.failuresToStop) {
        StopEngine(index);
        return;
    }
    Notice(QStringLiteral("%1: restarting the engine").arg(engine.name));
    StartSlot(slot, index);
}

// Ends the engine's processes in the other slots too, even those that work well. The positions
// they were searching get no outcome, so they reach neither the journal nor the position log.
void Runner::StopEngine(int index)
{
    Engine &engine = engines_[size_t(index)];
    if (engine.stopped)
        return;
    engine.stopped = true;
    engine.pending.clear();
    report_.stoppedEngines << engine.name;
    Notice(QStringLiteral("%1 failed %2 times in a row and is stopped; the other engines go on")
               .arg(engine.name)
               .arg(engine.failuresInRow));
    for (const std::unique_ptr<Slot> &slot : slots_) {
        if (slot->engine != index)
            continue;
        if (slot->task >= 0) {
            slot->task = -1; // left unplayed, as the engine's other positions
            --inFlight_;
        }
        ReleaseSlot(*slot);
    }
}

// Chooses the engine with the most open positions per process it would then have, or -1 when none
// needs another. Each process still in its handshake already claims one pending position. With 10
// pending on 1 slot against 12 on 3 slots, the shares are 10 / 2 = 5 and 12 / 4 = 3, so the first
// is chosen; on a tie the lower index wins.
int Runner::PickEngine() const
{
    int best = -1;
    double bestShare = 0;
    for (int i = 0; i < int(engines_.size()); ++i) {
        const Engine &e = engines_[size_t(i)];
        const int open = int(e.pending.size()) - e.starting;
        if (e.stopped || open <= 0)
            continue;
        const double share = double(open) / double(e.slots + 1);
        if (best < 0 || share > bestShare) {
            best = i;
            bestShare = share;
        }
    }
    return best;
}

void Runner::Pump()
{
    // Called without a test, so the callbacks must hold a pump; notice, progress and stopRequested
    // may be left empty.
    callbacks_.pump();
}

RunProgress Runner::CurrentProgress() const
{
    RunProgress progress;
    progress.jobs = jobs_;
    for (const Engine &engine : engines_) {
        progress.engines.append({engine.name, engine.done, engine.total, engine.stopped});
        progress.done += engine.done;
        progress.total += engine.total;
    }
    const qint64 ms = MsBetween(started_, Clock::now());
    // Without an answer there is no rate to divide by. Outcomes from the journal are left out, as
    // they took no time in this run: 30 played in 60000 ms make 0.5 a second, and 10 left then
    // need 20000 ms.
    if (report_.played > 0 && ms > 0) {
        progress.rate = report_.played * 1000.0 / double(ms);
        int left = 0;
        for (const Engine &engine : engines_)
            left += engine.stopped ? 0 : engine.total - engine.done;
        progress.remainingMs = qint64(left / progress.rate * 1000.0);
    }
    return progress;
}

void Runner::Progress(bool force)
{
    if (!callbacks_.progress)
        return;
    const Clock::time_point now = Clock::now();
    // Thins the calls from the loop in Play to one in 250 ms; Record forces one for each outcome.
    if (!force && now - lastProgress_ < std::chrono::milliseconds(250))
        return;
    lastProgress_ = now;
    callbacks_.progress(CurrentProgress());
}

// Waits for output of any engine (at most `maxWaitMs`, less when a deadline is nearer) and
// handles what came, then every deadline that has passed.
bool Runner::WaitForEngines(int maxWaitMs)
{
    std::vector<pollfd> fds;
    std::vector<std::pair<Slot *, bool>> owners; // slot, standard error
    Clock::time_point wake = Clock::now() + std::chrono::milliseconds(maxWaitMs);
    for (const std::unique_ptr<Slot> &slot : slots_) {
        if (slot->state == Slot::State::Off)
            continue;
        // An Idle slot has no deadline, and its old one would make each wait end at once. Its
        // descriptors are polled all the same, so that stray output or the end of its process is
        // noticed.
        if (slot->state != Slot::State::Idle)
            wake = std::min(wake, slot->deadline);
        if (slot->process->OutFd() >= 0) {
            fds.push_back({slot->process->OutFd(), POLLIN, 0});
            owners.emplace_back(slot.get(), false);
        }
        if (slot->process->ErrFd() >= 0) {
            fds.push_back({slot->process->ErrFd(), POLLIN, 0});
            owners.emplace_back(slot.get(), true);
        }
    }
    // MsBetween cuts fractions, so with 0.6 ms left a wait of 0 would spin until the deadline; the
    // added 1 prevents that. The lower bound matters because poll takes a negative time as no
    // limit.
    const qint64 wait = std::max<qint64>(0, MsBetween(Clock::now(), wake) + 1);
    const int ready = ::poll(fds.data(), nfds_t(fds.size()), int(wait));
    // On a timeout or an error, such as an interrupting signal, nothing is read, but the deadlines
    // below are still checked.
    if (ready > 0) {
        std::vector<QByteArray> lines;
        for (size_t i = 0; i < fds.size(); ++i) {
            // Any event counts, not just POLLIN: poll also reports a hang-up or an error without
            // being asked.
            if (!fds[i].revents)
                continue;
            Slot &slot = *owners[i].first;
            if (slot.state == Slot::State::Off || !slot.process->Running())
                continue; // failed or released while an earlier descriptor was handled
            lines.clear();
            if (owners[i].second) {
                // The first 1000 lines of a process are logged and the 1001st leaves a single
                // note. Later ones are still read, so that the engine does not block on a full
                // pipe.
                slot.process->ReadErr(lines);
                for (const QByteArray &line : lines) {
                    // An engine that floods its standard error must not fill the disk.
                    if (++slot.stderrLines <= MaxStderrLines)
                        Log(QStringLiteral("%1 stderr: %2")
                                .arg(Who(slot), QString::fromUtf8(line)));
                    else if (slot.stderrLines == MaxStderrLines + 1)
                        Log(QStringLiteral("%1: more standard error output is not logged")
                                .arg(Who(slot)));
                }
                continue;
            }
            const bool open = slot.process->ReadOut(lines);
            const int engine = slot.engine;
            for (const QByteArray &line : lines) {
                HandleLine(slot, line);
                if (slot.engine != engine || slot.state == Slot::State::Off ||
                    !probeFailure_.isEmpty())
                    break; // the line ended this process
            }
            if (slot.process->CutLines() > 0 && !slot.cutNoted && slot.engine >= 0) {
                slot.cutNoted = true;
                Log(QStringLiteral("%1: output lines longer than 64 KiB were cut").arg(Who(slot)));
            }
            if (!open && slot.engine == engine && slot.state != Slot::State::Off &&
                probeFailure_.isEmpty())
                Fail(slot, QStringLiteral("ended"));
        }
    }
    // Deadlines come after the output, so a "bestmove" read in this round counts even if its time
    // has just run out. The time is taken once: a slot restarted in the loop has a later deadline.
    const Clock::time_point now = Clock::now();
    for (const std::unique_ptr<Slot> &slot : slots_) {
        if (!probeFailure_.isEmpty())
            break;
        if (slot->state == Slot::State::Off || slot->state == Slot::State::Idle ||
            now < slot->deadline)
            continue;
        switch (slot->state) {
        case Slot::State::WaitUciOk:
            Fail(*slot,
                 QStringLiteral("gave no \"uciok\" within %1").arg(Seconds(settings_.handshakeMs)));
            break;
        case Slot::State::WaitReady:
        case Slot::State::WaitNewGame:
            Fail(*slot, QStringLiteral("gave no \"readyok\" within %1")
                            .arg(Seconds(settings_.handshakeMs)));
            break;
        case Slot::State::Searching:
            Fail(*slot, QStringLiteral("gave no \"bestmove\" within %1")
                            .arg(Seconds(settings_.EffectiveTimeoutMs())));
            break;
        default:
            break;
        }
    }
    return true;
}

bool Runner::Probe()
{
    // Every engine once before anything runs: a command that does not start, an engine that
    // does not speak UCI, an option it does not have, or a name that two engines share are
    // refused here. These processes then play. When the job count does not wait for the
    // engines' answers, the other jobs' processes start now too, so that their handshakes
    // overlap with the check instead of following it; each of them is checked alike.
    probing_ = true;
    const int engineCount = int(engines_.size());
    qsizetype positions = 0;
    for (const Suite &suite : suites_)
        positions += qsizetype(suite.positions.size());
    // One process for each engine at least and, when the job count is already known, as many as
    // can find work: 2 engines, 5 jobs and 3 positions give max(2, min(5, 6)) = 5.
    const int processes =
        std::max(engineCount, int(std::min<qsizetype>(JobsKnownAhead(), positions * engineCount)));
    // Dealt out in turn, so the first engineCount slots hold one process of each engine; the
    // naming below relies on slot i belonging to engine i.
    for (int i = 0; i < processes; ++i) {
        slots_.push_back(std::make_unique<Slot>());
        StartSlot(*slots_.back(), i % engineCount);
    }
    const auto allReady = [this] {
        return std::all_of(slots_.begin(), slots_.end(), [](const std::unique_ptr<Slot> &slot) {
            return slot->state == Slot::State::Idle;
        });
    };
    // The failure is tested as well because a slot that failed in the probe keeps its waiting
    // state and would never become Idle.
    while (probeFailure_.isEmpty() && !allReady()) {
        if (callbacks_.stopRequested && callbacks_.stopRequested()) {
            report_.status = RunReport::Interrupted;
            return false;
        }
        WaitForEngines(50);
        Pump();
    }
    probing_ = false;
    if (!probeFailure_.isEmpty())
        return Refuse(probeFailure_);
    QList<int> defaultThreads;
    for (int i = 0; i < engineCount; ++i) {
        const Slot &slot = *slots_[size_t(i)]; // engine i's first process
        Engine &engine = engines_[size_t(i)];
        defaultThreads << slot.defaultThreads;
        // The name from the settings comes first, then the engine's "id name", then the program's
        // file name, which also replaces a name with control characters.
        engine.name = engine.config.name;
        if (engine.name.isEmpty())
            engine.name = slot.idName;
        if (engine.name.isEmpty())
            engine.name = QFileInfo(engine.program).fileName();
        if (HasControl(engine.name))
            engine.name = QFileInfo(engine.program).fileName();
    }
    jobs_ = settings_.EffectiveJobs(defaultThreads);
    return true;
}

// Gives 0 when the job count depends on what the engines answer; Probe then starts just one
// process for each engine.
int Runner::JobsKnownAhead() const
{
    if (settings_.jobs > 0)
        return settings_.jobs;
    // Without --jobs, an engine without a Threads option counts its own default for it.
    for (const Engine &engine : engines_) {
        if (engine.config.Option(QStringLiteral("Threads")).toInt() <= 0)
            return 0;
    }
    // An empty list will do: each engine has a positive Threads option here, so EffectiveJobs does
    // not fall back on a default.
    return settings_.EffectiveJobs({});
}

// Needs the names that Probe found. Engines of one name would share their journal keys, and on a
// resume one would take the other's outcomes.
bool Runner::NameEngines()
{
    for (size_t i = 0; i < engines_.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            // The import tells engines apart by name without regard to letter case.
            if (engines_[i].name.compare(engines_[j].name, Qt::CaseInsensitive) == 0)
                return Refuse(QStringLiteral("two engines are named '%1': tell them apart with "
                                             "--name")
                                  .arg(engines_[i].name));
        }
        report_.engineNames << engines_[i].name;
    }
    return true;
}

// Covers what decides the outcomes: commands, names and options in their order, the limit, and
// each suite's path and content. The job count, the timeouts and failuresToStop stay out, so
// changing them leaves the fingerprint as it was.
QByteArray Runner::Fingerprint() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const Engine &engine : engines_) {
        QString text = QStringLiteral("engine\t%1\t%2").arg(engine.config.command, engine.name);
        for (const auto &option : engine.config.options)
            text += QStringLiteral("\t%1=%2").arg(option.first, option.second);
        hash.addData((text + u'\n').toUtf8());
    }
    hash.addData(settings_.limit.GoCommand() + '\n');
    for (const Suite &suite : suites_) {
        hash.addData(QFileInfo(suite.path).absoluteFilePath().toUtf8() + '\t');
        hash.addData(suite.digest.toHex() + '\n');
    }
    return hash.result().toHex();
}

bool Runner::OpenFiles()
{
    QString error;
    if (!journal_.Open(report_.files.journal, Fingerprint(), settings_.resume, error))
        return Refuse(error);
    log_.setFileName(report_.files.log);
    // The journal has to be open by now, since it decides whether the old log is continued or
    // emptied. A log that cannot be opened does not stop the run.
    if (!log_.open(QIODevice::WriteOnly |
                   (journal_.Resumed() ? QIODevice::Append : QIODevice::Truncate)))
        Notice(QStringLiteral("cannot write the engine log %1: %2")
                   .arg(QDir::toNativeSeparators(report_.files.log), log_.errorString()));
    if (settings_.resume && !journal_.Resumed())
        Notice(QStringLiteral("no journal %1 to resume: the run starts from the beginning")
                   .arg(QDir::toNativeSeparators(report_.files.journal)));
    Log(QStringLiteral("run of %1 engine(s) over %2 suite(s), %3, %4 job(s)")
            .arg(engines_.size())
            .arg(suites_.size())
            .arg(settings_.limit.Text())
            .arg(jobs_));
    return true;
}

// Lists the tasks by engine, suite and position. With 2 engines and suites of 3 and 2 positions
// there are 10, and the second engine's second position in the first suite is task 6. What the
// journal holds fills outcomes_ directly and does not enter `pending`.
void Runner::MakeTasks()
{
    for (int e = 0; e < int(engines_.size()); ++e) {
        for (int s = 0; s < int(suites_.size()); ++s) {
            const std::vector<Position> &positions = suites_[size_t(s)].positions;
            for (int p = 0; p < int(positions.size()); ++p) {
                tasks_.push_back({e, s, p});
                ++engines_[size_t(e)].total;
            }
        }
    }
    outcomes_.assign(tasks_.size(), std::nullopt);
    const QHash<QString, PositionOutcome> &done = journal_.Done();
    for (int t = 0; t < int(tasks_.size()); ++t) {
        const Task &task = tasks_[size_t(t)];
        Engine &engine = engines_[size_t(task.engine)];
        const int line =
            suites_[size_t(task.suite)].positions[size_t(task.position)].record->lineNumber;
        const auto found = done.constFind(JournalKey(engine.name, task.suite, line));
        if (found != done.cend()) {
            outcomes_[size_t(t)] = found.value();
            ++engine.done;
            ++report_.fromJournal;
        } else {
            engine.pending.push_back(t);
        }
    }
    report_.positions = int(tasks_.size());
}

void Runner::QuitAll()
{
    // "quit" to all first, then one shared grace period.
    for (const std::unique_ptr<Slot> &slot : slots_) {
        if (slot->process->Running())
            slot->process->Send("quit");
    }
    // The 500 ms are for all processes together: each Quit gets what the earlier ones left, down
    // to 0. Slots that are Off are included, to collect processes that were only asked to quit.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(500);
    for (const std::unique_ptr<Slot> &slot : slots_)
        slot->process->Quit(int(std::max<qint64>(0, MsBetween(Clock::now(), until))));
}

// Each round gives tasks to Idle slots, fills free places up to the job count and waits at most 50
// ms for output, so that a request to stop is seen soon. It returns false only when interrupted,
// and WriteResults is then left out.
bool Runner::Play()
{
    started_ = Clock::now();
    // The processes of the probe beyond the job count wait for their turn.
    for (size_t i = size_t(jobs_); i < slots_.size(); ++i)
        ReleaseSlot(*slots_[i]);
    Progress(true);
    while (true) {
        if (callbacks_.stopRequested && callbacks_.stopRequested()) {
            report_.status = RunReport::Interrupted;
            return false;
        }
        for (const std::unique_ptr<Slot> &slot : slots_) {
            if (slot->state != Slot::State::Idle)
                continue;
            Engine &engine = engines_[size_t(slot->engine)];
            if (!engine.pending.empty()) {
                const int task = engine.pending.front();
                // Removed before BeginTask, which may fail at once: Fail then records the
                // position, and it must not be played a second time.
                engine.pending.pop_front();
                BeginTask(*slot, task);
                continue;
            }
            // Its engine has nothing left: the slot serves another one, or ends. Near the end
            // of a run many slots end at once: killing and waiting for each would keep the
            // others' answers waiting.
            const int next = PickEngine();
            ReleaseSlot(*slot, next >= 0);
            if (next >= 0)
                StartSlot(*slot, next);
        }
        int busy = 0;
        for (const std::unique_ptr<Slot> &slot : slots_)
            busy += slot->state != Slot::State::Off;
        // Places come free when an engine is stopped or a slot found no work. PickEngine sees each
        // new handshake through `starting`, so an engine does not get more of them than it has
        // pending positions.
        while (busy < jobs_) {
            const int next = PickEngine();
            if (next < 0)
                break;
            std::unique_ptr<Slot> *free = nullptr;
            for (std::unique_ptr<Slot> &slot : slots_) {
                if (slot->state == Slot::State::Off) {
                    free = &slot;
                    break;
                }
            }
            if (!free) {
                slots_.push_back(std::make_unique<Slot>());
                free = &slots_.back();
            }
            StartSlot(**free, next);
            ++busy;
        }
        const bool pending = std::any_of(engines_.begin(), engines_.end(), [](const Engine &e) {
            return !e.stopped && !e.pending.empty();
        });
        // Slots still in a handshake do not delay the end, as there is nothing left for them to
        // play.
        if (!pending && inFlight_ == 0)
            break;
        WaitForEngines(50);
        Pump();
        Progress(false);
    }
    QuitAll();
    Progress(true);
    return true;
}

bool Runner::WriteResults()
{
    // Engine by engine, suite by suite, line by line: the order of the files does not depend
    // on the order in which positions ended.
    QByteArray csv = PositionLogHeader();
    for (int e = 0; e < int(engines_.size()); ++e) {
        for (int s = 0; s < int(suites_.size()); ++s) {
            SuiteTally tally;
            // One position without an outcome keeps the whole section out of the result file,
            // while the rows of the positions that have one still go to the position log.
            bool complete = true;
            for (int t = 0; t < int(tasks_.size()); ++t) {
                const Task &task = tasks_[size_t(t)];
                if (task.engine != e || task.suite != s)
                    continue;
                const std::optional<PositionOutcome> &outcome = outcomes_[size_t(t)];
                if (!outcome) {
                    complete = false;
                    continue;
                }
                tally.Add(*outcome);
                const Position &position = suites_[size_t(s)].positions[size_t(task.position)];
                PositionLogRow row;
                row.engine = engines_[size_t(e)].name;
                row.suite = suites_[size_t(s)].path;
                row.line = position.record->lineNumber;
                row.id = position.record->id;
                row.expected = Expected(position);
                row.outcome = *outcome;
                csv += PositionLogLine(row);
            }
            if (complete)
                report_.sections.append(
                    {e + 1, s + 1, engines_[size_t(e)].name, report_.suites[s], tally});
        }
    }
    // Old or new, never a part, and no temporary left by a kill.
    std::optional<FileFailure> failure = WriteWholeFile(
        report_.files.result, ResultFileText(int(engines_.size()), report_.sections));
    // Written only once the result file is in place. If either write fails, the return below comes
    // before the journal is removed, so it stays on disk.
    if (!failure)
        failure = WriteWholeFile(report_.files.positions, csv);
    if (failure) {
        report_.status = RunReport::Failed;
        report_.error = QStringLiteral("cannot write %1").arg(failure->Text());
        return false;
    }
    // A stopped engine left positions to play: the journal keeps the run resumable.
    if (report_.stoppedEngines.isEmpty())
        journal_.Remove();
    report_.status = RunReport::Finished;
    return true;
}

// The order of the steps matters: Probe needs the resolved engines and the suites' positions,
// NameEngines the names Probe found, and OpenFiles a fingerprint made from names and digests. The
// first step that returns false ends the chain, with the status already set, so the run's files
// are opened only after the other checks have passed.
RunReport Runner::Run()
{
    // Has a name so that it lives until Run returns; an unnamed object would be gone at the end of
    // its own statement.
    IgnoreBrokenPipes brokenPipes;
    if (!CheckSettings() || !ResolveEngines() || !ReadSuites() || !Probe() || !NameEngines() ||
        !OpenFiles())
        return std::move(report_);
    MakeTasks();
    if (!Play()) {
        Log(QStringLiteral("interrupted after %1 of %2 positions")
                .arg(report_.fromJournal + report_.played)
                .arg(report_.positions));
        // A member is copied on return unless it is moved explicitly; the runner is not used again
        // afterwards.
        return std::move(report_);
    }
    WriteResults();
    Log(QStringLiteral("finished: %1 position(s) played, %2 from the journal, %3 failed")
            .arg(report_.played)
            .arg(report_.fromJournal)
            .arg(report_.failures));
    return std::move(report_);
}

} // namespace

// Returns only when the run is over, so the two references that the local Runner keeps stay valid
// throughout.
RunReport RunSuites(const RunSettings &settings, const RunCallbacks &callbacks)
{
    Runner runner(settings, callbacks);
    return runner.Run();
}

} // namespace vrk::run
