/*
 * Builds the text of the result file and chooses the suite names that go into it. AssignSuiteNames
 * comes first, giving each path a name with its own suite number; the names then travel inside the
 * ResultSection entries to ResultFileText, which writes the sections in the order given.
 */
#include "ResultFile.h"

#include "import/ResultImport.h"

#include <QDir>
#include <QFileInfo>
#include <set>

namespace vrk::run {

namespace {

// Whether the INI reader gives the name back unchanged: it trims values and unwraps quotes,
// and a line end would end the value.
bool SurvivesIni(const QString &name)
{
    if (name.isEmpty() || name.trimmed() != name || name.startsWith(u'"') || name.startsWith(u'\''))
        return false;
    // Control characters are refused here, while OneLine replaces them: an EPD name has to come
    // back exactly as written.
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// A value on one line: control characters (a line feed in a file name) become "?".
QString OneLine(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    }
    return text;
}

} // namespace

// Works in two passes, so that files keeping their own name reserve their numbers before any are
// handed out. With a first file without a number and a second one numbered 1, the first becomes
// "VRK02.epd".
QList<SuiteFileName> AssignSuiteNames(const QStringList &paths)
{
    QList<SuiteFileName> names;
    std::set<int> taken;
    for (const QString &path : paths) {
        SuiteFileName name;
        name.path = path;
        const QString fileName = QFileInfo(path).fileName();
        const int number = SuiteNumberOfName(fileName);
        // Of two files with the same number the earlier keeps its name; the later is renamed.
        if (number >= 1 && number <= SuiteCount && !taken.count(number) && SurvivesIni(fileName)) {
            taken.insert(number);
            name.epdName = fileName;
        } else {
            name.renamed = true;
        }
        names.append(name);
    }
    int next = 1;
    for (SuiteFileName &name : names) {
        if (!name.renamed)
            continue;
        // `next` never goes back, since all numbers below it are taken.
        while (taken.count(next))
            ++next;
        taken.insert(next);
        name.epdName = QStringLiteral("VRK%1.epd").arg(next, 2, 10, QLatin1Char('0'));
    }
    return names;
}

QByteArray ResultFileText(int engineCount, const QList<ResultSection> &sections)
{
    QString text;
    const auto line = [&text](const QString &content) { text += content + QStringLiteral("\r\n"); };
    line(QStringLiteral("[MaxValues]"));
    line(QStringLiteral("nEngines=%1").arg(engineCount));
    for (const ResultSection &section : sections) {
        line(QString());
        line(QStringLiteral("[%1]").arg(ResultSectionName(section.engine, section.epdIndex)));
        line(QStringLiteral("Engine=") + OneLine(section.engineName));
        line(QStringLiteral("EPD=") + section.suite.epdName);
        // The EPD key no longer tells which file was used, so the full path is added.
        if (section.suite.renamed)
            line(QStringLiteral("Source=") +
                 OneLine(
                     QDir::toNativeSeparators(QFileInfo(section.suite.path).absoluteFilePath())));
        line(QStringLiteral("Score=") + section.tally.ScoreText());
        line(QStringLiteral("Pts=") + section.tally.PtsText());
        line(QStringLiteral("TimeNeeded=") + section.tally.TimeNeededText());
    }
    return text.toUtf8();
}

} // namespace vrk::run
