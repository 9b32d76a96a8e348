// VRK_Tool_screenshot: shows the real window over a given data folder and saves what it looks
// like as a PNG (used by scripts/screenshot.sh under xvfb-run).
//
//   VRK_Tool_screenshot DATA_FOLDER OUT.png [PAGE] [--estimate]
//
// --estimate clicks "Calculate Estimates" first, so the picture shows the fit and its
// statistics.
#include "VRK_Tool1.h"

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
    const bool estimate = args.removeAll(QStringLiteral("--estimate")) > 0;
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: VRK_Tool_screenshot DATA_FOLDER OUT.png [PAGE] [--estimate]\n");
        return 2;
    }
    TForm1 form(args[1]);
    form.UseScriptedDialogs();
    form.show();
    form.PageControl1->setCurrentIndex(args.value(3, QStringLiteral("0")).toInt());
    if (estimate)
        QTimer::singleShot(200, &form, [&form] { form.Button5->click(); });
    int status = 0;
    QTimer::singleShot(700, &form, [&] {
        if (!form.grab().save(args[2], "PNG")) {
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
