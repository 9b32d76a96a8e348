// import_window_timer: times one result-file import through the window, as a click on the
// "Browse ..." button of "VRK Result File" runs it: the file's lines into ListBox9, the import
// with the window's pump, the save. The dialog answers with the given file.
//
//   QT_QPA_PLATFORM=offscreen import_window_timer DATA_FOLDER RESULT_FILE
//
// Prints the seconds of the click and of the event processing it leaves behind (window creation
// and the start-up load are not counted), and the number of engine rows afterwards; on stderr the
// time spent in the window's pump.

#include "ui/VRK_Tool1.h"
#include "ui/testsupport/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: import_window_timer DATA_FOLDER RESULT_FILE\n");
        return 2;
    }
    TForm1 form(QString::fromLocal8Bit(argv[1]));
    vrk::ui::ScriptedDialogs &dialogs = vrk::ui::UseScriptedDialogs(form);
    dialogs.files.push_back(QString::fromLocal8Bit(argv[2]));
    form.ScaledToScreen = true;
    form.show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    // Time spent in the window's pump (event processing and view refreshes), for the report.
    qint64 pumpNs = 0;
    qint64 pumpCalls = 0;
    const vrk::Pump windowPump = form.WindowPump;
    form.WindowPump = [&] {
        QElapsedTimer inPump;
        inPump.start();
        windowPump();
        pumpNs += inPump.nsecsElapsed();
        ++pumpCalls;
    };

    QElapsedTimer timer;
    timer.start();
    form.RunGuarded([&form] { form.Button2Click(); });
    // What the views left for later (the list's layout, the last repaint) belongs to the import.
    form.WindowPump = vrk::NoPump;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::fprintf(stderr, "pump: %lld calls, %.3f s\n", pumpCalls,
                 static_cast<double>(pumpNs) / 1e9);

    const QStringList errors = dialogs.TextsOf(vrk::ui::ScriptedDialogs::Kind::Error);
    if (!errors.isEmpty()) {
        std::fprintf(stderr, "import_window_timer: %s\n", qPrintable(errors.join(u'\n')));
        return 1;
    }
    int engines = 0;
    for (int r = 1; r < form.EngineTable.RowCount(); ++r)
        engines += form.EngineTable.IsEngineRow(r) ? 1 : 0;
    std::printf("%.3f %d\n", seconds, engines);
    return 0;
}
