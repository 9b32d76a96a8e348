#pragma once

#include "epd/EpdClassification.h"
#include "import/ExtraMerge.h"

#include <QString>
#include <array>

namespace vrk::ui {

/// A folder as the user reads it: native separators, the home folder as "~".
QString FolderInWords(const QString &folder);

/// "1 engine", "5 engines": a count with its noun.
QString Counted(qint64 count, const char *singular, const char *plural);

/// After an import: "imported 250 sections of 5 engines".
QString ImportedText(int sections, int engines);
/// After a merge: "merged 12 lines: 3 new engines, 40 cells filled", then the lines skipped
/// when some were ("; 2 lines of the extra file are not store lines and were skipped (the
/// first is line 4)").
QString MergedText(const MergeResult &merged);
/// The names an import or a merge must tell of (NameNotices), one a line: at most
/// MaxNameNotices, then "and 5 more".
inline constexpr int MaxNameNotices = 20;
QString NameNoticesText(const QStringList &notices);
/// After estimates from both lines: "estimated from 3 rated engines", or "estimated from 3
/// rated engines (move line) and 2 (score line)" when the lines had different ones.
QString EstimatedText(int moveReferences, int scoreReferences);
/// After the separate reports: "finished: 20 reports in ~/VRK" ("finished" first, as the bar
/// always said).
QString SeparateReportsText(qsizetype written, const QString &folder);
/// After reports of which some could not be written: "3 of 5 reports written in ~/VRK" (not
/// "finished", which would say they all were).
QString ReportsWrittenText(qsizetype written, qsizetype total, const QString &folder);
/// After the compound report: "finished: VRK_Tool.html in ~/VRK", or "finished" alone when
/// nothing was written.
QString CompoundReportText(const QString &written);
/// After a classification: "finished ! King 3, Queen 5, Rook 2, Bishop 1, Knight 4, Pawn 9 in
/// ~/epd", the lines each output file holds.
QString ClassifiedText(const std::array<qint64, EpdClassCount> &linesWritten,
                       const QString &folder);
/// Tooltip of the class tabs: "Input EPD Files: 2 files", "King: 120 lines", ...
QString EpdTabText(int list, qsizetype count);
/// After "Export CSV…": "exported 30 engines to ~/VRK_Tool.csv".
QString ExportedText(int engines, const QString &path);

} // namespace vrk::ui
