// vrk: the VRK Tool without a window, for scripts and automation.
#include "Commands.h"
#include "PictureDrawing.h"
#include "core/DataFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

using namespace vrk::cli;

namespace {

QString CommandList()
{
    QString text = QStringLiteral("\nCommands:\n");
    // The width -9 pads names on the right: "show" gets five blanks, "classify" one. A name of
    // nine or more characters would push its summary out of line.
    for (const Command &command : Commands)
        text += QStringLiteral("  %1  %2\n")
                    .arg(QString::fromLatin1(command.name), -9)
                    .arg(QString::fromLatin1(command.summary));
    text += QStringLiteral("\nRun 'vrk COMMAND --help' for the options of a command.\n\n");
    for (const QString &line : vrk::DataFolderRuleLines())
        text += line + u'\n';
    text += QStringLiteral("Without --dir, this copy uses: %1\n")
                .arg(QDir::toNativeSeparators(vrk::ChooseDataFolder(std::nullopt, false).folder));
    text += QStringLiteral(
        "\nEvery save that changes VRK_Tool.INI first keeps the previous store as\n"
        "VRK_Tool.INI.bak: copy it back over VRK_Tool.INI to undo a wrong import or merge.\n"
        "A command that fails writes nothing. Commands that change the store wait up to 10 s\n"
        "for another program that is changing it (VRK_Tool.INI.lock).\n");
    return text;
}

} // namespace

// Reads the global options, finds the command, settles the data folder and hands over to the
// command, whose result is the exit code. Each step returns early on failure, so a command runs
// only with a known name and a usable folder.
int main(int argc, char *argv[])
{
    // Qt Charts needs a GUI application: only a run that draws a plot gets one, on the
    // offscreen platform, so vrk needs no display for any command.
    const std::unique_ptr<QCoreApplication> app =
        CreateCliApplication(argc, argv, CommandLineDraws(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("vrk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VRK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "VRK Tool: engine table, result import, Elo estimates, reports and EPD classification."));
    // Parsing of options stops at the command name. In "vrk show --csv" the "--csv" is left for
    // RunShow's own parser, where this one would refuse it as unknown. It also means that --dir
    // and --quiet must stand before the command.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption dirOption(
        QStringLiteral("dir"),
        QStringLiteral("Data folder: holds VRK_Tool.INI and receives the reports (default: see "
                       "below)."),
        QStringLiteral("DIR"));
    parser.addOption(dirOption);
    const QCommandLineOption quietOption(
        {QStringLiteral("q"), QStringLiteral("quiet")},
        QStringLiteral("No progress bar on stderr (it is drawn only on a terminal, for work "
                       "that runs longer than about a second)."));
    parser.addOption(quietOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."),
                                 QStringLiteral("COMMAND [ARGS...]"));

    // Has an empty folder and serves only for output and errors until the data folder is chosen.
    CliContext bare(QString{});
    if (!parser.parse(QCoreApplication::arguments()))
        return bare.UsageError(QString(), parser.errorText());
    // Tested before the command is looked for, so "vrk --help" needs none. "vrk show --help" does
    // not end here: that option is among the command's arguments.
    if (parser.isSet(help)) {
        bare.Out() << HelpText(parser, QString()) << CommandList();
        return ExitOk;
    }
    if (parser.isSet(version)) {
        bare.Out() << "vrk " << QCoreApplication::applicationVersion() << "\n";
        return ExitOk;
    }
    const QStringList rest = parser.positionalArguments();
    if (rest.isEmpty())
        return bare.UsageError(QString(), QStringLiteral("no command given"));

    const Command *command = nullptr;
    // The names in Commands must differ: the loop does not stop at a match, so the last of two
    // equal names would win. Case counts.
    for (const Command &known : Commands) {
        if (rest.first() == QLatin1String(known.name))
            command = &known;
    }
    if (!command)
        return bare.UsageError(QString(), QStringLiteral("unknown command '%1'").arg(rest.first()));

    // It is isSet that decides, not the value, so an empty --dir still counts as given and does
    // not fall back to the default.
    const vrk::DataFolderChoice data = vrk::ChooseDataFolder(
        parser.isSet(dirOption) ? std::optional(parser.value(dirOption)) : std::nullopt);
    // A bad folder named with --dir is an error in the command line. One found in another way is
    // reported as a plain failure.
    if (!data.ok())
        return data.source == vrk::DataFolderSource::Option ? bare.UsageError(QString(), data.error)
                                                            : bare.Failure(data.error);
    CliContext context(data.folder);
    context.SetQuiet(parser.isSet(quietOption));
    // The list still begins with the command's name, which commands use as args.first() in their
    // usage errors.
    return command->run(context, rest);
}
