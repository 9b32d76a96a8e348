// report_window_timer: times both report buttons through the window, as clicks run them: the
// reports with the window's pump, Label15 and StringGrid1 kept up to date, and the save.
//
//   QT_QPA_PLATFORM=offscreen report_window_timer DATA_FOLDER
//
// Prints the seconds of "Generate Compound Html" and of "Generate Separate Htmls" (window
// creation and the start-up load are not counted).

#include "ui/VRK_Tool1.h"
#include "ui/testsupport/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: report_window_timer DATA_FOLDER\n");
        return 2;
    }
    TForm1 form(QString::fromLocal8Bit(argv[1]));
    vrk::ui::ScriptedDialogs &dialogs = vrk::ui::UseScriptedDialogs(form);
    form.ScaledToScreen = true;
    form.show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    form.RunGuarded([&form] { form.Button10Click(); });
    const double compound = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    form.RunGuarded([&form] { form.Button4Click(); });
    const double separate = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    const QStringList errors = dialogs.TextsOf(vrk::ui::ScriptedDialogs::Kind::Error);
    if (!errors.isEmpty() || !form.Label15->text().startsWith(QLatin1String("finished"))) {
        std::fprintf(stderr, "report_window_timer: %s\n", qPrintable(errors.join(u'\n')));
        return 1;
    }
    std::printf("%.3f %.3f\n", compound, separate);
    return 0;
}
