#include "Commands.h"
#include "TerminalProgress.h"
#include "core/EngineTable.h"
#include "report/ReportTable.h"
#include "report/Reports.h"

#include <QCommandLineParser>
#include <QDir>

namespace vrk::cli {

int RunReport(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Write an HTML report for every engine with at least one complete suite into the data "
        "folder, one file per engine named after it, or with --compound all of them in one file "
        "\"VRK_Tool.html\". Brings the engines' Best Moves and VRK Score up to date and saves "
        "the store. Prints the path of every file written."));
    const QCommandLineOption compound(
        QStringLiteral("compound"),
        QStringLiteral("Write the one compound file \"VRK_Tool.html\"."));
    parser.addOption(compound);
    int exitCode = ExitOk;
    if (!context.Parse(parser, args, exitCode, QString()))
        return exitCode;

    EngineTable &table = context.Table();
    if (!context.OpenStoreForChange(table))
        return ExitFailure;
    ReportTable report;
    TerminalProgress bar(context.Err(), context.ShowsProgress(), context.ProgressClock());
    const int rows = table.RowCount();
    const ReportProgress progress = [&bar, rows](int row) {
        bar.Show(static_cast<double>(row) / rows);
    };
    const ReportRun run =
        parser.isSet(compound)
            ? GenerateCompoundHtml(table, report, context.DataDir(), NoPump, progress)
            : GenerateSeparateHtmls(table, report, context.DataDir(), NoPump, progress);
    bar.Finish();
    for (const QString &path : run.written)
        context.Out() << QDir::toNativeSeparators(path) << '\n';
    context.Out().flush();
    for (const FileFailure &failure : run.failed)
        context.Failure(QStringLiteral("cannot write the report %1").arg(failure.Text()));
    const bool saved = context.SaveStore(table);
    return run.failed.isEmpty() && saved ? ExitOk : ExitFailure;
}

} // namespace vrk::cli
