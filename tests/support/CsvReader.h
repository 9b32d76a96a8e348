#pragma once

// A strict RFC 4180 reader for the tests: it reads back what the program writes and fails on
// anything the standard does not allow (a bare LF, a quote inside an unquoted field, text after
// a closing quote).

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vrk::test {

/// The records of `text`, or nothing when it is not RFC 4180 with CR LF line ends.
inline std::optional<QList<QStringList>> ParseRfc4180(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i] == u'"' && field.isEmpty()) {
            ++i;
            for (;;) {
                if (i >= n)
                    return std::nullopt;
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            if (i < n && text[i] != u',' && text[i] != u'\r')
                return std::nullopt;
            continue;
        }
        if (text[i] == u',') {
            record << field;
            field.clear();
            ++i;
        } else if (text[i] == u'\r') {
            if (i + 1 >= n || text[i + 1] != u'\n')
                return std::nullopt;
            record << field;
            field.clear();
            records << record;
            record.clear();
            i += 2;
        } else if (text[i] == u'\n' || text[i] == u'"') {
            return std::nullopt;
        } else {
            field += text[i++];
        }
    }
    if (!field.isEmpty() || !record.isEmpty())
        return std::nullopt; // the last record lacks its CR LF
    return records;
}

} // namespace vrk::test
