// window_startup: starts the real window over a data folder and reports how long it took until
// the engine grid was painted with the loaded table, then how long repaints take while the
// grid is scrolled page by page (down through all rows, then right through all columns).
//
//   window_startup DATA_FOLDER [--first-paint]
// With --first-paint it ends after the first paint, so that its peak memory is the start-up's.
// Prints: "grid shown after N ms (E engines)" and "scroll: S steps, mean M ms, max X ms".
#include "ui/VRK_Tool1.h"
#include "ui/testsupport/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
// Notes the end of the grid's first paint after start-up.
class PaintWatch final : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_startup DATA_FOLDER [--first-paint]\n");
        return 2;
    }
    TForm1 form(QString::fromLocal8Bit(argv[1]));
    vrk::ui::UseScriptedDialogs(form);
    PaintWatch watch;
    form.StringGrid2->viewport()->installEventFilter(&watch);
    form.ScaledToScreen = true; // the design size on every test screen
    form.show();
    while (!watch.painted)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 shown = clock.elapsed();
    int engines = 0;
    for (int r = 1; r < form.EngineTable.RowCount(); ++r)
        engines += form.EngineTable.IsEngineRow(r) ? 1 : 0;
    std::printf("grid shown after %lld ms (%d engines)\n", static_cast<long long>(shown), engines);
    if (argc > 2 && qstrcmp(argv[2], "--first-paint") == 0)
        return 0;

    QTableView *grid = form.StringGrid2;
    qint64 total = 0;
    qint64 worst = 0;
    int steps = 0;
    for (QScrollBar *bar : {grid->verticalScrollBar(), grid->horizontalScrollBar()}) {
        for (int value = bar->minimum(); value <= bar->maximum(); value += bar->pageStep()) {
            QElapsedTimer step;
            step.start();
            bar->setValue(value);
            grid->viewport()->repaint();
            QApplication::processEvents();
            const qint64 ms = step.elapsed();
            total += ms;
            worst = std::max(worst, ms);
            ++steps;
        }
    }
    std::printf("scroll: %d steps, mean %.2f ms, max %lld ms\n", steps,
                steps ? static_cast<double>(total) / steps : 0.0, static_cast<long long>(worst));
    return 0;
}
