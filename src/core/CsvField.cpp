#include "CsvField.h"

#include <QRegularExpression>

namespace vrk {

namespace {

// What a spreadsheet takes as a number: an optional sign, digits with an optional fraction and
// an optional exponent.
bool IsNumberText(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(text).hasMatch();
}

// A field a spreadsheet would run as a formula: it starts with "=", "+", "-" or "@" and is not
// a number (an Elo difference such as -12 stays a number).
bool LooksLikeFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return (first == u'=' || first == u'+' || first == u'-' || first == u'@') &&
           !IsNumberText(text);
}

} // namespace

QString CsvField(const QString &text)
{
    const bool formula = LooksLikeFormula(text);
    if (!formula && !text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = formula ? u'\'' + text : text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace vrk
