// vrk: the VRK Tool without a window, for scripts and automation.
#include "Commands.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

using namespace vrk::cli;

namespace {

QString CommandList()
{
    QString text = QStringLiteral("\nCommands:\n");
    for (const Command &command : Commands)
        text += QStringLiteral("  %1  %2\n")
                    .arg(QString::fromLatin1(command.name), -9)
                    .arg(QString::fromLatin1(command.summary));
    text += QStringLiteral("\nRun 'vrk COMMAND --help' for the options of a command.\n");
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vrk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VRK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "VRK Tool: engine table, result import, Elo estimates, reports and EPD classification."));
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption dirOption(
        QStringLiteral("dir"),
        QStringLiteral("Data folder: holds VRK_Tool.INI and receives the reports (default: the "
                       "folder of vrk)."),
        QStringLiteral("DIR"));
    parser.addOption(dirOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("The command to run."),
                                 QStringLiteral("COMMAND [ARGS...]"));

    CliContext bare(QString{});
    if (!parser.parse(QCoreApplication::arguments()))
        return bare.UsageError(QString(), parser.errorText());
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

    QString dataDir = QCoreApplication::applicationDirPath();
    if (parser.isSet(dirOption)) {
        dataDir = parser.value(dirOption);
        const QFileInfo info(dataDir);
        if (!info.exists())
            return bare.UsageError(QString(),
                                   QStringLiteral("--dir %1: no such folder").arg(dataDir));
        if (!info.isDir())
            return bare.UsageError(QString(),
                                   QStringLiteral("--dir %1: not a folder").arg(dataDir));
    }

    CliContext context(dataDir);
    for (const Command &command : Commands) {
        if (rest.first() == QLatin1String(command.name))
            return command.run(context, rest);
    }
    return bare.UsageError(QString(), QStringLiteral("unknown command '%1'").arg(rest.first()));
}
