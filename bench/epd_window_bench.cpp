// epd_window_bench: "Classify" in the real window (offscreen) over one EPD file, the list
// boxes attached; prints the time of Button7Click and the rows the pawn list box shows.
//
//   QT_QPA_PLATFORM=offscreen epd_window_bench EPD_FILE

#include "ui/VRK_Tool1.h"
#include "ui/testsupport/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: epd_window_bench EPD_FILE\n");
        return 2;
    }
    QTemporaryDir data;
    TForm1 form(data.path());
    form.ScaledToScreen = true;
    form.show();
    vrk::ui::ScriptedDialogs &dialogs = vrk::ui::UseScriptedDialogs(form);
    dialogs.files.push_back(QString::fromLocal8Bit(argv[1]));
    form.Button6Click();
    form.PageControl2->setCurrentIndex(6); // the pawn list is on screen while it fills
    QElapsedTimer clock;
    clock.start();
    form.Button7Click();
    QApplication::processEvents();
    const qint64 ms = clock.elapsed();
    std::printf("window classify %.3f s, pawn list box shows %d rows, label \"%s\"\n", ms / 1000.0,
                form.ListBox7->model()->rowCount(), qPrintable(form.Label4->text()));
    return dialogs.CallsOf(vrk::ui::ScriptedDialogs::Kind::Error).empty() ? 0 : 1;
}
