// report_timer: times the report operations alone (no store load or save) on a store's table.
//
//   report_timer STORE_FOLDER OUT_FOLDER [RUNS]
//
// Prints the median wall time of: the compound report; the separate reports into an empty
// folder; the separate reports replacing the previous run's files.

#include "core/EngineStore.h"
#include "report/ReportTable.h"
#include "report/Reports.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs prepare before the clock starts, so only work is measured. An even count takes the upper of
// the two middle times: 4 runs return the third smallest. runs must be at least 1, or the index
// would read an empty vector.
double MedianMs(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: report_timer STORE_FOLDER OUT_FOLDER [RUNS]\n");
        return 2;
    }
    const QString storeFolder = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    // atoi gives 0 for text that is no number; the lower bound turns that, and negative counts,
    // into one run, as MedianMs needs.
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    vrk::EngineTable table;
    vrk::SetEngineTableHeaders(table);
    const vrk::LoadResult loaded = vrk::LoadEngineTable(table, vrk::StorePath(storeFolder));
    if (loaded.status != vrk::LoadResult::Loaded) {
        std::fprintf(stderr, "report_timer: cannot load the store in %s\n", argv[1]);
        return 1;
    }
    vrk::ReportTable report;
    bool ok = true;
    // A failure sticks: once a run reports a failed file, ok stays false through later good runs.
    // The measurements still go on, and the result is looked at once after all three.
    auto check = [&ok](const vrk::ReportRun &run) { ok = ok && run.failed.isEmpty(); };
    const QString compoundFolder = QDir(out).filePath(QStringLiteral("compound"));
    const QString separateFolder = QDir(out).filePath(QStringLiteral("separate"));
    // Only the compound folder is made here; the separate one is created by the preparation step
    // of the fresh measurement.
    QDir().mkpath(compoundFolder);

    const double compound = MedianMs(
        runs, [] {}, [&] { check(vrk::GenerateCompoundHtml(table, report, compoundFolder)); });
    // The folder is emptied before each run, not just the first, since the run before has filled
    // it. Deleting and recreating it stays outside the measured time.
    const double fresh = MedianMs(
        runs,
        [&] {
            QDir(separateFolder).removeRecursively();
            QDir().mkpath(separateFolder);
        },
        [&] { check(vrk::GenerateSeparateHtmls(table, report, separateFolder)); });
    // Must follow the fresh measurement, whose last run leaves its files in place; so even the
    // first run here finds files to replace.
    const double replacing = MedianMs(
        runs, [] {}, [&] { check(vrk::GenerateSeparateHtmls(table, report, separateFolder)); });
    if (!ok) {
        std::fprintf(stderr, "report_timer: a report could not be written\n");
        return 1;
    }
    // The medians are in milliseconds; dividing by 1000 prints seconds, so 1234.5 ms shows as
    // about 1.234 s.
    std::printf("%-48s median %6.3f s   (%d runs)\n", "compound report alone", compound / 1000,
                runs);
    std::printf("%-48s median %6.3f s   (%d runs)\n", "separate reports alone, empty folder",
                fresh / 1000, runs);
    std::printf("%-48s median %6.3f s   (%d runs)\n", "separate reports alone, replacing files",
                replacing / 1000, runs);
    return 0;
}
