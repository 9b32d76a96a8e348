/*
 * Turns collected calibration data into two charts side by side and writes them as a picture. Each
 * chart is built in one pass: title and axes first, then, when the line is fitted, the band, the
 * line and the points, while the value ranges grow to hold all of them. The axes get their ranges
 * last, once these are known. A picture for a file comes from the same widgets as a window would
 * show, rendered into memory before the path is written, so both look alike.
 */
#include "CalibrationPlot.h"

#include "core/CellNumber.h"
#include "core/WholeFile.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace vrk::plot {

namespace {

constexpr int BandSamples = 41;
const QSize PictureSize(1400, 620);

QString LineCaption(const EstimateLine &line)
{
    // Told apart by the x column alone: a line with any other column than the move line's gets the
    // score caption.
    return line.xColumn == MoveLine.xColumn ? QStringLiteral("Move Estimate = A * Moves + B")
                                            : QStringLiteral("Score Estimate = C * Score + D");
}

// Shows the name of the engine nearest to a hovered point of `series`.
void ShowNamesOnHover(QXYSeries *series, std::vector<PlotPoint> points, QChartView *view)
{
    // The lambda owns its points, because the data the chart was built from may be gone when the
    // mouse moves. With `view` as context, the connection ends when the view is destroyed.
    QObject::connect(series, &QXYSeries::hovered, view,
                     [points = std::move(points), view](const QPointF &at, bool entered) {
                         if (!entered || points.empty()) {
                             QToolTip::hideText();
                             return;
                         }
                         // Distance is measured in axis values, not pixels. At (100, 2000), a
                         // point at (103, 2004) is 5 away and beats one at (100, 2006), which is 6
                         // away. Of equally near points the first in the list wins.
                         const auto nearest = std::min_element(
                             points.begin(), points.end(),
                             [&at](const PlotPoint &a, const PlotPoint &b) {
                                 return std::hypot(a.total - at.x(), a.rating - at.y()) <
                                        std::hypot(b.total - at.x(), b.rating - at.y());
                             });
                         QToolTip::showText(QCursor::pos(),
                                            QStringLiteral("%1: %2, %3")
                                                .arg(nearest->engine)
                                                .arg(nearest->total)
                                                .arg(std::lround(nearest->rating)),
                                            view);
                     });
}

QScatterSeries *PointSeries(const char *name, const std::vector<PlotPoint> &points,
                            const QColor &colour, QScatterSeries::MarkerShape shape, int size)
{
    auto *series = new QScatterSeries;
    series->setName(QLatin1String(name));
    series->setColor(colour);
    series->setBorderColor(colour.darker(140));
    series->setMarkerShape(shape);
    series->setMarkerSize(size);
    for (const PlotPoint &p : points)
        series->append(p.total, p.rating);
    return series;
}

// `lineHeight`: the text line height of the window the chart goes into; markers and the line's
// pen follow it, so that they grow with the window's scale as its texts do.
QChartView *LineChart(const PlotLine &data, const char *objectName, double lineHeight)
{
    auto *chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Narrow margins, so that the legend's four names fit whole beside each other when the
    // window is only as wide as a 1024 x 768 screen.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setMargins(QMargins(6, 6, 6, 6));
    QFont legendFont = chart->legend()->font();
    legendFont.setPointSizeF(legendFont.pointSizeF() * 0.9);
    chart->legend()->setFont(legendFont);
    // The title is rich text: lines break at <br>, and runs of blanks would collapse into one
    // (the statistics are set apart by two).
    const auto html = [](const QString &text) {
        // Escaping has to come first, or the ampersand of the inserted blank would itself be
        // escaped and show as text. Two blanks become one fixed and one ordinary blank, so they
        // stay two wide and the line can still wrap there.
        return text.toHtmlEscaped().replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
    };
    QString title = html(LineCaption(data.line));
    if (data.fit.IsFitted())
        title += QStringLiteral("<br>%1&nbsp;&nbsp; %2<br>%3")
                     .arg(html(data.fit.slopeCaption), html(data.fit.interceptCaption),
                          html(StatisticsCaption(data.fit)));
    else
        title += QStringLiteral("<br>not fitted");
    chart->setTitle(title);

    auto *axisX = new QValueAxis;
    axisX->setTitleText(EngineColumnHeader(data.line.xColumn));
    axisX->setLabelFormat(QStringLiteral("%.0f"));
    auto *axisY = new QValueAxis;
    axisY->setTitleText(EngineColumnHeader(ColEloRating));
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);

    // The view takes ownership of the chart. The view itself has no parent yet; it gets one when
    // the caller adds it to a layout.
    auto *view = new QChartView(chart);
    view->setObjectName(QLatin1String(objectName));
    view->setRenderHint(QPainter::Antialiasing);
    // A line without a fit keeps its title and bare axes. Everything below reads the slope,
    // intercept and statistics, so it needs a fit.
    if (!data.fit.IsFitted())
        return view;

    double minX = data.fit.statistics.minX;
    double maxX = data.fit.statistics.maxX;
    // Other engines may lie outside the range the fit was made on; widening it here makes the line
    // and band reach them too.
    for (const PlotPoint &p : data.others) {
        minX = std::min(minX, p.total);
        maxX = std::max(maxX, p.total);
    }
    const auto at = [&](double x) { return data.fit.slope * x + data.fit.intercept; };
    // A straight line has its extremes at its ends, so two values are enough, and min and max
    // cover a falling slope as well.
    double minY = std::min(at(minX), at(maxX));
    double maxY = std::max(at(minX), at(maxX));

    std::vector<QAbstractSeries *> series;
    // The band first, so that the points are drawn over it.
    const LineStatistics &s = data.fit.statistics;
    if (PredictAt(s, data.fit.slope, data.fit.intercept, minX).HasBounds()) {
        auto *upper = new QLineSeries;
        auto *lower = new QLineSeries;
        for (int i = 0; i < BandSamples; ++i) {
            // 41 samples make 40 equal steps that include both ends: from 100 to 500, i = 0 gives
            // 100, i = 1 gives 110 and i = 40 gives 500. The bounds are curves, so two end points
            // would not do as they do for the line.
            const double x = minX + (maxX - minX) * i / (BandSamples - 1);
            const PredictionInterval interval = PredictAt(s, data.fit.slope, data.fit.intercept, x);
            upper->append(x, interval.high);
            lower->append(x, interval.low);
            minY = std::min(minY, interval.low);
            maxY = std::max(maxY, interval.high);
        }
        auto *band = new QAreaSeries(upper, lower);
        // An area series does not own its two edge lines; as its children they are deleted with
        // it.
        upper->setParent(band);
        lower->setParent(band);
        band->setName(QLatin1String(BandSeriesName));
        band->setColor(QColor(0x4A, 0x90, 0xD9, 0x40));
        band->setBorderColor(QColor(0x4A, 0x90, 0xD9, 0x90));
        series.push_back(band);
    }
    auto *line = new QLineSeries;
    line->setName(QLatin1String(LineSeriesName));
    line->append(minX, at(minX));
    line->append(maxX, at(maxX));
    QPen pen(QColor(0x1F, 0x3A, 0x5F));
    // A line height of 24 gives a pen 3 wide; at 16 or less the width stays at 2.
    pen.setWidthF(std::max(2.0, lineHeight / 8));
    line->setPen(pen);
    series.push_back(line);

    // The reference engines last, over the others.
    auto *others = PointSeries(OtherSeriesName, data.others, QColor(0xFF, 0x7F, 0x0E),
                               QScatterSeries::MarkerShapeRectangle, std::lround(lineHeight / 2));
    ShowNamesOnHover(others, data.others, view);
    series.push_back(others);
    auto *references =
        PointSeries(ReferenceSeriesName, data.references, QColor(0x1F, 0x77, 0xB4),
                    QScatterSeries::MarkerShapeCircle, std::lround(lineHeight * 0.65));
    ShowNamesOnHover(references, data.references, view);
    series.push_back(references);
    // Known ratings can lie off the line and outside the band, so the y range has to take in the
    // points as well.
    for (const std::vector<PlotPoint> *points : {&data.references, &data.others}) {
        for (const PlotPoint &p : *points) {
            minY = std::min(minY, p.rating);
            maxY = std::max(maxY, p.rating);
        }
    }

    // The list's order is the drawing order. A series must belong to the chart before an axis can
    // be attached, and the chart owns it from then on.
    for (QAbstractSeries *one : series) {
        chart->addSeries(one);
        one->attachAxis(axisX);
        one->attachAxis(axisY);
    }
    // A range of 100 to 500 is padded by 20 to 80 to 520. When all values are equal, 1 on either
    // side keeps the axis from having no width.
    const double padX = maxX > minX ? (maxX - minX) * 0.05 : 1.0;
    const double padY = maxY > minY ? (maxY - minY) * 0.05 : 1.0;
    axisX->setRange(minX - padX, maxX + padX);
    axisY->setRange(minY - padY, maxY + padY);
    // Rounds the range to even tick values, so it must follow setRange.
    axisX->applyNiceNumbers();
    axisY->applyNiceNumbers();
    return view;
}

} // namespace

QWidget *CreateCalibrationCharts(const CalibrationData &data, QWidget *parent)
{
    auto *charts = new QWidget(parent);
    charts->setObjectName(QStringLiteral("CalibrationCharts"));
    auto *layout = new QHBoxLayout(charts);
    layout->setContentsMargins(0, 0, 0, 0);
    // Measured once, so that both charts get the same marker and pen sizes.
    const double lineHeight = QFontMetricsF(charts->font()).height();
    layout->addWidget(LineChart(data.move, "MoveChart", lineHeight));
    layout->addWidget(LineChart(data.score, "ScoreChart", lineHeight));
    return charts;
}

// The ending alone picks the format: ".svg" in any letter case gives SVG, everything else PNG. A
// failed encoding returns before the path is touched.
std::optional<FileFailure> SavePlotPicture(QWidget *charts, const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(charts->size());
        svg.setViewBox(QRect(QPoint(), charts->size()));
        svg.setTitle(QStringLiteral("VRK Tool calibration plot"));
        QPainter painter(&svg);
        charts->render(&painter);
        // The generator writes its document out when painting ends, so this must happen before the
        // bytes are used.
        painter.end();
    } else if (!charts->grab().save(&buffer, "PNG")) {
        return FileFailure{path, QStringLiteral("the picture could not be encoded")};
    }
    buffer.close();
    // Old or new, never a part, and no temporary left by a kill.
    return WriteWholeFile(path, bytes);
}

std::optional<FileFailure> WriteCalibrationPlot(const CalibrationData &data, const QString &path)
{
    std::unique_ptr<QWidget> charts(CreateCalibrationCharts(data));
    charts->setAttribute(Qt::WA_DontShowOnScreen);
    // The picture takes its size from the widget, so this must come before saving.
    charts->resize(PictureSize);
    return SavePlotPicture(charts.get(), path);
}

} // namespace vrk::plot
