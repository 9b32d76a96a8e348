// grid_sort_timer: the window over a data folder; times sorting the engine grid by a number
// column and by the names, filtering it by a name part and clearing the filter, and
// "Calculate Estimates" in the store order and on a sorted view (the difference is the
// re-sort after an operation). Each step includes the grid's repaint; medians of RUNS
// repetitions.
//
//   grid_sort_timer DATA_FOLDER [RUNS]
#include "ui/VRK_Tool1.h"
#include "ui/testsupport/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double MedianMs(TForm1 &form, int runs, const std::function<void()> &before,
                const std::function<void()> &step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        before();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        step();
        // What the user waits for: the grid shown again in its new arrangement.
        form.StringGrid2->viewport()->repaint();
        QApplication::processEvents();
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: grid_sort_timer DATA_FOLDER [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    TForm1 form(QString::fromLocal8Bit(argv[1]));
    vrk::ui::UseScriptedDialogs(form);
    form.ScaledToScreen = true; // the design size on every test screen
    form.show();
    QApplication::processEvents();
    vrk::ui::GridProxy &view = *form.EngineView();
    const auto storeOrder = [&] { view.SortBy(-1, Qt::AscendingOrder); };
    const auto nothing = [] {};
    int engines = 0;
    for (int r = 1; r < form.EngineTable.RowCount(); ++r)
        engines += form.EngineTable.IsEngineRow(r) ? 1 : 0;
    std::printf("%d engines, medians of %d runs, each with the grid's repaint\n", engines, runs);
    std::printf("  sort by VRK Score:          %8.2f ms\n", MedianMs(form, runs, storeOrder, [&] {
                    view.SortBy(vrk::ColVrkScore - 1, Qt::DescendingOrder);
                }));
    std::printf("  sort by Engine:             %8.2f ms\n", MedianMs(form, runs, storeOrder, [&] {
                    view.SortBy(vrk::ColEngine - 1, Qt::AscendingOrder);
                }));
    std::printf("  back to the store order:    %8.2f ms\n",
                MedianMs(
                    form, runs, [&] { view.SortBy(vrk::ColVrkScore - 1, Qt::DescendingOrder); },
                    storeOrder));
    storeOrder();
    const auto unfiltered = [&] { form.FindEdit->clear(); };
    std::printf("  find \"1\" (typed at once):   %8.2f ms\n", MedianMs(form, runs, unfiltered, [&] {
                    form.FindEdit->setText(QStringLiteral("1"));
                }));
    std::printf("  clear the find box:         %8.2f ms\n",
                MedianMs(
                    form, runs, [&] { form.FindEdit->setText(QStringLiteral("1")); }, unfiltered));
    unfiltered();
    const auto estimate = [&] { form.RunGuarded([&] { form.Button5Click(); }); };
    std::printf("  estimates, store order:     %8.2f ms\n",
                MedianMs(form, runs, nothing, estimate));
    view.SortBy(vrk::ColMoveEstimate - 1, Qt::DescendingOrder);
    std::printf("  estimates, sorted by them:  %8.2f ms\n",
                MedianMs(form, runs, nothing, estimate));
    return 0;
}
