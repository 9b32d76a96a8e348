#include "EpdClassification.h"

#include "core/EngineTable.h"
#include "core/FileFaults.h"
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
#include <cstring>
#include <string_view>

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

// Bits of the class tests: one per piece class (in class order), two for the pawn halves, and
// one for " O", which still needs its "-".
constexpr unsigned KingBit = 1u << EpdKing;
constexpr unsigned PawnAtoDBit = 1u << 5;
constexpr unsigned PawnEtoHBit = 1u << 6;
constexpr unsigned CastleBit = 1u << 7;

constexpr std::array<unsigned char, 256> MakeMoveLetterBits()
{
    std::array<unsigned char, 256> bits{};
    bits['K'] = KingBit;
    bits['Q'] = 1u << EpdQueen;
    bits['R'] = 1u << EpdRook;
    bits['B'] = 1u << EpdBishop;
    bits['N'] = 1u << EpdKnight;
    for (char file = 'a'; file <= 'd'; ++file)
        bits[static_cast<unsigned char>(file)] = PawnAtoDBit;
    for (char file = 'e'; file <= 'h'; ++file)
        bits[static_cast<unsigned char>(file)] = PawnEtoHBit;
    bits['O'] = CastleBit;
    return bits;
}
constexpr std::array<unsigned char, 256> MoveLetterBits = MakeMoveLetterBits();

} // namespace

namespace {

// ClassifyBits of a line with " bm " but no ";" after it.
constexpr int OperandWithoutEnd = -2;

// The classes of a line as bits (bit k for class k up to the knight, PawnAtoDBit and
// PawnEtoHBit each for one entry in the pawn list), or -1 without " bm ", OperandWithoutEnd
// without a ";" after it; `trimmed` is then the trimmed line.
int ClassifyBits(QByteArrayView line, QByteArrayView &trimmed)
{
    const char *const begin = line.data();
    const char *const end = begin + line.size();
    const char *const blank = FindBlankBm(begin, end);
    if (!blank)
        return -1;

    // The operand runs from "bm" to the first ";". Every class test is a blank followed by the
    // first letter of a move, so one pass over the operand does them all, by table.
    const char *const from = blank + 1;
    unsigned bits = 0;
    const char *at = from;
    for (; at + 1 < end; ++at) {
        const char c = *at;
        if (c == ';')
            break;
        if (c == ' ')
            bits |= MoveLetterBits[static_cast<unsigned char>(at[1])];
    }
    if (*at != ';')
        return OperandWithoutEnd;
    const char *const stop = at;
    if (bits & CastleBit) {
        // " O" counts only as " O-" (castling); p[2] is inside the line: p[1] is not the ";".
        bits &= ~CastleBit;
        for (const char *p = from; p + 1 < stop; ++p) {
            if (p[0] == ' ' && p[1] == 'O' && p[2] == '-')
                bits |= KingBit;
        }
    }

    trimmed = TrimmedView(line);
    return static_cast<int>(bits);
}

} // namespace

std::optional<EpdLineClasses> ClassifyLine(QByteArrayView line)
{
    EpdLineClasses found;
    const int bits = ClassifyBits(line, found.line);
    if (bits < 0)
        return std::nullopt;
    for (int c = 0; c < EpdPawn; ++c)
        found.times[c] = (bits >> c) & 1;
    found.times[EpdPawn] = int((bits & PawnAtoDBit) != 0) + int((bits & PawnEtoHBit) != 0);
    return found;
}

namespace {

// Blocks of a class list grow from small (a few lines stay cheap) to large (few writes, few
// allocations).
constexpr qsizetype FirstBlockSize = 64 << 10;
constexpr qsizetype LargestBlockSize = 8 << 20;

} // namespace

EpdLineList::~EpdLineList()
{
    for (const Block_ &block : blocks_)
        delete[] block.data;
}

void EpdLineList::Append(QByteArrayView line)
{
    const qsizetype size = line.size();
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < size + 2) {
        const size_t doublings = std::min<size_t>(blocks_.size(), 7);
        qsizetype blockSize = std::min(FirstBlockSize << doublings, LargestBlockSize);
        blockSize = std::max(blockSize, size + 2); // a long line gets a block of its own
        blocks_.push_back({new char[static_cast<size_t>(blockSize)], blockSize, 0});
    }
    Block_ &block = blocks_.back();
    char *at = block.data + block.used;
    if (size > 0)
        std::memcpy(at, line.data(), static_cast<size_t>(size));
    at[size] = '\r';
    at[size + 1] = '\n';
    block.used += size + 2;
    if ((count_ & (IndexChunk - 1)) == 0 &&
        static_cast<size_t>(count_ >> IndexChunkShift) == index_.size())
        index_.emplace_back(new QByteArrayView[IndexChunk]);
    index_.back()[count_ & (IndexChunk - 1)] = QByteArrayView(at, size);
    ++count_;
}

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
    bool Write(int c, QByteArrayView bytes)
    {
        if (failed_ || !files_[c]->Write(bytes))
            failed_ = true;
        return !failed_;
    }
    bool Failed() const { return failed_; }

    // Replaces all six or none; on failure names the file at fault in `result`.
    bool Commit(EpdClassifyResult &result)
    {
        std::array<ReplacedFile *, EpdClassCount> files{};
        for (int c = 0; c < EpdClassCount; ++c) {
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
    std::array<std::unique_ptr<ReplacedFile>, EpdClassCount> files_;
    bool failed_ = false;
};

// The output files of a streamed classification, filled while the input is read.
class StreamedOutputs
{
public:
    explicit StreamedOutputs(const QString &folder) : set_(folder)
    {
        for (int c = 0; c < EpdClassCount; ++c)
            buffers_[c].reset(new char[BufferSize]);
    }

    void Add(int c, QByteArrayView line)
    {
        if (set_.Failed())
            return;
        ++counts_[c];
        const qsizetype size = line.size() + 2;
        if (used_[c] + size > BufferSize)
            Flush(c);
        if (size > BufferSize) {
            // A line longer than the buffer goes out on its own.
            if (set_.Write(c, line))
                set_.Write(c, "\r\n");
            return;
        }
        char *at = buffers_[c].get() + used_[c];
        std::memcpy(at, line.data(), static_cast<size_t>(line.size()));
        at[line.size()] = '\r';
        at[line.size() + 1] = '\n';
        used_[c] += size;
    }

    void Finish(EpdClassifyResult &result)
    {
        for (int c = 0; c < EpdClassCount; ++c)
            Flush(c);
        if (!set_.Commit(result)) {
            result.status = EpdClassifyResult::OutputFailed;
            return;
        }
        for (int c = 0; c < EpdClassCount; ++c)
            result.linesWritten[c] = counts_[c];
    }

private:
    static constexpr qsizetype BufferSize = 1 << 20;

    void Flush(int c)
    {
        if (used_[c] > 0)
            set_.Write(c, QByteArrayView(buffers_[c].get(), used_[c]));
        used_[c] = 0;
    }

    OutputSet set_;
    std::array<std::unique_ptr<char[]>, EpdClassCount> buffers_;
    std::array<qsizetype, EpdClassCount> used_{};
    std::array<qint64, EpdClassCount> counts_{};
};

} // namespace

EpdClassifyResult::Status EpdClassification::WriteOutputs(EpdClassifyResult &result,
                                                          const Pump &pump)
{
    OutputSet set(outputFolder_);
    for (int c = 0; c < EpdClassCount && !set.Failed(); ++c) {
        const EpdLineList &list = classes_[c];
        for (qsizetype b = 0; b < list.BlockCount() && set.Write(c, list.Block(b)); ++b)
            pump();
    }
    if (!set.Commit(result))
        return EpdClassifyResult::OutputFailed;
    for (int c = 0; c < EpdClassCount; ++c)
        result.linesWritten[c] = classes_[c].Count();
    return EpdClassifyResult::Finished;
}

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
    std::optional<StreamedOutputs> streamed;
    if (storage_ == EpdLineStorage::Streamed)
        streamed.emplace(outputFolder_);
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
        StoreLineReader reader(file);
        QByteArrayView line;
        qint64 counter = 0;
        qint64 lineNumber = 0;
        // Files read so far and the bytes read of this one, of every file listed now.
        const double fileBytes = static_cast<double>(std::max<qint64>(file.size(), 1));
        const auto fractionDone = [&] {
            return (result.filesRead + static_cast<double>(file.pos()) / fileBytes) /
                   static_cast<double>(result.filesRead + input_.size());
        };
        while (reader.ReadLine(line)) {
            pump.Report(fractionDone());
            pump();
            QByteArrayView trimmed;
            ++lineNumber;
            int bits = ClassifyBits(line, trimmed);
            if (bits == OperandWithoutEnd && result.linesWithoutOperandEnd++ == 0) {
                result.firstWithoutOperandEnd = entry.path;
                result.firstWithoutOperandEndLine = lineNumber;
            }
            if (bits < 0)
                continue;
            if (progress)
                progress(counter);
            ++counter;
            // In class order; each pawn half that matched adds one pawn entry.
            while (bits) {
                const int c = std::min(std::countr_zero(static_cast<unsigned>(bits)), int(EpdPawn));
                bits &= bits - 1;
                if (streamed)
                    streamed->Add(c, trimmed);
                else
                    classes_[c].Append(trimmed);
                ++result.linesAdded[c];
                ++unpublished_;
            }
            if (unpublished_ >= PublishBatch)
                Publish();
        }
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

    if (streamed) {
        streamed->Finish(result);
        return result;
    }
    const EpdClassifyResult::Status written = WriteOutputs(result, pump);
    if (written != EpdClassifyResult::Finished)
        result.status = written;
    return result;
}

} // namespace vrk
