#pragma once

#include "core/FileFailure.h"
#include "core/Pump.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vrk {

/// The piece classes of a best move, in the order of their tests and of the output files.
enum EpdClass : int
{
    EpdKing = 0,
    EpdQueen,
    EpdRook,
    EpdBishop,
    EpdKnight,
    EpdPawn,
};
inline constexpr int EpdClassCount = 6;

/// Output file of a class: "VRK_King.epd" ... "VRK_Pawn.epd".
QString EpdOutputFileName(int epdClass);

/// What ClassifyLine finds in a line that has a best-move operand.
struct EpdLineClasses
{
    /// The whole line, trimmed (bytes <= 0x20 removed at both ends): what the lists receive.
    /// A view into the line given to ClassifyLine.
    QByteArrayView line;
    /// How often the line goes to each class list: 0 or 1, for the pawn list 0 to 2 (once
    /// for each half of the board, files a-d and e-h, that a pawn move names).
    std::array<int, EpdClassCount> times{};
};

/// ClassifyLine: finds the first " bm " of the line as read, takes the operand from that "bm"
/// up to and including the next ";", and tests it for the move letters of each class
/// (case-sensitive). Nothing when the line has no such operand.
std::optional<EpdLineClasses> ClassifyLine(QByteArrayView line);

/// An append-only list of byte lines, kept as the bytes of its output file: every entry
/// followed by CR LF, in blocks of a few megabytes that never move (one buffer for all would
/// need its old and new copy at once whenever it grows). Writing the file is then a few large
/// writes.
class EpdLineList
{
public:
    qsizetype Count() const { return static_cast<qsizetype>(entries_.size()); }
    /// Entry `index` without its CR LF.
    QByteArrayView Line(qsizetype index) const
    {
        const size_t i = static_cast<size_t>(index);
        const Entry entry = entries_[i];
        const QByteArray &block = blocks_[entry.block];
        const qsizetype end = i + 1 < entries_.size() && entries_[i + 1].block == entry.block
                                  ? entries_[i + 1].offset
                                  : block.size();
        return QByteArrayView(block).sliced(entry.offset, end - 2 - entry.offset);
    }

    /// The file's bytes, block by block.
    qsizetype BlockCount() const { return static_cast<qsizetype>(blocks_.size()); }
    QByteArrayView Block(qsizetype index) const { return blocks_[static_cast<size_t>(index)]; }

private:
    friend class EpdClassification;
    /// Appends entries given as the file's bytes (each ended by CR LF; no entry holds a LF).
    void Append(QByteArrayView entries);

    struct Entry
    {
        quint32 block;
        quint32 offset;
    };
    std::vector<QByteArray> blocks_;
    std::vector<Entry> entries_;
};

/// The lists of the "EPD Classification" page, in the order of their list boxes
/// (ListBox1 ... ListBox8).
enum class EpdList : int
{
    Input = 0,
    King,
    Queen,
    Rook,
    Bishop,
    Knight,
    Pawn,
    Processed,
};
inline constexpr int EpdListCount = 8;
/// The list of a class.
constexpr EpdList EpdClassList(int epdClass)
{
    return static_cast<EpdList>(epdClass + 1);
}

/// Outcome of ClassifyEpdFiles.
struct EpdClassifyResult
{
    enum Status
    {
        NothingToDo,     ///< the input list was empty: nothing read, nothing written
        Finished,        ///< every listed file read, the six files written
        InputUnreadable, ///< reading stopped at `input`; the six files were still written
        OutputFailed,    ///< `output` could not be written: none of the six was replaced
    };
    Status status = NothingToDo;
    /// Input files read to their end.
    int filesRead = 0;
    /// Lines with a best-move operand (what the "FEN Nr." counter counted), over all files.
    qint64 linesCounted = 0;
    /// Entries this run added to each class list.
    std::array<qint64, EpdClassCount> linesAdded{};
    /// Entries written to each output file (the whole list); -1 for all six when the set was
    /// not replaced.
    std::array<qint64, EpdClassCount> linesWritten{-1, -1, -1, -1, -1, -1};
    /// The input file that could not be read (reading stopped there), and why; an empty path
    /// when every input was read.
    FileFailure input;
    /// The output file that could not be written, and why; an empty path when the six were
    /// written.
    FileFailure output;
    /// Lines with " bm " but no ";" after it (skipped: they have no operand), and the first of
    /// them: its file and 1-based line number.
    qint64 linesWithoutOperandEnd = 0;
    QString firstWithoutOperandEnd;
    qint64 firstWithoutOperandEndLine = 0;
};

/// "12 lines with " bm " but no ";" after it were skipped (the first is line 7 of x.epd)", for a
/// result with such lines.
QString OperandWithoutEndText(const EpdClassifyResult &result);

/// Whether the classified lines stay in the class lists. Either way they go straight into the
/// output files while the input is read.
enum class EpdLineStorage
{
    /// Also kept in the class lists, which grow over all classifications; each classification
    /// rewrites the output files from the whole lists (the window).
    Kept,
    /// Not kept: the class lists stay empty, so every classification writes only its own
    /// lines. For a single run (`vrk classify`): it needs no memory for the lines.
    Streamed,
};

/// The state of the EPD classification: the input list, the processed list, the six class
/// lists and the output folder. Lives as long as the window; nothing clears it.
class EpdClassification
{
public:
    explicit EpdClassification(EpdLineStorage storage = EpdLineStorage::Kept);
    ~EpdClassification();
    Q_DISABLE_COPY_MOVE(EpdClassification)

    /// AddEpdFile: appends the path to the input list unless the input list or the processed
    /// list already holds it (whole text, letter case ignored). True when it was added.
    bool AddEpdFile(const QString &path);
    /// RemoveEpdFile: removes entry `index` of the input list; false when there is none.
    bool RemoveEpdFile(qsizetype index);

    /// Called with the "FEN Nr." counter of each line that has an operand (0 for the first
    /// such line of each file), before it is added to the lists.
    using LineProgress = std::function<void(qint64 counter)>;

    /// ClassifyEpdFiles: reads the files of the input list one after the other, the first entry
    /// taken afresh each time (entries added meanwhile are read in the same run), and appends
    /// their classified lines to the class lists; then rewrites the six output files from the
    /// whole lists in `EpdOutputFolder`, all six together or none. Calls `pump` once per line
    /// read. The entry being read
    /// is tracked itself: removing it meanwhile never removes another entry.
    EpdClassifyResult ClassifyEpdFiles(const Pump &pump = NoPump,
                                       const LineProgress &progress = {});

    /// The folder of the output files with its trailing separator; empty until the first
    /// classification sets it from its first input entry.
    const QString &EpdOutputFolder() const { return outputFolder_; }
    /// Makes every classification write into `folder` (instead of the first input's folder).
    void FixEpdOutputFolder(const QString &folder);

    qsizetype InputCount() const { return input_.size(); }
    const QString &InputFile(qsizetype index) const { return input_[index].path; }
    qsizetype ProcessedCount() const { return processed_.size(); }
    const QString &ProcessedFile(qsizetype index) const { return processed_[index]; }
    const EpdLineList &ClassLines(int epdClass) const { return classes_[epdClass]; }

    /// Any list by its list box: the number of entries and an entry as text (class lines
    /// decoded one byte per character).
    qsizetype Count(EpdList list) const;
    QString Text(EpdList list, qsizetype row) const;

    /// Tells a view about changes to a list, before and after they happen, so it can keep
    /// its rows in step. Count() and Text() show a class list's appends in batches (of
    /// PublishBatch lines, and at the end of each file), so a view is not told of every line.
    static constexpr qsizetype PublishBatch = 1024;
    struct Listener
    {
        std::function<void(EpdList list, qsizetype first, qsizetype last)> aboutToInsert;
        std::function<void(EpdList list)> inserted;
        std::function<void(EpdList list, qsizetype first, qsizetype last)> aboutToRemove;
        std::function<void(EpdList list)> removed;
    };
    void SetListener(Listener listener) { listener_ = std::move(listener); }

private:
    struct InputEntry
    {
        quint64 id;
        QString path;
    };

    void Publish();
    void Insert(EpdList list, const std::function<void()> &change);
    void Remove(EpdList list, qsizetype row, const std::function<void()> &change);

    QList<InputEntry> input_;
    QList<QString> processed_;
    std::array<EpdLineList, EpdClassCount> classes_;
    std::array<qsizetype, EpdClassCount> published_{};
    qsizetype unpublished_ = 0;
    QString outputFolder_;
    bool outputFolderFixed_ = false;
    EpdLineStorage storage_;
    quint64 nextId_ = 1;
    Listener listener_;
};

} // namespace vrk
