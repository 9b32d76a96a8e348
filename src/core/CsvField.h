#pragma once

#include <QString>

namespace vrk {

/// One CSV field as RFC 4180 writes it: quoted, with quotes doubled, when it holds a comma, a
/// quote or a line break; as it is otherwise. A field that starts with "=", "+", "-" or "@" and
/// is not a number is quoted with an apostrophe in front, so that a spreadsheet shows it as
/// text instead of running it as a formula.
QString CsvField(const QString &text);

} // namespace vrk
