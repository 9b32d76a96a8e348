#include "Reports.h"

#include "HtmlTable.h"
#include "core/CellNumber.h"
#include "core/OrderedWorkers.h"
#include "core/Pieces.h"
#include "core/ReplacedFile.h"
#include "core/StoreEncoding.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace vrk {

namespace {

bool IsForbiddenInFileName(char16_t c)
{
    switch (c) {
    case u'/':
    case u'\\':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
        return true;
    default:
        return c < 0x20 || (c >= 0x7F && c <= 0x9F);
    }
}

// "VRK%02d" of every suite, made once: every section repeats them.
const QString &SuiteHeader(int suite)
{
    static const std::array<QString, SuiteCount + 1> headers = [] {
        std::array<QString, SuiteCount + 1> texts;
        for (int s = 1; s <= SuiteCount; ++s)
            texts[static_cast<std::size_t>(s)] =
                QStringLiteral("VRK%1").arg(s, 2, 10, QLatin1Char('0'));
        return texts;
    }();
    return headers[static_cast<std::size_t>(suite)];
}

QString PercentText(double percent)
{
    return QString::asprintf("%.2f %%", percent);
}

// A suite cell as a report shows it: its number's decimal text. A report shows four per suite
// of every engine, nearly all small numbers: their texts are made once and shared by every
// thread as raw data, which neither allocates nor counts references when copied.
QString NumberText(qint64 value)
{
    constexpr int SmallCount = 1 << 14;
    struct SmallTexts
    {
        std::vector<char16_t> chars;
        std::vector<std::uint32_t> start; // text i is chars[start[i], start[i + 1])
    };
    static const SmallTexts small = [] {
        SmallTexts texts;
        texts.start.reserve(SmallCount + 1);
        for (int n = 0; n < SmallCount; ++n) {
            texts.start.push_back(static_cast<std::uint32_t>(texts.chars.size()));
            char digits[8];
            const char *const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
            for (const char *d = digits; d != end; ++d)
                texts.chars.push_back(static_cast<char16_t>(*d));
        }
        texts.start.push_back(static_cast<std::uint32_t>(texts.chars.size()));
        return texts;
    }();
    if (value >= 0 && value < SmallCount) {
        const auto n = static_cast<std::size_t>(value);
        return QString::fromRawData(reinterpret_cast<const QChar *>(small.chars.data()) +
                                        small.start[n],
                                    small.start[n + 1] - small.start[n]);
    }
    return QString::fromLatin1(QByteArrayView(DecimalBytes(value)));
}

QString PairText(qint64 part, qint64 whole)
{
    return QString::number(part) + QStringLiteral(" / ") + QString::number(whole);
}

// The compound report's sections go to the file a group of rows at a time (CompoundWriter), so
// a report of thousands of engines never sits in memory whole; pieces smaller than this are
// gathered first, so the file is never written in small bits.
constexpr qsizetype CompoundPiece = 64 << 10;

// One engine's section as the calling thread reads it from the table: the name, the numbers
// of its reported suites and their totals. Its bytes are then made on another thread, which
// needs nothing of the table, so the window may go on changing the table meanwhile.
struct SectionInput
{
    QString name;
    int suites = 0;
    std::array<std::array<qint64, SuiteBlockWidth>, SuiteCount> cells;
    std::array<qint64, SuiteBlockWidth> totals{};
};

void ReadSection(const EngineTable &table, int row, const QString &name, int suites,
                 SectionInput &in);
// `direct`: the suite table written straight from the numbers (the runs' threads, thousands of
// times, without a pump), else built in `report` and written by WriteHtmlTable like the other
// three tables; the same bytes.
void BuildSection(QByteArray &out, ReportTable &report, const SectionInput &in, const Pump &pump,
                  bool direct = true);

} // namespace

QString ReportFileName(const QString &engineName, int copy)
{
    const QString trimmed = TrimText(engineName);
    QString name = trimmed;
    for (QChar &c : name) {
        if (IsForbiddenInFileName(c.unicode()))
            c = u'_';
    }
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.prepend(u'_');
    QString suffix = QStringLiteral(".html");
    // The compound report's file is never an engine's: the two runs would replace each other's
    // file. Such an engine counts as the second of its name.
    static const QString compound = QString::fromLatin1(CompoundReportFileName).toCaseFolded();
    if ((name + suffix).toCaseFolded() == compound)
        ++copy;
    if (copy > 1)
        suffix.prepend(QStringLiteral(" (%1)").arg(copy));
    if (name.toUtf8().size() + suffix.toUtf8().size() <= MaxReportFileNameBytes)
        return name + suffix;
    // Too long for the file system: as much of the name as fits, and a hash of all of it.
    const QByteArray hash =
        QCryptographicHash::hash(trimmed.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
    suffix.prepend(u'~' + QString::fromLatin1(hash));
    const qsizetype room = MaxReportFileNameBytes - suffix.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype cut = 0;
    while (cut < name.size()) {
        const bool pair =
            name[cut].isHighSurrogate() && cut + 1 < name.size() && name[cut + 1].isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const qsizetype size = QStringView(name).sliced(cut, units).toUtf8().size();
        if (bytes + size > room)
            break;
        bytes += size;
        cut += units;
    }
    return name.left(cut) + suffix;
}

void AppendReportHead(QByteArray &out, const QString &title)
{
    out.append("<html>\r\n<head>\r\n<title>");
    AppendHtmlText(out, title);
    out.append("</title>\r\n</head>\r\n<body><pre>\r\n");
}

void AppendReportTail(QByteArray &out)
{
    out.append("</pre></body>\r\n\r\n</html>\r\n");
}

void WriteEngineSection(QByteArray &out, EngineTable &table, ReportTable &report, int row,
                        const QString &name, int suites, const Pump &pump)
{
    const auto in = std::make_unique<SectionInput>();
    ReadSection(table, row, name, suites, *in);
    BuildSection(out, report, *in, pump, false);
    SetEngineTotals(table, row, in->totals);
}

namespace {

void ReadSection(const EngineTable &table, int row, const QString &name, int suites,
                 SectionInput &in)
{
    in.name = name;
    in.suites = suites;
    for (int s = 1; s <= suites; ++s) {
        for (int k = 0; k < SuiteBlockWidth; ++k)
            in.cells[s - 1][k] = CellNumber(table, SuiteColumn(s, k), row);
    }
    in.totals = SuiteTotals(std::span(in.cells).first(static_cast<std::size_t>(suites)));
}

// The texts of a section's suite table that are not the same in every section: per suite
// column, rows 1 to 6 (row 0 is the suite's header).
constexpr std::array<int, 6> SuiteTableRows = {SuiteBestMoves, -1, SuiteScore, -2, SuiteTime,
                                               SuiteRatedTime}; // -1, -2: the two grades
constexpr std::array<const char *, 7> SuiteTableLabels = {
    "", "Best Moves", "Best Move Grade", "Score", "Score Grade", "Time", "Rated Time"};
constexpr qsizetype SuiteTableLabelWidth = 15; // "Best Move Grade"

// The section's suite table as WriteHtmlTable writes it from the cells BuildSection sets:
// every text is ASCII that needs no escaping, every cell but the corner holds one, so the
// table spans all 7 rows and suites + 1 columns, each right-aligned to its longest text.
void AppendSuiteTable(QByteArray &out, const SectionInput &in)
{
    struct Text
    {
        char bytes[24];
        int size = 0;
    };
    const int suites = in.suites;
    std::array<std::array<Text, 7>, SuiteCount> texts;
    std::array<int, SuiteCount> widths{};
    for (int s = 0; s < suites; ++s) {
        const std::array<qint64, SuiteBlockWidth> &cell = in.cells[static_cast<std::size_t>(s)];
        std::array<Text, 7> &column = texts[static_cast<std::size_t>(s)];
        const int suite = s + 1; // "VRK%02d"
        std::memcpy(column[0].bytes, "VRK", 3);
        column[0].bytes[3] = static_cast<char>('0' + suite / 10);
        column[0].bytes[4] = static_cast<char>('0' + suite % 10);
        column[0].size = 5;
        for (std::size_t r = 0; r < SuiteTableRows.size(); ++r) {
            Text &text = column[r + 1];
            const int k = SuiteTableRows[r];
            if (k >= 0) {
                text.size = static_cast<int>(
                    std::to_chars(text.bytes, text.bytes + sizeof text.bytes, cell[k]).ptr -
                    text.bytes);
            } else {
                const QString grade =
                    k == -1
                        ? LetterGrade(IntegerPercentOf(cell[SuiteBestMoves], cell[SuitePositions]))
                        : LetterGrade(IntegerPercentOf(cell[SuiteScore], cell[SuiteMaxScore]));
                text.size = static_cast<int>(grade.size());
                for (int i = 0; i < text.size; ++i)
                    text.bytes[i] = static_cast<char>(grade[i].unicode());
            }
        }
        int width = 0;
        for (const Text &text : column)
            width = std::max(width, text.size);
        widths[static_cast<std::size_t>(s)] = width;
    }

    static constexpr char cellOpen[] = "<td align=right>";
    static constexpr char cellClose[] = "</td>";
    out.append("<table border=1 align=left>\r\n");
    // Each cell at most its open and close tags and 24 characters.
    const qsizetype rowBound =
        16 + (qsizetype(sizeof cellOpen) + qsizetype(sizeof cellClose) + 24) * (suites + 1);
    const qsizetype start = out.size();
    out.resize(start + 7 * rowBound);
    char *const base = out.data();
    char *p = base + start;
    const auto put = [&p](const char *text, std::size_t size) {
        std::memcpy(p, text, size);
        p += size;
    };
    const auto putCell = [&](const char *text, std::size_t size, qsizetype width) {
        put(cellOpen, sizeof cellOpen - 1);
        const qsizetype pad = width - static_cast<qsizetype>(size);
        if (pad > 0) {
            std::memset(p, ' ', static_cast<std::size_t>(pad));
            p += pad;
        }
        put(text, size);
        put(cellClose, sizeof cellClose - 1);
    };
    for (std::size_t r = 0; r < SuiteTableLabels.size(); ++r) {
        put("<tr>", 4);
        const char *label = SuiteTableLabels[r];
        if (*label == 0)
            putCell(" ", 1, SuiteTableLabelWidth); // the empty corner is written as a blank
        else
            putCell(label, std::strlen(label), SuiteTableLabelWidth);
        for (int s = 0; s < suites; ++s) {
            const Text &text = texts[static_cast<std::size_t>(s)][r];
            putCell(text.bytes, static_cast<std::size_t>(text.size),
                    widths[static_cast<std::size_t>(s)]);
        }
        put("</tr>\r\n", 7);
    }
    out.resize(p - base);
    out.append("</table><br clear=all>");
}

void BuildSection(QByteArray &out, ReportTable &report, const SectionInput &in, const Pump &pump,
                  bool direct)
{
    const int suites = in.suites;
    report.Clear();
    report.SetCell(0, 0, in.name);
    WriteHtmlTable(report, out, pump);

    if (direct) {
        AppendSuiteTable(out, in);
    } else {
        report.Clear();
        for (int s = 1; s <= suites; ++s)
            report.SetCell(s, 0, SuiteHeader(s));
        report.SetCell(0, 1, QStringLiteral("Best Moves"));
        report.SetCell(0, 2, QStringLiteral("Best Move Grade"));
        report.SetCell(0, 3, QStringLiteral("Score"));
        report.SetCell(0, 4, QStringLiteral("Score Grade"));
        report.SetCell(0, 5, QStringLiteral("Time"));
        report.SetCell(0, 6, QStringLiteral("Rated Time"));
        for (int s = 1; s <= suites; ++s) {
            const std::array<qint64, SuiteBlockWidth> &cell = in.cells[s - 1];
            report.SetCell(s, 1, NumberText(cell[SuiteBestMoves]));
            report.SetCell(
                s, 2, LetterGrade(IntegerPercentOf(cell[SuiteBestMoves], cell[SuitePositions])));
            report.SetCell(s, 3, NumberText(cell[SuiteScore]));
            report.SetCell(s, 4,
                           LetterGrade(IntegerPercentOf(cell[SuiteScore], cell[SuiteMaxScore])));
            report.SetCell(s, 5, NumberText(cell[SuiteTime]));
            report.SetCell(s, 6, NumberText(cell[SuiteRatedTime]));
        }
        WriteHtmlTable(report, out, pump);
    }

    report.Clear();
    const std::array<qint64, SuiteBlockWidth> &total = in.totals;
    const double bestPercent = PercentOf(total[SuiteBestMoves], total[SuitePositions]);
    const double scorePercent = PercentOf(total[SuiteScore], total[SuiteMaxScore]);
    report.SetCell(0, 0, QStringLiteral("Total Best Moves"));
    report.SetCell(1, 0, PairText(total[SuiteBestMoves], total[SuitePositions]));
    report.SetCell(2, 0, PercentText(bestPercent));
    report.SetCell(3, 0, LetterGrade(TruncateToInteger(bestPercent)));
    report.SetCell(0, 1, QStringLiteral("Total Score"));
    report.SetCell(1, 1, PairText(total[SuiteScore], total[SuiteMaxScore]));
    report.SetCell(2, 1, PercentText(scorePercent));
    report.SetCell(3, 1, LetterGrade(TruncateToInteger(scorePercent)));
    WriteHtmlTable(report, out, pump);

    report.Clear();
    report.SetCell(0, 0, QStringLiteral("Total Time"));
    report.SetCell(1, 0, QString::number(total[SuiteTime]) + QStringLiteral(" s"));
    report.SetCell(0, 1, QStringLiteral("Total Rated Time"));
    report.SetCell(1, 1, QString::number(total[SuiteRatedTime]) + QStringLiteral(" s"));
    report.SetCell(2, 1, PercentText(PercentOf(total[SuiteRatedTime], total[SuiteTime])));
    WriteHtmlTable(report, out, pump);
}

// What both runs do first for each row: let the window breathe, empty the scratch table, take
// the trimmed name (put in the scratch table's first cell and told to `progress`) and count
// the row's complete suites; 0 suites for a row without a name, which gets no section.
int PrepareRow(EngineTable &table, ReportTable &report, int row, QString &name, const Pump &pump,
               const ReportProgress &progress)
{
    pump();
    report.Clear();
    name = table.TrimmedCell(ColEngine, row);
    if (name.isEmpty())
        return 0;
    report.SetCell(0, 0, name);
    if (progress)
        progress(row);
    return CountCompleteSuites(table, row);
}

} // namespace

namespace {

// Threads that make sections beside the calling thread, which reads the table, names the
// files and writes them in row order. That thread keeps a core of its own, and the commits
// have threads of their own too: at most six.
int SectionThreads()
{
    return std::clamp(WorkThreads() - 1, 1, 6);
}

// Groups of rows handed to the threads and not yet taken back: enough to keep them busy.
std::size_t SectionWindow(int threads)
{
    return static_cast<std::size_t>(threads) * 2;
}

// Separate reports committed together: one sync of the file system per batch, so the larger
// the better. Every open report holds two file descriptors until its commit; the soft limit
// (commonly 1024) is raised towards the hard one (this program uses no select()), and the
// batches stay well inside what it then allows. `held`: the files the threads may hold.
std::size_t ReportCommitBatch(std::size_t held)
{
    rlimit limit{};
    rlim_t open = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, 16384);
        if (limit.rlim_cur < wanted) {
            rlimit raised = limit;
            raised.rlim_cur = wanted;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
                limit = raised;
        }
        if (limit.rlim_cur != RLIM_INFINITY)
            open = limit.rlim_cur;
    }
    // The threads' files and four batches (two waiting, one being synced, one being named),
    // two descriptors each, and room for what the rest of the program holds.
    const rlim_t reserved = 256 + 2 * held;
    const rlim_t spare = open > reserved ? open - reserved : 0;
    return static_cast<std::size_t>(std::clamp<rlim_t>(spare / 8, 1, 512));
}

// A report of all 50 suites with long texts stays below this size.
constexpr qsizetype SectionRoom = 16 << 10;

struct SectionItem
{
    // Given, so that a new item is not first zeroed whole: its 300 numbers are read before use.
    SectionItem() {}

    int row = 0;
    SectionInput input;
    QByteArray bytes;
    QString path;                       ///< separate reports: the file it goes to
    std::unique_ptr<ReplacedFile> file; ///< separate reports: opened by the thread
};

// Rows handed to a thread together: one wake-up of a thread per few rows, not per row.
struct SectionGroup
{
    static constexpr std::size_t Rows = 16;
    std::vector<SectionItem> items;
    QByteArray bytes; ///< the compound report: the group's sections one after the other
};

// A compound report's group of sections, most of them with all 50 suites.
constexpr qsizetype CompoundGroupRoom = SectionGroup::Rows * SectionRoom;

// A row whose name and complete suites the thread that makes its section finds.
constexpr int SuitesNotCounted = -1;

// Without a pump nothing can change the table while the run goes on, so the threads read the
// suite cells themselves and the calling thread only writes the totals back. A pump (the
// window's) may let the user edit a cell between two rows: then the calling thread reads each
// row itself, at its turn, and the threads see only what it read.
bool ThreadsReadTable(const Pump &pump)
{
    return !pump;
}

// What both runs do for a row that gets a section: the calling thread's part, then the row
// joins the group that goes to the threads once full.
class SectionFeeder
{
public:
    SectionFeeder(EngineTable &table, const Pump &pump)
        : table_(table), readHere_(!ThreadsReadTable(pump))
    {}

    bool ThreadsRead() const { return !readHere_; }

    // `room`: the item's own bytes get room for a section of all 50 suites, made here, so the
    // threads then fill it without holding memory of their own (the separate reports).
    void Add(int row, const QString &name, int suites, QString path, bool room = true)
    {
        SectionItem &item = NewItem(row);
        item.input.name = name;
        item.input.suites = suites;
        item.path = std::move(path);
        if (room)
            item.bytes.reserve(SectionRoom);
        if (readHere_) {
            ReadSection(table_, row, name, suites, item.input);
            SetEngineTotals(table_, row, item.input.totals);
        }
    }
    // A row with a name whose thread takes its name and counts its suites (ThreadsRead only):
    // the calling thread's part of a row is then next to nothing.
    void AddUncounted(int row) { NewItem(row).input.suites = SuitesNotCounted; }
    bool Full() const { return group_ && group_->items.size() >= SectionGroup::Rows; }
    std::unique_ptr<SectionGroup> Take() { return std::move(group_); }
    // True when the next row starts a group.
    bool NeedsGroup() const { return !group_; }
    // An emptied group whose room is kept, for the next rows (null: a new one is made).
    void Supply(std::unique_ptr<SectionGroup> spare)
    {
        if (!group_)
            group_ = std::move(spare);
    }

    // On a thread: the cells, unless the calling thread read them. False for a row without a
    // complete suite, which gets no section.
    bool Read(SectionItem &item) const
    {
        if (!readHere_) {
            SectionInput &in = item.input;
            if (in.suites == SuitesNotCounted) {
                // Counted and read in one pass over the row.
                in.name = table_.TrimmedCell(ColEngine, item.row);
                in.suites = ReadCompleteSuites(table_, item.row, in.cells);
                in.totals =
                    SuiteTotals(std::span(in.cells).first(static_cast<std::size_t>(in.suites)));
            } else if (in.suites > 0) {
                ReadSection(table_, item.row, in.name, in.suites, in);
            }
        }
        return item.input.suites > 0;
    }
    // Back on the calling thread, in row order.
    void Taken(const SectionItem &item) const
    {
        if (!readHere_ && item.input.suites > 0)
            SetEngineTotals(table_, item.row, item.input.totals);
    }

private:
    SectionItem &NewItem(int row)
    {
        if (!group_) {
            group_ = std::make_unique<SectionGroup>();
            group_->items.reserve(SectionGroup::Rows);
        }
        SectionItem &item = group_->items.emplace_back();
        item.row = row;
        return item;
    }

    EngineTable &table_;
    const bool readHere_;
    std::unique_ptr<SectionGroup> group_;
};

// Writes the compound report's sections on a thread of its own, in the order given, a group's
// bytes as they are (gathered first while under CompoundPiece), so that the calling thread
// only hands them over. The emptied groups come back for the next rows, keeping their room:
// fresh memory for every group cost more than making the sections. All writes of the run are
// this thread's, in order, as the write-fault seam counts them.
class CompoundWriter
{
public:
    CompoundWriter(ReplacedFile &file, bool writing, QByteArray head)
        : file_(file), writing_(writing), bytes_(std::move(head))
    {
        helpers_.Start([this] { Loop(); });
    }
    ~CompoundWriter() { helpers_.Stop(); }
    CompoundWriter(const CompoundWriter &) = delete;
    CompoundWriter &operator=(const CompoundWriter &) = delete;

    // Waits while a few groups are already waiting, so the sections held stay few.
    void Add(std::unique_ptr<SectionGroup> group)
    {
        std::unique_lock lock(helpers_.mutex);
        helpers_.room.wait(lock, [this] { return waiting_.size() < MaxWaiting; });
        waiting_.push_back(std::move(group));
        helpers_.wake.notify_all();
    }

    // An emptied group handed back, or null when none is.
    std::unique_ptr<SectionGroup> Spare()
    {
        std::lock_guard lock(helpers_.mutex);
        if (spare_.empty())
            return nullptr;
        std::unique_ptr<SectionGroup> group = std::move(spare_.back());
        spare_.pop_back();
        return group;
    }

    // Waits for every section handed over; true when every write went through. `rest` gets
    // what is not yet written.
    bool Finish(QByteArray &rest)
    {
        std::unique_lock lock(helpers_.mutex);
        finishing_ = true;
        helpers_.wake.notify_all();
        helpers_.room.wait(lock, [this] { return done_; });
        rest = std::move(bytes_);
        return writing_;
    }

private:
    static constexpr std::size_t MaxWaiting = 16;
    // More than the groups that can be out at once (waiting here, with the threads, being fed).
    static constexpr std::size_t MaxSpare = 64;

    void Loop()
    {
        std::unique_lock lock(helpers_.mutex);
        for (;;) {
            helpers_.wake.wait(lock,
                               [this] { return helpers_.stop || finishing_ || !waiting_.empty(); });
            if (helpers_.stop)
                return;
            if (waiting_.empty()) {
                done_ = true;
                helpers_.room.notify_all();
                return;
            }
            std::unique_ptr<SectionGroup> group = std::move(waiting_.front());
            waiting_.pop_front();
            helpers_.room.notify_all();
            lock.unlock();
            if (bytes_.isEmpty() && group->bytes.size() >= CompoundPiece) {
                writing_ = writing_ && file_.Write(group->bytes);
            } else {
                bytes_.append(group->bytes);
                if (bytes_.size() >= CompoundPiece) {
                    writing_ = writing_ && file_.Write(bytes_);
                    bytes_.resize(0); // keeps the buffer for the next piece
                }
            }
            group->items.clear();
            group->bytes.resize(0); // keeps the room
            lock.lock();
            if (spare_.size() < MaxSpare)
                spare_.push_back(std::move(group));
        }
    }

    ReplacedFile &file_;
    bool writing_;
    QByteArray bytes_;
    std::deque<std::unique_ptr<SectionGroup>> waiting_;
    std::vector<std::unique_ptr<SectionGroup>> spare_;
    bool finishing_ = false;
    bool done_ = false;
    HelperThreads helpers_;
};

// Commits the separate reports in batches in the order given, on two threads of its own: one
// syncs a batch while the other names the batch before, so that waiting for the disk overlaps
// both that and making the next reports. The folder is synced once at the end.
class ReportCommitter
{
public:
    explicit ReportCommitter(std::size_t batch) : batch_(batch)
    {
        helpers_.Start([this] { SyncLoop(); });
        helpers_.Start([this] { NameLoop(); });
    }
    ~ReportCommitter() { helpers_.Stop(); }
    ReportCommitter(const ReportCommitter &) = delete;
    ReportCommitter &operator=(const ReportCommitter &) = delete;

    // Waits while two batches are already waiting, so open files stay bounded.
    void Add(std::unique_ptr<ReplacedFile> file)
    {
        std::unique_lock lock(helpers_.mutex);
        helpers_.room.wait(lock, [this] { return waiting_.size() < 2 * batch_; });
        waiting_.push_back(std::move(file));
        if (waiting_.size() >= batch_)
            helpers_.wake.notify_all();
    }

    // Commits what is left, syncs the folder and tells every file's outcome in order.
    void Finish(ReportRun &run)
    {
        std::unique_lock lock(helpers_.mutex);
        finishing_ = true;
        helpers_.wake.notify_all();
        helpers_.room.wait(lock, [this] { return namingDone_; });
        if (!folder_.isEmpty())
            SyncFolder(folder_);
        run.written += std::move(written_);
        run.failed += std::move(failed_);
    }

private:
    using Batch = std::vector<std::unique_ptr<ReplacedFile>>;

    static std::vector<ReplacedFile *> Ready(const Batch &files)
    {
        std::vector<ReplacedFile *> ready;
        for (const std::unique_ptr<ReplacedFile> &file : files) {
            if (!file->Failed())
                ready.push_back(file.get());
        }
        return ready;
    }

    void SyncLoop()
    {
        std::unique_lock lock(helpers_.mutex);
        for (;;) {
            helpers_.wake.wait(
                lock, [this] { return helpers_.stop || waiting_.size() >= batch_ || finishing_; });
            if (helpers_.stop)
                return; // an aborted run: the files not committed are discarded
            if (waiting_.empty()) {
                syncingDone_ = true;
                helpers_.wake.notify_all();
                return;
            }
            Batch files;
            const std::size_t take = std::min(batch_, waiting_.size());
            for (std::size_t i = 0; i < take; ++i) {
                files.push_back(std::move(waiting_.front()));
                waiting_.pop_front();
            }
            helpers_.room.notify_all();
            lock.unlock();
            SyncReplacedFiles(Ready(files));
            lock.lock();
            // One synced batch waits for its names at most, so open files stay bounded.
            helpers_.room.wait(lock, [this] { return helpers_.stop || !synced_; });
            if (helpers_.stop)
                return;
            synced_ = std::make_unique<Batch>(std::move(files));
            helpers_.wake.notify_all();
        }
    }

    void NameLoop()
    {
        std::unique_lock lock(helpers_.mutex);
        for (;;) {
            helpers_.wake.wait(lock, [this] { return helpers_.stop || synced_ || syncingDone_; });
            if (helpers_.stop)
                return;
            if (!synced_) {
                namingDone_ = true;
                helpers_.room.notify_all();
                return;
            }
            const std::unique_ptr<Batch> files = std::move(synced_);
            helpers_.room.notify_all();
            lock.unlock();
            CommitReplacedFiles(Ready(*files), false, false);
            QStringList written;
            QList<FileFailure> failed;
            for (const std::unique_ptr<ReplacedFile> &file : *files) {
                if (file->Committed())
                    written.append(file->Path());
                else
                    failed.append({file->Path(), file->Error()});
            }
            const QString folder = written.isEmpty() ? QString() : QFileInfo(written.last()).path();
            files->clear();
            lock.lock();
            written_ += written;
            failed_ += failed;
            if (!folder.isEmpty())
                folder_ = folder;
        }
    }

    const std::size_t batch_;
    std::deque<std::unique_ptr<ReplacedFile>> waiting_;
    std::unique_ptr<Batch> synced_; ///< synced, waiting for its names
    QStringList written_;
    QList<FileFailure> failed_;
    QString folder_;
    bool finishing_ = false;
    bool syncingDone_ = false;
    bool namingDone_ = false;
    HelperThreads helpers_;
};

} // namespace

ReportRun GenerateSeparateHtmls(EngineTable &table, ReportTable &report,
                                const QString &reportFolder, const Pump &pump,
                                const ReportProgress &progress)
{
    ReportRun run;
    SweepStaleTemporaries(reportFolder);
    const QDir folder(reportFolder);
    const int threads = SectionThreads();
    const std::size_t window = SectionWindow(threads);
    // Declared before the threads that feed it, so that it outlives them.
    ReportCommitter committer(ReportCommitBatch((window + 1) * SectionGroup::Rows));
    SectionFeeder feeder(table, pump);
    OrderedWorkers<SectionGroup, ReportTable> workers(
        threads, [&feeder](SectionGroup &group, ReportTable &scratch) {
            for (SectionItem &item : group.items) {
                feeder.Read(item); // the calling thread counted the suites: at least one
                AppendReportHead(item.bytes, item.input.name);
                BuildSection(item.bytes, scratch, item.input, NoPump);
                AppendReportTail(item.bytes);
                item.file = std::make_unique<ReplacedFile>(item.path);
                item.file->Open();
            }
        });
    // Written here, in row order: the write-fault seam counts the writes of one thread.
    const auto write = [&](std::unique_ptr<SectionGroup> group) {
        for (SectionItem &item : group->items) {
            feeder.Taken(item);
            if (!item.file->Failed() && item.file->Write(item.bytes))
                item.file->Finish();
            committer.Add(std::move(item.file));
        }
    };
    const auto hand = [&] {
        workers.Submit(feeder.Take());
        while (auto done = workers.Next(false))
            write(std::move(done));
        if (workers.InFlight() >= window)
            write(workers.Next(true));
    };
    const int rows = table.RowCount();
    QString name;
    QSet<QString> fileNames; // case-folded, as given in this run
    for (int r = 1; r < rows; ++r) {
        const int suites = PrepareRow(table, report, r, name, pump, progress);
        if (suites == 0)
            continue;
        // Two engines must never write one file: the later would replace the earlier's report.
        int copy = 1;
        QString fileName = ReportFileName(name);
        while (fileNames.contains(fileName.toCaseFolded()))
            fileName = ReportFileName(name, ++copy);
        fileNames.insert(fileName.toCaseFolded());
        feeder.Add(r, name, suites, folder.filePath(fileName));
        // The window shows the engine while its section is made, as it did while it was written.
        pump();
        if (feeder.Full())
            hand();
    }
    if (auto last = feeder.Take())
        workers.Submit(std::move(last));
    while (auto done = workers.Next(true))
        write(std::move(done));
    committer.Finish(run);
    report.Clear();
    return run;
}

ReportRun GenerateCompoundHtml(EngineTable &table, ReportTable &report, const QString &reportFolder,
                               const Pump &pump, const ReportProgress &progress,
                               const std::function<void()> &meanwhile)
{
    ReportRun run;
    SweepStaleTemporaries(reportFolder);
    const QString path = QDir(reportFolder).filePath(QString::fromLatin1(CompoundReportFileName));
    ReplacedFile file(path);
    // A file that cannot be created does not stop the run: the totals are still brought up
    // to date, and the failure is reported at the end.
    const bool opened = file.Open();
    QByteArray head;
    AppendReportHead(head, QString::fromLatin1(CompoundReportTitle));
    QByteArray bytes;
    bool writing = false;
    {
        // Declared before the threads that feed it, so that it outlives them.
        CompoundWriter writer(file, opened, std::move(head));
        SectionFeeder feeder(table, pump);
        const auto append = [&](std::unique_ptr<SectionGroup> group) {
            for (const SectionItem &item : group->items)
                feeder.Taken(item);
            writer.Add(std::move(group));
        };
        const int threads = SectionThreads();
        const std::size_t window = SectionWindow(threads);
        OrderedWorkers<SectionGroup, ReportTable> workers(
            threads, [&feeder](SectionGroup &group, ReportTable &scratch) {
                if (group.bytes.capacity() < CompoundGroupRoom)
                    group.bytes.reserve(CompoundGroupRoom);
                for (SectionItem &item : group.items) {
                    if (feeder.Read(item))
                        BuildSection(group.bytes, scratch, item.input, NoPump);
                }
            });
        const int rows = table.RowCount();
        QString name;
        for (int r = 1; r < rows; ++r) {
            if (feeder.NeedsGroup())
                feeder.Supply(writer.Spare());
            if (feeder.ThreadsRead()) {
                // Nothing can look at the scratch table meanwhile: the threads do the rest.
                if (!table.IsEngineRow(r))
                    continue;
                if (progress)
                    progress(r);
                feeder.AddUncounted(r);
            } else {
                const int suites = PrepareRow(table, report, r, name, pump, progress);
                if (suites == 0)
                    continue;
                feeder.Add(r, name, suites, QString(), false);
                pump();
            }
            if (feeder.Full()) {
                workers.Submit(feeder.Take());
                while (auto done = workers.Next(false))
                    append(std::move(done));
                if (workers.InFlight() >= window)
                    append(workers.Next(true));
            }
        }
        if (auto last = feeder.Take())
            workers.Submit(std::move(last));
        while (auto done = workers.Next(true))
            append(std::move(done));
        writing = writer.Finish(bytes);
    }
    report.Clear();
    AppendReportTail(bytes);
    // The last write here, before `meanwhile` writes anything: the write-fault seam counts
    // the writes in one order.
    writing = writing && file.Write(bytes);
    if (meanwhile) {
        bool committed = false;
        Background commit([&file, &committed, writing] { committed = writing && file.Commit(); });
        meanwhile();
        commit.Finish();
        writing = committed;
    } else {
        writing = writing && file.Commit();
    }
    if (writing)
        run.written.append(path);
    else
        run.failed.append({path, file.Error()});
    return run;
}

} // namespace vrk
