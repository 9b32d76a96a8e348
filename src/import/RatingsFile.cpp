/*
 * Turns the text of a ratings file into Elo cells of the engine table. The bytes are decoded, cut
 * into lines and each line into fields, so that a line ends as an entry, as a numbered problem or,
 * for blanks, "#" lines and a header, as nothing. A bad line does not stop the ones after it.
 * Applying matches entries to rows by name key and touches the table only once all entries are
 * gathered. The summary text comes last, as it needs both the parsed file and the result of
 * applying it.
 */
#include "RatingsFile.h"

#include "core/EngineStore.h"
#include "core/WholeFile.h"

#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <cmath>
#include <optional>

namespace vrk {

namespace {

// A ratings file lists engines, one a line: anything larger is the wrong file.
constexpr qint64 MaxRatingsFileSize = 16 * 1024 * 1024;

QString DecodeRatingsText(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    // Dropped before either decoding: read as ISO 8859-1, the three bytes would become three
    // characters ahead of the first name.
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    // One bad sequence has the whole file read again, not just its line, so the two encodings
    // never mix in one text. Each byte is a character here, so this cannot fail.
    return QString::fromLatin1(view);
}

// The line's separator: the first ',', ';' or tab outside double quotes (none: one field).
QChar LineSeparator(const QString &line)
{
    bool quoted = false;
    for (const QChar c : line) {
        // A doubled quote flips the state twice and so leaves it as it was. In "Zeta, Jr.";2800
        // the comma is inside quotes and the ";" is returned.
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u',' || c == u';' || c == u'\t'))
            return c;
    }
    return {};
}

// The fields of one line, split at its separator; a field in double quotes may hold the
// separator, and "" in it stands for one quote. Blanks around a field are dropped. Nothing
// when a quote is left open or text follows a closing quote.
std::optional<QStringList> SplitRatingsLine(const QString &line)
{
    const QChar separator = LineSeparator(line);
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    for (;;) {
        // The separator is tested first because a tab is itself a blank: without that, two tabs in
        // a row would lose the empty field between them.
        while (i < n && line[i] != separator && line[i].unicode() <= 0x20)
            ++i;
        QString field;
        if (i < n && line[i] == u'"') {
            bool closed = false;
            // The loop's own ++i still runs after the closing quote, which leaves i just behind
            // it.
            for (++i; i < n && !closed; ++i) {
                if (line[i] != u'"')
                    field += line[i];
                else if (i + 1 < n && line[i + 1] == u'"')
                    field += line[++i];
                else
                    closed = true;
            }
            while (i < n && line[i] != separator && line[i].unicode() <= 0x20)
                ++i;
            if (!closed || (i < n && line[i] != separator))
                return std::nullopt;
        } else {
            while (i < n && line[i] != separator)
                field += line[i++];
            field = TrimText(field);
        }
        fields << field;
        if (i >= n)
            return fields;
        // A separator at the very end gives one more pass, which adds an empty field: "Zeta,2800,"
        // has three fields and is reported.
        ++i; // the separator
    }
}

std::optional<double> ParseRating(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(TrimText(text), &ok);
    // The conversion accepts "inf" and "nan" as numbers, so they are refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The user's locale reads cells back: its decimal separator, and no group separator.
QString RatingCellText(double rating)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // 15 significant digits give back a short decimal as it was typed: 0.1 stays 0.1, where 17
    // digits would show 0.10000000000000001.
    return locale.toString(rating, 'g', 15);
}

} // namespace

RatingsFile ParseRatingsFile(const QByteArray &bytes)
{
    RatingsFile file;
    const QStringList lines = DecodeRatingsText(bytes).split(u'\n');
    bool first = true;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int lineNumber = static_cast<int>(index + 1);
        const QString line = TrimText(lines[index]);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Used up by the first line that is neither empty nor a comment, even when that line is
        // then reported; a second line without a number is a problem, not a header.
        const bool header = first;
        first = false;
        const std::optional<QStringList> fields = SplitRatingsLine(line);
        if (!fields) {
            file.problems.push_back({lineNumber, line, QStringLiteral("a quote is not closed")});
            continue;
        }
        if (fields->size() < 2) {
            file.problems.push_back({lineNumber, line, QStringLiteral("not a name and a rating")});
            continue;
        }
        // "Zeta,2,800": a rating written with a thousands comma must not be read as 2.
        if (fields->size() > 2) {
            file.problems.push_back({lineNumber, line,
                                     QStringLiteral("more than a name and a rating (a thousands "
                                                    "separator in the rating?)")});
            continue;
        }
        // Blanks inside the quotes survive the split, so " Zeta " in quotes is trimmed here.
        const QString name = TrimText(fields->at(0));
        const std::optional<double> rating = ParseRating(fields->at(1));
        if (!rating) {
            if (!header)
                file.problems.push_back(
                    {lineNumber, line, QStringLiteral("the rating is no number")});
            continue;
        }
        if (name.isEmpty()) {
            file.problems.push_back({lineNumber, line, QStringLiteral("the name is empty")});
            continue;
        }
        file.entries.push_back({lineNumber, name, *rating});
    }
    return file;
}

std::optional<FileFailure> ReadRatingsFile(const QString &path, RatingsFile &file)
{
    QByteArray bytes;
    if (std::optional<FileFailure> failure = ReadWholeFile(path, bytes, MaxRatingsFileSize))
        return failure;
    // Replaces what the caller's file held, and only after a successful read. Lines with problems
    // are no failure: they are in file.problems.
    file = ParseRatingsFile(bytes);
    return std::nullopt;
}

RatingsApplied ApplyRatings(EngineTable &table, const RatingsFile &file)
{
    // One key may stand for several rows, and each of them gets the rating. Row 0 holds no engine.
    QHash<QString, std::vector<int>> rows;
    for (int r = 1; r < table.RowCount(); ++r) {
        if (table.IsEngineRow(r))
            rows[NameKey(table.TrimmedCell(ColEngine, r))].push_back(r);
    }
    // Later entries win: collect the last rating per engine first, then write each once.
    QHash<QString, double> last;
    QHash<QString, bool> reported;
    RatingsApplied applied;
    for (const RatingEntry &entry : file.entries) {
        const QString key = NameKey(entry.name);
        if (!rows.contains(key)) {
            // A key not yet reported reads as false, so a name repeated in another letter case is
            // listed once, in its first spelling.
            if (!reported.value(key)) {
                applied.unmatched << entry.name;
                reported.insert(key, true);
            }
            continue;
        }
        last.insert(key, entry.rating);
    }
    // The hash has no fixed order, which does not matter: a row belongs to one key and is written
    // once.
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        for (int row : rows.value(it.key())) {
            table.SetCell(ColEloRating, row, RatingCellText(it.value()));
            ++applied.enginesSet;
        }
    }
    return applied;
}

QString RatingsAppliedText(const RatingsFile &file, const RatingsApplied &applied)
{
    QStringList parts;
    parts << (applied.enginesSet == 1
                  ? QStringLiteral("Ratings set for 1 engine")
                  : QStringLiteral("Ratings set for %1 engines").arg(applied.enginesSet));
    if (!applied.unmatched.isEmpty()) {
        // The status line holds a few names; the rest are counted.
        constexpr int shown = 4;
        QString names = applied.unmatched.mid(0, shown).join(QStringLiteral(", "));
        if (applied.unmatched.size() > shown)
            names += QStringLiteral(" and %1 more").arg(applied.unmatched.size() - shown);
        parts << QStringLiteral("not matched: %1").arg(names);
    }
    if (!file.problems.empty()) {
        QStringList lines;
        for (const RatingsFileProblem &problem : file.problems)
            lines << QString::number(problem.line);
        // Five or more problems show the first four line numbers and then "...", while the count
        // before them stays the full one.
        if (lines.size() > 4)
            lines = lines.mid(0, 4) << QStringLiteral("...");
        parts << QStringLiteral("%1 not read (line %2)")
                     .arg(file.problems.size() == 1
                              ? QStringLiteral("1 line")
                              : QStringLiteral("%1 lines").arg(file.problems.size()),
                          lines.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace vrk
