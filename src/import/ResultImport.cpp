#include "ResultImport.h"

#include "core/CellNumber.h"
#include "core/EngineNames.h"
#include "core/EngineStore.h"
#include "core/Pieces.h"
#include "core/StoreEncoding.h"
#include "core/WholeFile.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace vrk {

namespace {

bool IsCSpace(char16_t u)
{
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

char16_t UnitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}
char16_t UnitAt(QByteArrayView text, qsizetype i)
{
    return char16_t(static_cast<unsigned char>(text[i]));
}

struct Scanned
{
    qint64 value = 0;
    bool overflow = false;
};

// One integer in the manner of "%ld": blanks skipped, an optional sign, decimal digits. Advances
// pos past it. Digits beyond 64 bits set `overflow` (the value then saturates).
template <typename View> std::optional<Scanned> ScanInteger(View text, qsizetype &pos)
{
    qsizetype p = pos;
    while (p < text.size() && IsCSpace(UnitAt(text, p)))
        ++p;
    bool negative = false;
    if (p < text.size() && (UnitAt(text, p) == u'+' || UnitAt(text, p) == u'-')) {
        negative = UnitAt(text, p) == u'-';
        ++p;
    }
    const qsizetype digits = p;
    Scanned scanned;
    // Accumulate toward the negative end, which has room for the minimum.
    qint64 value = 0;
    while (p < text.size() && UnitAt(text, p) >= u'0' && UnitAt(text, p) <= u'9') {
        const int digit = UnitAt(text, p) - u'0';
        if (!scanned.overflow && (__builtin_mul_overflow(value, 10, &value) ||
                                  __builtin_sub_overflow(value, digit, &value)))
            scanned.overflow = true;
        ++p;
    }
    if (p == digits)
        return std::nullopt;
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    if (!negative && !scanned.overflow && value == min)
        scanned.overflow = true; // 2^63 has no positive form
    if (scanned.overflow)
        value = negative ? min : max;
    else if (!negative)
        value = -value;
    scanned.value = value;
    pos = p;
    return scanned;
}

// ReadNumberPair on the stored bytes of a value (ASCII digits, signs and blanks are the same
// bytes in UTF-8 and ISO 8859-1): "/" counts as a blank.
template <typename View> std::optional<std::pair<qint64, qint64>> ReadPair(View text)
{
    qsizetype pos = 0;
    const auto skipSlashes = [&] {
        while (pos < text.size() && (UnitAt(text, pos) == u'/' || IsCSpace(UnitAt(text, pos))))
            ++pos;
    };
    skipSlashes();
    const std::optional<Scanned> first = ScanInteger(text, pos);
    if (!first || first->overflow)
        return std::nullopt;
    skipSlashes();
    const std::optional<Scanned> second = ScanInteger(text, pos);
    if (!second || second->overflow)
        return std::nullopt;
    return std::pair{first->value, second->value};
}

int SaturateToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

// A ";" cannot be stored (it separates the store's fields); the store writes it as ",", so the
// table holds the same text that a reload will show.
QString StoreSafeText(QString text)
{
    text.replace(u';', u',');
    return text;
}

// The engine numbers any section "Engine<digits>..." could stand for, ascending. Numbers without
// such a section have nothing to read, so the import visits only these: a file of a few bytes
// that names engine 2,000,000,000 must not keep the window busy for hours.
// A section "Engine%04d.Epd%07d" that the import reads: its engine number, EPD index and
// handle.
struct ResultSection
{
    int engine;
    int epdIndex;
    int section;
};
using ResultSections = std::vector<ResultSection, FilledLater<ResultSection>>;

// Reads the decimal number at `p` (advancing it); -1 when there is none or it exceeds INT_MAX.
qint64 FoldedNumber(QByteArrayView name, qsizetype &p)
{
    const qsizetype begin = p;
    qint64 value = 0;
    while (p < name.size() && name[p] >= '0' && name[p] <= '9') {
        value = value * 10 + (name[p] - '0');
        if (value > INT_MAX)
            return -1;
        ++p;
    }
    return p > begin ? value : -1;
}

// True when the digits of a positive number are those "%0<width>d" writes: at least `width`
// of them, and a leading zero only to fill up to `width`.
bool PaddedAsFormatted(QByteArrayView digits, qsizetype width)
{
    return digits.size() == width || (digits.size() > width && digits.front() != '0');
}

// The sections the import reads, in the order it reads them (engine number, then EPD index),
// found by walking the headers the file has: the import's cost follows the sections present,
// not the engine count the file claims. A header counts only where the lookup by its formatted
// name ("Engine0012.Epd0000003", letter case ignored) would find it: spelled with exactly that
// zero padding, and the first of its name. Such a name is the one folded text of its engine
// number and EPD index, so the first of a name is the first header of its two numbers, and the
// file's index of names is not needed.
ResultSections ResultSectionsPresent(const IniFile &file, int engineCount)
{
    const auto take = [&](int begin, int end, std::vector<ResultSection> &found) {
        file.ForEachSection(begin, end, [&](QByteArrayView name, int section) {
            if (!name.startsWith("engine"))
                return;
            qsizetype p = 6;
            const qint64 engine = FoldedNumber(name, p);
            const qsizetype engineDigits = p;
            if (engine < 1 || engine > engineCount || !name.sliced(p).startsWith(".epd"))
                return;
            const qsizetype epdDigits = p + 4;
            p = epdDigits;
            const qint64 epdIndex = FoldedNumber(name, p);
            if (epdIndex < 1 || epdIndex > ResultEpdSections || p != name.size())
                return;
            if (!PaddedAsFormatted(name.sliced(6, engineDigits - 6), 4) ||
                !PaddedAsFormatted(name.sliced(epdDigits, p - epdDigits), 7))
                return;
            found.push_back({int(engine), int(epdIndex), section});
        });
    };
    // The headers in ranges on several threads, joined in file order (a few ranges a thread,
    // taken as threads come free).
    const int threads = WorkThreads() * 4;
    std::vector<std::vector<ResultSection>> parts(static_cast<std::size_t>(threads));
    RunRanges(std::size_t(file.SectionCount()), 16384, threads,
              [&](std::size_t begin, std::size_t end, int part) {
                  parts[std::size_t(part)].reserve(end - begin); // untouched where not used
                  take(int(begin), int(end), parts[std::size_t(part)]);
              });
    std::vector<std::size_t> firstOfPart{0};
    for (const std::vector<ResultSection> &part : parts)
        firstOfPart.push_back(firstOfPart.back() + part.size());
    // A result file lists its sections in this order already, each once.
    const auto before = [](const ResultSection &a, const ResultSection &b) {
        return a.engine != b.engine ? a.engine < b.engine : a.epdIndex < b.epdIndex;
    };
    const auto notBefore = [&before](const ResultSection &a, const ResultSection &b) {
        return !before(a, b);
    };
    // Each part copied into its place by a thread of its own, which faults in its pages and
    // tells whether the part is in that order.
    ResultSections found(firstOfPart.back());
    std::vector<std::uint8_t> partInOrder(parts.size(), 0);
    const auto copyPart = [&](int part) {
        const std::vector<ResultSection> &from = parts[std::size_t(part)];
        std::copy(from.begin(), from.end(),
                  found.begin() + std::ptrdiff_t(firstOfPart[std::size_t(part)]));
        partInOrder[std::size_t(part)] =
            std::adjacent_find(from.begin(), from.end(), notBefore) == from.end();
    };
    if (found.size() >= 65536) {
        RunPieces(threads, copyPart);
    } else {
        for (int part = 0; part < threads; ++part)
            copyPart(part);
    }
    bool inOrder = std::all_of(partInOrder.begin(), partInOrder.end(),
                               [](std::uint8_t ordered) { return ordered != 0; });
    // And where one part ends and the next begins.
    for (std::size_t part = 1; inOrder && part < parts.size(); ++part) {
        const std::size_t at = firstOfPart[part];
        if (at > 0 && at < found.size())
            inOrder = before(found[at - 1], found[at]);
    }
    if (!inOrder) {
        // Headers of one name stay in file order, and the first of them is kept.
        std::stable_sort(found.begin(), found.end(), before);
        found.erase(std::unique(found.begin(), found.end(),
                                [](const ResultSection &a, const ResultSection &b) {
                                    return a.engine == b.engine && a.epdIndex == b.epdIndex;
                                }),
                    found.end());
    }
    return found;
}

bool IsAsciiBytes(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// SuiteNumberOf for the "EPD" value's stored bytes.
int SuiteNumberOfBytes(const IniFile &file, QByteArrayView epdValue)
{
    // An ASCII value's bytes are its characters; the rule counts characters.
    if (!IsAsciiBytes(epdValue))
        return SuiteNumberOfName(file.Decode(epdValue));
    const QByteArrayView value = TrimmedView(epdValue);
    if (value.size() < 8)
        return 0;
    const qsizetype dot = value.indexOf('.');
    if (dot < 0)
        return 0;
    const QByteArrayView number = value.first(dot + 1).sliced(std::min<qsizetype>(3, dot + 1));
    qsizetype pos = 0;
    const std::optional<Scanned> suite = ScanInteger(number, pos);
    return suite ? SaturateToInt(suite->value) : 0;
}

// What the import reads from one section: "Engine" and "EPD" as stored, the suite number, and
// the two integers of each of "Score", "Pts", "TimeNeeded" as the texts the table takes.
struct SectionValues
{
    QByteArrayView name;
    QByteArrayView epd;
    // The name has the bytes of the section's before (read here, on the thread that reads the
    // section: the calling thread then need not fetch them from a file far larger than the
    // caches).
    bool nameAsBefore = false;
    int suite = 0;
    // Bit k: the k-th key holds two integers, numbers[2k] and numbers[2k + 1].
    unsigned pairs = 0;
    std::uint8_t lengths[6] = {};
    char numbers[6][20] = {}; // a 64-bit integer has at most 20 characters

    QByteArrayView Number(int i) const { return QByteArrayView(numbers[i], lengths[i]); }
    // Outside 1..50 there is no block; a negative suite would land in the fixed columns.
    bool SuiteUsable() const { return suite >= 1 && suite <= SuiteCount; }
};

// Sections that follow each other with one engine number and the same name bytes: the import
// takes them together, and they differ only in whether their suite is usable.
struct SectionRun
{
    std::uint32_t begin; // in SectionBlock::values
    std::uint32_t end;
    std::uint32_t unusable;      // sections without a usable suite
    std::uint32_t firstUnusable; // the first of them, where there is one
    std::uint32_t numbered;      // sections with a usable suite and numbers to write
};

// The values of a block of the result sections, read on other threads, and their runs.
struct SectionBlock
{
    std::size_t first = 0; // in the result sections
    std::size_t end = 0;
    std::vector<SectionValues> values; // of sections first .. end-1
    // The runs of each thread's range of values, in order.
    std::vector<std::vector<SectionRun>> runs;
};

SectionValues ReadSectionValues(const IniFile &file, int section)
{
    static const QStringView keys[] = {u"Engine", u"EPD", u"Score", u"Pts", u"TimeNeeded"};
    QByteArrayView found[std::size(keys)];
    file.ValuesBytes(section, keys, found);
    SectionValues values;
    values.name = found[0];
    values.epd = found[1];
    values.suite = SuiteNumberOfBytes(file, values.epd);
    for (int k = 0; k < 3; ++k) {
        if (found[2 + k].isEmpty())
            continue;
        if (const std::optional<std::pair<qint64, qint64>> pair = ReadPair(found[2 + k])) {
            values.pairs |= 1u << k;
            const qint64 both[] = {pair->first, pair->second};
            for (int i = 0; i < 2; ++i) {
                char *text = values.numbers[2 * k + i];
                values.lengths[2 * k + i] =
                    std::uint8_t(std::to_chars(text, text + 20, both[i]).ptr - text);
            }
        }
    }
    return values;
}

} // namespace

QString ResultSectionName(int engine, int epdIndex)
{
    char name[48];
    const int length = std::snprintf(name, sizeof name, "Engine%04d.Epd%07d", engine, epdIndex);
    return QString::fromLatin1(name, length);
}

std::optional<int> ReadEngineCount(const IniFile &file)
{
    // One question of a file that may have a million headers: no index of them is made for it.
    const QString value = file.Value(file.FindSectionByScan(u"MaxValues"), u"nEngines");
    qsizetype pos = 0;
    const std::optional<Scanned> count = ScanInteger(value, pos);
    if (!count)
        return std::nullopt;
    return SaturateToInt(count->value);
}

int ReadSuiteNumber(const IniFile &file, int engine, int epdIndex)
{
    return SuiteNumberOf(file, file.FindSection(ResultSectionName(engine, epdIndex)));
}

int SuiteNumberOf(const IniFile &file, int section)
{
    return SuiteNumberOfName(file.Value(section, u"EPD"));
}

int SuiteNumberOfName(QStringView epdValue)
{
    const QString value = TrimText(epdValue.toString());
    if (value.size() < 8)
        return 0;
    const qsizetype dot = value.indexOf(u'.');
    if (dot < 0)
        return 0;
    // The text up to and including the dot, without the suite's three-letter prefix.
    const QStringView number =
        QStringView(value).first(dot + 1).sliced(std::min<qsizetype>(3, dot + 1));
    qsizetype pos = 0;
    const std::optional<Scanned> suite = ScanInteger(number, pos);
    return suite ? SaturateToInt(suite->value) : 0;
}

std::optional<std::pair<qint64, qint64>> ReadNumberPair(QStringView value)
{
    return ReadPair(value);
}

void EngineRowIndex::Add(int row, const QString &trimmedName)
{
    const auto keep = [row](QHash<QString, int> &rows, const QString &key) {
        int &first = rows[key]; // 0 for a key new to the index: data rows start at 1
        if (first == 0 || row < first)
            first = row;
    };
    if (trimmedName == lastName_) {
        keep(firstRow_, lastKey_);
        keep(firstStoredRow_, LastStoredKey());
        return;
    }
    const QString key = NameKey(trimmedName);
    keep(firstRow_, key);
    keep(firstStoredRow_, StoredNameKey(trimmedName, key));
}

void EngineRowIndex::Reserve(qsizetype engines)
{
    firstRow_.reserve(firstRow_.size() + engines);
    firstStoredRow_.reserve(firstStoredRow_.size() + engines);
}

const QString &EngineRowIndex::LastStoredKey()
{
    if (!lastStoredKey_)
        lastStoredKey_ = StoredNameKey(lastName_, lastKey_); // the same text where it can be
    return *lastStoredKey_;
}

void EngineRowIndex::Rebuild()
{
    firstRow_.clear();
    firstStoredRow_.clear();
    emptyRows_.clear();
    rowCount_ = table_.RowCount();
    for (int r = 1; r < rowCount_; ++r) {
        const QString name = table_.TrimmedCell(ColEngine, r);
        if (name.isEmpty())
            emptyRows_.insert(r);
        else
            Add(r, name);
    }
    ++builds_;
    revision_ = table_.NameRevision();
}

int EngineRowIndex::FindEngineRow(const QString &name, int *clashRow)
{
    if (revision_ != table_.NameRevision())
        Rebuild();
    if (clashRow)
        *clashRow = -1;
    int own = -1;
    // The sections of one engine ask for its name 50 times in a row.
    if (name != lastName_) {
        lastName_ = name;
        lastKey_ = NameKey(name);
        lastStoredKey_.reset();
    }
    const auto named = firstRow_.constFind(lastKey_);
    if (named != firstRow_.cend()) {
        own = named.value();
    } else {
        // Not the same name, but the store may write both as one text: then it is the same
        // engine only if one of them is that text already.
        const auto stored = firstStoredRow_.constFind(LastStoredKey());
        if (stored != firstStoredRow_.cend()) {
            if (StoreChangesName(name) &&
                StoreChangesName(table_.TrimmedCell(ColEngine, stored.value()))) {
                if (clashRow)
                    *clashRow = stored.value();
                return -1;
            }
            own = stored.value();
        }
    }
    // A known engine stays in its row: written into an empty row above it (one that "Delete
    // Engine Data" left), it would have two lines, and the next load would fold them with the
    // old line winning over the new cells.
    if (own > 0)
        return own;
    return emptyRows_.empty() ? rowCount_ : *emptyRows_.begin();
}

void EngineRowIndex::EngineWritten(int row, const QString &name)
{
    // New rows arrive empty.
    for (int r = rowCount_; r < table_.RowCount(); ++r) {
        if (r >= 1)
            emptyRows_.insert(r);
    }
    rowCount_ = table_.RowCount();
    const QString trimmed = TrimText(name);
    if (trimmed.isEmpty()) {
        Rebuild();
        return;
    }
    emptyRows_.erase(row);
    Add(row, trimmed);
    revision_ = table_.NameRevision();
}

void UpdateEngineTotals(EngineTable &table, const std::vector<bool> &written, const Pump &pump)
{
    // The totals of every written row, summed on several threads while nothing writes to the
    // table; a row is summed again here if the table changed in another way since (the window
    // processes events in the pump).
    using Totals = std::array<qint64, SuiteBlockWidth>;
    const int rowCount = table.RowCount();
    std::vector<std::optional<Totals>> totals(std::size_t(std::max(rowCount, 0)));
    const auto sum = [&table](int r) -> std::optional<Totals> {
        const int complete = CountCompleteSuites(table, r, SuiteStartColumn);
        if (complete > 0)
            return SuiteTotals(table, r, complete);
        return std::nullopt;
    };
    const auto isWritten = [&written](int r) {
        return std::size_t(r) < written.size() && written[std::size_t(r)];
    };
    // A pump that lets nothing in leaves the table to this loop, so the thread that sums a row
    // also writes its totals (as SetEngineTotals, uncounted) and the calls of the pump per row,
    // which would do nothing, are left out.
    const bool alone = !pump.LetsOthersIn();
    RunRanges(totals.size(), 256, WorkThreads() * 4, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = std::max<std::size_t>(begin, 1); r < end; ++r) {
            if (!isWritten(int(r)))
                continue;
            totals[r] = sum(int(r));
            if (alone && totals[r]) {
                const Totals &rowTotals = *totals[r];
                table.SetCellLatin1Uncounted(ColBestMoves, int(r),
                                             DecimalBytes(rowTotals[SuiteBestMoves]));
                table.SetCellLatin1Uncounted(ColVrkScore, int(r),
                                             DecimalBytes(rowTotals[SuiteScore]));
                table.SetCellLatin1Uncounted(ColNumber, int(r), DecimalBytes(qint64(r)));
            }
        }
    });
    if (alone) {
        table.CountWrites();
        return;
    }
    std::uint64_t revision = table.Revision();
    bool summed = true; // the sums still hold: nothing but this loop has written since
    for (int r = 1; r < table.RowCount(); ++r) {
        pump();
        // The "Nr." marks show the user which rows this import wrote, but a save meanwhile
        // (Delete Engine Data while the import lets events through) renumbers them all.
        if (!isWritten(r))
            continue; // not written by this import: its totals stay
        summed = summed && table.Revision() == revision && r < rowCount;
        const std::optional<Totals> rowTotals = summed ? totals[std::size_t(r)] : sum(r);
        if (rowTotals)
            SetEngineTotals(table, r, *rowTotals);
        revision = table.Revision();
    }
}

ImportResult ImportResultFile(EngineTable &table, const IniFile &parsed, const Pump &pump)
{
    ImportResult result;
    const std::optional<int> count = ReadEngineCount(parsed);
    if (!count)
        return result;
    result.status = ImportResult::Imported;
    result.engineCount = *count;

    // An empty "Nr." marks a row this import has not written, until the totals are done.
    for (int r = 1; r < table.RowCount(); ++r)
        table.SetCell(ColNumber, r, QString());

    // On the heap, so that it can be given back on another thread while the totals are made.
    auto index = std::make_unique<EngineRowIndex>(table);
    EngineRowIndex &rows = *index;
    std::vector<bool> written;
    // The columns of Score, Pts and TimeNeeded in a suite block.
    static const int subColumns[] = {SuiteBestMoves, SuiteScore, SuiteRatedTime};
    // The sections of one engine repeat its name: decode it once.
    QByteArray lastNameBytes;
    QString lastName;
    bool lastNameChecked = false;
    // The row the previous section wrote, its name, and the table as that section left it: a
    // section of the same engine finds the row's number and name already written unless the
    // window changed the table meanwhile, so looking the name up and writing it again would
    // change nothing.
    int lastRow = -1;
    QString lastRowName;
    bool lastNameIsRowName = false; // lastName is lastRowName: no need to compare them
    std::uint64_t revisionAfterLastRow = 0;
    // Names already reported (clashing or changed by the store), each once.
    QSet<QString> noted;
    int lastEngine = 0;
    // The values of a block of sections are read on several threads (they only read the parsed
    // file) while the block before finds its rows here.
    const ResultSections present = ResultSectionsPresent(parsed, *count);
    rows.Reserve(qsizetype(present.size() / ResultEpdSections));
    constexpr std::size_t blockSections = 32768;
    const int readThreads = WorkThreads() * 4; // ranges: a few a thread
    const auto readBlock = [&](std::vector<SectionBlock> &blocks, std::size_t block, std::size_t) {
        SectionBlock &into = blocks.front();
        into.first = block * blockSections;
        into.end = std::min(present.size(), into.first + blockSections);
        if (into.values.size() < into.end - into.first)
            into.values.resize(blockSections);
        into.runs.resize(std::size_t(readThreads));
        for (std::vector<SectionRun> &runs : into.runs)
            runs.clear();
        RunRanges(into.end - into.first, 1024, readThreads,
                  [&](std::size_t from, std::size_t to, int part) {
                      std::vector<SectionRun> &runs = into.runs[std::size_t(part)];
                      for (std::size_t i = from; i < to; ++i) {
                          SectionValues &values = into.values[i];
                          values = ReadSectionValues(parsed, present[into.first + i].section);
                          values.nameAsBefore = i > from && values.name == into.values[i - 1].name;
                          if (!values.nameAsBefore ||
                              present[into.first + i].engine != present[into.first + i - 1].engine)
                              runs.push_back({std::uint32_t(i), std::uint32_t(i), 0, 0, 0});
                          SectionRun &run = runs.back();
                          run.end = std::uint32_t(i + 1);
                          if (!values.SuiteUsable()) {
                              if (run.unusable++ == 0)
                                  run.firstUnusable = std::uint32_t(i);
                          } else if (values.pairs) {
                              ++run.numbered;
                          }
                      }
                  });
    };
    // The sections find their rows here, one after the other (a new engine takes the next free
    // row), and write their numbers later: on several threads, each thread the rows of its own,
    // once a block's rows are found. A pump that lets the window in may have it edit the table,
    // so then each section's numbers go in before the next pump, as the window would see them.
    // Each entry: a row and sections of the block in hand, to be written in order.
    struct RowSections
    {
        int row;
        const SectionValues *begin;
        const SectionValues *end;
        bool found; // the row was looked up for these sections: room is made for its numbers
    };
    std::vector<RowSections> numbersToWrite;
    std::size_t sectionsToWrite = 0;
    const auto writeNumbers = [&] {
        if (numbersToWrite.empty())
            return;
        const bool ownWritesOnly = table.Revision() == revisionAfterLastRow;
        // A few pieces a thread, so that a thread the machine leaves waiting holds back less.
        const int threads =
            int(std::clamp<std::size_t>(sectionsToWrite / 512, 1, std::size_t(WorkThreads()) * 4));
        RunPieces(threads, [&](int part) {
            for (const RowSections &entry : numbersToWrite) {
                if (entry.row % threads != part)
                    continue;
                // Room for the numbers of all its suites (about four bytes a cell) at once, on
                // the thread that writes them: like those writes, it touches this row alone.
                if (entry.found)
                    table.ReserveRowText(entry.row, std::size_t(SuiteCount) * SuiteBlockWidth * 4);
                for (const SectionValues *values = entry.begin; values != entry.end; ++values) {
                    if (!values->SuiteUsable())
                        continue;
                    for (int k = 0; k < 3; ++k) {
                        if (!(values->pairs & (1u << k)))
                            continue; // missing, or not two integers: counts as absent
                        const int col = SuiteColumn(values->suite, subColumns[k]);
                        table.SetCellLatin1Uncounted(col, entry.row, values->Number(2 * k));
                        table.SetCellLatin1Uncounted(col + 1, entry.row, values->Number(2 * k + 1));
                    }
                }
            }
        });
        table.CountWrites();
        numbersToWrite.clear();
        sectionsToWrite = 0;
        if (ownWritesOnly)
            revisionAfterLastRow = table.Revision();
    };
    // The sections of a run (one engine number, one name) in one go: each meets the table as the
    // one before left it, so all that differs between them is whether their suite is usable.
    const auto takeRun = [&](const SectionBlock &block, const SectionRun &run) {
        const SectionValues &values = block.values[run.begin];
        const int sections = int(run.end - run.begin);
        result.sectionsFound += sections;
        const QByteArrayView nameBytes = values.name;
        if (nameBytes.isEmpty())
            return;
        // A name the store could not read back would make the next start refuse the
        // store; skipped before it is decoded, so such a file costs no more than its copy.
        if (nameBytes.size() > MaxStoreLineBytes) {
            result.namesTooLong += sections;
            return;
        }
        // A name as the section's before has passed the two checks above, so it is the last.
        if (!values.nameAsBefore && nameBytes != QByteArrayView(lastNameBytes)) {
            lastNameBytes = nameBytes.toByteArray();
            // Trimmed like every cell the table compares: a quoted " Name " would else
            // never find its row again and import twice into two rows.
            lastName = StoreSafeText(NormalizedEngineName(TrimText(parsed.Decode(nameBytes))));
            lastNameChecked = false;
            lastNameIsRowName = false;
        }
        const QString &name = lastName;
        if (name.isEmpty())
            return;
        // Outside 1..50 there is no block; a negative suite would land in the fixed columns.
        if (run.unusable > 0 && result.firstUnusableEpd.isNull())
            result.firstUnusableEpd = TrimText(parsed.Decode(block.values[run.firstUnusable].epd));
        const int usable = sections - int(run.unusable);
        if (usable == 0)
            return;
        int row = lastRow;
        bool found = false;
        if (row < 0 || table.Revision() != revisionAfterLastRow ||
            (!lastNameIsRowName && name != lastRowName)) {
            int clashRow = -1;
            row = rows.FindEngineRow(name, &clashRow);
            if (row < 0) {
                // Folding it into the other engine would mix two engines' results.
                if (noted.contains(name))
                    return;
                noted.insert(name);
                result.clashingNames.append({name, table.TrimmedCell(ColEngine, clashRow)});
                return;
            }
            if (!lastNameChecked) {
                lastNameChecked = true;
                if (StoreChangesName(name) && !noted.contains(name)) {
                    noted.insert(name);
                    result.namesChangedByStore.append(name);
                }
            }
            if (row + 3 > table.RowCount())
                table.SetRowCount(table.RowCount() + 3);
            table.SetCellLatin1(ColNumber, row, DecimalBytes(row));
            table.SetCell(ColEngine, row, name);
            rows.EngineWritten(row, name);
            found = true;
        }
        if (run.numbered > 0) {
            numbersToWrite.push_back({row, &values, &values + sections, found});
            sectionsToWrite += run.numbered;
        }
        lastRow = row;
        if (!lastNameIsRowName) {
            lastRowName = name;
            lastNameIsRowName = true;
        }
        revisionAfterLastRow = table.Revision();
        result.sections += usable;
        if (std::size_t(row) >= written.size())
            written.resize(std::size_t(row) + 1, false);
        if (!written[std::size_t(row)]) {
            written[std::size_t(row)] = true;
            ++result.engines;
        }
    };
    const auto pumpForEngine = [&](std::size_t i) {
        const int engine = present[i].engine;
        if (engine != lastEngine) {
            pump(engine - 1, *count);
            lastEngine = engine;
        }
    };
    const bool othersMayEdit = pump.LetsOthersIn();
    InBlocksPreparedAhead<SectionBlock>(
        (present.size() + blockSections - 1) / blockSections, 1, readBlock,
        [&](const SectionBlock &block, std::size_t) {
            if (othersMayEdit) {
                // Section by section, with the pump between them.
                for (std::uint32_t i = 0; i < block.end - block.first; ++i) {
                    writeNumbers();
                    pumpForEngine(block.first + i);
                    pump();
                    const SectionValues &values = block.values[i];
                    const bool usable = values.SuiteUsable();
                    takeRun(block,
                            {i, i + 1, usable ? 0u : 1u, i, usable && values.pairs ? 1u : 0u});
                }
                return;
            }
            // A pump that lets nothing in is called for each engine number alone: calls for the
            // sections between would do nothing.
            for (const std::vector<SectionRun> &runs : block.runs) {
                for (const SectionRun &run : runs) {
                    pumpForEngine(block.first + run.begin);
                    takeRun(block, run);
                }
            }
        },
        [&](const std::vector<SectionBlock> &, std::size_t, std::size_t) { writeNumbers(); });

    result.rowIndexBuilds = rows.Builds();
    // Tens of thousands of names and keys take a while to give back.
    Background releaseIndex([released = index.release()] { delete released; });
    UpdateEngineTotals(table, written, pump);
    releaseIndex.Finish();
    return result;
}

QString NamesTooLongText(const ImportResult &result)
{
    return QStringLiteral("%1 section(s) skipped: an \"Engine\" name longer than %2, which the "
                          "store could not read back")
        .arg(result.namesTooLong)
        .arg(ByteCountText(MaxStoreLineBytes));
}

QString NothingImportedReason(const ImportResult &result)
{
    if (result.sections > 0)
        return {};
    if (!result.firstUnusableEpd.isNull())
        return QStringLiteral("no \"EPD\" value gives a suite number (the first is \"%1\"; a "
                              "suite is named like \"VRK01.epd\", without a folder): nothing "
                              "imported")
            .arg(result.firstUnusableEpd);
    if (!result.clashingNames.isEmpty())
        return QStringLiteral("every engine's name would be stored as the name of another "
                              "engine: nothing imported");
    if (result.namesTooLong > 0)
        return NamesTooLongText(result) + QStringLiteral(": nothing imported");
    if (result.sectionsFound > 0)
        return QStringLiteral("no section names its engine (\"Engine\"): nothing imported");
    return QStringLiteral("no section \"Engine0001.Epd0000001\" to \"Engine%1.Epd0000050\" "
                          "was found: nothing imported")
        .arg(std::max(result.engineCount, 1), 4, 10, QLatin1Char('0'));
}

} // namespace vrk
