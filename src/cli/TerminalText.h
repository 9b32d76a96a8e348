#pragma once

#include <QString>

namespace vrk::cli {

/// A text as it may reach a terminal: every control character (C0, DEL, C1) and every Unicode
/// format character (such as a bidirectional override) written as an escape, "\x1b" or
/// "\u{202e}", so that a name from a result file can neither drive the terminal nor hide or
/// reorder what is shown. With `keepLineEnds`, CR LF and LF stay as they are.
QString TerminalSafe(const QString &text, bool keepLineEnds = false);

} // namespace vrk::cli
