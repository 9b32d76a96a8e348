// VRK_Tool: the window. Its one option, --dir DIR, names the data folder; without it the
// data-folder rule (shared with vrk) chooses.
#include "VRK_Tool1.h"
#include "core/DataFolder.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <cstdio>
#include <exception>

namespace {
void ShowFatal(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VRK_Tool"));
    QApplication::setApplicationVersion(QStringLiteral(VRK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("VRK Tool: engine table, result import, Elo estimates, reports and EPD "
                       "classification.\n\n") +
        vrk::DataFolderRuleLines().join(u'\n'));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dirOption(
        QStringLiteral("dir"),
        QStringLiteral("Data folder: holds VRK_Tool.INI and receives the reports."),
        QStringLiteral("DIR"));
    parser.addOption(dirOption);
    parser.process(app);

    const vrk::DataFolderChoice data = vrk::ChooseDataFolder(
        parser.isSet(dirOption) ? std::optional(parser.value(dirOption)) : std::nullopt);
    if (!data.ok()) {
        // Also on the terminal, for a start from a script or a desktop entry's log.
        std::fprintf(stderr, "VRK_Tool: %s\n", qPrintable(data.error));
        ShowFatal(data.error);
        return 1;
    }

    // An error that escapes the start or the event loop is shown; the program still ends
    // normally.
    try {
        TForm1 form(data.folder);
        form.show();
        QApplication::exec();
    } catch (const std::exception &e) {
        ShowFatal(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowFatal(QString());
    }
    return 0;
}
