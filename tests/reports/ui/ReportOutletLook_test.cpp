#include "../support/ReportFixture.h"

#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"
#include "model/ReportImageOutlet.h"
#include "model/ReportOutletBorder.h"
#include "model/ReportPageSegment.h"
#include "model/ReportSection.h"
#include "model/ReportTextFieldOutlet.h"
#include "reports/Report.h"
#include "reports/ReportLayout.h"
#include "reports/ui/PageContentView.h"

#include <QGraphicsItem>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <gtest/gtest.h>

namespace wf::test {
namespace {

// A template of our own whose header holds a boxed text field (a red left border over a blue band, a tool tip, a
// rounded bezel) and a small picture in a grey bezel, placed at the top left as it is.
class ReportOutletLook : public ::testing::Test, public ReportFixture {
protected:
    ReportOutletLook() {
        Currency* usd = currency(QStringLiteral("USD"), 1.0);
        library->setHomeCurrency(usd);
        LedgerAccount* cash = account(ledger(QStringLiteral("Books"), usd), QStringLiteral("Cash"), fourCC("Cash"));
        entry({{cash, 1.0}})->setDate(QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
    }
    ReportTemplate* readTemplate() {
        return read(QStringLiteral(
            "<report><title>Look</title><pagewidth>300</pagewidth><pageheight>200</pageheight>"
            "<topmargin>0</topmargin><bottommargin>0</bottommargin><leftmargin>0</leftmargin>"
            "<rightmargin>0</rightmargin><sections><section><query><entity>LedgerTransaction</entity>"
            "<select id=\"payee\"><key>name</key></select></query><pagesegments>"
            "<pagesegment type=\"header\"><height>100</height><outlets>"
            "<outlet id=\"boxed\"><xposition>40</xposition><yposition>20</yposition><width>60</width>"
            "<height>20</height><format>Total</format><tooltip>Sum &amp; more</tooltip><borders><b><edge>left</edge>"
            "<thickness>2</thickness><padding>4</padding><style>solid</style><colour>#ff0000</colour></b>"
            "</borders></outlet>"
            "<outlet id=\"picture\" type=\"image\"><xposition>120</xposition><yposition>10</yposition>"
            "<width>80</width><height>60</height></outlet>"
            "</outlets></pagesegment><pagesegment type=\"record\"><height>10</height></pagesegment>"
            "</pagesegments></section></sections></report>"));
    }
};

QColor pixel(const QImage& image, QPointF at) { return image.pixelColor(at.toPoint()); }

} // namespace

TEST_F(ReportOutletLook, BordersImagesBezelsAndToolTipsAreDrawnAsTheOutletsSay) {
    ReportTemplate* t = readTemplate();
    ASSERT_TRUE(t);
    ReportPageSegment* header = t->sections().first()->pageSegments().first();
    ReportTextFieldOutlet* boxed = nullptr;
    ReportImageOutlet* picture = nullptr;
    for (ReportOutlet* outlet : header->outlets()) {
        if (outlet->identifier() == QLatin1String("boxed"))
            boxed = dynamic_cast<ReportTextFieldOutlet*>(outlet);
        if (outlet->identifier() == QLatin1String("picture"))
            picture = dynamic_cast<ReportImageOutlet*>(outlet);
    }
    ASSERT_TRUE(boxed && picture);
    // What the file format does not carry is set on the template's objects.
    boxed->setBorderType(2);
    boxed->setRounded(true);
    boxed->borders().first()->setBackgroundColour(QColor(0, 0, 255));
    QImage green(20, 10, QImage::Format_ARGB32);
    green.fill(QColor(0, 200, 0));
    picture->setImage(green);
    picture->setImageAlignment(2);  // top left
    picture->setImageScaling(2);    // as it is
    picture->setImageFrameStyle(2); // grey bezel

    auto report = std::make_shared<Report>(t);
    report->prepareToFetchRecords();
    while (report->fetchNextRecord()) {
    }
    auto layout = std::make_shared<ReportLayout>(report);
    layout->start();
    while (layout->layoutNext(10)) {
    }
    layout->finish();
    std::vector<ReportLayout::Page> pages = layout->takeCompletedPages();
    ASSERT_FALSE(pages.empty());
    const ReportLayout::PlacedSegment placed = pages.front().segments.front();
    const OutletDrawing* text = nullptr;
    const OutletDrawing* image = nullptr;
    for (const OutletDrawing& d : layout->drawingsForSegment(placed.segment))
        (d.kind == OutletDrawing::Image ? image : text) = &d;
    ASSERT_TRUE(text && image);
    EXPECT_TRUE(text->bezeled && text->rounded);
    const QPointF origin(placed.x, placed.y);

    PageContentView view(layout, std::move(pages.front()));
    QImage page(300, 200, QImage::Format_ARGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QStyleOptionGraphicsItem option;
        option.exposedRect = view.boundingRect();
        view.paint(&painter, &option, nullptr);
    }

    // The border: the line in its own colour one thickness inside the frame's left edge, the band of padding and
    // line in the edge's background, the frame six points left of the field.
    const QRectF frame = text->frame.translated(origin);
    EXPECT_EQ(frame.left(), text->control.translated(origin).left() - 6);
    const double middle = frame.center().y();
    EXPECT_EQ(pixel(page, {frame.left() + 2.5, middle}), QColor(255, 0, 0));
    EXPECT_EQ(pixel(page, {frame.left() + 0.5, middle}), QColor(0, 0, 255));
    EXPECT_EQ(pixel(page, {frame.left() + 4.5, middle}), QColor(0, 0, 255));

    // The picture at the top left of the control less its two-point bezel, at its own size, the bezel grey.
    const QRectF control = image->control.translated(origin);
    EXPECT_EQ(image->imageRect.translated(origin), QRectF(control.topLeft() + QPointF(2, 2), QSizeF(20, 10)));
    EXPECT_EQ(pixel(page, control.topLeft() + QPointF(5, 5)), QColor(0, 200, 0));
    EXPECT_EQ(pixel(page, control.topLeft() + QPointF(30, 5)), QColor(Qt::white));
    EXPECT_EQ(pixel(page, control.topLeft() + QPointF(1, 40)), QColor(128, 128, 128));

    // The tool tip over the field, its text shown as written.
    QStringList tips;
    for (const QGraphicsItem* child : view.childItems())
        if (!child->toolTip().isEmpty()) {
            tips << child->toolTip();
            EXPECT_EQ(child->boundingRect().center(), text->control.translated(origin).center());
        }
    EXPECT_EQ(tips, QStringList{"<qt>Sum &amp; more</qt>"});
}

// Where an image view puts its picture, by alignment and scaling.
TEST(ReportImagePlacement, AlignmentAndScalingPlaceThePicture) {
    const QRectF bounds(0, 0, 100, 50);
    struct Case {
        QSizeF image;
        unsigned alignment, scaling;
        QRectF expected;
    } cases[] = {
        {{20, 10}, 0, 0, {40, 20, 20, 10}},    // small, centred, kept
        {{200, 50}, 0, 0, {0, 12.5, 100, 25}}, // too wide: down in proportion
        {{20, 10}, 0, 3, {0, 0, 100, 50}},     // up in proportion
        {{20, 10}, 0, 1, {0, 0, 100, 50}},     // to the bounds
        {{200, 50}, 2, 2, {0, 0, 200, 50}},    // top left, as it is (clipped by the view)
        {{20, 10}, 7, 0, {80, 40, 20, 10}},    // bottom right
        {{20, 10}, 8, 0, {80, 20, 20, 10}},    // right
        {{20, 10}, 5, 0, {40, 40, 20, 10}},    // bottom
        {{20, 10}, 42, 42, {40, 20, 20, 10}},  // unknown values: centred, kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewGeometry::imageRect(c.image, bounds, c.alignment, c.scaling), c.expected)
            << c.alignment << " " << c.scaling;
}

} // namespace wf::test
