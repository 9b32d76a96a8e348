// estimate_accuracy: checks the fit of CalculateEstimates (normal equations through InvertMatrix)
// against an independent least-squares fit (centred closed form in long double) on random data
// sets, and times CalculateEstimates on a table of 5,000 engines.
//
//   estimate_accuracy [DATASETS] [SEED]
//
// Each data set has 2 to 5,000 engines (log-uniform), ratings 1,000 to 3,600 and both totals in
// a random band of 0 to 15,000 (from a few points wide to the whole range). Half the sets have
// ratings that follow the totals with noise, half ratings independent of them (slopes near 0,
// where a relative slope difference is large for a tiny absolute one; the difference of the
// fitted line in Elo points over the totals' band is printed for that reason too).

#include "estimate/EloEstimation.h"

#include <QElapsedTimer>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace vrk;

namespace {

struct Reference
{
    long double slope;
    long double intercept;
};

Reference CentredFit(const std::vector<double> &x, const std::vector<double> &y)
{
    const auto n = static_cast<long double>(x.size());
    long double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    long double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
    }
    const long double slope = sxy / sxx;
    return {slope, my - slope * mx};
}

struct Worst
{
    double value = 0;
    int engines = 0;
    double band = 0;
    void Take(double v, int n, double b)
    {
        if (v > value) {
            value = v;
            engines = n;
            band = b;
        }
    }
};

struct Family
{
    const char *name = "";
    int lines = 0;
    int notFitted = 0;
    Worst slope, intercept, elo;
};

double RelativeDifference(double value, long double reference)
{
    if (reference == 0)
        return value == 0 ? 0 : INFINITY;
    return static_cast<double>(std::fabs((value - reference) / reference));
}

void Fill(EngineTable &table, int engines)
{
    SetEngineTableHeaders(table);
    table.SetRowCount(engines + 1);
    for (int r = 1; r <= engines; ++r)
        table.SetCell(ColEngine, r, QStringLiteral("Engine %1").arg(r));
}

} // namespace

int main(int argc, char **argv)
{
    const int datasets = argc > 1 ? std::atoi(argv[1]) : 2000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1u;
    std::mt19937_64 random(seed);
    auto uniform = [&random](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    auto integer = [&random](long lo, long hi) {
        return std::uniform_int_distribution<long>(lo, hi)(random);
    };

    Family families[2];
    families[0].name = "ratings follow the totals";
    families[1].name = "ratings independent of totals";
    for (int d = 0; d < datasets; ++d) {
        Family &family = families[d % 2];
        const int engines =
            static_cast<int>(std::lround(std::exp(uniform(std::log(2.0), std::log(5000.0)))));
        EngineTable table;
        Fill(table, engines);
        std::vector<double> y(static_cast<std::size_t>(engines));
        std::vector<double> xs[2] = {y, y};
        double bands[2] = {};
        for (int line = 0; line < 2; ++line) {
            // A band from a few points to the whole range, anywhere in 0..15,000.
            const double width = std::exp(uniform(std::log(3.0), std::log(15000.0)));
            const long lo = integer(0, 15000 - static_cast<long>(width));
            const long hi = lo + static_cast<long>(width);
            bands[line] = static_cast<double>(hi - lo);
            for (auto &x : xs[line])
                x = static_cast<double>(integer(lo, hi));
        }
        const double noise = uniform(10, 300);
        std::normal_distribution<double> gauss(0.0, noise);
        const auto &lead = xs[0];
        const double leadMin = *std::min_element(lead.begin(), lead.end());
        const double leadMax = *std::max_element(lead.begin(), lead.end());
        for (std::size_t i = 0; i < y.size(); ++i) {
            double rating;
            if (d % 2 == 0) {
                const double t =
                    leadMax > leadMin ? (lead[i] - leadMin) / (leadMax - leadMin) : 0.5;
                rating = std::round(1000 + 2600 * t + gauss(random));
            } else {
                rating = static_cast<double>(integer(1000, 3600));
            }
            y[i] = std::clamp(rating, 1000.0, 3600.0);
        }
        for (int r = 1; r <= engines; ++r) {
            const auto i = static_cast<std::size_t>(r - 1);
            table.SetCell(ColEloRating, r, QString::number(y[i], 'g', 17));
            table.SetCell(ColBestMoves, r, QString::number(xs[0][i], 'g', 17));
            table.SetCell(ColVrkScore, r, QString::number(xs[1][i], 'g', 17));
        }
        const EstimateResult result = CalculateEstimates(table);
        const LineFit *fits[2] = {&result.move, &result.score};
        for (int line = 0; line < 2; ++line) {
            const auto &x = xs[line];
            const bool varies =
                *std::min_element(x.begin(), x.end()) != *std::max_element(x.begin(), x.end());
            if (!fits[line]->IsFitted()) {
                ++family.notFitted;
                if (varies)
                    std::printf("UNEXPECTED: line not fitted on distinct totals (%d engines)\n",
                                engines);
                continue;
            }
            ++family.lines;
            const Reference ref = CentredFit(x, y);
            family.slope.Take(RelativeDifference(fits[line]->slope, ref.slope), engines,
                              bands[line]);
            family.intercept.Take(RelativeDifference(fits[line]->intercept, ref.intercept), engines,
                                  bands[line]);
            // Largest difference of the two lines over the totals of the data set, in Elo points.
            double elo = 0;
            for (double at :
                 {*std::min_element(x.begin(), x.end()), *std::max_element(x.begin(), x.end())}) {
                const long double mine =
                    static_cast<long double>(fits[line]->slope) * at + fits[line]->intercept;
                elo = std::max(
                    elo, static_cast<double>(std::fabs(mine - (ref.slope * at + ref.intercept))));
            }
            family.elo.Take(elo, engines, bands[line]);
        }
    }

    std::printf("accuracy: %d data sets (seed %u), 2 to 5000 engines, totals 0..15000, ratings "
                "1000..3600\n",
                datasets, seed);
    for (const Family &f : families) {
        std::printf("  %s: %d lines fitted, %d not fitted (all totals equal)\n", f.name, f.lines,
                    f.notFitted);
        std::printf("    worst relative difference  slope %.3g (%d engines, band %.0f)   intercept "
                    "%.3g (%d engines, band %.0f)\n",
                    f.slope.value, f.slope.engines, f.slope.band, f.intercept.value,
                    f.intercept.engines, f.intercept.band);
        std::printf("    worst line difference      %.3g Elo over the totals' band (%d engines, "
                    "band %.0f)\n",
                    f.elo.value, f.elo.engines, f.elo.band);
    }

    // Timing: 5,000 engines, all rated (three passes per line over every row) and every tenth
    // rated. Once in the user's (system) locale, as the tool runs, and once with the same locale
    // set by name, where Qt reads the separators from its own tables instead of asking the
    // system for every conversion: the difference is the cost of those queries.
    const QString systemName = QLocale::system().name();
    for (const bool named : {false, true}) {
        QLocale::setDefault(named ? QLocale(systemName) : QLocale::system());
        for (int rated : {5000, 500}) {
            EngineTable table;
            constexpr int engines = 5000;
            Fill(table, engines);
            for (int r = 1; r <= engines; ++r) {
                if (r % (engines / rated) == 0)
                    table.SetCell(ColEloRating, r, QString::number(integer(1000, 3600)));
                table.SetCell(ColBestMoves, r, QString::number(integer(0, 5000)));
                table.SetCell(ColVrkScore, r, QString::number(integer(0, 15000)));
            }
            std::vector<double> times;
            for (int run = 0; run < 21; ++run) {
                QElapsedTimer clock;
                clock.start();
                const EstimateResult result = CalculateEstimates(table);
                times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
                if (!result.ShouldSave()) {
                    std::printf("UNEXPECTED: timing table not fitted\n");
                    return 1;
                }
            }
            std::sort(times.begin(), times.end());
            std::printf("time: CalculateEstimates on %d engines (%4d rated, %s locale %s): median "
                        "%.4f s, max %.4f s (21 runs)\n",
                        engines, rated, named ? "named" : "system", qPrintable(systemName),
                        times[times.size() / 2], times.back());
        }
    }
    return 0;
}
