/*
 * Fills the engine table from a second store file and saves it. The extra file is read into memory
 * first, then the store is opened, and the merge works on the table in memory. A merge that
 * reports the extra file as unusable returns before the save, so the store file keeps its content.
 * The counts and notices go to stderr, and nothing is printed on stdout here.
 */
#include "Commands.h"
#include "TerminalProgress.h"
#include "core/EngineNames.h"
#include "core/WholeFile.h"
#include "import/ExtraMerge.h"

#include <QCommandLineParser>
#include <QDir>

namespace vrk::cli {

int RunMerge(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Merge an extra store file (\"Extra VRK_Tool.ini\") into the engine table: new engines are "
        "appended, empty cells of known engines are filled, no cell with a value is changed. "
        "Saves the store."));
    parser.addPositionalArgument(QStringLiteral("EXTRA_FILE"),
                                 QStringLiteral("A file in the format of VRK_Tool.INI."));
    int exitCode = ExitOk;
    if (!context.Parse(parser, args, exitCode, QStringLiteral("EXTRA_FILE")))
        return exitCode;
    const QStringList positional = parser.positionalArguments();

    // The extra file first: when it cannot be read, the store is not touched at all.
    QByteArray extra;
    if (const std::optional<FileFailure> failure = ReadWholeFile(positional.first(), extra))
        return context.Failure(
            QStringLiteral("cannot read the extra file %1").arg(failure->Text()));

    EngineTable &table = context.Table();
    if (!context.OpenStoreForChange(table))
        return ExitFailure;
    const QString shown = QDir::toNativeSeparators(positional.first());
    TerminalProgress progress(context.Err(), context.ShowsProgress(), context.ProgressClock());
    // The bytes are moved into the merge, so extra must not be read after this call. The path goes
    // along with them although the file has already been read above.
    const MergeResult merged =
        MergeExtraIni(table, positional.first(), std::move(extra), progress.AsPump());
    progress.Finish();
    // Reading the bytes succeeded above, yet the merge has its own failure states. Both must be
    // handled before the counts are printed, and both leave the changed or unchanged table
    // unsaved.
    if (merged.status == MergeResult::Unreadable)
        return context.Failure(
            QStringLiteral("cannot read the extra file %1").arg(merged.failure.Text()));
    if (merged.status == MergeResult::NotAStore)
        return context.Failure(QStringLiteral("%1: nothing merged").arg(merged.failure.Text()));
    context.Err() << "merged " << merged.lines << " line(s) from " << shown << ": "
                  << merged.newEngines << " new engine(s), " << merged.knownEngineLines
                  << " line(s) for known engines, " << merged.cellsWritten << " cell(s) written\n";
    if (merged.skippedLines > 0)
        context.Err() << "vrk: " << SkippedLinesText(merged) << "\n";
    for (const QString &notice : NameNotices(merged.clashingNames, merged.namesChangedByStore))
        context.Err() << "vrk: " << notice << "\n";
    context.Err().flush();
    // Saved without looking at cellsWritten, so a merge that added nothing still goes through
    // SaveStore and its result sets the exit status.
    return context.SaveStore(table) ? ExitOk : ExitFailure;
}

} // namespace vrk::cli
