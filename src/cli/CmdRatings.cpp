/*
 * Copies ratings from a text file into the matching engines' rows and saves the store. The ratings
 * file is read and its bad lines are reported before the store is opened; with no usable line the
 * command ends there. After the ratings are applied, unmatched names and implausible ratings go to
 * stderr and the number of engines set goes to stdout. The store is saved only when at least one
 * engine was set.
 */
#include "Commands.h"
#include "estimate/RatingCheck.h"
#include "import/RatingsFile.h"

#include <QCommandLineParser>
#include <QDir>

namespace vrk::cli {

int RunRatings(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Set \"Elo Rating\" of the engines named in a ratings file and save the store.\n"
        "\n"
        "The file holds one engine a line: name,rating (\";\" or a tab also separate; a name\n"
        "may stand in double quotes, as in \"Stockfish 16\", 3540). A first line whose rating\n"
        "is no number is a header; empty lines and lines starting with # are skipped. Ratings\n"
        "have a point as decimal separator. Names match trimmed and ignoring letter case.\n"
        "The engines set are counted on stdout; names that matched no engine, lines that were\n"
        "not read and ratings outside 0 to 4000 are listed on stderr."));
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The ratings file (CSV of name,rating)."));
    int exitCode = ExitOk;
    if (!context.Parse(parser, args, exitCode, QStringLiteral("FILE")))
        return exitCode;
    const QString path = parser.positionalArguments().first();
    const QString shown = QDir::toNativeSeparators(path);

    // The file first: when it cannot be used, the store is not touched at all.
    RatingsFile file;
    if (const std::optional<FileFailure> failure = ReadRatingsFile(path, file))
        return context.Failure(
            QStringLiteral("cannot read the ratings file %1").arg(failure->Text()));
    // Listed before the check for entries, so that a file in which no line could be used still
    // tells what was wrong with its lines.
    for (const RatingsFileProblem &problem : file.problems)
        context.Err() << "vrk: " << shown << " line " << problem.line << ": " << problem.reason
                      << ": " << problem.text << "\n";
    if (file.entries.empty())
        return context.Failure(
            QStringLiteral("%1 holds no line of name,rating: nothing set").arg(shown));

    EngineTable &table = context.Table();
    if (!context.OpenStoreForChange(table))
        return ExitFailure;
    const RatingsApplied applied = ApplyRatings(table, file);
    for (const QString &name : applied.unmatched)
        context.Err() << "vrk: no engine named " << name << "\n";
    // Looks at the whole table after the ratings were applied, so a rating that was in the store
    // before can be listed too. It is a warning only and does not stop the save.
    for (const QString &text : ImplausibleRatingTexts(FindImplausibleRatings(table)))
        context.Err() << "vrk: " << text << "\n";
    context.Err().flush();
    context.Out() << (applied.enginesSet == 1
                          ? QStringLiteral("Elo Rating set for 1 engine")
                          : QStringLiteral("Elo Rating set for %1 engines").arg(applied.enginesSet))
                  << "\n";
    context.Out().flush();
    // With no engine set there is nothing to write, so the save is skipped. The status is still
    // ExitOk; the "0 engines" on stdout and the unmatched names on stderr tell the user.
    if (applied.enginesSet == 0)
        return ExitOk;
    return context.SaveStore(table) ? ExitOk : ExitFailure;
}

} // namespace vrk::cli
