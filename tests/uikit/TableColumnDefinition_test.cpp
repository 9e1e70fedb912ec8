/*
 * Checks how column definitions, formatters and enumerations are read from dictionaries, and the
 * geometry used to draw cells, borders, gradients and the loading caption. The dictionary tests
 * hold a log::Capture while they parse, because bad input is expected to be reported in the log
 * and dropped, not to fail the whole definition. The geometry tests need no widget: they pass
 * rectangles in and compare the resulting frames and lines.
 */
#include "foundation/MoneyFormatter.h"
#include "platform/core/Log.h"
#include "uikit/CellGeometry.h"
#include "uikit/ColumnFormatterRegistry.h"
#include "uikit/EnumerationList.h"
#include "uikit/TableColumnDefinition.h"
#include "uikit/ViewGeometry.h"

#include <gtest/gtest.h>

using namespace wf;

TEST(TableColumnDefinition, ReadsEveryKeyAndTakesTheButtonTypeOutOfTheProperties) {
    const QVariantMap d{
        {"identifier", "cleared"},
        {"dataCell",
         QVariantMap{{"className", "NSButtonCell"}, {"properties", QVariantMap{{"buttonType", 3}, {"title", ""}}}}},
        {"alignment", "center"},
        {"headerAlignment", "right"},
        {"editable", false},
        {"maxWidth", 40},
        {"minWidth", 10.5},
        {"title", "C"},
        {"width", 20},
        {"liveResizable", true},
        {"registerOwnKey", "kept by its owner"},
    };
    // Created before the parse so that it catches whatever the parse logs. The dictionary holds
    // registerOwnKey, which the definition does not use, and that must not produce a warning.
    log::Capture capture;
    const TableColumnDefinition c = TableColumnDefinition::fromDictionary(d);
    EXPECT_TRUE(capture.lines().isEmpty());
    EXPECT_EQ(c.identifier, QStringLiteral("cleared"));
    ASSERT_TRUE(c.dataCell);
    EXPECT_EQ(c.dataCell->className, QStringLiteral("NSButtonCell"));
    EXPECT_EQ(c.dataCell->buttonType, 3);
    // buttonType has moved to its own field and must not remain here as well; the empty title is
    // still a property and is kept.
    EXPECT_EQ(c.dataCell->properties, (QVariantMap{{"title", ""}}));
    EXPECT_EQ(c.alignment, ColumnAlignment::Center);
    EXPECT_EQ(c.headerAlignment, ColumnAlignment::Right);
    EXPECT_EQ(c.editable, false);
    EXPECT_EQ(c.maxWidth, 40);
    EXPECT_EQ(c.minWidth, 10.5);
    EXPECT_EQ(c.width, 20);
    EXPECT_EQ(c.title, QStringLiteral("C"));
    EXPECT_FALSE(c.formatter);
}

TEST(TableColumnDefinition, AlignmentsMapToTheirCodesAndAnythingElseIsLeft) {
    // Matching is case-sensitive, so "Right" falls back to Left just as an empty string does.
    const std::pair<const char*, ColumnAlignment> cases[] = {
        {"right", ColumnAlignment::Right}, {"center", ColumnAlignment::Center}, {"natural", ColumnAlignment::Natural},
        {"left", ColumnAlignment::Left},   {"Right", ColumnAlignment::Left},    {"", ColumnAlignment::Left}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TableColumnDefinition::alignmentFromString(QString::fromLatin1(text)), expected) << text;
}

TEST(TableColumnDefinition, BadEntriesAreWarnedAboutAndLeftOut) {
    const QVariantMap d{
        {"identifier", "amount"},
        {"dataCell", QVariantMap{{"className", "NoSuchCell"}}},
        {"formatter", QVariantMap{{"className", "NoSuchFormatter"}}},
        {"width", "wide"},
        {"title", "Amount"},
    };
    log::Capture capture;
    const TableColumnDefinition c = TableColumnDefinition::fromDictionary(d);
    // One line each for the unknown cell class, the unknown formatter class and the width that is
    // not a number. The valid title beside them is still read.
    EXPECT_EQ(capture.lines().size(), 3);
    for (const QString& line : capture.lines())
        EXPECT_TRUE(line.startsWith(QStringLiteral("Warning: "))) << line.toStdString();
    EXPECT_FALSE(c.dataCell);
    EXPECT_FALSE(c.formatter);
    EXPECT_FALSE(c.width);
    EXPECT_EQ(c.title, QStringLiteral("Amount"));
}

TEST(ColumnFormatterRegistry, MakesFormattersWithTheirPropertiesAndSkipsUnknownOnes) {
    log::Capture capture;
    // Two of the four properties are bad: colour is not a known key, and invertsSign gets a string
    // it does not accept. Each logs one line, and the formatter is still made with the other two.
    auto f = ColumnFormatterRegistry::make(
        QStringLiteral("MoneyFormatter"),
        {{"decimalPlaces", 0}, {"usesAccountingFormat", true}, {"colour", "red"}, {"invertsSign", "no"}});
    ASSERT_TRUE(f);
    // No decimal places rounds 1234.4 to 1,234, and the accounting format shows the minus sign as
    // parentheses.
    EXPECT_EQ(f->stringForObjectValue(-1234.4), QStringLiteral("(1,234)"));
    // Counted before the unknown class is requested below, so that only the property warnings are
    // in the total.
    EXPECT_EQ(capture.lines().size(), 2);
    EXPECT_TRUE(ColumnFormatterRegistry::make(QStringLiteral("NSDateFormatter"), {}));
    EXPECT_FALSE(ColumnFormatterRegistry::make(QStringLiteral("NSSomething"), {}));
}

TEST(EnumerationList, SeparatorsKeepTheirPlaceAndUnequalListsAreRefused) {
    // The "-" title marks a separator. It keeps its place among the three entries, but titles()
    // and values() skip it together with its value 0, so their indexes differ from those of
    // entries.
    const auto list = EnumerationList::fromDictionary(
        {{"titles", QVariantList{"Open", "-", "Closed"}}, {"values", QVariantList{1, 0, 2}}});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->entries.size(), 3);
    EXPECT_TRUE(list->entries[1].separator);
    EXPECT_EQ(list->titles(), QStringList({"Open", "Closed"}));
    EXPECT_EQ(list->values(), QVariantList({1, 2}));
    EXPECT_EQ(list->titleForValue(2), QStringLiteral("Closed"));
    log::Capture capture;
    // Titles and values are paired by position, so lists of different lengths have no sound
    // pairing and give no list at all.
    EXPECT_FALSE(EnumerationList::fromDictionary({{"titles", QVariantList{"a", "b"}}, {"values", QVariantList{1}}}));
    EXPECT_EQ(capture.lines().size(), 1);
}

TEST(CellGeometry, ImageAndTextFramesFollowTheImageEdge) {
    const QRectF cell(10, 0, 100, 20);
    const auto none = CellGeometry::imageAndTextFrames(cell, QSizeF(), CellGeometry::RightEdge, 10);
    EXPECT_TRUE(none.image.isNull());
    EXPECT_EQ(none.text, QRectF(10, 4, 100, 16)); // (20 - 12) / 2 from the top
    const auto left = CellGeometry::imageAndTextFrames(cell, QSizeF(16, 16), CellGeometry::LeftEdge, 20);
    // The image sits 2 points in from the edge, at 10 + 2 = 12. The text starts 2 points after it,
    // at 12 + 16 + 2 = 30, and so loses 20 of the 100 points.
    EXPECT_EQ(left.image, QRectF(12, 0, 16, 16));
    EXPECT_EQ(left.text, QRectF(30, 0, 80, 20));
    const auto right = CellGeometry::imageAndTextFrames(cell, QSizeF(16, 16), CellGeometry::RightEdge, 20);
    // Mirrored: 110 - 2 - 16 = 92, while the text keeps its left edge and ends at 90.
    EXPECT_EQ(right.image, QRectF(92, 0, 16, 16));
    EXPECT_EQ(right.text, QRectF(10, 0, 80, 20));
    // The text gives up the 12-point pop-up and the gap of 3, leaving 85.
    EXPECT_EQ(CellGeometry::enumerationTextFrame(cell, CellGeometry::RightEdge, 3), QRectF(10, 0, 85, 20));
    EXPECT_EQ(CellGeometry::enumerationPopUpFrame(cell, CellGeometry::LeftEdge), QRectF(10, 4, 12, 16));
    // An edge that is neither left nor right gives no pop-up, so the text below gets the whole
    // cell.
    EXPECT_TRUE(CellGeometry::enumerationPopUpFrame(cell, 1).isNull());
    EXPECT_EQ(CellGeometry::enumerationTextFrame(cell, 1, 3), cell);
}

TEST(ViewGeometry, BorderLinesSitOneThicknessInsideSnappedToPixelCentres) {
    const QRectF bounds(0, 0, 100, 50);
    // A thickness of 3 is split into line, gap and line of 1 point each. The first line starts 3
    // points inside the top, and the added half puts its centre at 3.5; the second is 2 points
    // further on.
    const auto dubl = ViewGeometry::borderStrokes(bounds, ViewGeometry::TopEdge, fourCC("Dubl"), 3);
    ASSERT_EQ(dubl.size(), 2);
    EXPECT_DOUBLE_EQ(dubl[0].line.y1(), 3.5);
    EXPECT_DOUBLE_EQ(dubl[1].line.y1(), 5.5);
    EXPECT_DOUBLE_EQ(dubl[0].width, 1);
    const auto dotted = ViewGeometry::borderStrokes(bounds, ViewGeometry::RightEdge, fourCC("Dttd"), 2);
    ASSERT_EQ(dotted.size(), 1);
    // 100 - 2 = 98, plus the half point that centres the line on a pixel.
    EXPECT_EQ(dotted[0].line, QLineF(98.5, 0.5, 98.5, 50.5));
    EXPECT_EQ(dotted[0].dashes, (QList<qreal>{1, 2}));
    // Both an unknown border kind and an unknown edge draw nothing.
    EXPECT_TRUE(ViewGeometry::borderStrokes(bounds, ViewGeometry::LeftEdge, 0, 2).isEmpty());
    EXPECT_TRUE(ViewGeometry::borderStrokes(bounds, 7, fourCC("Sold"), 2).isEmpty());
}

TEST(ViewGeometry, GradientRowsStepToWhiteAndAZeroHeightDrawsNothing) {
    // One row for each point of height; the last one reaches full white whatever grey the first
    // starts from.
    const auto rows = ViewGeometry::textFieldGradient(QRectF(0, 0, 10, 24));
    ASSERT_EQ(rows.size(), 24);
    EXPECT_DOUBLE_EQ(rows.first().grey, 233.0 / 256);
    EXPECT_DOUBLE_EQ(rows.last().grey, 1.0);
    EXPECT_TRUE(ViewGeometry::textFieldGradient(QRectF(0, 0, 10, 0)).isEmpty());
    EXPECT_TRUE(ViewGeometry::textFieldGradient(QRectF(0, 0, 10, -3)).isEmpty());
    EXPECT_EQ(ViewGeometry::squareButtonGradient(QRectF(0, 0, 10, 1)).size(), 1);
}

TEST(ViewGeometry, TheLoadingCaptionAndSpinnerAreCentredTogether) {
    const auto l = ViewGeometry::loadingLayout(QSizeF(800, 600), QSizeF(100, 16));
    // The 300 x 32 container is centred in the view. Inside it, caption, 8-point gap and 18-point
    // spinner take 126 points, so the caption starts at (300 - 126) / 2 = 87 and the spinner at 87
    // + 100 + 8 = 195.
    EXPECT_EQ(l.container, QRectF(250, 284, 300, 32));
    EXPECT_EQ(l.caption, QRectF(87, 8, 100, 16));
    EXPECT_EQ(l.spinner, QRectF(195, 8, 18, 18));
    const auto wide = ViewGeometry::loadingLayout(QSizeF(800, 600), QSizeF(400, 16));
    // 400 + 8 + 18 = 426 is wider than the container, so the caption starts at -63; the gap to the
    // spinner must still hold.
    EXPECT_LT(wide.caption.x(), 0);
    EXPECT_EQ(wide.spinner.x(), wide.caption.right() + 8);
}
