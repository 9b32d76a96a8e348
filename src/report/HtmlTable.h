#pragma once

#include "ReportTable.h"
#include "core/Pump.h"

#include <QByteArray>
#include <QString>

namespace vrk {

/// The text with "&", "<", ">" and '"' replaced by their character references, so outside text
/// (engine names) cannot turn into markup in a report.
QString EscapeHtml(QStringView text);

/// Appends the text, HTML-escaped, to a report in StoreEncoding.
void AppendHtmlText(QByteArray &out, QStringView text);

/// PercentOf: 100 * part / whole in floating point; a whole of 0 counts as 100.
double PercentOf(qint64 part, qint64 whole);

/// The integer percentage of a pair: PercentOf truncated toward zero.
qint64 IntegerPercentOf(qint64 part, qint64 whole);

/// LetterGrade: "S" (85 and more) down to "F" (below 40) in steps of 5: S, A+, A, A-, B+, B,
/// C+, C, D, E, F.
QString LetterGrade(qint64 percent);

/// WriteHtmlTable: appends the table's written area (up to the last column and the last row
/// that hold text) to a report in StoreEncoding as "<table border=1 align=left>" with one
/// right-aligned cell per text, each padded on the left with blanks to the longest trimmed text
/// of its column, and ends with "</table><br clear=all>" without a line end. Widths count the
/// unescaped text, so the columns line up in the rendered page. Calls pump once per measured
/// column and once per written row. Always returns true.
bool WriteHtmlTable(const ReportTable &table, QByteArray &out, const Pump &pump = NoPump);

} // namespace vrk
