#include "EloEstimation.h"

#include "SmallSolver.h"
#include "core/CellNumber.h"
#include "core/Pieces.h"

#include <QStringList>
#include <cmath>
#include <optional>

namespace vrk {

namespace {

// Estimates and differences are whole numbers; beyond 32 bits they keep all their digits
// instead of wrapping.
QString EstimateText(double value)
{
    return QString::number(TruncateToInteger(value));
}

QString DifferenceText(qint64 difference)
{
    const QString digits = QString::number(difference);
    return difference < 0 ? digits : QLatin1Char('+') + digits;
}

} // namespace

LineFit FitEstimateLine(EngineTable &table, const EstimateLine &line, const Pump &pump)
{
    LineFit fit;
    // One row count serves all three passes, even if the table grows meanwhile.
    const int rows = table.RowCount();

    int count = 0;
    double sumX = 0.0;
    double sumXX = 0.0;
    double sumY = 0.0;
    double sumXY = 0.0;
    std::optional<double> firstX;
    bool xVaries = false;
    for (int r = 1; r < rows; ++r) {
        pump(r, 3 * rows);
        const std::optional<double> y = ParseLocaleNumber(table.Cell(ColEloRating, r));
        if (!y)
            continue;
        const std::optional<double> x = ParseLocaleNumber(table.Cell(line.xColumn, r));
        if (!x)
            continue;
        ++count;
        fit.points.push_back({r, *x, *y});
        sumX = sumX + *x;
        sumXX = *x * *x + sumXX;
        sumY = sumY + *y;
        sumXY = *x * *y + sumXY;
        if (!firstX)
            firstX = *x;
        else if (*x != *firstX)
            xVaries = true;
    }
    fit.referenceRows = count;
    if (count < 2) {
        fit.outcome = LineFit::TooFewReferenceRows;
        return fit;
    }
    // In exact arithmetic the normal matrix is singular here; after rounding it may still
    // invert, to a meaningless line.
    if (!xVaries) {
        fit.outcome = LineFit::SameTotal;
        return fit;
    }

    const SmallMatrixRow normal[2] = {{static_cast<double>(count), sumX, 0.0}, {sumX, sumXX, 0.0}};
    const double rightHandSide[2] = {sumY, sumXY};
    SmallMatrixRow inverse[2] = {};
    double solution[2] = {};
    if (!InvertMatrix(2, normal, inverse)) {
        fit.outcome = LineFit::NoFiniteSolution;
        return fit;
    }
    MultiplyMatrixVector(2, 2, inverse, rightHandSide, solution);
    const double intercept = solution[0];
    const double slope = solution[1];
    if (!std::isfinite(intercept) || !std::isfinite(slope)) {
        fit.outcome = LineFit::NoFiniteSolution;
        return fit;
    }
    fit.outcome = LineFit::Fitted;
    fit.slope = slope;
    fit.intercept = intercept;
    // asprintf formats in the C locale: the captions carry a point whatever the user's locale.
    fit.slopeCaption = QString::asprintf(line.slopeFormat, slope);
    fit.interceptCaption = QString::asprintf(line.interceptFormat, intercept);
    fit.statistics = ComputeLineStatistics(fit.points, slope, intercept);

    const auto writeEstimate = [&](int r, auto &&write) {
        const std::optional<double> x = ParseLocaleNumber(table.Cell(line.xColumn, r));
        if (x)
            write(line.estimateColumn, r, EstimateText(slope * *x + intercept));
    };
    // The estimate is read back from its cell, so the difference uses the whole number shown
    // (or whatever the cell holds where no estimate was written).
    const auto writeDifference = [&](int r, auto &&write) {
        const std::optional<double> y = ParseLocaleNumber(table.Cell(ColEloRating, r));
        if (!y)
            return;
        const std::optional<double> e = ParseLocaleNumber(table.Cell(line.estimateColumn, r));
        if (e)
            write(line.differenceColumn, r, DifferenceText(TruncateToInteger(*e - *y)));
    };
    if (pump.LetsOthersIn()) {
        // The window may edit the table at each pump: every write sees the table as it is.
        const auto write = [&](int col, int r, const QString &text) {
            table.SetCell(col, r, text);
        };
        for (int r = 1; r < rows; ++r) {
            pump(rows + r, 3 * rows);
            writeEstimate(r, write);
        }
        for (int r = 1; r < rows; ++r) {
            pump(2 * rows + r, 3 * rows);
            writeDifference(r, write);
        }
        return fit;
    }
    // Otherwise the rows are written in ranges on several threads, each row by one: a row's
    // difference reads only that row's estimate, and nothing else touches the table meanwhile.
    pump(rows, 3 * rows);
    const auto write = [&](int col, int r, const QString &text) {
        table.SetCellLatin1Uncounted(col, r, text.toLatin1()); // digits and a sign
    };
    RunRanges(std::size_t(std::max(rows - 1, 0)), 1024, WorkThreads(),
              [&](std::size_t begin, std::size_t end) {
                  for (std::size_t i = begin; i < end; ++i) {
                      writeEstimate(int(i) + 1, write);
                      writeDifference(int(i) + 1, write);
                  }
              });
    table.CountWrites();
    pump(3 * rows, 3 * rows);
    return fit;
}

EstimateResult CalculateEstimates(EngineTable &table, const Pump &pump)
{
    EstimateResult result;
    result.move = FitEstimateLine(table, MoveLine, pump.Part(0.0, 0.5));
    result.score = FitEstimateLine(table, ScoreLine, pump.Part(0.5, 0.5));
    return result;
}

QString NotFittedText(const EstimateLine &line, const LineFit &fit)
{
    const QString name = QString::fromLatin1(line.name);
    const QString total = EngineColumnHeader(line.xColumn);
    switch (fit.outcome) {
    case LineFit::Fitted:
        return {};
    case LineFit::TooFewReferenceRows:
        // A reference row needs the total as well as the rating.
        return QStringLiteral("%1 not fitted: put in at least 2 known Elo Ratings with %2")
            .arg(name, total);
    case LineFit::SameTotal:
        return QStringLiteral("%1 not fitted: the reference engines all have the same %2")
            .arg(name, total);
    case LineFit::NoFiniteSolution:
        return QStringLiteral("%1 not fitted: the %2 of the reference engines give no finite line")
            .arg(name, total);
    }
    return {};
}

QString EstimateStatusText(const EstimateResult &result)
{
    // The common case in one short text: the status label has room for little more.
    if (result.move.outcome == LineFit::TooFewReferenceRows &&
        result.score.outcome == LineFit::TooFewReferenceRows)
        return QStringLiteral("Neither line fitted: put in at least 2 known Elo Ratings");
    QStringList parts;
    const QString move = NotFittedText(MoveLine, result.move);
    if (!move.isEmpty())
        parts << move;
    const QString score = NotFittedText(ScoreLine, result.score);
    if (!score.isEmpty())
        parts << score;
    return parts.join(QStringLiteral("; "));
}

} // namespace vrk
