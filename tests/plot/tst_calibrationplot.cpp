/*
 * Builds a small engine table, fits ratings against two totals, and checks the charts drawn from
 * those fits and the picture files saved from them. The tests share the same path: Fill writes the
 * table, CalculateEstimates fits it, and the plot functions turn table and fits into a widget
 * holding MoveChart and ScoreChart. No state passes between tests, since each builds its own table
 * and charts. Expected positions are recomputed from the fit result rather than written out, so
 * the tests check the drawing and not the fitting.
 */
#include "plot/CalibrationPlot.h"
#include "support/TestFiles.h"

#include <QAbstractAxis>
#include <QAreaSeries>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QXmlStreamReader>
#include <memory>

using namespace vrk;

namespace {

// Rows 1 to 3 rated, row 4 only with totals; `rated` limits the ratings to the first rows.
void Fill(EngineTable &table, int rated = 3)
{
    // Row 0 is left to the headers, so the five rows hold four engines and rows[r - 1] belongs to
    // table row r.
    SetEngineTableHeaders(table);
    table.SetRowCount(5);
    const char *rows[4][4] = {{"Alpha", "3000", "900", "9000"},
                              {"Beta", "2800", "800", "8600"},
                              {"Gamma", "2700", "700", "8500"},
                              {"Delta", "", "850", "8800"}};
    for (int r = 1; r <= 4; ++r) {
        table.SetCell(ColEngine, r, QString::fromLatin1(rows[r - 1][0]));
        // An engine past the limit keeps its totals but gets no rating, which moves it from the
        // reference engines to the others. With rated = 2 that applies to Gamma as well as Delta.
        if (r <= rated)
            table.SetCell(ColEloRating, r, QString::fromLatin1(rows[r - 1][1]));
        table.SetCell(ColBestMoves, r, QString::fromLatin1(rows[r - 1][2]));
        table.SetCell(ColVrkScore, r, QString::fromLatin1(rows[r - 1][3]));
    }
}

// The result has to come from the same table, because the plot data combines the table's cells
// with both fits.
std::unique_ptr<QWidget> Charts(const EngineTable &table, const EstimateResult &result)
{
    // Created without a parent, so the unique_ptr is the only owner and deletes the charts with
    // everything in them.
    std::unique_ptr<QWidget> charts(plot::CreateCalibrationCharts(
        plot::CollectCalibrationData(table, result.move, result.score)));
    charts->resize(1200, 500);
    return charts;
}

// "name:points" of every series of a chart, in drawing order (a band counts its upper edge).
QStringList SeriesSummary(QWidget *charts, const char *chartName)
{
    auto *view = charts->findChild<QChartView *>(QLatin1String(chartName));
    // A missing chart gives a text that matches no expected list. An empty list therefore means
    // that the chart exists and has no series.
    if (!view)
        return {QStringLiteral("no chart")};
    QStringList summary;
    for (QAbstractSeries *series : view->chart()->series()) {
        // Line and scatter series both derive from QXYSeries, while an area series does not and
        // needs its own cast. Any other kind of series would show up as -1.
        int points = -1;
        if (auto *xy = qobject_cast<QXYSeries *>(series))
            points = int(xy->count());
        else if (auto *area = qobject_cast<QAreaSeries *>(series))
            points = int(area->upperSeries()->count());
        summary << QStringLiteral("%1:%2").arg(series->name()).arg(points);
    }
    return summary;
}

} // namespace

class TestCalibrationPlot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot first and then calls charts_holdTheRightSeries once for each row it
    // adds.
    void charts_holdTheRightSeries_data();
    void charts_holdTheRightSeries();
    void charts_pointsWhereTheFitPutsThem();
    void charts_axesTitledAndNamesOnHover();
    void charts_markersGrowWithTheWindowsFont();
    void png_isAPictureOfTheCharts();
    void svg_parses();
    void save_intoMissingFolder_fails();
};

void TestCalibrationPlot::charts_holdTheRightSeries_data()
{
    // The column names and types must match the QFETCH calls in the test, which look them up at
    // run time.
    QTest::addColumn<int>("rated");
    QTest::addColumn<QStringList>("move");
    QTest::addColumn<QStringList>("score");
    QTest::newRow("three reference engines")
        << 3
        << QStringList{"95 % prediction band:41", "Fitted line:2", "Other engines:1",
                       "Reference engines:3"}
        << QStringList{"95 % prediction band:41", "Fitted line:2", "Other engines:1",
                       "Reference engines:3"};
    // Two engines give a line but no spread: no band.
    QTest::newRow("two reference engines")
        << 2 << QStringList{"Fitted line:2", "Other engines:2", "Reference engines:2"}
        << QStringList{"Fitted line:2", "Other engines:2", "Reference engines:2"};
    // One rated engine fixes no line, so both charts must be present but empty, without even the
    // lone reference point.
    QTest::newRow("nothing fitted") << 1 << QStringList{} << QStringList{};
}

void TestCalibrationPlot::charts_holdTheRightSeries()
{
    QFETCH(int, rated);
    QFETCH(QStringList, move);
    QFETCH(QStringList, score);
    EngineTable table;
    Fill(table, rated);
    const EstimateResult result = CalculateEstimates(table);
    const auto charts = Charts(table, result);
    QCOMPARE(SeriesSummary(charts.get(), "MoveChart"), move);
    QCOMPARE(SeriesSummary(charts.get(), "ScoreChart"), score);
}

void TestCalibrationPlot::charts_pointsWhereTheFitPutsThem()
{
    EngineTable table;
    Fill(table);
    const EstimateResult result = CalculateEstimates(table);
    const auto charts = Charts(table, result);
    for (const auto &[name, fit] :
         {std::pair{"MoveChart", &result.move}, std::pair{"ScoreChart", &result.score}}) {
        auto *view = charts->findChild<QChartView *>(QLatin1String(name));
        QVERIFY(view);
        const QList<QAbstractSeries *> series = view->chart()->series();
        // Guards the fixed indices used below: 0 is the band, 1 the fitted line, 2 the other
        // engines and 3 the reference engines.
        QCOMPARE(series.size(), 4);
        const auto points = [&](int i) {
            return qobject_cast<QXYSeries *>(series.at(i))->points();
        };

        // Reference engines at their known rating, the other engine (Delta, row 4) at its
        // estimate: never the other way round, never its empty rating as 0.
        QList<QPointF> references;
        for (const ReferencePoint &p : fit->points)
            references << QPointF(p.x, p.y);
        QCOMPARE(points(3), references);
        // Read from the table and not from the chart, so that the expected x is independent of the
        // drawing: 850 for the moves, 8800 for the score.
        const double deltaTotal =
            table.Cell(std::string_view(name) == "MoveChart" ? ColBestMoves : ColVrkScore, 4)
                .toDouble();
        QCOMPARE(points(2),
                 QList<QPointF>{QPointF(deltaTotal, fit->slope * deltaTotal + fit->intercept)});
        // The line's ends lie on the fit.
        for (const QPointF &end : points(1))
            QCOMPARE(end.y(), fit->slope * end.x() + fit->intercept);
        // The band's edges are the prediction interval at their x, widening away from the mean.
        auto *band = qobject_cast<QAreaSeries *>(series.at(0));
        QVERIFY(band);
        const QList<QPointF> upper = band->upperSeries()->points();
        const QList<QPointF> lower = band->lowerSeries()->points();
        // Must hold before the loop, which uses one index for both edges.
        QCOMPARE(upper.size(), lower.size());
        for (qsizetype i = 0; i < upper.size(); ++i) {
            const PredictionInterval interval =
                PredictAt(fit->statistics, fit->slope, fit->intercept, upper[i].x());
            QCOMPARE(lower[i].x(), upper[i].x());
            QCOMPARE(upper[i].y(), interval.high);
            QCOMPARE(lower[i].y(), interval.low);
        }
        // Delta lies inside the reference range, so the band spans just that range and is
        // narrowest inside, near the mean.
        QCOMPARE(upper.first().x(), fit->statistics.minX);
        QCOMPARE(upper.last().x(), fit->statistics.maxX);
        const auto width = [&](qsizetype i) { return upper[i].y() - lower[i].y(); };
        // A prediction interval widens with the distance from the mean x. For the moves the mean
        // is 800 and the width follows sqrt(1 + 1/3 + d * d / 20000), about 1.35 at either end,
        // where d is 100, against 1.15 at the mean. With 41 points the middle index is 20.
        QVERIFY(width(0) > width(upper.size() / 2));
        QVERIFY(width(upper.size() - 1) > width(upper.size() / 2));
    }
}

void TestCalibrationPlot::charts_axesTitledAndNamesOnHover()
{
    EngineTable table;
    Fill(table);
    const EstimateResult result = CalculateEstimates(table);
    const auto charts = Charts(table, result);
    charts->show();
    // The hover check at the end needs a visible window, because QToolTip::text() is empty unless
    // a tooltip is showing.
    QVERIFY(QTest::qWaitForWindowExposed(charts.get()));
    for (const auto &[name, x] :
         {std::pair{"MoveChart", "Best Moves"}, {"ScoreChart", "VRK Score"}}) {
        auto *view = charts->findChild<QChartView *>(QLatin1String(name));
        QVERIFY(view);
        QCOMPARE(view->chart()->axes(Qt::Horizontal).first()->titleText(), QLatin1String(x));
        QCOMPARE(view->chart()->axes(Qt::Vertical).first()->titleText(),
                 QStringLiteral("Elo Rating"));
    }
    auto *view = charts->findChild<QChartView *>(QStringLiteral("MoveChart"));
    auto *others = qobject_cast<QScatterSeries *>(view->chart()->series().at(2));
    QVERIFY(others);
    // Emitting the signal directly replaces a real mouse move, which would depend on the pointer
    // and the layout. The point is Delta's estimate: the least-squares line through the three
    // references is 1.5 * x + 1633.3, which gives 2908.3 at 850. The tooltip must add the name and
    // round the rating to 2908.
    Q_EMIT others->hovered(QPointF(850, 2908.3), true);
    QCOMPARE(QToolTip::text(), QStringLiteral("Delta: 850, 2908"));
}

void TestCalibrationPlot::charts_markersGrowWithTheWindowsFont()
{
    EngineTable table;
    Fill(table);
    const EstimateResult result = CalculateEstimates(table);
    const auto data = plot::CollectCalibrationData(table, result.move, result.score);
    // A window scaled to a 3840 x 2160 screen has a font about 2.8 times as large: markers
    // of a fixed size in pixels would shrink to dots beside its texts.
    qreal sizes[2] = {};
    for (int i = 0; i < 2; ++i) {
        QWidget window;
        QFont font = window.font();
        font.setPixelSize(i == 0 ? 12 : 34);
        window.setFont(font);
        // The parent is passed at creation, after its font is set, so the charts can take their
        // size from that font. The window owns them and deletes them at the end of each pass, so
        // only the marker size is kept.
        QWidget *charts = plot::CreateCalibrationCharts(data, &window);
        auto *view = charts->findChild<QChartView *>(QStringLiteral("MoveChart"));
        auto *references = qobject_cast<QScatterSeries *>(view->chart()->series().last());
        QVERIFY(references);
        sizes[i] = references->markerSize();
    }
    // The fonts differ by 34 / 12, about 2.83, so a limit of 2.5 leaves room for rounding but
    // fails for a fixed marker size.
    QVERIFY2(sizes[1] > 2.5 * sizes[0],
             qPrintable(QStringLiteral("%1 and %2").arg(sizes[0]).arg(sizes[1])));
}

void TestCalibrationPlot::png_isAPictureOfTheCharts()
{
    EngineTable table;
    Fill(table);
    const auto charts = Charts(table, CalculateEstimates(table));
    QTemporaryDir dir;
    // The upper-case suffix checks that the format is chosen regardless of case; the file is then
    // read back explicitly as PNG.
    const QString path = dir.filePath(QStringLiteral("plot.PNG"));
    // The function returns a failure or nothing, so an empty result means success.
    QVERIFY(!plot::SavePlotPicture(charts.get(), path));
    QImage image;
    QVERIFY(image.load(path, "PNG"));
    // The picture has the size given to the widget in Charts, although the widget was never shown.
    QCOMPARE(image.size(), QSize(1200, 500));
    // Something is drawn: the corner's background and the middle of the move chart differ
    // somewhere along a row through the plot area.
    int distinct = 0;
    const QRgb background = image.pixel(2, 2);
    for (int x = 0; x < image.width(); x += 3)
        distinct += image.pixel(x, 250) != background;
    // Every third pixel of a 1200 pixel row gives 400 samples. Asking for more than 20 rules out a
    // blank picture without depending on exact colours or fonts.
    QVERIFY(distinct > 20);
}

void TestCalibrationPlot::svg_parses()
{
    EngineTable table;
    Fill(table);
    const auto charts = Charts(table, CalculateEstimates(table));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plot.svg"));
    QVERIFY(!plot::SavePlotPicture(charts.get(), path));
    QXmlStreamReader xml(vrk::test::ReadFileBytes(path));
    QString root;
    int elements = 0;
    bool titleText = false;
    // atEnd() also turns true on a parse error, so the loop ends on broken XML too and hasError()
    // has to be checked afterwards.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            // Only the first start element finds root empty, so this keeps the outermost name.
            if (root.isEmpty())
                root = xml.name().toString();
            ++elements;
        } else if (xml.isCharacters() && xml.text().contains(QStringLiteral("Best Moves"))) {
            titleText = true;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(root, QStringLiteral("svg"));
    QVERIFY(elements > 50);
    // The axis title must be stored as readable text in one piece, not as drawn outlines.
    QVERIFY(titleText);
}

void TestCalibrationPlot::save_intoMissingFolder_fails()
{
    EngineTable table;
    Fill(table);
    const auto charts = Charts(table, CalculateEstimates(table));
    QTemporaryDir dir;
    // The temporary folder exists but its subfolder is never created, so the file cannot be opened
    // for writing.
    const QString path = dir.filePath(QStringLiteral("missing/plot.png"));
    const std::optional<FileFailure> failure = plot::SavePlotPicture(charts.get(), path);
    QVERIFY(failure);
    // The failure must carry the path exactly as it was passed in, together with a reason that can
    // be shown.
    QCOMPARE(failure->path, path);
    QVERIFY(!failure->reason.isEmpty());
}

// Widgets and charts need an application object, which this macro creates before running the
// slots. The moc include follows because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestCalibrationPlot)
#include "tst_calibrationplot.moc"
