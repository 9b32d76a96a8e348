#include "ReplacedFile.h"

#include "FileFaults.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace vrk {

namespace {

QString SystemReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

std::atomic<bool> namedOnly{false};

// Named temporary files of this process, removed by the handler of SIGINT, SIGTERM and SIGHUP.
// The handler may only read the slots and unlink: the paths are allocated outside it.
// Enough for every file a report run holds open at once.
constexpr int TemporarySlots = 2048;
std::atomic<char *> temporaries[TemporarySlots];
// Raised by the handler before it removes the files. A thread that is giving a temporary
// file its name meanwhile counts itself in `naming`: the handler waits for it, and the thread,
// seeing `dying`, removes that file itself and waits for the end.
std::atomic<bool> dying{false};
std::atomic<int> naming{0};

[[noreturn]] void AwaitEnd()
{
    for (;;)
        ::pause();
}

void BeginNaming()
{
    ++naming;
    if (dying.load()) {
        --naming;
        AwaitEnd();
    }
}

// `created`: the name now exists in dirFd.
void EndNaming(int dirFd, const QByteArray &name, bool created)
{
    if (dying.load()) {
        if (created)
            ::unlinkat(dirFd, name.constData(), 0);
        --naming;
        AwaitEnd();
    }
    --naming;
}

// A set whose journal is written and whose renames are under way: the handler completes it, so
// that Ctrl-C leaves the set all new and no journal behind. Set up before `armed` is raised.
struct PendingSet
{
    int dirFd = -1;                // a descriptor of its own: the files close theirs as they go
    std::vector<QByteArray> names; // owned here: the files drop theirs once renamed
    const char *journal = nullptr;
    std::vector<const char *> temps, targets;
};
PendingSet pendingSet;
std::atomic<bool> pendingArmed{false};

void DisarmPendingSet()
{
    pendingArmed = false;
    if (pendingSet.dirFd >= 0) {
        ::close(pendingSet.dirFd);
        pendingSet.dirFd = -1;
    }
}

extern "C" void RemoveTemporariesAndDie(int signal)
{
    dying = true;
    // A helper thread in the middle of naming a temporary file finishes that first (the
    // handler's own thread, interrupted there, cannot: hence the bound of 0.2 s).
    for (int wait = 0; wait < 2000 && naming.load() > 0; ++wait) {
        const timespec step{0, 100 * 1000};
        ::nanosleep(&step, nullptr);
    }
    if (pendingArmed.load()) {
        // A file already renamed fails with ENOENT, which is what it should do.
        for (std::size_t i = 0; i < pendingSet.temps.size(); ++i)
            ::renameat(pendingSet.dirFd, pendingSet.temps[i], pendingSet.dirFd,
                       pendingSet.targets[i]);
        ::fsync(pendingSet.dirFd);
        ::unlinkat(pendingSet.dirFd, pendingSet.journal, 0);
    }
    for (std::atomic<char *> &slot : temporaries) {
        if (const char *path = slot.load())
            ::unlink(path);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void InstallSignalCleanup()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current
            {
            };
            // A program that handles the signal itself keeps its handler.
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
                continue;
            struct sigaction cleanup
            {
            };
            cleanup.sa_handler = RemoveTemporariesAndDie;
            sigemptyset(&cleanup.sa_mask);
            ::sigaction(signal, &cleanup, nullptr);
        }
    });
}

// Returns the slot, or -1 when all are taken (the next run's sweep removes such a file).
int RegisterTemporary(const QByteArray &folder, const QByteArray &name)
{
    InstallSignalCleanup();
    const QByteArray full = folder + '/' + name;
    char *copy = ::strdup(full.constData());
    if (!copy)
        return -1;
    for (int i = 0; i < TemporarySlots; ++i) {
        char *empty = nullptr;
        if (temporaries[i].compare_exchange_strong(empty, copy))
            return i;
    }
    std::free(copy);
    return -1;
}

void UnregisterTemporary(int &slot)
{
    if (slot < 0)
        return;
    std::free(temporaries[slot].exchange(nullptr));
    slot = -1;
}

QByteArray TemporaryName(const char *kind, const char *suffix)
{
    return QStringLiteral(".vrk-%1%2-%3%4")
        .arg(QString::fromLatin1(kind))
        .arg(::getpid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(QString::fromLatin1(suffix))
        .toLatin1();
}

// The names this tool gives its temporary files and set journals; the pid is the first group.
const QRegularExpression &TemporaryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.vrk-(\\d+)-[0-9a-f]{8}\\.tmp$"));
    return pattern;
}
const QRegularExpression &JournalPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.vrk-set-(\\d+)-[0-9a-f]{8}\\.journal$"));
    return pattern;
}
// Left by earlier versions, which had no pid in the name.
const QRegularExpression &EarlierTemporaryPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\.vrk-report-[0-9a-f]{8}\\.tmp|"
                       "VRK_(King|Queen|Rook|Bishop|Knight|Pawn)\\.epd\\.new[0-9a-f]{8})$"));
    return pattern;
}

bool ProcessRunning(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (pid == ::getpid())
        return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool IsRegularEntry(int dirFd, const QByteArray &name)
{
    struct stat status
    {
    };
    return ::fstatat(dirFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

bool WriteFully(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

// The journal of a set: "temporary/target" a line. Written under a temporary name and renamed,
// so it is whole or absent. False with errno set when it could not be written.
bool WriteJournal(int dirFd, const QByteArray &folder, const QByteArray &lines,
                  const QByteArray &journal)
{
    const QByteArray temp = TemporaryName("", ".tmp");
    int slot = RegisterTemporary(folder, temp);
    BeginNaming();
    const int fd = ::openat(dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EndNaming(dirFd, temp, fd >= 0);
    if (fd < 0) {
        const int code = errno;
        UnregisterTemporary(slot);
        errno = code;
        return false;
    }
    const bool written = WriteFully(fd, lines) && ::fdatasync(fd) == 0;
    const int code = errno;
    ::close(fd);
    if (!written || ::renameat(dirFd, temp.constData(), dirFd, journal.constData()) != 0) {
        const int failed = written ? errno : code;
        ::unlinkat(dirFd, temp.constData(), 0);
        UnregisterTemporary(slot);
        errno = failed;
        return false;
    }
    UnregisterTemporary(slot);
    ::fsync(dirFd);
    return true;
}

// Completes the renames of a journal left by a killed run; false when it is not one of ours.
void CompleteJournal(int dirFd, const QByteArray &journal)
{
    const int fd = ::openat(dirFd, journal.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    QByteArray text(64 * 1024, '\0');
    qsizetype used = 0;
    while (used < text.size()) {
        const ssize_t got = ::read(fd, text.data() + used, size_t(text.size() - used));
        if (got <= 0)
            break;
        used += got;
    }
    ::close(fd);
    text.truncate(used);
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash <= 0)
            continue;
        const QByteArray temp = line.left(slash);
        const QByteArray target = line.mid(slash + 1);
        // Only a temporary of ours, and only onto a plain name in this folder.
        if (!TemporaryPattern().match(QString::fromLatin1(temp)).hasMatch() || target.isEmpty() ||
            target.contains('/') || target == "." || target == "..")
            continue;
        if (IsRegularEntry(dirFd, temp))
            ::renameat(dirFd, temp.constData(), dirFd, target.constData());
    }
    ::fsync(dirFd);
}

} // namespace

ReplacedFile::ReplacedFile(QString path) : path_(std::move(path)) {}

ReplacedFile::~ReplacedFile()
{
    Discard();
}

bool ReplacedFile::Fail(const QString &reason)
{
    if (!failed_)
        error_ = reason;
    failed_ = true;
    Discard();
    return false;
}

bool ReplacedFile::FailErrno(int code)
{
    return Fail(SystemReason(code));
}

void ReplacedFile::Discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempName_.isEmpty()) {
        if (!committed_ && !leftToJournal_)
            ::unlinkat(dirFd_, tempName_.constData(), 0);
        tempName_.clear();
    }
    UnregisterTemporary(slot_);
    if (dirFd_ >= 0) {
        ::close(dirFd_);
        dirFd_ = -1;
    }
}

bool ReplacedFile::Open()
{
    // A symbolic link stays: the file it names is replaced, as the store's save does.
    QFileInfo info(path_);
    for (int depth = 0; depth < 16 && info.isSymLink(); ++depth)
        info = QFileInfo(info.symLinkTarget());
    folder_ = QFile::encodeName(info.absolutePath());
    target_ = QFile::encodeName(info.fileName());
    dirFd_ = ::open(folder_.constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (dirFd_ < 0)
        return FailErrno(errno);

    struct stat old
    {
    };
    const bool replacing = ::fstatat(dirFd_, target_.constData(), &old, 0) == 0;
    if (replacing && S_ISDIR(old.st_mode))
        return Fail(QStringLiteral("is a folder, not a file"));

    // Unnamed first: a killed run then leaves nothing behind.
    fd_ = namedOnly ? -1 : ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
            tempName_ = TemporaryName("", ".tmp");
            // Known to the signal handler before the file exists.
            slot_ = RegisterTemporary(folder_, tempName_);
            BeginNaming();
            fd_ = ::openat(dirFd_, tempName_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           0666);
            EndNaming(dirFd_, tempName_, fd_ >= 0);
            if (fd_ < 0) {
                const int code = errno;
                UnregisterTemporary(slot_);
                tempName_.clear();
                if (code != EEXIST)
                    return FailErrno(code);
            }
        }
        if (fd_ < 0)
            return FailErrno(EEXIST);
    }
    replacing_ = replacing;
    if (replacing && S_ISREG(old.st_mode)) {
        ::fchmod(fd_, old.st_mode & 07777);
        if (::geteuid() == 0) [[maybe_unused]]
            const int kept = ::fchown(fd_, old.st_uid, old.st_gid);
    }
    return true;
}

bool ReplacedFile::Write(QByteArrayView bytes)
{
    if (failed_ || finished_ || fd_ < 0)
        return false;
    QString reason;
    if (!WriteAllFd(fd_, bytes, reason))
        return Fail(reason);
    written_ += bytes.size();
    // A large file goes to the disk while the rest is still being made, so that the commit
    // waits for its last part only.
    constexpr qint64 WriteOutStep = 8 << 20;
    if (!holdWriteOut_ && written_ - writtenOut_ >= WriteOutStep) {
        ::sync_file_range(fd_, writtenOut_, written_ - writtenOut_, SYNC_FILE_RANGE_WRITE);
        writtenOut_ = written_;
    }
    return true;
}

bool ReplacedFile::Finish()
{
    if (failed_ || finished_ || fd_ < 0)
        return false;
    // The rest is written out by the commit's sync: a write-out started here per file costs
    // the writing thread a request to the disk each, and many small ones instead of one run.
    finished_ = true;
    return true;
}

bool ReplacedFile::Sync()
{
    if (::fdatasync(fd_) != 0 && errno != EINVAL)
        return FailErrno(errno);
    return true;
}

bool ReplacedFile::LinkAt(const QByteArray &name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
    int done = ::linkat(AT_FDCWD, self.constData(), dirFd_, name.constData(), AT_SYMLINK_FOLLOW);
    if (done != 0 && errno == ENOENT) // no /proc
        done = ::linkat(fd_, "", dirFd_, name.constData(), AT_EMPTY_PATH);
    return done == 0;
}

bool ReplacedFile::LinkAsTarget()
{
    // Only an unnamed file whose target did not exist: a link never replaces, so a target
    // made meanwhile is left for the rename.
    if (!tempName_.isEmpty() || replacing_ || fd_ < 0)
        return false;
    if (!LinkAt(target_))
        return false;
    committed_ = true;
    return true;
}

bool ReplacedFile::Name()
{
    if (!tempName_.isEmpty())
        return true;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = TemporaryName("", ".tmp");
        // Known to the signal handler before the name exists, so no signal falls in between.
        slot_ = RegisterTemporary(folder_, name);
        BeginNaming();
        const bool linked = LinkAt(name);
        EndNaming(dirFd_, name, linked);
        if (linked) {
            tempName_ = name;
            return true;
        }
        const int code = errno;
        UnregisterTemporary(slot_);
        if (code != EEXIST)
            return FailErrno(code);
    }
    return FailErrno(EEXIST);
}

bool ReplacedFile::Rename()
{
    if (::renameat(dirFd_, tempName_.constData(), dirFd_, target_.constData()) != 0)
        return FailErrno(errno);
    committed_ = true;
    UnregisterTemporary(slot_);
    tempName_.clear();
    return true;
}

bool ReplacedFile::Commit()
{
    if (!Finish())
        return false;
    ReplacedFile *self = this;
    return CommitReplacedFiles(std::span<ReplacedFile *const>(&self, 1));
}

void SyncReplacedFiles(std::span<ReplacedFile *const> files)
{
    // Many files of one folder: one sync of their file system waits for all of them at once
    // (a wait per file costs more than writing a small file). Should it fail, each file is
    // synced alone, which names the file that fails.
    std::vector<ReplacedFile *> unsynced;
    for (ReplacedFile *file : files) {
        if (!file->failed_ && file->finished_ && !file->synced_)
            unsynced.push_back(file);
    }
    constexpr std::size_t SyncTogether = 16;
    const bool oneFolder =
        std::all_of(unsynced.begin(), unsynced.end(),
                    [&](const ReplacedFile *f) { return f->folder_ == unsynced.front()->folder_; });
    const bool together =
        unsynced.size() >= SyncTogether && oneFolder && ::syncfs(unsynced.front()->fd_) == 0;
    for (ReplacedFile *file : unsynced)
        file->synced_ = together || file->Sync();
}

bool CommitReplacedFiles(std::span<ReplacedFile *const> files, bool asSet, bool syncFolders)
{
    const auto failSet = [&](const ReplacedFile *culprit) {
        for (ReplacedFile *file : files) {
            if (file == culprit || file->failed_)
                continue;
            file->blamedOnOther_ = true;
            file->Fail(QStringLiteral("not replaced, since %1 could not be: %2")
                           .arg(QFileInfo(culprit->Path()).fileName(), culprit->Error()));
        }
        return false;
    };
    const auto firstFailed = [&]() -> const ReplacedFile * {
        for (const ReplacedFile *file : files) {
            if (file->Failed())
                return file;
        }
        return nullptr;
    };
    for (ReplacedFile *file : files) {
        if (!file->failed_ && !file->finished_)
            file->Fail(QStringLiteral("not every byte was written"));
    }
    if (asSet) {
        for (ReplacedFile *file : files) {
            if (file->folder_ != files.front()->folder_)
                file->Fail(QStringLiteral("a set must share one folder"));
        }
    }
    if (asSet && firstFailed())
        return failSet(firstFailed());

    // The data on the disk before any rename, so a power cut never leaves an empty file.
    SyncReplacedFiles(files);
    // A set names every temporary file before the first rename; other files are named and
    // renamed one at a time, so that few names wait for the signal handler at any moment.
    for (ReplacedFile *file : files) {
        if (asSet && !file->failed_)
            file->Name();
    }
    QByteArray journal;
    if (asSet && !files.empty()) {
        if (const ReplacedFile *culprit = firstFailed())
            return failSet(culprit);
        QByteArray lines;
        for (const ReplacedFile *file : files)
            lines += file->tempName_ + '/' + file->target_ + '\n';
        journal = TemporaryName("set-", ".journal");
        // Every file of the set is whole and on the disk: from here a SIGINT or SIGTERM
        // completes the set (the handler renames the rest and removes the journal), a SIGKILL
        // leaves it to the journal and the next run.
        pendingSet.dirFd = ::fcntl(files.front()->dirFd_, F_DUPFD_CLOEXEC, 0);
        pendingSet.names.clear();
        pendingSet.names.push_back(journal);
        for (const ReplacedFile *file : files) {
            pendingSet.names.push_back(file->tempName_);
            pendingSet.names.push_back(file->target_);
        }
        pendingSet.journal = pendingSet.names[0].constData();
        pendingSet.temps.clear();
        pendingSet.targets.clear();
        for (std::size_t i = 1; i + 1 < pendingSet.names.size(); i += 2) {
            pendingSet.temps.push_back(pendingSet.names[i].constData());
            pendingSet.targets.push_back(pendingSet.names[i + 1].constData());
        }
        pendingArmed = pendingSet.dirFd >= 0;
        if (!WriteJournal(files.front()->dirFd_, files.front()->folder_, lines, journal)) {
            const QString reason = SystemReason(errno);
            DisarmPendingSet();
            for (ReplacedFile *file : files)
                file->Fail(reason);
            return false;
        }
        for (ReplacedFile *file : files)
            UnregisterTemporary(file->slot_);
    }
    bool all = true;
    for (ReplacedFile *file : files) {
        if (!all && !journal.isEmpty()) {
            // The journal holds the rest of the set; the next run's sweep renames it.
            file->leftToJournal_ = true;
            file->Fail(QStringLiteral("left for the next run to complete"));
            continue;
        }
        if (!journal.isEmpty())
            file->leftToJournal_ = true; // kept should the rename fail
        // A new file takes its name at once: one step less than a temporary name and a
        // rename, and it is still whole once it appears.
        if (!asSet && !file->failed_ && !file->LinkAsTarget())
            file->Name();
        if (file->committed_)
            continue;
        if (file->failed_ || !file->Rename())
            all = false;
    }
    // Each folder once, after its last rename, so that every rename survives a power cut.
    std::vector<QByteArray> synced;
    for (ReplacedFile *file : files) {
        if (syncFolders && file->dirFd_ >= 0 &&
            std::find(synced.begin(), synced.end(), file->folder_) == synced.end()) {
            ::fsync(file->dirFd_);
            synced.push_back(file->folder_);
        }
    }
    if (!journal.isEmpty() && all)
        ::unlinkat(files.front()->dirFd_, journal.constData(), 0);
    DisarmPendingSet();
    for (ReplacedFile *file : files)
        file->Discard();
    return all;
}

int SweepStaleTemporaries(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    const int dirFd = ::open(native.constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    // Only names of this tool's patterns are kept: a folder of 20,000 reports would otherwise
    // be listed whole, with a file-information record for each.
    QStringList names;
    if (const int listFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0); listFd >= 0) {
        if (DIR *listing = ::fdopendir(listFd)) {
            while (const dirent *entry = ::readdir(listing)) {
                const char *name = entry->d_name;
                if (std::strncmp(name, ".vrk-", 5) == 0 || std::strncmp(name, "VRK_", 4) == 0)
                    names.append(QFile::decodeName(name));
            }
            ::closedir(listing);
        } else {
            ::close(listFd);
        }
    }
    const auto stale = [](const QRegularExpression &pattern, const QString &name) {
        const QRegularExpressionMatch match = pattern.match(name);
        return match.hasMatch() && !ProcessRunning(match.captured(1).toLongLong());
    };
    int swept = 0;
    // Journals first: they may name temporary files that are still to be renamed.
    for (const QString &name : names) {
        const QByteArray entry = QFile::encodeName(name);
        if (stale(JournalPattern(), name) && IsRegularEntry(dirFd, entry)) {
            CompleteJournal(dirFd, entry);
            ::unlinkat(dirFd, entry.constData(), 0);
            ++swept;
        }
    }
    for (const QString &name : names) {
        const QByteArray entry = QFile::encodeName(name);
        const bool ours =
            stale(TemporaryPattern(), name) || EarlierTemporaryPattern().match(name).hasMatch();
        if (ours && IsRegularEntry(dirFd, entry) && ::unlinkat(dirFd, entry.constData(), 0) == 0)
            ++swept;
    }
    ::close(dirFd);
    return swept;
}

void LeaveCleanupSignalsToOtherThreads()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&signals, signal);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void UseNamedTemporaries(bool named)
{
    namedOnly = named;
}

bool SyncFolder(const QString &folder, QString *error)
{
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL);
    if (!ok && error)
        *error = SystemReason(errno);
    if (fd >= 0)
        ::close(fd);
    return ok;
}

} // namespace vrk
