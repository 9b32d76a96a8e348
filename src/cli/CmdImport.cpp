#include "Commands.h"
#include "TerminalProgress.h"
#include "core/EngineNames.h"
#include "core/Pieces.h"
#include "import/IniFile.h"
#include "import/ResultImport.h"

#include <QCommandLineParser>
#include <QDir>

namespace vrk::cli {

int RunImport(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    // The layout is shown as a small file whose lines read as the import reads them (a test
    // imports it), so that users need not read the source to write or check one.
    parser.setApplicationDescription(QStringLiteral(
        "Import a tournament result file into the engine table, recompute the totals of the "
        "engines it names and save the store.\n"
        "\n"
        "The result file is INI text as the tournament GUI writes it. These sections and\n"
        "keys are read; every other one is ignored:\n"
        "\n"
        "  [MaxValues]\n"
        "  nEngines=5                 number of engines N\n"
        "\n"
        "  [Engine0001.Epd0000001]    engine j = 1..N (4 digits), EPD index i = 1..50\n"
        "  Engine=Stockfish 15.1      the engine's name: it keys the engine's row\n"
        "  EPD=VRK01.epd              the suite: VRK01.epd is suite 1, VRK15.epd suite 15\n"
        "  Score=44/50                best moves found / positions\n"
        "  Pts=431/500                score / attainable score\n"
        "  TimeNeeded=402/1500        rated time / time\n"
        "\n"
        "A section without \"Engine\" or without a suite number in \"EPD\" is skipped;\n"
        "a missing Score, Pts or TimeNeeded leaves its two cells as they were. Without\n"
        "\"nEngines\" nothing is imported and the store is not touched."));
    parser.addPositionalArgument(QStringLiteral("RESULT_FILE"),
                                 QStringLiteral("The result file written by the tournament GUI."));
    int exitCode = ExitOk;
    if (!context.Parse(parser, args, exitCode, QStringLiteral("RESULT_FILE")))
        return exitCode;
    return ImportResultPath(context, parser.positionalArguments().first());
}

int ImportResultPath(CliContext &context, const QString &path)
{
    // The result file first: when it cannot be used, the store is not touched at all.
    IniFile parsed;
    if (const std::optional<FileFailure> failure = parsed.Load(path))
        return context.Failure(
            QStringLiteral("cannot read the result file %1").arg(failure->Text()));
    if (!ReadEngineCount(parsed))
        return context.Failure(
            QStringLiteral("%1 has no \"nEngines\" in section \"MaxValues\": nothing imported")
                .arg(QDir::toNativeSeparators(path)));

    EngineTable &table = context.Table();
    if (!context.OpenStoreForChange(table))
        return ExitFailure;
    TerminalProgress progress(context.Err(), context.ShowsProgress(), context.ProgressClock());
    const ImportResult imported = ImportResultFile(table, parsed, progress.AsPump());
    progress.Finish();
    context.Err() << "imported " << imported.sections << " section(s) of " << imported.engines
                  << " engine(s) from " << QDir::toNativeSeparators(path) << "\n";
    for (const QString &notice : NameNotices(imported.clashingNames, imported.namesChangedByStore))
        context.Err() << "vrk: " << notice << "\n";
    if (imported.namesTooLong > 0 && imported.sections > 0)
        context.Err() << "vrk: " << NamesTooLongText(imported) << "\n";
    context.Err().flush();
    // A file that gave nothing is a mistake the user must hear of; the store stays untouched.
    const QString nothing = NothingImportedReason(imported);
    if (!nothing.isEmpty())
        return context.Failure(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), nothing));
    // The result file's text and index, far larger than the store, are given back on a thread
    // of their own while the store is saved: that much memory takes tens of milliseconds.
    IniFile done = std::move(parsed);
    Background release([&done] { done = IniFile(); });
    const bool saved = context.SaveStore(table);
    release.Finish();
    return saved ? ExitOk : ExitFailure;
}

} // namespace vrk::cli
