/*
 * Breaks a line of UCI engine output into words and turns the ones it knows into values.
 * ParseInfoLine and ParseBestMove both split with Words and give nothing unless the first word is
 * theirs, while FirstWord scans by itself and builds no list. Words and FirstWord return views
 * into the caller's bytes, so those bytes must outlive them; the text in the parsed results is
 * copied.
 */
#include "UciInfo.h"

#include <vector>

namespace vrk::run {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::vector<QByteArrayView> Words(QByteArrayView line)
{
    std::vector<QByteArrayView> words;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        // Blanks at the end of the line leave start equal to i, and no empty word is added.
        if (i > start)
            words.push_back(line.sliced(start, i - start));
    }
    return words;
}

// Gives nothing when the word is absent, is not wholly a number or overflows 64 bits, so callers
// may pass an index past the end.
std::optional<qint64> Number(const std::vector<QByteArrayView> &words, size_t at)
{
    if (at >= words.size())
        return std::nullopt;
    bool ok = false;
    const qint64 value = words[at].toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

QByteArrayView FirstWord(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    const qsizetype start = i;
    while (i < line.size() && !IsBlank(line[i]))
        ++i;
    return line.sliced(start, i - start);
}

std::optional<UciInfo> ParseInfoLine(QByteArrayView line)
{
    const std::vector<QByteArrayView> words = Words(line);
    if (words.empty() || words[0] != "info")
        return std::nullopt;
    UciInfo info;
    // A value that fails its check does not move i, so it is looked at next as a key: in "info
    // depth x nodes 5" depth stays unset, x matches nothing and nodes becomes 5.
    for (size_t i = 1; i < words.size(); ++i) {
        const QByteArrayView key = words[i];
        if (key == "time") {
            if (const auto value = Number(words, i + 1); value && *value >= 0)
                info.timeMs = *value, ++i;
        } else if (key == "depth") {
            // The upper bound keeps the cast to int in range.
            if (const auto value = Number(words, i + 1); value && *value >= 0 && *value < 100000)
                info.depth = int(*value), ++i;
        } else if (key == "nodes") {
            if (const auto value = Number(words, i + 1); value && *value >= 0)
                info.nodes = *value, ++i;
        } else if (key == "multipv") {
            if (const auto value = Number(words, i + 1); value && *value >= 1 && *value < 1000)
                info.multipv = int(*value), ++i;
        } else if (key == "score") {
            if (i + 1 < words.size() && (words[i + 1] == "cp" || words[i + 1] == "mate")) {
                if (const auto value = Number(words, i + 2)) {
                    info.score = words[i + 1].toByteArray() + ' ' + QByteArray::number(*value);
                    // For "score cp 23 lowerbound" i moves on to 23, then the loop takes the
                    // bound, giving "cp 23 lowerbound".
                    i += 2;
                    while (i + 1 < words.size() &&
                           (words[i + 1] == "lowerbound" || words[i + 1] == "upperbound"))
                        info.score += ' ' + words[++i].toByteArray();
                }
            }
        } else if (key == "pv") {
            if (i + 1 < words.size())
                info.pvMove = words[i + 1].toByteArray();
            break; // the rest of the line is the variation
        } else if (key == "string") {
            break; // free text to the end of the line
        }
    }
    return info;
}

std::optional<QByteArray> ParseBestMove(QByteArrayView line)
{
    const std::vector<QByteArrayView> words = Words(line);
    if (words.empty() || words[0] != "bestmove")
        return std::nullopt;
    return words.size() > 1 ? words[1].toByteArray() : QByteArray();
}

} // namespace vrk::run
