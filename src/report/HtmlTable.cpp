/*
 * Turns a scratch table into the bytes of an HTML table, and supplies the escaping, percentages
 * and letter grades used in reports. WriteHtmlTable goes over the trimmed cells twice: the first
 * pass finds each column's greatest shown length and the last column and row with text, the second
 * writes padded, escaped cells into room sized from those lengths. The table's text must therefore
 * stay the same between the passes, and pump must leave the output buffer alone while rows are
 * written. The escaping functions share NeedsEscape and Reference, so they agree on which
 * characters become references.
 */
#include "HtmlTable.h"

#include "core/CellNumber.h"
#include "core/StoreEncoding.h"
#include "core/Trim.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vrk {

namespace {

// Characters as they reach the page: StoreEncoding writes a surrogate pair as one "?".
qsizetype ShownLength(QStringView text)
{
    // Starts from the UTF-16 units and takes one off per surrogate pair: a letter followed by an
    // emoji is three units and gives 2. A lone surrogate still counts as one, matching the single
    // "?" PutHtmlText writes for it.
    qsizetype length = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --length;
            ++i;
        }
    }
    return length;
}

bool NeedsEscape(char16_t c)
{
    return c == u'&' || c == u'<' || c == u'>' || c == u'"';
}

// The default branch stands for the double quote, so callers must first check the character with
// NeedsEscape.
const char *Reference(char16_t c)
{
    switch (c) {
    case u'&':
        return "&amp;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    default:
        return "&quot;";
    }
}

// AppendHtmlText into room made beforehand (at most six bytes a character); returns the end.
char *PutHtmlText(char *p, QStringView text)
{
    const qsizetype size = text.size();
    const QChar *data = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c < 0x80 && c != u'\n' && !NeedsEscape(c)) {
            *p++ = static_cast<char>(c);
        } else if (NeedsEscape(c)) {
            const char *reference = Reference(c);
            const std::size_t length = std::strlen(reference);
            std::memcpy(p, reference, length);
            p += length;
        } else if (c == u'\n') {
            *p++ = '\r';
            *p++ = '\n';
        } else if (c <= 0xFF) {
            *p++ = static_cast<char>(c);
        } else {
            // As the store's text: one "?" per character, so a surrogate pair gives one.
            if (QChar::isHighSurrogate(c) && i + 1 < size &&
                QChar::isLowSurrogate(data[i + 1].unicode()))
                ++i;
            *p++ = '?';
        }
    }
    return p;
}

} // namespace

// Reads the source text just once, so the "&" of a reference it has added is not escaped again.
QString EscapeHtml(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (NeedsEscape(c.unicode()))
            escaped += QLatin1String(Reference(c.unicode()));
        else
            escaped += c;
    }
    return escaped;
}

void AppendHtmlText(QByteArray &out, QStringView text)
{
    // Most texts are plain ASCII: copied straight, until the first character that needs more.
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *bytes = out.data() + start;
    qsizetype plain = 0;
    for (; plain < text.size(); ++plain) {
        const char16_t c = text[plain].unicode();
        if (c >= 0x80 || c == u'\n' || NeedsEscape(c))
            break;
        bytes[plain] = static_cast<char>(c);
    }
    // Gives back the bytes the loop did not fill, so the rest is appended right behind the plain
    // prefix.
    out.resize(start + plain);
    qsizetype from = plain;
    for (qsizetype i = plain; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!NeedsEscape(c))
            continue;
        // The run since the last escaped character goes out before its reference, which keeps the
        // order. For "a<b" the prefix is "a", this run is empty, then come "&lt;" and, after the
        // loop, "b".
        AppendStoreText(out, text.sliced(from, i - from));
        out.append(Reference(c));
        from = i + 1;
    }
    AppendStoreText(out, text.sliced(from));
}

double PercentOf(qint64 part, qint64 whole)
{
    // Avoids a division by zero: 0 of 0 gives 0 percent, and 7 of 0 gives 7.
    if (whole == 0)
        whole = 100;
    return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

qint64 IntegerPercentOf(qint64 part, qint64 whole)
{
    // Truncating means a grade is not reached early: 169 of 200 is 84.5, becomes 84 and earns
    // "A+", not "S".
    return TruncateToInteger(PercentOf(part, whole));
}

QString LetterGrade(qint64 percent)
{
    // The limits are tested from the top down and the first one met decides, so their order
    // matters. Negative values fall through to "F".
    if (percent >= 85)
        return QStringLiteral("S");
    if (percent >= 80)
        return QStringLiteral("A+");
    if (percent >= 75)
        return QStringLiteral("A");
    if (percent >= 70)
        return QStringLiteral("A-");
    if (percent >= 65)
        return QStringLiteral("B+");
    if (percent >= 60)
        return QStringLiteral("B");
    if (percent >= 55)
        return QStringLiteral("C+");
    if (percent >= 50)
        return QStringLiteral("C");
    if (percent >= 45)
        return QStringLiteral("D");
    if (percent >= 40)
        return QStringLiteral("E");
    return QStringLiteral("F");
}

bool WriteHtmlTable(const ReportTable &table, QByteArray &out, const Pump &pump)
{
    // Measuring pass: cells beyond the used corner are empty and cannot widen a column or
    // extend the written area.
    const int columns = table.UsedColumns();
    const int rows = table.UsedRows();
    std::vector<qsizetype> width(static_cast<std::size_t>(columns), 0);
    int lastColumn = 0;
    int lastRow = 0;
    for (int c = 0; c < columns; ++c) {
        pump();
        for (int r = 0; r < rows; ++r) {
            const qsizetype length = ShownLength(TrimmedView(table.Cell(c, r)));
            if (length == 0)
                continue;
            width[static_cast<std::size_t>(c)] =
                std::max(width[static_cast<std::size_t>(c)], length);
            // Blank cells were skipped above, so trailing columns and rows holding only white
            // space are left out, while blank ones in between are still written.
            lastColumn = std::max(lastColumn, c);
            lastRow = std::max(lastRow, r);
        }
    }

    out.append("<table border=1 align=left>\r\n");
    const bool anyText = std::any_of(width.begin(), width.end(), [](qsizetype w) { return w > 0; });
    if (anyText) {
        // Thousands of small tables a report: each is written through a pointer into room made
        // once, instead of a library call per piece. A shown character takes at most six bytes
        // ("&quot;"), a pad one.
        static constexpr char cellOpen[] = "<td align=right>";
        static constexpr char cellClose[] = "</td>";
        static constexpr char rowOpen[] = "<tr>";
        static constexpr char rowClose[] = "</tr>\r\n";
        // Upper bound for one row. Padding and text together need at most six bytes per character
        // of column width, and a column without text still needs one for its blank. One column of
        // width 5 gives 13 + 23 + 30 = 66 bytes.
        qsizetype rowBound = sizeof rowOpen + sizeof rowClose;
        for (int c = 0; c <= lastColumn; ++c)
            rowBound += sizeof cellOpen + sizeof cellClose + 6 * std::max<qsizetype>(1, width[c]);
        const qsizetype start = out.size();
        out.resize(start + rowBound * (lastRow + 1));
        // These pointers hold only as long as the buffer is not resized, so nothing may be
        // appended to it until the rows are done.
        char *const base = out.data();
        char *p = base + start;
        const auto put = [&p](const char *text, std::size_t size) {
            std::memcpy(p, text, size);
            p += size;
        };
        for (int r = 0; r <= lastRow; ++r) {
            pump();
            put(rowOpen, sizeof rowOpen - 1);
            for (int c = 0; c <= lastColumn; ++c) {
                QStringView text = TrimmedView(table.Cell(c, r));
                if (text.isEmpty())
                    text = u" ";
                // In a column without text the width is 0 and the substituted blank has length 1,
                // so this can be -1.
                const qsizetype pad = width[static_cast<std::size_t>(c)] - ShownLength(text);
                put(cellOpen, sizeof cellOpen - 1);
                if (pad > 0) {
                    std::memset(p, ' ', static_cast<std::size_t>(pad));
                    p += pad;
                }
                p = PutHtmlText(p, text);
                put(cellClose, sizeof cellClose - 1);
            }
            put(rowClose, sizeof rowClose - 1);
        }
        // Cuts off the part of the estimated room that was not used.
        out.resize(p - base);
    }
    out.append("</table><br clear=all>");
    return true;
}

} // namespace vrk
