#include "Reports.h"

#include "HtmlTable.h"
#include "core/CellNumber.h"
#include "core/ReplacedFile.h"
#include "core/StoreEncoding.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSet>
#include <array>
#include <charconv>
#include <limits>
#include <memory>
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
// of every engine, nearly all small numbers, so their texts are made once per thread and
// shared; others without the locale machinery of QString::number.
QString NumberText(qint64 value)
{
    constexpr qint64 SmallCount = 1 << 14;
    if (value >= 0 && value < SmallCount) {
        thread_local std::vector<QString> small(SmallCount);
        QString &shared = small[static_cast<std::size_t>(value)];
        if (shared.isNull())
            shared = QString::number(value);
        return shared;
    }
    char text[24];
    const char *const end = std::to_chars(text, text + sizeof text, value).ptr;
    return QString::fromLatin1(text, end - text);
}

QString PairText(qint64 part, qint64 whole)
{
    return QString::number(part) + QStringLiteral(" / ") + QString::number(whole);
}

// Sections are handed to the file in chunks of about this size, so a compound report of
// thousands of engines never sits in memory whole.
constexpr qsizetype CompoundChunk = 1 << 20;

// Separate reports waiting for one commit; each holds two file descriptors meanwhile.
constexpr std::size_t ReportCommitBatch = 64;

void WriteSection(QByteArray &out, EngineTable &table, ReportTable &report, int row,
                  const QString &name, int suites, const Pump &pump);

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
    WriteSection(out, table, report, row, name, suites, pump);
}

namespace {

void WriteSection(QByteArray &out, EngineTable &table, ReportTable &report, int row,
                  const QString &name, int suites, const Pump &pump)
{
    report.Clear();
    report.SetCell(0, 0, name);
    WriteHtmlTable(report, out, pump);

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
        std::array<qint64, SuiteBlockWidth> cell;
        for (int k = 0; k < SuiteBlockWidth; ++k)
            cell[k] = CellNumber(table, SuiteColumn(s, k), row);
        report.SetCell(s, 1, NumberText(cell[SuiteBestMoves]));
        report.SetCell(s, 2,
                       LetterGrade(IntegerPercentOf(cell[SuiteBestMoves], cell[SuitePositions])));
        report.SetCell(s, 3, NumberText(cell[SuiteScore]));
        report.SetCell(s, 4, LetterGrade(IntegerPercentOf(cell[SuiteScore], cell[SuiteMaxScore])));
        report.SetCell(s, 5, NumberText(cell[SuiteTime]));
        report.SetCell(s, 6, NumberText(cell[SuiteRatedTime]));
    }
    WriteHtmlTable(report, out, pump);

    report.Clear();
    const std::array<qint64, SuiteBlockWidth> total = SuiteTotals(table, row, suites);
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

    SetEngineTotals(table, row, total);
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

ReportRun GenerateSeparateHtmls(EngineTable &table, ReportTable &report,
                                const QString &reportFolder, const Pump &pump,
                                const ReportProgress &progress)
{
    ReportRun run;
    SweepStaleTemporaries(reportFolder);
    const QDir folder(reportFolder);
    std::vector<std::unique_ptr<ReplacedFile>> pending;
    // Reports are committed in batches: one wait for the disk per batch, not per report.
    const auto commitPending = [&] {
        std::vector<ReplacedFile *> ready;
        for (const std::unique_ptr<ReplacedFile> &file : pending) {
            if (!file->Failed())
                ready.push_back(file.get());
        }
        CommitReplacedFiles(ready);
        for (const std::unique_ptr<ReplacedFile> &file : pending) {
            if (file->Committed())
                run.written.append(file->Path());
            else
                run.failed.append({file->Path(), file->Error()});
        }
        pending.clear();
    };
    const int rows = table.RowCount();
    QByteArray bytes;
    QString name;
    QSet<QString> fileNames; // case-folded, as given in this run
    for (int r = 1; r < rows; ++r) {
        const int suites = PrepareRow(table, report, r, name, pump, progress);
        if (suites == 0)
            continue;
        bytes.resize(0); // keeps the buffer for the next report
        AppendReportHead(bytes, name);
        WriteSection(bytes, table, report, r, name, suites, pump);
        AppendReportTail(bytes);
        // Two engines must never write one file: the later would replace the earlier's report.
        int copy = 1;
        QString fileName = ReportFileName(name);
        while (fileNames.contains(fileName.toCaseFolded()))
            fileName = ReportFileName(name, ++copy);
        fileNames.insert(fileName.toCaseFolded());
        auto file = std::make_unique<ReplacedFile>(folder.filePath(fileName));
        if (file->Open() && file->Write(bytes))
            file->Finish();
        pending.push_back(std::move(file));
        if (pending.size() >= ReportCommitBatch)
            commitPending();
    }
    commitPending();
    report.Clear();
    return run;
}

ReportRun GenerateCompoundHtml(EngineTable &table, ReportTable &report, const QString &reportFolder,
                               const Pump &pump, const ReportProgress &progress)
{
    ReportRun run;
    SweepStaleTemporaries(reportFolder);
    const QString path = QDir(reportFolder).filePath(QString::fromLatin1(CompoundReportFileName));
    ReplacedFile file(path);
    // A file that cannot be created does not stop the run: the totals are still brought up
    // to date, and the failure is reported at the end.
    bool writing = file.Open();
    QByteArray bytes;
    AppendReportHead(bytes, QString::fromLatin1(CompoundReportTitle));
    const int rows = table.RowCount();
    QString name;
    for (int r = 1; r < rows; ++r) {
        const int suites = PrepareRow(table, report, r, name, pump, progress);
        if (suites == 0)
            continue;
        WriteSection(bytes, table, report, r, name, suites, pump);
        if (bytes.size() >= CompoundChunk) {
            writing = writing && file.Write(bytes);
            bytes.resize(0); // keeps the buffer for the next chunk
        }
    }
    report.Clear();
    AppendReportTail(bytes);
    writing = writing && file.Write(bytes) && file.Commit();
    if (writing)
        run.written.append(path);
    else
        run.failed.append({path, file.Error()});
    return run;
}

} // namespace vrk
