/*
 * Writes the HTML reports into the data folder, prints their paths and saves the store. The
 * separate reports are followed by the save, while the compound report is given a callback that
 * saves during the writing. An optional records whether that save has run, so the code after the
 * reports knows if one is still due. A failed report does not prevent the save; either failure
 * makes the exit status ExitFailure.
 */
#include "Commands.h"
#include "TerminalProgress.h"
#include "core/EngineTable.h"
#include "report/ReportTable.h"
#include "report/Reports.h"

#include <QCommandLineParser>
#include <QDir>
#include <optional>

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
    // Turns a row number into the share done: row 5 of 20 shows 0.25. The bar is captured by
    // reference and must outlive the report run.
    const ReportProgress progress = [&bar, rows](int row) {
        bar.Show(static_cast<double>(row) / rows);
    };
    std::optional<bool> saved;
    ReportRun run;
    if (parser.isSet(compound)) {
        // The store is saved while the report's last bytes go to the disk; what the save has
        // to say is told after the report's paths and failures, as if it came after them.
        const auto save = [&] {
            context.HoldMessages();
            saved = context.SaveStore(table);
        };
        run = GenerateCompoundHtml(table, report, context.DataDir(), NoPump, progress, save);
    } else {
        run = GenerateSeparateHtmls(table, report, context.DataDir(), NoPump, progress);
    }
    bar.Finish();
    for (const QString &path : run.written)
        context.Out() << QDir::toNativeSeparators(path) << '\n';
    context.Out().flush();
    // Taken before the failures are told and printed after them. Nothing was held on the way
    // without --compound.
    const QString held = context.TakeHeldMessages();
    for (const FileFailure &failure : run.failed)
        context.Failure(QStringLiteral("cannot write the report %1").arg(failure.Text()));
    context.Err() << held;
    context.Err().flush();
    // Still empty after separate reports, or if the compound run never called save. The check
    // keeps the store from being saved twice.
    if (!saved)
        saved = context.SaveStore(table);
    return run.failed.isEmpty() && *saved ? ExitOk : ExitFailure;
}

} // namespace vrk::cli
