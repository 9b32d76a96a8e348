/*
 * Runs an engine as a child process and exchanges lines with it over pipes. Start forks, executes
 * the program and learns through an extra pipe whether that worked; Send writes commands, and
 * ReadFd passes what has arrived through a LineReader that turns chunks into lines. The parent's
 * descriptors are non-blocking, so a caller polls them before reading. Kill, Quit and AskToQuit
 * end the engine: pid_ stays positive until waitpid has collected the child, and -1 marks a closed
 * descriptor or no process.
 */
#include "EngineProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vrk::run {

QStringList SplitEngineCommand(const QString &command)
{
    return QProcess::splitCommand(command);
}

QString ResolveEngineProgram(const QString &program, QString &error)
{
    if (program.isEmpty()) {
        error = QStringLiteral("no engine command given");
        return {};
    }
    QString path;
    // A slash decides, as in a shell: "./foo" is taken relative to the current folder, "foo" is
    // looked up in PATH.
    if (program.contains(u'/')) {
        path = QFileInfo(program).absoluteFilePath();
    } else {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) {
            error = QStringLiteral("'%1' is not found in PATH").arg(program);
            return {};
        }
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("%1 does not exist").arg(QDir::toNativeSeparators(path));
        return {};
    }
    // Directories usually carry the execute bit too, so that bit alone would let one through.
    if (info.isDir() || !info.isExecutable()) {
        error = QStringLiteral("%1 is not an executable file").arg(QDir::toNativeSeparators(path));
        return {};
    }
    return path;
}

// A line may arrive over several calls: partial_ holds its start, dropping_ remembers that it was
// already cut. "ok\r" in one chunk and "\n" in the next still give "ok", because the CR is taken
// off only once the LF is there.
void LineReader::Feed(const char *data, qsizetype size, std::vector<QByteArray> &lines)
{
    qsizetype pos = 0;
    while (pos < size) {
        const char *end =
            static_cast<const char *>(std::memchr(data + pos, '\n', size_t(size - pos)));
        const qsizetype stop = end ? end - data : size;
        if (!dropping_) {
            const qsizetype room = MaxEngineLine - partial_.size();
            const qsizetype take = std::min(room, stop - pos);
            partial_.append(data + pos, take);
            // Exactly MaxEngineLine bytes still fit. One more sets dropping_, so a long line is
            // counted once and its later chunks are skipped up to the line feed.
            if (take < stop - pos) {
                dropping_ = true;
                ++cutLines_;
            }
        }
        pos = stop;
        if (end) {
            if (partial_.endsWith('\r'))
                partial_.chop(1);
            lines.push_back(std::move(partial_));
            partial_ = QByteArray();
            dropping_ = false;
            ++pos;
        }
    }
}

void LineReader::Flush(std::vector<QByteArray> &lines)
{
    // An empty rest is no line: a stream that ends in a line feed adds nothing here.
    if (!partial_.isEmpty())
        lines.push_back(std::move(partial_));
    partial_ = QByteArray();
    dropping_ = false;
}

namespace {

void CloseFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Writes all of `size` bytes to a descriptor in the child, where only async-signal-safe calls
// may be made.
void WriteInChild(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            return;
        p += n;
        size -= size_t(n);
    }
}

} // namespace

bool EngineProcess::Start(const QString &program, const QStringList &arguments, QString &error)
{
    Kill();
    int in[2], out[2], err[2], status[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return error = QString::fromLocal8Bit(std::strerror(errno)), false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(in[0]), ::close(in[1]);
        return false;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        return false;
    }
    // Carries only the errno of a failed exec. Close-on-exec matters here: a successful exec
    // closes the child's write end, which the parent reads as end of file.
    if (::pipe2(status, O_CLOEXEC) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        return false;
    }

    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> words;
    words.push_back(path);
    for (const QString &argument : arguments)
        words.push_back(argument.toLocal8Bit());
    // These pointers lead into the buffers of `words`, which must stay unchanged until the exec.
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its own process group: a kill reaches whatever the engine starts, and the terminal's
        // Ctrl-C reaches only this program, which then ends the engines itself.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127); // the program died before the line above took effect
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // An ignored signal stays ignored across exec, so without this the engine would inherit
        // the SIG_IGN set by IgnoreBrokenPipes.
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &standard, nullptr);
        // The signal mask is inherited across exec as well; the engine starts with nothing
        // blocked.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(argv[0], argv.data());
        // Saved first, since the write below may change errno.
        const int code = errno;
        WriteInChild(status[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::close(status[1]);
    if (pid < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        for (int fd : {in[1], out[0], err[0], status[0]})
            ::close(fd);
        return false;
    }
    ::setpgid(pid, pid); // also here: no window in which a kill of the group misses it

    // The status pipe closes on a successful exec; a failed one sends its errno.
    int code = 0;
    // Blocks until the child has executed the program or given up. The parent's own copy of
    // status[1] had to be closed before, or the end of file would never come.
    ssize_t got = 0;
    do
        got = ::read(status[0], &code, sizeof code);
    while (got < 0 && errno == EINTR);
    ::close(status[0]);
    // Stored before the result is judged, so that Kill can close the pipes and collect the child
    // when the exec failed.
    pid_ = pid;
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    // ReadFd and Send depend on EAGAIN to notice an empty or full pipe instead of blocking.
    for (int fd : {in_, out_, err_})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // New readers, so that neither an unfinished line nor the cut count of an earlier engine
    // carries over.
    outReader_ = LineReader();
    errReader_ = LineReader();
    if (got == sizeof code) {
        error = QString::fromLocal8Bit(std::strerror(code));
        Kill();
        return false;
    }
    return true;
}

bool EngineProcess::Send(const QByteArray &line)
{
    if (in_ < 0)
        return false;
    const QByteArray bytes = line + '\n';
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(in_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The wait is 100 ms for each time the pipe is found full, not for the whole line; a write
        // that makes progress starts it anew.
        if (n < 0 && errno == EAGAIN) {
            // A full pipe: give the engine a moment to read before calling it stuck.
            pollfd slot{in_, POLLOUT, 0};
            if (::poll(&slot, 1, 100) > 0 && (slot.revents & POLLOUT))
                continue;
        }
        return false;
    }
    return true;
}

bool EngineProcess::ReadFd(int &fd, LineReader &reader, std::vector<QByteArray> &lines)
{
    if (fd < 0)
        return false;
    // At most 16 reads of 16384 bytes, 256 KiB in all. True after the last round means there may
    // be more, which the next poll reports again.
    char buffer[16384];
    // A bounded number of reads per call, so that a flooding engine cannot starve the others.
    for (int round = 0; round < 16; ++round) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            reader.Feed(buffer, n, lines);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        // End of file or a real error: the unfinished line is handed over first, then `fd`, a
        // reference to the member, becomes -1 and later calls return false at once.
        reader.Flush(lines);
        CloseFd(fd);
        return false;
    }
    return true;
}

void EngineProcess::CloseAll()
{
    CloseFd(in_);
    CloseFd(out_);
    CloseFd(err_);
}

void EngineProcess::Kill()
{
    // Done before the check of pid_, so the pipes are closed even when there is no process left.
    CloseAll();
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    // Without this wait the killed engine would remain a zombie. Only then may pid_ be forgotten.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void EngineProcess::Quit(int graceMs)
{
    if (pid_ <= 0)
        return;
    // After AskToQuit in_ is already -1, so Send fails harmlessly and only the waiting is left to
    // do.
    Send("quit");
    CloseFd(in_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (std::chrono::steady_clock::now() < until) {
        // WNOHANG returns 0 while the engine still runs, so the loop looks again every 2 ms until
        // the grace time is over and Kill takes over.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            ::kill(-pid_, SIGKILL); // what it started goes with it
            pid_ = -1;
            CloseAll();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Kill();
}

void EngineProcess::AskToQuit()
{
    if (pid_ <= 0)
        return;
    Send("quit");
    CloseFd(in_);
}

IgnoreBrokenPipes::IgnoreBrokenPipes()
{
    // The signal action belongs to the whole process, not to a thread. The old one is kept in
    // previous_ and put back by the destructor, so nested objects must end in reverse order.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous_);
}

IgnoreBrokenPipes::~IgnoreBrokenPipes()
{
    ::sigaction(SIGPIPE, &previous_, nullptr);
}

} // namespace vrk::run
