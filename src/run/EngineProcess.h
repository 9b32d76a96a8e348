#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <signal.h>
#include <sys/types.h>
#include <vector>

namespace vrk::run {

/// Longest engine output line kept; the rest of a longer line is dropped.
inline constexpr qsizetype MaxEngineLine = 64 * 1024;

/// Splits an engine command such as "gnuchess --uci" into program and arguments, the way a
/// shell would split words and quotes, without running a shell. Empty when the text is.
QStringList SplitEngineCommand(const QString &command);

/// The executable a program name stands for: a path as given (relative to the current
/// folder), a bare name looked up in PATH. Empty, with the reason in `error`, when there is
/// no executable file of that name.
QString ResolveEngineProgram(const QString &program, QString &error);

/// Lines read from a pipe without a bound on what the other side writes: every line is cut at
/// MaxEngineLine bytes (the rest of it dropped), CR LF and LF both end a line.
class LineReader
{
public:
    /// Appends the complete lines of `data` to `lines`; keeps an unfinished last line.
    void Feed(const char *data, qsizetype size, std::vector<QByteArray> &lines);
    /// The unfinished last line, if any (at the end of the stream).
    void Flush(std::vector<QByteArray> &lines);
    /// Lines that were cut so far.
    int CutLines() const { return cutLines_; }

private:
    QByteArray partial_;
    bool dropping_ = false;
    int cutLines_ = 0;
};

/// One engine process: its own process group, its standard input, output and error as pipes,
/// and killed by the kernel when the thread that started it ends (PR_SET_PDEATHSIG), so that
/// no engine outlives the program, not even after a SIGKILL of it.
class EngineProcess
{
public:
    EngineProcess() = default;
    ~EngineProcess() { Kill(); }
    EngineProcess(const EngineProcess &) = delete;
    EngineProcess &operator=(const EngineProcess &) = delete;

    /// Starts `program` (a resolved path) with `arguments`. False, with the reason in `error`,
    /// when it cannot be executed.
    bool Start(const QString &program, const QStringList &arguments, QString &error);
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    /// Descriptors to poll for reading: standard output and standard error (-1 once closed).
    int OutFd() const { return out_; }
    int ErrFd() const { return err_; }

    /// Sends one line (a line feed is added). False when the engine does not take it: it has
    /// ended, or it has not read its input for so long that the pipe is full.
    bool Send(const QByteArray &line);

    /// Reads what is there on standard output; false at its end (the engine has closed it).
    bool ReadOut(std::vector<QByteArray> &lines) { return ReadFd(out_, outReader_, lines); }
    /// The same for standard error.
    bool ReadErr(std::vector<QByteArray> &lines) { return ReadFd(err_, errReader_, lines); }
    /// Output lines cut at MaxEngineLine so far.
    int CutLines() const { return outReader_.CutLines() + errReader_.CutLines(); }

    /// Kills the engine's whole process group and waits for the engine.
    void Kill();
    /// Asks the engine to end ("quit") and gives it `graceMs` before it is killed.
    void Quit(int graceMs);
    /// Asks the engine to end ("quit", then the end of its input) without waiting; Quit, Kill
    /// or the next Start collects it.
    void AskToQuit();

private:
    bool ReadFd(int &fd, LineReader &reader, std::vector<QByteArray> &lines);
    void CloseAll();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    LineReader outReader_;
    LineReader errReader_;
};

/// Ignores SIGPIPE while it lives: writing to an engine that has just died must fail, not end
/// the program. The engines themselves start with the default action.
class IgnoreBrokenPipes
{
public:
    IgnoreBrokenPipes();
    ~IgnoreBrokenPipes();
    IgnoreBrokenPipes(const IgnoreBrokenPipes &) = delete;
    IgnoreBrokenPipes &operator=(const IgnoreBrokenPipes &) = delete;

private:
    struct sigaction previous_ = {};
};

} // namespace vrk::run
