#include "EpdClassification.h"

#include "core/EngineTable.h"
#include "core/FileFaults.h"
#include "core/OrderedWorkers.h"
#include "core/Pieces.h"
#include "core/ReplacedFile.h"
#include "core/StoreEncoding.h"
#include "core/Trim.h"
#include "core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace vrk {

QString OperandWithoutEndText(const EpdClassifyResult &result)
{
    const QString file = QDir::toNativeSeparators(result.firstWithoutOperandEnd);
    if (result.linesWithoutOperandEnd == 1)
        return QStringLiteral("1 line with \" bm \" but no \";\" after it was skipped (line %1 of "
                              "%2)")
            .arg(result.firstWithoutOperandEndLine)
            .arg(file);
    return QStringLiteral("%1 lines with \" bm \" but no \";\" after it were skipped (the first "
                          "is line %2 of %3)")
        .arg(result.linesWithoutOperandEnd)
        .arg(result.firstWithoutOperandEndLine)
        .arg(file);
}

QString EpdOutputFileName(int epdClass)
{
    static const char *const names[EpdClassCount] = {
        "VRK_King.epd",   "VRK_Queen.epd",  "VRK_Rook.epd",
        "VRK_Bishop.epd", "VRK_Knight.epd", "VRK_Pawn.epd",
    };
    return QString::fromLatin1(names[epdClass]);
}

namespace {

// Position of the first " bm " in the text. Searches for the "m", which is rare in EPD lines
// (the position part never holds one), instead of for each of the many blanks.
const char *FindBlankBm(const char *begin, const char *end)
{
    const char *at = begin + std::min<qsizetype>(2, end - begin);
    while (at < end) {
        const void *m = std::memchr(at, 'm', static_cast<size_t>(end - at));
        if (!m)
            break;
        const char *found = static_cast<const char *>(m);
        if (found + 1 < end && found[1] == ' ' && found[-1] == 'b' && found[-2] == ' ')
            return found - 2;
        at = found + 1;
    }
    return nullptr;
}

// The classes of a line as bits: bit k for class k up to the knight, and one bit for each
// pawn half, each of which adds one entry to the pawn list.
constexpr unsigned PawnAtoDBit = 1u << EpdPawn;
constexpr unsigned PawnEtoHBit = 1u << (EpdPawn + 1);

enum LineKind : unsigned char
{
    NoOperand,
    Operand,           ///< classified, perhaps into no class
    OperandWithoutEnd, ///< " bm " but no ";" after it
};

// The kind of a line; for an operand also its classes and the trimmed line.
LineKind ClassifyBits(QByteArrayView line, unsigned &bits, QByteArrayView &trimmed)
{
    const char *const begin = line.data();
    const char *const end = begin + line.size();
    const char *const blank = FindBlankBm(begin, end);
    if (!blank)
        return NoOperand;

    // The operand runs from "bm" to the first ";". Every class test is a blank followed by the
    // first letter of a move, so one pass over the operand does them all.
    bits = 0;
    const char *at = blank + 1;
    for (; at + 1 < end && *at != ';'; ++at) {
        if (*at != ' ')
            continue;
        switch (at[1]) {
        case 'K':
            bits |= 1u << EpdKing;
            break;
        case 'O': // castling: only " O-"
            if (at + 2 < end && at[2] == '-')
                bits |= 1u << EpdKing;
            break;
        case 'Q':
            bits |= 1u << EpdQueen;
            break;
        case 'R':
            bits |= 1u << EpdRook;
            break;
        case 'B':
            bits |= 1u << EpdBishop;
            break;
        case 'N':
            bits |= 1u << EpdKnight;
            break;
        case 'a':
        case 'b':
        case 'c':
        case 'd':
            bits |= PawnAtoDBit;
            break;
        case 'e':
        case 'f':
        case 'g':
        case 'h':
            bits |= PawnEtoHBit;
            break;
        default:
            break;
        }
    }
    if (*at != ';') {
        bits = 0;
        return OperandWithoutEnd;
    }
    trimmed = TrimmedView(line);
    return Operand;
}

} // namespace

std::optional<EpdLineClasses> ClassifyLine(QByteArrayView line)
{
    EpdLineClasses found;
    unsigned bits = 0;
    if (ClassifyBits(line, bits, found.line) != Operand)
        return std::nullopt;
    for (int c = 0; c < EpdPawn; ++c)
        found.times[c] = (bits >> c) & 1;
    found.times[EpdPawn] = int((bits & PawnAtoDBit) != 0) + int((bits & PawnEtoHBit) != 0);
    return found;
}

void EpdLineList::Append(QByteArrayView entries)
{
    // A new block when these do not fit; a batch longer than a block gets one of its own.
    constexpr qsizetype BlockBytes = 8 << 20;
    if (blocks_.empty() || blocks_.back().size() + entries.size() > BlockBytes) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(BlockBytes, entries.size()));
    }
    QByteArray &block = blocks_.back();
    const auto index = static_cast<quint32>(blocks_.size() - 1);
    const qsizetype base = block.size();
    block.append(entries);
    const char *const data = entries.data();
    for (qsizetype at = 0; at < entries.size();) {
        entries_.push_back({index, static_cast<quint32>(base + at)});
        const void *lf = std::memchr(data + at, '\n', static_cast<size_t>(entries.size() - at));
        at = static_cast<const char *>(lf) - data + 1;
    }
}

namespace {

// Entries of one class as the bytes of the output file: each line followed by CR LF. Keeps its
// room from one batch to the next.
class EntryBytes
{
public:
    void Clear() { size_ = 0; }
    void Add(QByteArrayView line)
    {
        const qsizetype size = line.size();
        if (size_ + size + 2 > capacity_)
            Grow(size_ + size + 2);
        char *const at = data_.get() + size_;
        std::memcpy(at, line.data(), static_cast<size_t>(size));
        at[size] = '\r';
        at[size + 1] = '\n';
        size_ += size + 2;
    }
    QByteArrayView View() const { return {data_.get(), size_}; }

private:
    void Grow(qsizetype needed)
    {
        capacity_ = std::max(needed, 2 * capacity_);
        std::unique_ptr<char[]> grown(new char[static_cast<size_t>(capacity_)]);
        if (size_ > 0)
            std::memcpy(grown.get(), data_.get(), static_cast<size_t>(size_));
        data_ = std::move(grown);
    }

    std::unique_ptr<char[]> data_;
    qsizetype size_ = 0;
    qsizetype capacity_ = 0;
};

// A piece of the input, whole lines, classified on its own: the kind of each line, and for
// each class the entries it adds as the bytes of the output file.
struct Part
{
    QByteArrayView text; ///< valid only while it is being classified
    qsizetype bytes = 0;
    std::vector<LineKind> kinds;
    std::array<EntryBytes, EpdClassCount> entries;
    std::array<qint64, EpdClassCount> added{};
};

void ClassifyPart(Part &part)
{
    part.kinds.clear();
    for (EntryBytes &entries : part.entries)
        entries.Clear();
    part.added = {};
    const char *at = part.text.data();
    const char *const end = at + part.text.size();
    while (at < end) {
        const void *lf = std::memchr(at, '\n', static_cast<size_t>(end - at));
        const char *const lineEnd = lf ? static_cast<const char *>(lf) : end;
        unsigned bits = 0;
        QByteArrayView trimmed;
        part.kinds.push_back(ClassifyBits(QByteArrayView(at, lineEnd), bits, trimmed));
        // In class order; each pawn half that matched adds one pawn entry.
        while (bits) {
            const int c = std::min(std::countr_zero(bits), int(EpdPawn));
            bits &= bits - 1;
            part.entries[c].Add(trimmed);
            ++part.added[c];
        }
        at = lineEnd + 1;
    }
}

// The lines of one read, cut into parts for the threads.
struct Batch
{
    std::vector<std::unique_ptr<Part>> parts; ///< kept, with their room, from one read to the next
    size_t used = 0;
};

// Below this a piece is not worth a thread of its own (real suites are a few kilobytes).
constexpr qsizetype MinPartBytes = 256 << 10;
// One read (ReadBytes) makes about eight parts of MinPartBytes: more threads would idle.
constexpr int MaxThreads = 8;
// Bytes read at a time: a few parts' worth for each thread.
constexpr qsizetype ReadBytes = 2 << 20;

unsigned ThreadCount()
{
    static const unsigned count = unsigned(std::min(WorkThreads(), MaxThreads));
    return count;
}

void Split(QByteArrayView lines, Batch &batch)
{
    const qsizetype count = std::clamp<qsizetype>(lines.size() / MinPartBytes, 1, ThreadCount());
    if (batch.parts.size() < static_cast<size_t>(count))
        batch.parts.resize(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        if (!batch.parts[size_t(i)])
            batch.parts[size_t(i)] = std::make_unique<Part>();
    }
    batch.used = 0;
    if (lines.isEmpty())
        return;
    const std::vector<qsizetype> cuts = CutAtLineFeeds(lines.data(), lines.size(), int(count));
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        Part &part = *batch.parts[batch.used++];
        part.text = lines.sliced(cuts[i], cuts[i + 1] - cuts[i]);
        part.bytes = part.text.size();
    }
}

// Classifies the parts of a batch on a few threads while the calling thread takes and writes
// the batch before it, so reading, classifying and writing overlap. The threads touch only the
// parts: the lists, the files and the pump stay with the calling thread. Until a batch of
// several parts comes (real suites are one part), the calling thread classifies and none is
// started. Destroying it (also while a pump's exception unwinds) drops what no thread has
// begun and waits for the rest.
class PartWorkers
{
public:
    // The batch's parts stay with the threads until Wait returns.
    void Start(Batch &batch)
    {
        if (batch.used > 1 && !workers_)
            workers_.emplace(int(ThreadCount()),
                             [](Part &part, NoScratch &) { ClassifyPart(part); });
        batch_ = &batch;
        if (workers_) {
            for (size_t i = 0; i < batch.used; ++i)
                workers_->Submit(std::move(batch.parts[i]));
        }
    }

    // The batch given to Start, classified.
    void Wait()
    {
        Batch &batch = *std::exchange(batch_, nullptr);
        for (size_t i = 0; i < batch.used; ++i) {
            if (workers_)
                batch.parts[i] = workers_->Next(true);
            else
                ClassifyPart(*batch.parts[i]);
        }
    }

private:
    struct NoScratch
    {
    };

    Batch *batch_ = nullptr;
    std::optional<OrderedWorkers<Part, NoScratch>> workers_;
};

} // namespace

EpdClassification::EpdClassification(EpdLineStorage storage) : storage_(storage) {}

EpdClassification::~EpdClassification() = default;

void EpdClassification::Insert(EpdList list, const std::function<void()> &change)
{
    const qsizetype at = Count(list);
    if (listener_.aboutToInsert)
        listener_.aboutToInsert(list, at, at);
    change();
    if (listener_.inserted)
        listener_.inserted(list);
}

void EpdClassification::Remove(EpdList list, qsizetype row, const std::function<void()> &change)
{
    if (listener_.aboutToRemove)
        listener_.aboutToRemove(list, row, row);
    change();
    if (listener_.removed)
        listener_.removed(list);
}

void EpdClassification::Publish()
{
    unpublished_ = 0;
    for (int c = 0; c < EpdClassCount; ++c) {
        const qsizetype total = classes_[c].Count();
        if (published_[c] == total)
            continue;
        const EpdList list = EpdClassList(c);
        if (listener_.aboutToInsert)
            listener_.aboutToInsert(list, published_[c], total - 1);
        published_[c] = total;
        if (listener_.inserted)
            listener_.inserted(list);
    }
}

qsizetype EpdClassification::Count(EpdList list) const
{
    switch (list) {
    case EpdList::Input:
        return input_.size();
    case EpdList::Processed:
        return processed_.size();
    default:
        return published_[static_cast<int>(list) - 1];
    }
}

QString EpdClassification::Text(EpdList list, qsizetype row) const
{
    if (row < 0 || row >= Count(list))
        return {};
    switch (list) {
    case EpdList::Input:
        return input_[row].path;
    case EpdList::Processed:
        return processed_[row];
    default:
        return DecodeStoreBytes(classes_[static_cast<int>(list) - 1].Line(row));
    }
}

bool EpdClassification::AddEpdFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    for (const InputEntry &entry : std::as_const(input_)) {
        if (entry.path.compare(path, Qt::CaseInsensitive) == 0)
            return false;
    }
    for (const QString &done : std::as_const(processed_)) {
        if (done.compare(path, Qt::CaseInsensitive) == 0)
            return false;
    }
    Insert(EpdList::Input, [&] { input_.append({nextId_++, path}); });
    return true;
}

bool EpdClassification::RemoveEpdFile(qsizetype index)
{
    if (index < 0 || index >= input_.size())
        return false;
    Remove(EpdList::Input, index, [&] { input_.removeAt(index); });
    return true;
}

void EpdClassification::FixEpdOutputFolder(const QString &folder)
{
    outputFolder_ = folder;
    if (!outputFolder_.isEmpty() && !outputFolder_.endsWith(u'/'))
        outputFolder_ += u'/';
    outputFolderFixed_ = true;
}

namespace {

// The six output files as one set: each is written to a temporary file, and only when all six
// are complete do they replace the old files together (ReplacedFile's set commit), so after a
// failure or a kill the folder holds the old six or the new six, never a mix.
class OutputSet
{
public:
    explicit OutputSet(const QString &folder)
    {
        for (int c = 0; c < EpdClassCount; ++c) {
            files_[c] = std::make_unique<ReplacedFile>(folder + EpdOutputFileName(c));
            if (!failed_ && !files_[c]->Open())
                failed_ = true;
        }
    }
    // Gathers each file's bytes into pieces of half a megabyte: written as the many smaller pieces
    // they arrive in, the six files took clearly longer to reach the disk.
    void Write(int c, QByteArrayView bytes)
    {
        std::string &piece = pieces_[c];
        if (piece.size() + static_cast<size_t>(bytes.size()) > PieceBytes)
            Flush(c);
        if (bytes.size() >= qsizetype(PieceBytes))
            WriteNow(c, bytes);
        else
            piece.append(bytes.data(), static_cast<size_t>(bytes.size()));
    }

    // Replaces all six or none; on failure names the file at fault in `result`.
    bool Commit(EpdClassifyResult &result)
    {
        std::array<ReplacedFile *, EpdClassCount> files{};
        for (int c = 0; c < EpdClassCount; ++c) {
            Flush(c);
            files[c] = files_[c].get();
            if (!failed_ && !files[c]->Finish())
                failed_ = true;
        }
        if (!failed_ && CommitReplacedFiles(files, true))
            return true;
        failed_ = true;
        const ReplacedFile *culprit = files[0];
        for (const ReplacedFile *file : files) {
            if (file->FailedItself()) {
                culprit = file;
                break;
            }
        }
        result.output = {culprit->Path(), culprit->Error()};
        return false;
    }

private:
    static constexpr size_t PieceBytes = 512 << 10;

    void WriteNow(int c, QByteArrayView bytes)
    {
        if (!failed_ && !bytes.isEmpty() && !files_[c]->Write(bytes))
            failed_ = true;
    }
    void Flush(int c)
    {
        WriteNow(c, pieces_[c]);
        pieces_[c].clear();
    }

    std::array<std::unique_ptr<ReplacedFile>, EpdClassCount> files_;
    std::array<std::string, EpdClassCount> pieces_;
    bool failed_ = false;
};

// Writes batches into the six files in their order on a thread of its own, one at a time, so
// that the calling thread reads and takes the next batch meanwhile. Until a batch of several
// parts comes (real suites are one part), it writes on the calling thread and starts none.
// Destroying it (also while a pump's exception unwinds) waits for the batch being written.
class BatchWriter
{
public:
    explicit BatchWriter(OutputSet &outputs) : outputs_(outputs) {}
    Q_DISABLE_COPY_MOVE(BatchWriter)
    ~BatchWriter()
    {
        Wait();
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // Waits for the batch before, then writes this one, which stays untouched until the next
    // Write or Wait returns.
    void Write(const Batch &batch)
    {
        if (!thread_.joinable()) {
            if (batch.used <= 1 || !Started()) {
                WriteNow(batch);
                return;
            }
        }
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [&] { return !job_; });
            job_ = &batch;
        }
        wake_.notify_all();
    }

    void Wait()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return !job_; });
    }

private:
    // Starts the thread once; false when the system gives none (then it writes on the calling
    // thread throughout).
    bool Started()
    {
        if (!tried_) {
            tried_ = true;
            try {
                thread_ = std::thread([this] { Work(); });
            } catch (const std::system_error &) {
            }
        }
        return thread_.joinable();
    }

    void WriteNow(const Batch &batch)
    {
        for (size_t i = 0; i < batch.used; ++i) {
            for (int c = 0; c < EpdClassCount; ++c)
                outputs_.Write(c, batch.parts[i]->entries[c].View());
        }
    }

    void Work()
    {
        LeaveCleanupSignalsToOtherThreads();
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || job_; });
            if (!job_)
                return;
            const Batch *batch = job_;
            lock.unlock();
            WriteNow(*batch);
            lock.lock();
            job_ = nullptr;
            idle_.notify_all();
        }
    }

    OutputSet &outputs_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    const Batch *job_ = nullptr;
    bool stop_ = false;
    bool tried_ = false;
    std::thread thread_;
};

} // namespace

EpdClassifyResult EpdClassification::ClassifyEpdFiles(const Pump &pump,
                                                      const LineProgress &progress)
{
    EpdClassifyResult result;
    if (input_.isEmpty())
        return result;

    if (processed_.isEmpty() && !outputFolderFixed_) {
        // The folder part of the first entry, with its separator (none for a bare file name,
        // which then means the current folder).
        const QString first = QDir::fromNativeSeparators(input_.first().path);
        outputFolder_ = first.left(first.lastIndexOf(u'/') + 1);
    }

    result.status = EpdClassifyResult::Finished;
    SweepStaleTemporaries(outputFolder_);
    const bool keep = storage_ == EpdLineStorage::Kept;
    OutputSet outputs(outputFolder_);
    // Every classification writes the whole lists: the lines kept from earlier ones first.
    std::array<qint64, EpdClassCount> earlier{};
    for (int c = 0; c < EpdClassCount && keep; ++c) {
        const EpdLineList &list = classes_[c];
        earlier[c] = list.Count();
        for (qsizetype b = 0; b < list.BlockCount(); ++b) {
            outputs.Write(c, list.Block(b));
            pump();
        }
    }

    // One batch read and being classified, one being taken, one being written.
    std::array<Batch, 3> batches;
    BatchWriter writer(outputs);
    while (!input_.isEmpty()) {
        // The first entry afresh for every file: entries added meanwhile are read too.
        const InputEntry entry = input_.first();
        Insert(EpdList::Processed, [&] { processed_.append(entry.path); });

        QFile file;
        if (const std::optional<FileFailure> failure = OpenRegularFile(entry.path, file)) {
            // The entry stays listed, so the next "Classify" tries it again.
            result.status = EpdClassifyResult::InputUnreadable;
            result.input = *failure;
            break;
        }
        StoreLineReader reader(file, ReadBytes);
        qint64 counter = 0;
        qint64 lineNumber = 0;
        qint64 bytesDone = 0;
        // Files read so far and the bytes read of this one, of every file listed now.
        const double fileBytes = static_cast<double>(std::max<qint64>(file.size(), 1));
        // A classified batch, line by line as if each were read now: the pump and the counter
        // for each line, its entries into the lists; then the batch to the writer.
        const auto take = [&](Batch &batch) {
            for (size_t i = 0; i < batch.used; ++i) {
                const Part &part = *batch.parts[i];
                pump.Report((result.filesRead + static_cast<double>(bytesDone) / fileBytes) /
                            static_cast<double>(result.filesRead + input_.size()));
                for (const LineKind kind : part.kinds) {
                    pump();
                    ++lineNumber;
                    if (kind == Operand) {
                        if (progress)
                            progress(counter);
                        ++counter;
                    } else if (kind == OperandWithoutEnd && result.linesWithoutOperandEnd++ == 0) {
                        result.firstWithoutOperandEnd = entry.path;
                        result.firstWithoutOperandEndLine = lineNumber;
                    }
                }
                for (int c = 0; c < EpdClassCount; ++c) {
                    const QByteArrayView entries = part.entries[c].View();
                    if (keep && !entries.isEmpty())
                        classes_[c].Append(entries);
                    result.linesAdded[c] += part.added[c];
                    unpublished_ += part.added[c];
                }
                bytesDone += part.bytes;
                if (unpublished_ >= PublishBatch)
                    Publish();
            }
            writer.Write(batch);
        };
        {
            // Destroyed before the reader whose buffer its threads read.
            PartWorkers workers;
            Batch *classified = nullptr;
            for (size_t next = 0;; next = (next + 1) % batches.size()) {
                QByteArrayView lines;
                const bool more = reader.ReadLines(lines);
                if (more) {
                    Split(lines, batches[next]);
                    workers.Start(batches[next]);
                }
                if (classified)
                    take(*classified);
                if (!more)
                    break;
                workers.Wait();
                classified = &batches[next];
            }
        }
        writer.Wait();
        Publish();
        result.linesCounted += counter;
        file.close();
        if (reader.HasError()) {
            // What was read stays in the lists; the entry stays listed like a file that
            // could not be opened.
            result.status = EpdClassifyResult::InputUnreadable;
            result.input = {entry.path, reader.ErrorString()};
            break;
        }
        ++result.filesRead;
        // Remove the entry just read if the user has not removed it meanwhile; never another.
        for (qsizetype i = 0; i < input_.size(); ++i) {
            if (input_[i].id == entry.id) {
                Remove(EpdList::Input, i, [&] { input_.removeAt(i); });
                break;
            }
        }
    }

    if (!outputs.Commit(result)) {
        result.status = EpdClassifyResult::OutputFailed;
        return result;
    }
    for (int c = 0; c < EpdClassCount; ++c)
        result.linesWritten[c] = earlier[c] + result.linesAdded[c];
    return result;
}

} // namespace vrk
