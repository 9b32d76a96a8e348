/*
 * Turns the fitted lines into what the user reads: captions, warnings, tooltips, and the CSV and
 * JSON exports. EngineEstimates is the common source of both exports: it reads the totals from the
 * table again and puts each through PredictAt, so the table must still hold the totals the lines
 * were fitted on. Nothing here writes to the table or keeps state between calls. A line that was
 * not fitted gives empty texts and no estimates, and only the JSON says why.
 */
#include "EstimateDetails.h"

#include "core/CellNumber.h"
#include "core/CsvField.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace vrk {

namespace {

// Compares the column and not the address, because the export loops below hold copies of MoveLine
// and ScoreLine.
bool IsMoveLine(const EstimateLine &line)
{
    return line.xColumn == MoveLine.xColumn;
}

QString LineKey(const EstimateLine &line)
{
    return IsMoveLine(line) ? QStringLiteral("move") : QStringLiteral("score");
}

// Every number below is written with QString::number, which ignores the user's locale.
QString Fixed(double value, int decimals)
{
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("-");
}

// Rounds to the nearest whole number, while estimates are truncated: 2983.7 becomes 2984 here but
// 2983 as an estimate.
QString Whole(double value)
{
    return std::isfinite(value) ? QString::number(std::lround(value)) : QStringLiteral("-");
}

// Fifteen significant digits keep whole totals of up to 15 digits free of an exponent and hide
// binary noise: 0.1 + 0.2 gives 0.3.
QString Total(double value)
{
    return QString::number(value, 'g', 15);
}

// A level line does not count as falling. An unfitted line has slope 0 as well, so callers test
// IsFitted first.
bool Falls(const LineFit &fit)
{
    return fit.slope < 0.0;
}

// R² is NaN when all reference ratings are equal, so such a line is not reported as a poor fit.
bool FitsPoorly(const LineFit &fit)
{
    return fit.statistics.rSquared < 0.5; // false for NaN
}

// JSON has no NaN or infinity. An explicit null keeps the key in place for figures the data cannot
// give.
QJsonValue JsonNumber(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

QJsonObject LineJson(const EstimateLine &line, const LineFit &fit)
{
    QJsonObject object;
    object[QStringLiteral("fitted")] = fit.IsFitted();
    object[QStringLiteral("referenceEngines")] = fit.referenceRows;
    // An unfitted line ends here with three keys; its slope and intercept are only the defaults
    // and must not be exported.
    if (!fit.IsFitted()) {
        object[QStringLiteral("notFitted")] = NotFittedText(line, fit);
        return object;
    }
    const LineStatistics &s = fit.statistics;
    // Written without JsonNumber, as FitEstimateLine reports Fitted only when both coefficients
    // are finite.
    object[QStringLiteral("slope")] = fit.slope;
    object[QStringLiteral("intercept")] = fit.intercept;
    object[QStringLiteral("captions")] = QJsonArray{fit.slopeCaption, fit.interceptCaption};
    object[QStringLiteral("rSquared")] = JsonNumber(s.rSquared);
    object[QStringLiteral("residualStandardError")] = JsonNumber(s.residualStandardError);
    object[QStringLiteral("rmse")] = JsonNumber(s.rmse);
    object[QStringLiteral("looRmse")] = JsonNumber(s.looRmse);
    object[QStringLiteral("minTotal")] = JsonNumber(s.minX);
    object[QStringLiteral("maxTotal")] = JsonNumber(s.maxX);
    const QString warning = FitWarning(line, fit);
    object[QStringLiteral("warning")] =
        warning.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(warning);
    return object;
}

QJsonObject EstimateJson(const EngineEstimate &e)
{
    QJsonObject object;
    object[QStringLiteral("total")] = e.total;
    // A double holds whole numbers exactly up to 2^53 in magnitude.
    object[QStringLiteral("estimate")] = static_cast<double>(e.estimate);
    object[QStringLiteral("low")] = JsonNumber(e.interval.low);
    object[QStringLiteral("high")] = JsonNumber(e.interval.high);
    object[QStringLiteral("extrapolated")] = e.interval.extrapolated;
    return object;
}

} // namespace

// Two reference engines rated 2800 and 2900 with different totals give "n = 2  R² = 1.000  RMSE 0
// LOO -": the line meets both points, and leaving one out leaves no line.
QString StatisticsCaption(const LineFit &fit)
{
    if (!fit.IsFitted())
        return {};
    const LineStatistics &s = fit.statistics;
    return QStringLiteral("n = %1  R² = %2  RMSE %3  LOO %4")
        .arg(s.n)
        .arg(Fixed(s.rSquared, 3), Whole(s.rmse), Whole(s.looRmse));
}

QString StatisticsLine(const EstimateLine &line, const LineFit &fit)
{
    if (!fit.IsFitted())
        return {};
    const LineStatistics &s = fit.statistics;
    // Each arg call fills the lowest place markers still open, so the order of the calls must
    // follow the numbering.
    return QStringLiteral("%1: n = %2, R² = %3, residual standard error %4, RMSE %5, LOO RMSE %6")
        .arg(QString::fromLatin1(line.name))
        .arg(s.n)
        .arg(Fixed(s.rSquared, 6), Fixed(s.residualStandardError, 2), Fixed(s.rmse, 2),
             Fixed(s.looRmse, 2));
}

QString FitWarning(const EstimateLine &line, const LineFit &fit)
{
    // Past this test the line falls, fits poorly or does both, which is why the else branch below
    // needs no test of its own.
    if (!fit.IsFitted() || (!Falls(fit) && !FitsPoorly(fit)))
        return {};
    const QString subject =
        IsMoveLine(line) ? QStringLiteral("the move line") : QStringLiteral("the score line");
    const QString poorly =
        QStringLiteral("fits poorly (R² = %1, below 0.5)").arg(Fixed(fit.statistics.rSquared, 3));
    QString what;
    // A score line with slope -0.5 and R² 0.31 gives "the score line falls as the score rises and
    // fits poorly (R² = 0.310, below 0.5): check the ratings".
    if (Falls(fit)) {
        what = IsMoveLine(line) ? QStringLiteral("falls as the best moves rise")
                                : QStringLiteral("falls as the score rises");
        if (FitsPoorly(fit))
            what += QStringLiteral(" and ") + poorly;
    } else {
        what = poorly;
    }
    return QStringLiteral("%1 %2: check the ratings").arg(subject, what);
}

QString FitFlag(const LineFit &fit)
{
    if (!fit.IsFitted())
        return {};
    // The combined case has to come first; either single test would also match it and drop half of
    // the message.
    if (Falls(fit) && FitsPoorly(fit))
        return QStringLiteral("falling line, R² below 0.5: check the ratings");
    if (Falls(fit))
        return QStringLiteral("falling line: check the ratings");
    if (FitsPoorly(fit))
        return QStringLiteral("R² below 0.5: check the ratings");
    return {};
}

// Covers engines without a known rating too, since the totals come from the table and not from the
// fit's reference points.
std::vector<EngineEstimate> EngineEstimates(const EngineTable &table, const EstimateLine &line,
                                            const LineFit &fit)
{
    std::vector<EngineEstimate> estimates;
    if (!fit.IsFitted())
        return estimates;
    for (int r = 1; r < table.RowCount(); ++r) {
        if (!table.IsEngineRow(r))
            continue;
        const std::optional<double> x = ParseLocaleNumber(table.Cell(line.xColumn, r));
        if (!x)
            continue;
        EngineEstimate e;
        e.row = r;
        e.engine = table.TrimmedCell(ColEngine, r);
        e.total = *x;
        e.interval = PredictAt(fit.statistics, fit.slope, fit.intercept, *x);
        // The same formula and truncation as in FitEstimateLine, so the number agrees with the
        // cell written there for the same total.
        e.estimate = TruncateToInteger(e.interval.estimate);
        estimates.push_back(std::move(e));
    }
    return estimates;
}

QString EstimateToolTip(const LineFit &fit, double total)
{
    if (!fit.IsFitted())
        return {};
    // The total need not belong to a reference engine; PredictAt needs only the coefficients and
    // the stored statistics.
    const PredictionInterval interval = PredictAt(fit.statistics, fit.slope, fit.intercept, total);
    QString text = QString::number(TruncateToInteger(interval.estimate));
    // With three reference engines or more the bounds follow the estimate, otherwise the text
    // names the number of engines: "2983, no interval with 2 reference engines".
    if (interval.HasBounds())
        text += QStringLiteral(", 95 %: %1 to %2").arg(Whole(interval.low), Whole(interval.high));
    else
        text += QStringLiteral(", no interval with %1 reference engines").arg(fit.statistics.n);
    if (interval.extrapolated)
        text += QStringLiteral("; outside the reference range");
    return text;
}

QString EstimateDetailsCsv(const EngineTable &table, const EstimateResult &result)
{
    QString csv = QStringLiteral("engine,line,total,estimate,low,high,extrapolated\r\n");
    // The move line's records all come before the score line's. With neither line fitted, the
    // header row is the whole result.
    for (const auto &[line, fit] :
         {std::pair{MoveLine, &result.move}, {ScoreLine, &result.score}}) {
        for (const EngineEstimate &e : EngineEstimates(table, line, *fit)) {
            const bool bounds = e.interval.HasBounds();
            // Only the engine name can hold a comma or a quote, so it alone goes through CsvField.
            // A record reads "Alpha,move,1200,2983,2921.0,3045.0,false"; without bounds the two
            // fields stay empty instead of showing "nan".
            csv += CsvField(e.engine) + u',' + LineKey(line) + u',' + Total(e.total) + u',' +
                   QString::number(e.estimate) + u',' +
                   (bounds ? QString::number(e.interval.low, 'f', 1) : QString()) + u',' +
                   (bounds ? QString::number(e.interval.high, 'f', 1) : QString()) + u',' +
                   (e.interval.extrapolated ? QStringLiteral("true") : QStringLiteral("false")) +
                   QStringLiteral("\r\n");
        }
    }
    return csv;
}

QByteArray EstimateDetailsJson(const EngineTable &table, const EstimateResult &result)
{
    QJsonObject lines;
    lines[QStringLiteral("move")] = LineJson(MoveLine, result.move);
    lines[QStringLiteral("score")] = LineJson(ScoreLine, result.score);

    // One record per engine row, with the estimate of each line that gave one.
    std::vector<QJsonObject> byRow(static_cast<std::size_t>(std::max(table.RowCount(), 0)));
    // The table row is the index, so both lines meet in one record per engine. The second pass
    // sets the same name again and adds its own key; an engine with a number for only one total
    // gets only that line's key.
    for (const auto &[line, fit] :
         {std::pair{MoveLine, &result.move}, {ScoreLine, &result.score}}) {
        for (const EngineEstimate &e : EngineEstimates(table, line, *fit)) {
            QJsonObject &record = byRow[static_cast<std::size_t>(e.row)];
            record[QStringLiteral("engine")] = e.engine;
            record[LineKey(line)] = EstimateJson(e);
        }
    }
    QJsonArray engines;
    for (const QJsonObject &record : byRow) {
        // Rows that gave no estimate, row 0 among them, still hold an empty object and are left
        // out; the others keep the table's order.
        if (!record.isEmpty())
            engines.append(record);
    }
    QJsonObject root;
    root[QStringLiteral("lines")] = lines;
    root[QStringLiteral("engines")] = engines;
    // QJsonObject sorts its keys, so "engines" comes out before "lines" whatever the order of
    // insertion.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace vrk
