#include "Commands.h"
#include "import/IniFile.h"
#include "import/ResultImport.h"

#include <QCommandLineParser>
#include <QDir>

namespace vrk::cli {

int RunImport(CliContext &context, const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Import a tournament result file into the engine table, recompute the totals of the "
        "engines it names and save the store."));
    parser.addPositionalArgument(QStringLiteral("RESULT_FILE"),
                                 QStringLiteral("The result file written by the tournament GUI."));
    int exitCode = ExitOk;
    if (!context.Parse(parser, args, exitCode, QStringLiteral("RESULT_FILE")))
        return exitCode;
    const QStringList positional = parser.positionalArguments();
    const QString path = positional.first();

    // The result file first: when it cannot be used, the store is not touched at all.
    IniFile parsed;
    QString error;
    if (!parsed.Load(path, error))
        return context.Failure(QStringLiteral("cannot read the result file %1").arg(error));
    if (!ReadEngineCount(parsed))
        return context.Failure(
            QStringLiteral("%1 has no \"nEngines\" in section \"MaxValues\": nothing imported")
                .arg(QDir::toNativeSeparators(path)));

    EngineTable table;
    if (!context.OpenStoreForChange(table))
        return ExitFailure;
    const ImportResult imported = ImportResultFile(table, parsed, context.StorePath());
    context.Err() << "imported " << imported.sections << " section(s) of " << imported.engines
                  << " engine(s) from " << QDir::toNativeSeparators(path) << "\n";
    context.Err().flush();
    if (!imported.save)
        return context.Failure(QStringLiteral("cannot save the store %1").arg(imported.save.error));
    return ExitOk;
}

} // namespace vrk::cli
