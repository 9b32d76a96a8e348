#include "Commands.h"
#include "TerminalProgress.h"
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
    QString error;
    if (!ReadWholeFile(positional.first(), extra, error))
        return context.Failure(QStringLiteral("cannot read the extra file %1").arg(error));

    EngineTable table;
    if (!context.OpenStoreForChange(table))
        return ExitFailure;
    TerminalProgress progress(context.Err(), context.ShowsProgress());
    MergeResult merged = MergeExtraBytes(table, std::move(extra), progress.AsPump());
    progress.Finish();
    merged.save = SaveEngineTable(table, SuiteStartColumn, context.StorePath());
    context.Err() << "merged " << merged.lines << " line(s) from "
                  << QDir::toNativeSeparators(positional.first()) << ": " << merged.newEngines
                  << " new engine(s), " << merged.knownEngineLines << " line(s) for known engines, "
                  << merged.cellsWritten << " cell(s) written\n";
    context.Err().flush();
    if (!merged.save)
        return context.Failure(QStringLiteral("cannot save the store %1").arg(merged.save.error));
    return ExitOk;
}

} // namespace vrk::cli
