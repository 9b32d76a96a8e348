/*
 * Replaces characters that could steer a terminal or hide text with visible escapes. A first pass
 * looks for anything suspicious, and text without it is returned as it is.
 */
#include "TerminalText.h"

namespace vrk::cli {

namespace {

bool NeedsEscape(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c < 0xA0)
        return false;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Format || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph || category == QChar::Other_Surrogate;
}

} // namespace

QString TerminalSafe(const QString &text, bool keepLineEnds)
{
    bool clean = true;
    for (QChar c : text) {
        // Any surrogate leads to the slow pass, since a pair must be joined before its category
        // can be known.
        if (NeedsEscape(c.unicode()) || c.isSurrogate()) {
            clean = false;
            break;
        }
    }
    if (clean)
        return text;
    QString safe;
    safe.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            if (!NeedsEscape(c)) {
                safe += text[i];
                safe += text[i + 1];
                ++i;
                continue;
            }
            // The pair is one character and gets one escape, so its second half is skipped.
            ++i;
        }
        // A CR counts as a line end only right before LF. Alone it would move the cursor back over
        // the line, so it becomes "\x0d".
        const bool lineEnd =
            keepLineEnds &&
            (c == u'\n' || (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n'));
        if (lineEnd || !NeedsEscape(c)) {
            safe += QChar(c);
        } else if (c <= 0xFF) {
            safe += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        } else {
            safe += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
        }
    }
    return safe;
}

} // namespace vrk::cli
