#include "EpdClassification.h"

#include "core/EngineTable.h"
#include "core/FileFaults.h"
#include "core/StoreEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace vrk {

QString EpdOutputFileName(int epdClass)
{
    static const char *const names[EpdClassCount] = {
        "VRK_King.epd",   "VRK_Queen.epd",  "VRK_Rook.epd",
        "VRK_Bishop.epd", "VRK_Knight.epd", "VRK_Pawn.epd",
    };
    return QString::fromLatin1(names[epdClass]);
}

std::optional<EpdLineClasses> ClassifyLine(const QByteArray &line)
{
    const std::string_view text(line.constData(), static_cast<size_t>(line.size()));
    const size_t blank = text.find(" bm ");
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = text.substr(blank + 1); // starts with "bm"
    const size_t semi = rest.find(';');
    if (semi == std::string_view::npos)
        return std::nullopt;
    const std::string_view operand = rest.substr(0, semi + 1);

    // One pass over the operand does all the substring tests: each of them is a blank
    // followed by the first letter of a move.
    bool king = false, queen = false, rook = false, bishop = false, knight = false;
    bool pawnAtoD = false, pawnEtoH = false;
    for (size_t i = 0; i + 1 < operand.size(); ++i) {
        if (operand[i] != ' ')
            continue;
        switch (operand[i + 1]) {
        case 'K':
            king = true;
            break;
        case 'O':
            if (i + 2 < operand.size() && operand[i + 2] == '-')
                king = true;
            break;
        case 'Q':
            queen = true;
            break;
        case 'R':
            rook = true;
            break;
        case 'B':
            bishop = true;
            break;
        case 'N':
            knight = true;
            break;
        case 'a':
        case 'b':
        case 'c':
        case 'd':
            pawnAtoD = true;
            break;
        case 'e':
        case 'f':
        case 'g':
        case 'h':
            pawnEtoH = true;
            break;
        default:
            break;
        }
    }
    EpdLineClasses found;
    found.line = TrimBytes(line);
    found.times = {king, queen, rook, bishop, knight, int(pawnAtoD) + int(pawnEtoH)};
    return found;
}

// Append-only byte storage in large blocks that never move, so views into it stay valid.
class EpdClassification::Arena
{
public:
    QByteArrayView Append(QByteArrayView bytes)
    {
        const qsizetype size = bytes.size();
        if (size == 0)
            return {};
        if (blocks_.empty() || blockSize_ - used_ < size) {
            blockSize_ = std::max(BlockSize, size);
            blocks_.emplace_back(new char[static_cast<size_t>(blockSize_)]);
            used_ = 0;
        }
        char *at = blocks_.back().get() + used_;
        std::memcpy(at, bytes.data(), static_cast<size_t>(size));
        used_ += size;
        return {at, size};
    }

private:
    static constexpr qsizetype BlockSize = 4 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    qsizetype blockSize_ = 0;
    qsizetype used_ = 0;
};

EpdClassification::EpdClassification() : arena_(std::make_unique<Arena>()) {}

EpdClassification::~EpdClassification() = default;

QByteArrayView EpdClassification::Store(QByteArrayView line)
{
    return arena_->Append(line);
}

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
    while (!input_.isEmpty()) {
        // The first entry afresh for every file: entries added meanwhile are read too.
        const InputEntry entry = input_.first();
        Insert(EpdList::Processed, [&] { processed_.append(entry.path); });

        QFile file(entry.path);
        if (!file.open(QIODevice::ReadOnly)) {
            // The entry stays listed, so the next "Classify" tries it again.
            result.status = EpdClassifyResult::InputUnreadable;
            result.input = entry.path;
            result.inputError = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(entry.path),
                                                             file.errorString());
            break;
        }
        StoreLineReader reader(file);
        QByteArray line;
        qint64 counter = 0;
        while (reader.ReadLine(line)) {
            pump();
            const std::optional<EpdLineClasses> found = ClassifyLine(line);
            if (!found)
                continue;
            if (progress)
                progress(counter);
            ++counter;
            const QByteArrayView stored = Store(found->line);
            for (int c = 0; c < EpdClassCount; ++c) {
                for (int n = 0; n < found->times[c]; ++n) {
                    classes_[c].lines_.push_back(stored);
                    ++result.linesAdded[c];
                    ++unpublished_;
                }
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
            result.input = entry.path;
            result.inputError = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(entry.path),
                                                             reader.ErrorString());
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

    const EpdClassifyResult::Status written = WriteOutputs(result, pump);
    if (written != EpdClassifyResult::Finished)
        result.status = written;
    return result;
}

EpdClassifyResult::Status EpdClassification::WriteOutputs(EpdClassifyResult &result,
                                                          const Pump &pump)
{
    constexpr qsizetype FlushAt = 1 << 20;
    QByteArray buffer;
    buffer.reserve(FlushAt + 4096);
    for (int c = 0; c < EpdClassCount; ++c) {
        const QString path = outputFolder_ + EpdOutputFileName(c);
        QSaveFile file(path);
        QString error;
        bool ok = file.open(QIODevice::WriteOnly);
        if (!ok)
            error = file.errorString();
        const EpdLineList &list = classes_[c];
        buffer.clear();
        for (qsizetype i = 0; ok && i < list.Count(); ++i) {
            const QByteArrayView line = list.Line(i);
            buffer.append(line.data(), line.size());
            buffer.append("\r\n", 2);
            if (buffer.size() >= FlushAt) {
                ok = WriteAll(file, buffer, error);
                buffer.clear();
                pump();
            }
        }
        if (ok && !buffer.isEmpty())
            ok = WriteAll(file, buffer, error);
        if (ok && !file.commit()) {
            ok = false;
            error = file.errorString();
        }
        if (!ok) {
            // A file that could not be written whole keeps its previous content.
            file.cancelWriting();
            result.output = path;
            result.outputError =
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error);
            return EpdClassifyResult::OutputFailed;
        }
        result.linesWritten[c] = list.Count();
    }
    return EpdClassifyResult::Finished;
}

} // namespace vrk
