#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <span>

namespace vrk {

/// A file replaced whole: the bytes go to a temporary file in the target's folder (unnamed,
/// O_TMPFILE, where the file system allows it; else ".vrk-<pid>-<random>.tmp", removed on
/// SIGINT, SIGTERM and SIGHUP), which takes the target's place by one rename once every byte is
/// written and on the disk. So the target is always the old file or the new one, whole, never
/// missing; a replaced file keeps its permissions, and a symbolic link keeps pointing where it
/// did (the file it names is replaced). The reports and the EPD outputs are written with it.
class ReplacedFile
{
public:
    explicit ReplacedFile(QString path);
    /// Discards the temporary file unless it was committed.
    ~ReplacedFile();
    Q_DISABLE_COPY_MOVE(ReplacedFile)

    const QString &Path() const { return path_; }

    /// Creates the temporary file.
    bool Open();
    /// Appends bytes (through the write-fault seam of FileFaults.h); false, and nothing more is
    /// written, once a step has failed.
    bool Write(QByteArrayView bytes);
    /// While held, Write starts no write-out to the disk: for bytes that may well be discarded
    /// (a save that may turn out to change nothing), which would only keep the disk from the
    /// files that are kept. Once released, the next Write starts it for every byte held.
    void HoldWriteOut(bool hold) { holdWriteOut_ = hold; }
    /// Every byte written: the file is ready for its commit.
    bool Finish();
    /// Finish, then CommitReplacedFiles for this file alone.
    bool Commit();

    bool Failed() const { return failed_; }
    /// Failed for a fault of its own, not only because another file of its set failed.
    bool FailedItself() const { return failed_ && !blamedOnOther_; }
    bool Committed() const { return committed_; }
    /// Why the first failed step failed, as the system says it ("No space left on device").
    const QString &Error() const { return error_; }

private:
    friend bool CommitReplacedFiles(std::span<ReplacedFile *const> files, bool asSet,
                                    bool syncFolders);
    friend void SyncReplacedFiles(std::span<ReplacedFile *const> files);
    bool Fail(const QString &reason);
    bool FailErrno(int code);
    void Discard();
    bool Sync();
    bool LinkAt(const QByteArray &name);
    bool LinkAsTarget();
    bool Name();
    bool Rename();

    QString path_;
    QByteArray folder_;   ///< folder of the file replaced, encoded for the system
    QByteArray target_;   ///< its name in that folder
    QByteArray tempName_; ///< the temporary file's name, once it has one
    int dirFd_ = -1;
    int fd_ = -1;
    int slot_ = -1; ///< where the signal handler finds the temporary's name
    qint64 written_ = 0;
    qint64 writtenOut_ = 0; ///< bytes whose write-out has been started
    QString error_;
    bool failed_ = false;
    bool finished_ = false;
    bool committed_ = false;
    bool blamedOnOther_ = false;
    bool replacing_ = false;     ///< the target existed when the file was opened
    bool synced_ = false;        ///< its data is on the disk
    bool leftToJournal_ = false; ///< a set's rename failed: the next sweep completes it
    bool holdWriteOut_ = false;
};

/// Commits finished files: syncs their data (one wait for all), renames each over its target,
/// then syncs each folder once. A file that fails is left as it was and gets its Error(); the
/// others are committed. With `asSet`, the files are replaced together or not at all: nothing is
/// renamed unless every file is ready, and the renames are recorded first in a journal beside
/// them, which SweepStaleTemporaries completes should the process die half-way, so the set
/// ends all old or all new. Without `syncFolders` the folders are not synced: a caller that
/// commits many batches into one folder syncs it once after the last (SyncFolder). True when
/// every file was committed.
bool CommitReplacedFiles(std::span<ReplacedFile *const> files, bool asSet = false,
                         bool syncFolders = true);

/// The first step of CommitReplacedFiles: the data of the finished files on the disk (one sync
/// of their file system for many files of one folder). A caller may sync one batch while it
/// commits the one before; the commit then does not sync them again.
void SyncReplacedFiles(std::span<ReplacedFile *const> files);

/// Run at the start of a writing run in `folder`: completes the replacements of a set that a
/// killed run had begun, and removes the temporary files that killed runs of this tool left
/// (of processes no longer running, and the patterns of earlier versions,
/// ".vrk-report-XXXXXXXX.tmp" and "VRK_*.epd.newXXXXXXXX"). Returns the number of files
/// removed or completed.
int SweepStaleTemporaries(const QString &folder);

/// Called first on a helper thread that writes replaced files: SIGINT, SIGTERM and SIGHUP are
/// then handled on the program's own threads, and the handler waits while a helper gives a
/// temporary file its name, so that no name is made after the handler removed the others.
void LeaveCleanupSignalsToOtherThreads();

/// Test seam: Open then uses named temporary files, as on a file system without O_TMPFILE.
void UseNamedTemporaries(bool named);

/// Makes a rename or a new file in the folder survive a power cut (fsync of the folder).
/// False, with the reason, when the system refuses.
bool SyncFolder(const QString &folder, QString *error = nullptr);

} // namespace vrk
