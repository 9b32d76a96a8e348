/*
 * Words the outcome of operations as short English texts for display. The functions keep no state
 * and depend on their arguments, apart from the home and current folders that FolderInWords looks
 * up. Counted picks singular or plural and FolderInWords shortens a path, and the longer texts are
 * built from these two.
 */
#include "StatusTexts.h"

#include <QDir>
#include <QFileInfo>

namespace vrk::ui {

QString FolderInWords(const QString &folder)
{
    // A relative path is resolved against the current folder, and "." and ".." are removed. The
    // home folder is cleaned the same way so that the two can be compared as text.
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QString home = QDir::cleanPath(QDir::homePath());
    QString shown = clean;
    // With the home "/home/user", "/home/user/plots" becomes "~/plots". The added slash keeps
    // "/home/user2" from matching. A home of "/" is excluded, or the root folder itself would show
    // as "~".
    if (home != QStringLiteral("/") && (clean == home || clean.startsWith(home + u'/')))
        shown = u'~' + clean.mid(home.size());
    return QDir::toNativeSeparators(shown);
}

QString Counted(qint64 count, const char *singular, const char *plural)
{
    // Only 1 takes the singular, so zero reads "0 lines".
    return QStringLiteral("%1 %2").arg(count).arg(
        QString::fromLatin1(count == 1 ? singular : plural));
}

QString ImportedText(int sections, int engines)
{
    return QStringLiteral("imported %1 of %2")
        .arg(Counted(sections, "section", "sections"), Counted(engines, "engine", "engines"));
}

QString MergedText(const MergeResult &merged)
{
    QString text = QStringLiteral("merged %1: %2, %3")
                       .arg(Counted(merged.lines, "line", "lines"),
                            Counted(merged.newEngines, "new engine", "new engines"),
                            Counted(merged.cellsWritten, "cell filled", "cells filled"));
    if (merged.skippedLines > 0)
        text += QStringLiteral("; ") + SkippedLinesText(merged);
    return text;
}

QString NameNoticesText(const QStringList &notices)
{
    // mid accepts a list shorter than the limit. A longer one is cut there and gets one closing
    // line, so three notices too many end in "and 3 more".
    QStringList shown = notices.mid(0, MaxNameNotices);
    if (notices.size() > MaxNameNotices)
        shown.append(QStringLiteral("and %1 more").arg(notices.size() - MaxNameNotices));
    return shown.join(u'\n');
}

QString EstimatedText(int moveReferences, int scoreReferences)
{
    const QString move = Counted(moveReferences, "rated engine", "rated engines");
    // Equal counts are told once: 5 and 5 give "estimated from 5 rated engines". 5 and 3 give
    // "estimated from 5 rated engines (move line) and 3 (score line)".
    if (moveReferences == scoreReferences)
        return QStringLiteral("estimated from %1").arg(move);
    return QStringLiteral("estimated from %1 (move line) and %2 (score line)")
        .arg(move)
        .arg(scoreReferences);
}

QString SeparateReportsText(qsizetype written, const QString &folder)
{
    return QStringLiteral("finished: %1 in %2")
        .arg(Counted(written, "report", "reports"), FolderInWords(folder));
}

QString ReportsWrittenText(qsizetype written, qsizetype total, const QString &folder)
{
    // The folder goes in with the last arg call, so a "%1" in its name is not taken for a
    // placeholder.
    return QStringLiteral("%1 of %2 written in %3")
        .arg(written)
        .arg(Counted(total, "report", "reports"), FolderInWords(folder));
}

QString CompoundReportText(const QString &written)
{
    if (written.isEmpty())
        return QStringLiteral("finished");
    const QFileInfo info(written);
    // A bare file name has the path ".", which FolderInWords turns into the current folder.
    return QStringLiteral("finished: %1 in %2").arg(info.fileName(), FolderInWords(info.path()));
}

QString ClassifiedText(const std::array<qint64, EpdClassCount> &linesWritten, const QString &folder)
{
    // The order must match the classes that index linesWritten, or the counts would appear under
    // the wrong piece.
    static const char *const names[EpdClassCount] = {"King",   "Queen",  "Rook",
                                                     "Bishop", "Knight", "Pawn"};
    QString counts;
    for (int c = 0; c < EpdClassCount; ++c) {
        if (c > 0)
            counts += QStringLiteral(", ");
        counts += QStringLiteral("%1 %2").arg(QLatin1String(names[c])).arg(linesWritten[c]);
    }
    return QStringLiteral("finished ! %1 in %2").arg(counts, FolderInWords(folder));
}

QString EpdTabText(int list, qsizetype count)
{
    static const char *const names[EpdListCount] = {
        "Input EPD Files", "King",   "Queen", "Rook",
        "Bishop",          "Knight", "Pawn",  "Processed EPD Files"};
    // A number outside the lists gives an empty text instead of reading past the array of names.
    if (list < 0 || list >= EpdListCount)
        return {};
    // The first and last lists count files, the six piece lists count lines: "Rook: 1 line".
    const bool files =
        list == static_cast<int>(EpdList::Input) || list == static_cast<int>(EpdList::Processed);
    return QStringLiteral("%1: %2").arg(QLatin1String(names[list]),
                                        files ? Counted(count, "file", "files")
                                              : Counted(count, "line", "lines"));
}

QString ExportedText(int engines, const QString &path)
{
    // FolderInWords works on the text of the path alone, so it takes a file as well as a folder.
    return QStringLiteral("exported %1 to %2")
        .arg(Counted(engines, "engine", "engines"), FolderInWords(path));
}

} // namespace vrk::ui
