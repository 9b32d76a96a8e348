// VRK_Tool_screenshot: shows the real window over a given data folder and saves what it looks
// like as a PNG (used by scripts/screenshot.sh under xvfb-run).
//
//   VRK_Tool_screenshot DATA_FOLDER OUT.png [PAGE] [--estimate | --plot]
//
// --estimate clicks "Calculate Estimates" first, so the picture shows the fit and its
// statistics; --plot then also clicks "Show Plot" and saves the plot window instead.
#include "PlotWindow.h"
#include "VRK_Tool1.h"
#include "testsupport/ScriptedDialogs.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VRK_Tool"));
    QStringList args = QApplication::arguments();
    const bool plot = args.removeAll(QStringLiteral("--plot")) > 0;
    const bool estimate = args.removeAll(QStringLiteral("--estimate")) > 0 || plot;
    if (args.size() < 3) {
        std::fprintf(
            stderr,
            "usage: VRK_Tool_screenshot DATA_FOLDER OUT.png [PAGE] [--estimate | --plot]\n");
        return 2;
    }
    TForm1 form(args[1]);
    vrk::ui::UseScriptedDialogs(form);
    form.show();
    form.PageControl1->setCurrentIndex(args.value(3, QStringLiteral("0")).toInt());
    if (estimate)
        QTimer::singleShot(200, &form, [&form, plot] {
            form.Button5->click();
            if (plot)
                form.Button12->click();
        });
    int status = 0;
    QTimer::singleShot(700, &form, [&] {
        QWidget *shown =
            plot && form.PlotWindow1 ? static_cast<QWidget *>(form.PlotWindow1) : &form;
        if (!shown->grab().save(args[2], "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
            status = 1;
        }
        std::printf("%s: window %dx%d, scale %d:%d\n", qPrintable(args[2]), form.width(),
                    form.height(), form.ScaleNumerator, form.ScaleDenominator);
        QApplication::quit();
    });
    QApplication::exec();
    return status;
}
