#include "PositionLog.h"

namespace vrk::run {

namespace {

// A field as CSV wants it. Text that a spreadsheet would take for a formula (an id such as
// "=HYPERLINK(...)" from a downloaded suite) is kept as text by a leading apostrophe.
QByteArray Field(const QString &text)
{
    QString value = text;
    if (!value.isEmpty() && QStringLiteral("=+-@\t\r").contains(value.front()))
        value.prepend(u'\'');
    QByteArray bytes = value.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

} // namespace

QByteArray PositionLogHeader()
{
    return "engine,suite,line,id,expected,played,solved,t_found ms,depth,nodes,score,note\r\n";
}

QByteArray PositionLogLine(const PositionLogRow &row)
{
    const PositionOutcome &o = row.outcome;
    QByteArray line;
    line += Field(row.engine) + ',' + Field(row.suite) + ',' + QByteArray::number(row.line) + ',';
    line += Field(row.id) + ',' + Field(row.expected) + ',' + Field(o.played) + ',';
    line += QByteArray(o.solved ? "yes" : "no") + ',' + QByteArray::number(o.foundMs) + ',';
    line += (o.depth >= 0 ? QByteArray::number(o.depth) : QByteArray()) + ',';
    line += (o.nodes >= 0 ? QByteArray::number(o.nodes) : QByteArray()) + ',';
    line += Field(QString::fromLatin1(o.score)) + ',' + Field(o.failure) + "\r\n";
    return line;
}

} // namespace vrk::run
