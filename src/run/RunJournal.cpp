/*
 * Keeps the finished positions of a run in a text file, so that an interrupted run can continue.
 * Open either creates the file with a header line or checks that header and loads the records into
 * done_; Append then adds one record to both the map and the file, and Remove deletes the file at
 * the end. RecordLine and ParseRecord are each other's inverse and must change together, along
 * with the header text if the format changes.
 */
#include "RunJournal.h"

#include "core/FileFaults.h"
#include "core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vrk::run {

namespace {

constexpr char Magic[] = "VRK run journal 1";

// Fields are separated by tabs; a tab, line end or backslash inside one is escaped.
QByteArray Escape(const QString &text)
{
    // The line is later split at raw tabs and line feeds, so none may be left inside a field. The
    // backslash is escaped too, to keep the mapping reversible.
    QByteArray out;
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reads pairs from left to right, so an escaped backslash followed by the letter t gives back
// those two characters and not a tab. A lone backslash at the end is kept.
QString Unescape(QByteArrayView field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char next = field[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return QString::fromUtf8(out);
}

} // namespace

QString JournalKey(const QString &engine, int suite, int line)
{
    return engine + u'\t' + QString::number(suite) + u'\t' + QString::number(line);
}

RunJournal::~RunJournal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QByteArray RunJournal::RecordLine(const QString &key, const PositionOutcome &o)
{
    // The key ends in suite and line; the engine's name before them may hold anything.
    const qsizetype lineAt = key.lastIndexOf(u'\t');
    const qsizetype suiteAt = key.lastIndexOf(u'\t', lineAt - 1);
    QByteArray line = "P";
    line += '\t' + Escape(key.left(suiteAt));
    line += '\t' + Escape(key.mid(suiteAt + 1, lineAt - suiteAt - 1));
    line += '\t' + Escape(key.mid(lineAt + 1));
    for (const qint64 number :
         {qint64(o.solved), o.foundMs, o.searchMs, o.points, o.maxPoints, qint64(o.depth), o.nodes})
        line += '\t' + QByteArray::number(number);
    line += '\t' + Escape(QString::fromLatin1(o.score));
    line += '\t' + Escape(o.played);
    line += '\t' + Escape(o.failure);
    return line + '\n';
}

// The outcome may be partly filled when this returns false; `key` is set only on success.
bool RunJournal::ParseRecord(QByteArrayView line, QString &key, PositionOutcome &o)
{
    const QList<QByteArray> fields = line.toByteArray().split('\t');
    // The "P", three key fields, seven numbers and three texts make 14. Escaped tabs do not split,
    // so the count holds for any text.
    if (fields.size() != 14 || fields[0] != "P")
        return false;
    bool ok = true;
    bool all = true;
    // `ok` is overwritten by each conversion, so `all` gathers whether every one succeeded.
    const auto number = [&](int i) {
        const qint64 value = fields[i].toLongLong(&ok);
        all = all && ok;
        return value;
    };
    bool suiteOk = false, lineOk = false;
    const int suite = fields[2].toInt(&suiteOk);
    const int lineNumber = fields[3].toInt(&lineOk);
    o.solved = number(4) != 0;
    o.foundMs = number(5);
    o.searchMs = number(6);
    o.points = number(7);
    o.maxPoints = number(8);
    o.depth = int(number(9));
    o.nodes = number(10);
    o.score = Unescape(fields[11]).toLatin1();
    o.played = Unescape(fields[12]);
    o.failure = Unescape(fields[13]);
    if (!all || !suiteOk || !lineOk)
        return false;
    key = JournalKey(Unescape(fields[1]), suite, lineNumber);
    return true;
}

bool RunJournal::Open(const QString &path, const QByteArray &fingerprint, bool resume,
                      QString &error)
{
    path_ = path;
    done_.clear();
    resumed_ = false;
    // The closing line feed is part of the comparison below, so a fingerprint that merely begins
    // like the stored one does not match.
    const QByteArray header = QByteArray(Magic) + '\t' + fingerprint + '\n';
    const QString shown = QDir::toNativeSeparators(path);
    QFile existing(path);
    if (existing.exists()) {
        if (!resume) {
            error = QStringLiteral("%1 holds the positions of an unfinished run: continue it with "
                                   "--resume, or delete the file to start again")
                        .arg(shown);
            return false;
        }
        // Bounded and only a regular file: a FIFO in its place must not hang the run.
        QByteArray bytes;
        if (const std::optional<FileFailure> failure = ReadWholeFile(path, bytes)) {
            error = failure->Text();
            return false;
        }
        if (!bytes.startsWith(header)) {
            error = QStringLiteral("%1 was written by a run of other engines, options, limit or "
                                   "suites: resume only with the same arguments")
                        .arg(shown);
            return false;
        }
        // A line cut short by a kill while it was written is not a record.
        const QList<QByteArray> lines = bytes.mid(header.size()).split('\n');
        // The piece after the last line feed is left out: it is empty in a complete file and a cut
        // record otherwise. Lines that do not parse are skipped, so their positions count as not
        // done. If a key occurs twice, the later record wins.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QString key;
            PositionOutcome outcome;
            if (ParseRecord(lines[i], key, outcome))
                done_.insert(key, outcome);
        }
        fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd_ < 0) {
            error =
                QStringLiteral("%1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        resumed_ = true;
        // Ends the cut record, so that the next one starts on a line of its own instead of being
        // glued to it.
        if (!bytes.endsWith('\n'))
            return WriteAllFd(fd_, "\n", error);
        return true;
    }
    // O_EXCL makes this fail if a file has appeared since the check above, rather than write into
    // it.
    fd_ = ::open(QFile::encodeName(path).constData(),
                 O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = QStringLiteral("%1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!WriteAllFd(fd_, header, error)) {
        error = QStringLiteral("%1: %2").arg(shown, error);
        return false;
    }
    return true;
}

bool RunJournal::Append(const QString &key, const PositionOutcome &outcome, QString &error)
{
    if (fd_ < 0) {
        error = QStringLiteral("the journal is not open");
        return false;
    }
    // The map takes the outcome before the write, so Done() contains it even when false is
    // returned.
    done_.insert(key, outcome);
    // One write per record: a kill leaves whole lines and at most one cut one.
    if (!WriteAllFd(fd_, RecordLine(key, outcome), error)) {
        error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path_), error);
        return false;
    }
    return true;
}

void RunJournal::Remove()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Reset so that a later Append reports a closed journal and the destructor does not close the
    // descriptor again.
    fd_ = -1;
    QFile::remove(path_);
}

} // namespace vrk::run
