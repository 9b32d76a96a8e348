#pragma once

#include <QString>

namespace vrk {

/// One CSV field as RFC 4180 writes it: quoted, with quotes doubled, when it holds a comma, a
/// quote or a line break; as it is otherwise.
QString CsvField(const QString &text);

} // namespace vrk
