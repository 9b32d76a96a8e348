#pragma once

#include "ReportTable.h"
#include "core/EngineTable.h"
#include "core/FileFailure.h"
#include "core/Pump.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vrk {

/// File name of the compound report, kept in the reports' folder.
inline constexpr char CompoundReportFileName[] = "VRK_Tool.html";
/// Title of the compound report.
inline constexpr char CompoundReportTitle[] = "VRK_Tool";

/// The longest file name, in UTF-8 bytes, that a report is given: what Linux file systems take
/// (and never more UTF-16 units than Windows takes).
inline constexpr qsizetype MaxReportFileNameBytes = 255;

/// The file name of an engine's separate report: the trimmed name with every character that
/// cannot stand in a file name on Linux or Windows (/ \ : * ? " < > | and control characters)
/// replaced by "_", a leading "_" for a name that would still be "." or "..", then " (copy)"
/// when `copy` is 2 or more, then ".html". A name too long for the file system is cut and
/// followed by "~" and 8 hex digits of a hash of the whole name, so that the file name stays
/// within MaxReportFileNameBytes and long names that differ only at their end keep apart.
/// A name that would give the compound report's file name (letter case ignored) takes the next
/// copy number: "VRK_Tool (2).html". The result never leaves the folder it is joined to.
QString ReportFileName(const QString &engineName, int copy = 1);

/// The lines in front of a report's sections, with the HTML-escaped title, in StoreEncoding.
void AppendReportHead(QByteArray &out, const QString &title);
/// The lines after a report's sections.
void AppendReportTail(QByteArray &out);

/// WriteEngineSection: appends the four tables of one engine (name, suites 1 to `suites`,
/// totals, time) to a report, building each in `report`, and writes the totals back into the
/// engine's row: column 5 the best moves, column 6 the score, column 0 the row number.
/// Totals are summed in 64 bits.
void WriteEngineSection(QByteArray &out, EngineTable &table, ReportTable &report, int row,
                        const QString &name, int suites, const Pump &pump = NoPump);

/// Outcome of a report run.
struct ReportRun
{
    /// Every report file written, in row order.
    QStringList written;
    /// Every report file that could not be written; the run went on without it.
    QList<FileFailure> failed;
};

/// Called with the row number of every engine row that has a name, before its report.
using ReportProgress = std::function<void(int row)>;

/// GenerateSeparateHtmls: one report file per engine row that has a name and at least one
/// complete suite, named by ReportFileName in reportFolder (an engine whose file name an earlier
/// engine of the run has, letter case ignored since the folder may not tell case apart, takes
/// the next free copy number: "Same_Name.html", "Same_Name (2).html"), each written whole or not
/// at all. A file that cannot be written is listed in `failed` and the run goes on. Brings the
/// totals of every reported row up to date. The table is not saved: the caller saves it right
/// after the run. `report` is empty at the end.
ReportRun GenerateSeparateHtmls(EngineTable &table, ReportTable &report,
                                const QString &reportFolder, const Pump &pump = NoPump,
                                const ReportProgress &progress = {});

/// GenerateCompoundHtml: the sections of the same engines, in row order, in the one file
/// "VRK_Tool.html" in reportFolder (written even when no engine qualifies, and whole or not at
/// all). A file that cannot be written does not stop the run: the totals are still brought up
/// to date. The table is not saved: the caller saves it right after the run. `report` is empty
/// at the end. `meanwhile`, when given, is called on the calling thread once every byte of the
/// file is written and every total is in the table, while the file goes to the disk: a caller
/// saves the store there instead of after the run, so the two waits for the disk overlap. The
/// file is committed (or has failed) when the run returns.
ReportRun GenerateCompoundHtml(EngineTable &table, ReportTable &report, const QString &reportFolder,
                               const Pump &pump = NoPump, const ReportProgress &progress = {},
                               const std::function<void()> &meanwhile = {});

} // namespace vrk
