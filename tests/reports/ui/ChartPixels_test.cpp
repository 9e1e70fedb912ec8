/*
 * Draws charts off screen and judges the result by pixels, by how often the data source was asked,
 * and by the texts that reached the paint device. Small data sources stand in for a report. A test
 * hands one to a ChartView, then calls reloadData and sizeToFit before drawing, or lets a
 * ChartViewItem show the chart in a graphics view. The chart is then drawn into an image, into a
 * QPicture that is replayed, or onto a recording device whose engine notes text and drops shapes.
 * Sources are declared before the charts that point at them, so they outlive them.
 */
#include "reports/ChartView.h"
#include "reports/ReportChartData.h"
#include "reports/ui/ChartViewItem.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QVBoxLayout>

#include <QDateTime>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <limits>

using namespace wf;

namespace {

// Many wedges or two long lines, counting the values asked.
class PixelsSource : public ChartViewDataSource {
public:
    // A pie has one series here, so one full painting asks for exactly this many values; the
    // counts in the first test rest on that.
    quint32 categories = 1000;
    quint32 points = 0;
    // Mutable because the value getter that counts is const.
    mutable int asks = 0;

    quint32 numberOfSeries(const ChartView& chart) const override {
        return chart.chartType() == ChartView::LineChart ? 2 : 1;
    }
    QString labelForSeries(const ChartView&, quint32 s) const override { return QString("S%1").arg(s); }
    quint32 numberOfCategories(const ChartView&) const override { return categories; }
    QString labelForCategory(const ChartView&, quint32 c) const override { return QString::number(c); }
    QVariant valueForCategory(const ChartView&, quint32 c, quint32) const override {
        ++asks;
        // Runs through 1 to 7 and starts over: c = 6 gives 7, c = 7 gives 1 again. No value is
        // zero, so no wedge is empty.
        return 1.0 + c % 7;
    }
    quint32 numberOfDataValuesInSeries(const ChartView&, quint32) const override { return points; }
    QVariant independentValue(const ChartView&, quint32 i, quint32) const override { return double(i); }
    // The same height for both series, which puts the second line exactly over the first.
    QVariant dependentValue(const ChartView&, quint32, quint32) const override { return 50.0; }
    QColor fillColorForCategory(const ChartView&, quint32 c) const override { return ReportChartData::hueColour(c); }
    QColor strokeColorForCategory(const ChartView&, quint32) const override { return Qt::white; }
    QColor fillColorForSeries(const ChartView&, quint32 s) const override { return ReportChartData::hueColour(s); }
};

// A default QSize is invalid and so counts as empty, which makes the image as large as the chart's
// frame. A caller that moves or scales the chart passes a larger size, or the result would be cut
// off. The white ground is what the colour checks compare against.
QImage pixelsOf(const ChartView& chart, const QTransform& transform = {}, QSize size = {}) {
    QImage image(size.isEmpty() ? chart.frame().size().toSize() : size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setTransform(transform);
    chart.draw(painter, QRectF(QPointF(), chart.frame().size()));
    return image;
}

// The shapes themselves, as printing takes them, replayed into pixels.
QImage shapesOf(const ChartView& chart) {
    QPicture picture;
    {
        // The inner block ends this painter, and with it the recording, before the picture is
        // replayed below.
        QPainter painter(&picture);
        chart.draw(painter, QRectF(QPointF(), chart.frame().size()));
    }
    QImage image(chart.frame().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPicture(0, 0, picture);
    return image;
}

// The tolerance is exclusive: with 8, a channel of 198 still matches 191 and 199 does not. Alpha
// is not compared.
bool closeTo(QColor a, QColor b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance;
}

} // namespace

TEST(ChartPixels, SlowChartRepaintsFromItsPictureUntilItChanges) {
    PixelsSource source;
    ChartView pie(QRectF(0, 0, 600, 400));
    pie.setChartType(ChartView::PieChart);
    pie.setDataSource(&source);
    pie.reloadData();
    pie.sizeToFit();
    // Loading and sizing may have asked for values too; from here on the count holds painting
    // alone.
    source.asks = 0;
    const QImage first = pixelsOf(pie);
    EXPECT_EQ(source.asks, 1000);
    // Again, and scrolled by whole pixels: from the picture, the same pixels, nothing asked.
    EXPECT_EQ(pixelsOf(pie), first);
    // The image is 3 wider and 7 higher than the chart, so the shifted chart still fits whole and
    // can be cut out again for the comparison.
    const QImage scrolled = pixelsOf(pie, QTransform::fromTranslate(3, 7), QSize(603, 407));
    EXPECT_EQ(scrolled.copy(3, 7, 600, 400), first);
    EXPECT_EQ(source.asks, 1000);
    // Another scale, a change, and printing (the shapes): painted afresh.
    pixelsOf(pie, QTransform::fromScale(2, 2), QSize(1200, 800));
    // The first 1000 plus 1000 for the doubled scale: a picture made at one scale does not serve
    // another.
    EXPECT_EQ(source.asks, 2000);
    // No reloadData follows: the setter alone has to make the kept picture stale.
    pie.setStartAngle(90);
    EXPECT_NE(pixelsOf(pie), first);
    EXPECT_EQ(source.asks, 3000);
    shapesOf(pie);
    shapesOf(pie);
    // Two recordings add 1000 each to the 3000 so far, so the second is not served from the first.
    EXPECT_EQ(source.asks, 5000);
}

TEST(ChartPixels, LinesKeepTheirOrderAndCastOneShadowInPixelsAndShapes) {
    // Two series along the same line, long enough to be stroked in parallel runs: the later one lies on top.
    PixelsSource source;
    // The independent values run from 0 to 11999, so 6000, probed below, lies in the middle of the
    // line, away from its ends.
    source.points = 12000;
    ChartView line(QRectF(0, 0, 600, 400));
    line.setChartType(ChartView::LineChart);
    line.setDataSource(&source);
    line.reloadData();
    line.sizeToFit();
    const double ch = line.canvasSize().height();
    // The point of value 50 in the chart's own coordinates, where y grows upwards from the low end
    // of the scale. On a scale from 0 to 100 and a canvas 300 high, for instance, it would lie at
    // 150.
    const QPointF view(line.xAxisOffsetForLineChartValue(6000),
                       ch * (50 - line.scaleLow()) / (line.scaleHigh() - line.scaleLow()));
    // Into image coordinates: the bounds' origin is taken off and y is turned over, since image
    // rows count downwards. With bounds starting at y = -20 and 400 high, a view y of 150 becomes
    // 400 - (150 + 20) = 230.
    const QPoint at =
        QPointF(view.x() - line.bounds().x(), line.bounds().height() - (view.y() - line.bounds().y())).toPoint();
    // The shadow 5 points right and 5 down, a quarter of black: in pixels one shadow of all the lines; in the
    // shapes each line casts its own, so the two overlap there.
    const QImage pixels = pixelsOf(line), shapes = shapesOf(line);
    // White under a quarter of black is 255 * 0.75, about 191; under two such shadows it is 191 *
    // 0.75, about 143. The line is level, so the shadow's shift to the right does not matter and
    // looking 5 below is enough.
    EXPECT_TRUE(closeTo(pixels.pixelColor(at + QPoint(0, 5)), QColor(191, 191, 191)));
    EXPECT_TRUE(closeTo(shapes.pixelColor(at + QPoint(0, 5)), QColor(143, 143, 143)));
    for (const QImage& image : {pixels, shapes}) {
        EXPECT_TRUE(closeTo(image.pixelColor(at), ReportChartData::hueColour(1)));
        // The shadow falls downwards, so the same distance above the line must still be bare
        // ground.
        EXPECT_TRUE(closeTo(image.pixelColor(at + QPoint(0, -5)), Qt::white));
    }
}

TEST(ChartPixels, ChartInAViewLandsWhereItsItemIs) {
    // A widget painted into its window (grabbed here) carries its offset in the window; layers and pictures of
    // the chart must land on the item all the same.
    PixelsSource source;
    // One category makes the disc a single wedge of one colour, so a probe inside it need not care
    // about angles.
    source.categories = 1;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(40, 30, 0, 0);
    QGraphicsScene scene(0, 0, 400, 300);
    auto* view = new QGraphicsView(&scene);
    // Without frame and scroll bars the viewport fills the view, so the viewport coordinates from
    // mapFromScene can be passed to the view's mapTo as they are.
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(view);
    // 400 + 40 by 300 + 30: the margins leave the view exactly the size of the scene, so nothing
    // is scrolled or centred.
    window.resize(440, 330);
    // The scene takes the item over in addItem and deletes it. The source is declared before the
    // scene and so is still there when that happens.
    auto* item = new ChartViewItem(QRectF(20, 10, 300, 200), ChartView::PieChart, &source, 0);
    scene.addItem(item);
    window.show();
    const QImage shot = window.grab().toImage();
    // The chart's origin is the centre of the disc and its y grows upwards, hence the turned sign
    // below. With bounds from (-150, -100) and 300 by 200 in size, the centre lies at (150, 100)
    // in the item.
    const ChartView& pie = item->chart();
    // Just inside the disc's left edge and just outside its right edge and shadow, in the window.
    const QPointF centreInItem(-pie.bounds().x(), pie.bounds().height() + pie.bounds().y());
    // Goes from item to scene to view to window, the path the painting has to follow as well.
    auto inWindow = [&](double dx) {
        return view->mapTo(&window, view->mapFromScene(item->mapToScene(centreInItem + QPointF(dx, 0))));
    };
    EXPECT_TRUE(closeTo(shot.pixelColor(inWindow(-pie.radius() + 6)), ReportChartData::hueColour(0)));
    EXPECT_TRUE(closeTo(shot.pixelColor(inWindow(pie.radius() + 12)), Qt::white));
}

namespace {

// Whatever kind of value each slot is given.
class OddValuesSource : public ChartViewDataSource {
public:
    // Serves as the number of categories and as the number of points in the series, so one case
    // works for pies, bars and lines.
    quint32 categories = 0;
    QVariant value;
    quint32 numberOfSeries(const ChartView&) const override { return 1; }
    QString labelForSeries(const ChartView&, quint32) const override { return {}; }
    quint32 numberOfCategories(const ChartView&) const override { return categories; }
    QString labelForCategory(const ChartView&, quint32 c) const override {
        // Odd categories give a null string, so labels and legend also meet missing names.
        return c % 2 ? QString() : QString::number(c);
    }
    QVariant valueForCategory(const ChartView&, quint32, quint32) const override { return value; }
    quint32 numberOfDataValuesInSeries(const ChartView&, quint32) const override { return categories; }
    QVariant independentValue(const ChartView&, quint32 i, quint32) const override {
        // With a text as the value, the independent values become texts too, so a line chart gets
        // no number on either axis.
        return value.metaType().id() == QMetaType::QString ? QVariant(QString::number(i)) : QVariant(double(i));
    }
    QVariant dependentValue(const ChartView&, quint32, quint32) const override { return value; }
    QColor fillColorForCategory(const ChartView&, quint32 c) const override { return ReportChartData::hueColour(c); }
    QColor fillColorForSeries(const ChartView&, quint32 s) const override { return ReportChartData::hueColour(s); }
};

} // namespace

TEST(ChartPixels, OddInputPaintsWithoutFault) {
    const QVariant date(QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
    // The cases cover far more wedges or bars than fit, negative values, dates and texts in place
    // of numbers, an empty frame with nothing but zeros, and a chart type outside the known ones.
    struct Case {
        FourCharCode type;
        quint32 categories;
        QVariant value;
        QRectF frame;
    } cases[] = {{ChartView::PieChart, 10000, 3.0, {0, 0, 500, 400}},
                 {ChartView::BarChart, 10000, -2.0, {0, 0, 500, 400}},
                 {ChartView::PieChart, 5, date, {0, 0, 300, 200}},
                 {ChartView::LineChart, 5, QVariant(QStringLiteral("text")), {0, 0, 300, 200}},
                 {ChartView::BarChart, 3, 0.0, {0, 0, 0, 0}},
                 {fourCC("Xxxx"), 3, 1.0, {0, 0, 300, 200}}};
    for (const Case& c : cases) {
        OddValuesSource source;
        source.categories = c.categories;
        source.value = c.value;
        ChartView chart(c.frame);
        chart.setChartType(c.type);
        chart.setDrawsLegend(true);
        chart.setDataSource(&source);
        chart.reloadData();
        chart.sizeToFit();
        // No pixel is looked at afterwards; a case passes by getting through layout and drawing.
        QImage image(QSize(300, 200), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // The rectangle is the same for each case, so it is smaller than some of the frames and
        // larger than the empty one.
        chart.draw(painter, QRectF(0, 0, 300, 200));
        // Values that are not numbers count as none.
        if (c.value.metaType().id() != QMetaType::Double)
            EXPECT_EQ(chart.maximumValue(), 0) << c.categories;
    }
}

namespace {

// A device that keeps the texts painted on it and whether each showed whole, within the clip in force.
class TextRecorder : public QPaintDevice {
public:
    struct Text {
        QString text;
        bool whole = true;
    };
    // The engine is handed a device still under construction, which works because it merely keeps
    // the reference.
    explicit TextRecorder(QSize size) : m_size(size), m_engine(*this) {}
    ~TextRecorder() override = default;
    QPaintEngine* paintEngine() const override { return &m_engine; }
    std::vector<Text> texts;

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Pixels to millimetres at 96 dots per inch, as 25.4 / 96 in whole numbers: 420 pixels
            // give 111 mm. It has to agree with the resolution reported below.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Claiming every feature keeps the painter from emulating any, so transforms and clips are
        // left to the engine and text arrives in untransformed coordinates.
        explicit Engine(TextRecorder& owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        // No state is kept here; drawTextItem asks the painter for the clip when it needs it.
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        Type type() const override { return User; }
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            // Both in the painter's own coordinates; text runs along x.
            bool whole = true;
            if (painter()->hasClipping()) {
                const QRectF clip = painter()->clipBoundingRect();
                // Half a unit of slack on either side allows for rounding. With a clip from 0 to
                // 420, a text 10 wide starting at 415 ends at 425 and counts as cut. Height is not
                // checked.
                whole = p.x() >= clip.left() - 0.5 && p.x() + item.width() <= clip.right() + 0.5;
            }
            m_owner.texts.push_back({item.text(), whole});
        }

    private:
        TextRecorder& m_owner;
    };
    QSize m_size;
    mutable Engine m_engine;
};

// One line of the given values, a point a day.
class LineSource : public ChartViewDataSource {
public:
    std::vector<double> values;
    quint32 numberOfSeries(const ChartView&) const override { return 1; }
    QString labelForSeries(const ChartView&, quint32) const override { return QStringLiteral("Net Worth"); }
    quint32 numberOfCategories(const ChartView&) const override { return 0; }
    QString labelForCategory(const ChartView&, quint32) const override { return {}; }
    QVariant valueForCategory(const ChartView&, quint32, quint32) const override { return {}; }
    quint32 numberOfDataValuesInSeries(const ChartView&, quint32) const override { return quint32(values.size()); }
    QVariant independentValue(const ChartView&, quint32 i, quint32) const override {
        // Noon of consecutive days: index 2 is 3 January 2025.
        return QDateTime(QDate(2025, 1, 1).addDays(i), QTime(12, 0));
    }
    QVariant dependentValue(const ChartView&, quint32 i, quint32) const override { return values[i]; }
    QColor fillColorForSeries(const ChartView&, quint32 s) const override { return ReportChartData::hueColour(s); }
};

} // namespace

TEST(ChartPixels, ValueLabelsShowWholeWhateverTheirWidth) {
    struct Case {
        FourCharCode type;
        std::vector<double> values;
    } cases[] = {{ChartView::LineChart, {-1000000, -2500000, -3000000}},
                 {ChartView::LineChart, {12, 80, 120}},
                 {ChartView::BarChart, {-3000000, 45000000}}};
    for (const Case& c : cases) {
        LineSource source;
        source.values = c.values;
        // Bars: one category per value.
        struct BarSource : LineSource {
            quint32 numberOfCategories(const ChartView&) const override { return quint32(values.size()); }
            // Letters, so that no category label can pass for a number when the texts are sorted
            // out below.
            QString labelForCategory(const ChartView&, quint32 i) const override { return QString(QChar('a' + i)); }
            QVariant valueForCategory(const ChartView&, quint32 i, quint32) const override { return values[i]; }
        } bars;
        bars.values = c.values;
        // Both sources live in the loop body ahead of the chart, so the pointer stays good as long
        // as the chart does.
        const ChartViewDataSource* data = c.type == ChartView::BarChart ? &bars : &source;
        ChartView chart(QRectF(0, 0, 420, 280));
        chart.setChartType(c.type);
        chart.setDataSource(data);
        chart.reloadData();
        chart.sizeToFit();
        TextRecorder device(QSize(420, 280));
        {
            // The block ends the painting before the recorded texts are read.
            QPainter painter(&device);
            chart.draw(painter, QRectF(0, 0, 420, 280));
        }
        // The value labels: grouped whole numbers ("#,##0"); the other texts are dates and letters.
        const QRegularExpression number(QStringLiteral("^[-\u2212]?[0-9][0-9,]*$"));
        // Counts the labels that were checked; without the lower limit after the loop, a chart
        // that drew no numbers would pass.
        int seen = 0;
        for (const TextRecorder::Text& text : device.texts) {
            if (!number.match(text.text).hasMatch())
                continue;
            ++seen;
            EXPECT_TRUE(text.whole) << text.text.toStdString() << " is cut";
        }
        EXPECT_GE(seen, 2) << c.values.front();
        // The canvas gives up only what the widest label needs.
        EXPECT_GT(chart.canvasSize().width(), 420 - 160) << c.values.front();
    }
}
