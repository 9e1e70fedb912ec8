/*
 * Reads report templates from XML and checks the objects they become, the defaults for what is
 * left out, and the errors for what is refused. Most tests pass a short text to the fixture's read
 * and follow the result from its sections down to queries, page segments and outlets; the last two
 * call ReportTemplateReader directly. Elements are taken in document order, and several tests
 * depend on it, since a later element can replace an earlier one or refer back to it. Counts of
 * live objects show that failed reads and deleted templates leave nothing behind.
 */
#include "support/ReportFixture.h"

#include "model/Query.h"
#include "model/QueryExpression.h"
#include "model/QueryPredicate.h"
#include "model/QueryProjection.h"
#include "model/ReportChartOutlet.h"
#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportOutletBorder.h"
#include "model/ReportOutletParameter.h"
#include "model/ReportPageSegment.h"
#include "model/ReportParameter.h"
#include "model/ReportSection.h"
#include "model/ReportTextFieldOutlet.h"
#include "platform/core/Log.h"
#include "reports/ReportTemplateError.h"

#include <cmath>

namespace wf::test {
namespace {

class ReportTemplateReaderTest : public ::testing::Test, public ReportFixture {};

// Gives the first projection of the first section, or null if its query has none. The template
// must have a section with a query, since neither is checked on the way.
QueryProjection* onlyProjection(ReportTemplate* t) {
    return t->orderedSections().value(0)->query()->projections().value(0);
}

TEST_F(ReportTemplateReaderTest, LengthsTakeTheirUnits) {
    struct Case {
        const char* element;
        float points;
    };
    // Lengths end up in points, 72 to the inch: 2 in gives 144, and 1 cm gives 72 times 0.3937,
    // about 28.35. An unknown unit leaves the number as it is, text after a number is ignored, and
    // text with no number counts as 0.
    const Case cases[] = {{"<pagewidth units=\"in\">2</pagewidth>", 144.0f},
                          {"<pagewidth units=\"cm\">1</pagewidth>", float(72.0 * 0.3937)},
                          {"<pagewidth units=\"furlong\">10</pagewidth>", 10.0f},
                          {"<pagewidth>12.5abc</pagewidth>", 12.5f},
                          {"<pagewidth>wide</pagewidth>", 0.0f}};
    for (const Case& c : cases) {
        ReportTemplate* t = read(QStringLiteral("<report>%1<sections/></report>").arg(QLatin1String(c.element)));
        ASSERT_TRUE(t) << c.element;
        EXPECT_FLOAT_EQ(t->pageWidth(), c.points) << c.element;
    }
}

TEST_F(ReportTemplateReaderTest, SegmentsTakeThePrintableWidthUnlessTheyGiveTheirOwn) {
    ReportTemplate* t = read(QStringLiteral(
        "<report><pagewidth>612</pagewidth><leftmargin>36</leftmargin><rightmargin>36</rightmargin><sections>"
        "<section><pagesegments>"
        "<pagesegment type=\"group-header\" level=\"2\"/><pagesegment type=\"header\" level=\"3\"/>"
        "<pagesegment type=\"odd\"><width>100</width></pagesegment>"
        "</pagesegments></section></sections></report>"));
    ASSERT_TRUE(t);
    const ReportSection* section = t->orderedSections().value(0);
    // The segment gives no width of its own, so it gets the page width less both margins: 612 - 36
    // - 36 = 540.
    const ReportPageSegment* group = section->pageSegmentOfType(ReportCode::GroupHeader, 2);
    ASSERT_TRUE(group);
    EXPECT_FLOAT_EQ(group->width(), 540.0f);
    // The XML asks for level 3, but a page header does not keep a level as the group header above
    // does.
    EXPECT_EQ(section->pageSegmentOfType(ReportCode::Header)->level(), 0);
    // The type odd is not known and the segment is filed as a record segment, with its own width
    // in place of the 540.
    EXPECT_FLOAT_EQ(section->pageSegmentOfType(ReportCode::Record)->width(), 100.0f);
}

TEST_F(ReportTemplateReaderTest, AnAggregateIsAKeyFollowedByItsFunction) {
    ReportTemplate* t =
        read(withQuery(QStringLiteral("<select id=\"a\"><key>amount</key><Aggregate>sum</Aggregate></select>")));
    ASSERT_TRUE(t);
    const QueryExpression* e = onlyProjection(t)->expression();
    EXPECT_EQ(e->expressionType(), ReportCode::Aggregate);
    EXPECT_EQ(e->aggregateType(), ReportCode::Sum);
    EXPECT_EQ(e->stringValue(), QStringLiteral("amount"));

    // With the order turned round, the key comes last and makes the expression a plain key path,
    // so the sum is lost. The capitals in KEY here and in Aggregate above show that the case of
    // element names does not matter.
    t = read(withQuery(QStringLiteral("<select id=\"a\"><aggregate>sum</aggregate><KEY>amount</KEY></select>")));
    ASSERT_TRUE(t);
    EXPECT_EQ(onlyProjection(t)->expression()->expressionType(), ReportCode::KeyPath);
    EXPECT_FALSE(onlyProjection(t)->isAggregate());
}

// The sections are written out of order and one has no position, so their order in the text cannot
// give the expected result.
TEST_F(ReportTemplateReaderTest, ProjectionAttributesAndSectionOrder) {
    ReportTemplate* t = read(QStringLiteral(
        "<report><sections>"
        "<section position=\"2\"><query><entity>B</entity></query></section>"
        "<section position=\"1\"><query><entity>A</entity>"
        "<select id=\"g\" group-level=\"2\" sort-level=\"1\" sort-order=\"ascending\" zero-suppressed=\"true\">"
        "<key>name</key></select><select id=\"h\" group-level=\"1\" sort-order=\"sideways\"><key>memo</key></select>"
        "</query></section>"
        "<section><query><entity>First</entity></query></section>"
        "</sections></report>"));
    ASSERT_TRUE(t);
    const QList<ReportSection*> sections = t->orderedSections();
    ASSERT_EQ(sections.size(), 3);
    // A section without a position comes before those numbered 1 and 2, though it is the last in
    // the text.
    EXPECT_EQ(sections[0]->query()->fetchedEntityName(), QStringLiteral("First"));
    EXPECT_EQ(sections[1]->query()->fetchedEntityName(), QStringLiteral("A"));
    EXPECT_EQ(sections[2]->query()->fetchedEntityName(), QStringLiteral("B"));
    const Query* q = sections[1]->query();
    const QList<QueryProjection*> keys = q->groupKeys();
    ASSERT_EQ(keys.size(), 2);
    // Group keys follow their group-level and not the text: h has level 1 and comes before g with
    // level 2.
    EXPECT_EQ(keys[0]->identifier(), QStringLiteral("h"));
    // A sort order that is not recognised reads as 0, which differs from the -1 that ascending
    // gives below.
    EXPECT_EQ(keys[0]->sortOrder(), 0);
    EXPECT_EQ(keys[1]->sortOrder(), -1);
    EXPECT_TRUE(keys[1]->zeroSuppressed());
    // g has the only sort-level, so it leads the sort keys although it is the second group key.
    EXPECT_EQ(q->sortKeys().value(0), keys[1]);
}

TEST_F(ReportTemplateReaderTest, TextJoinsCharacterDataAndMacrosWithOneSpace) {
    ReportTemplate* t = read(QStringLiteral(
        "<report><parameters><parameter><name>enddate</name><value>12</value><type>integer</type></parameter>"
        "<parameter><name>loose</name><value>x</value></parameter></parameters>"
        "<sections><section><pagesegments><pagesegment><outlets><outlet>"
        "<format>Up to <macro>enddate</macro><![CDATA[ & more]]><macro>nothing</macro></format>"
        "</outlet></outlets></pagesegment></pagesegments></section></sections></report>"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->parameterForKey(QStringLiteral("enddate"))->objectValue().toLongLong(), 12);
    // A value with no type is not turned into an object, so the parameter exists but its object
    // value is invalid.
    EXPECT_FALSE(t->parameterForKey(QStringLiteral("loose"))->objectValue().isValid());
    const ReportOutlet* outlet =
        t->orderedSections().value(0)->pageSegmentOfType(ReportCode::Record)->outlets().value(0);
    // The pieces keep their own spaces and get one more between them. "Up to " and "12" therefore
    // meet with two spaces, and so do "12" and " & more". The macro nothing names no parameter and
    // adds neither text nor a space at the end.
    EXPECT_EQ(outlet->displayPattern(), QStringLiteral("Up to  12  & more"));
}

TEST_F(ReportTemplateReaderTest, PredicatesTakeBothSidesOrNone) {
    ReportTemplate* t = read(withQuery(QStringLiteral(
        "<predicate><operator>or</operator>"
        "<predicate><operator>less-than</operator><expression side=\"right\"><integer>10</integer></expression>"
        "<expression><string>x</string><key>amount</key></expression></predicate>"
        "<predicate><operator>not</operator><expression><null/></expression></predicate>"
        "</predicate>")));
    ASSERT_TRUE(t);
    const QueryPredicate* root = t->orderedSections().value(0)->query()->predicate();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->operatorType(), ReportCode::Or);
    const QList<QueryPredicate*> subs = root->subpredicates();
    ASSERT_EQ(subs.size(), 2);
    // The order of the subpredicates is not relied on; the comparison is found by its operator and
    // the other one is the not.
    const QueryPredicate* less = subs[0]->operatorType() == ReportCode::Less ? subs[0] : subs[1];
    const QueryPredicate* lone = less == subs[0] ? subs[1] : subs[0];
    ASSERT_EQ(less->operands().size(), 2);
    // The not was given one expression only. With one side missing, the side that is there is
    // dropped too.
    EXPECT_EQ(lone->operands().size(), 0);
    // The operand without a side is the left one and gets index 0, although the right one is
    // written first. Its string x was replaced by the key that follows it, so amount must be found
    // at index 0 and nowhere else.
    for (const QueryExpression* operand : less->operands())
        EXPECT_EQ(operand->sortedIndex() == 0, operand->stringValue() == QStringLiteral("amount"));
}

TEST_F(ReportTemplateReaderTest, OutletsArgumentsFormattersAndBorders) {
    // The capture must exist before the read, because the warning checked below is logged while
    // the template is being read.
    log::Capture capture;
    ReportTemplate* t = read(QStringLiteral(
        "<report><sections><section><query><entity>LedgerTransaction</entity>"
        "<select id=\"total\"><key>amountValue</key><aggregate>sum</aggregate></select></query>"
        "<pagesegments><pagesegment><outlets>"
        "<outlet id=\"f\"><FontSize>9</FontSize><background>transparent</background><alignment>middle</alignment>"
        "<arguments><a><autotext>page-number</autotext></a><b/><c><select idref=\"total\"/>"
        "<formatter type=\"money\"><format>#,##0.00;(#,##0.00)</format></formatter></c></arguments>"
        "<borders><b><style>dashed</style><thickness>2</thickness></b><b><colour>#zz</colour></b></borders>"
        "</outlet>"
        "<outlet type=\"chart\"><charttype>1282294632</charttype><valueid>total</valueid></outlet>"
        "<outlet><charttype>1282294632</charttype></outlet>"
        "</outlets></pagesegment></pagesegments></section></sections></report>"));
    ASSERT_TRUE(t);
    QList<ReportOutlet*> outlets = t->orderedSections().value(0)->pageSegmentOfType(ReportCode::Record)->outlets();
    ASSERT_EQ(outlets.size(), 3);
    auto* field = dynamic_cast<ReportTextFieldOutlet*>(outlets[0]);
    ASSERT_TRUE(field);
    EXPECT_FLOAT_EQ(field->fontSize(), 9.0f);
    // Transparent gives a colour that is not valid, yet the outlet still counts as drawing its
    // background. The two are set apart from each other, so test both when changing either.
    EXPECT_FALSE(field->backgroundColour().isValid());
    EXPECT_TRUE(field->drawsBackground());
    // An alignment that is not known is logged and the read goes on; it does not refuse the
    // template.
    EXPECT_TRUE(capture.contains(QStringLiteral("unknown text alignment value 'middle'")));
    const QList<ReportOutletParameter*> arguments = field->orderedDisplayPatternValues();
    // The empty argument b still takes a place, so c stays at position 2 and the places in a
    // pattern do not shift.
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments[0]->type(), ReportCode::AutoTextArgument);
    EXPECT_EQ(arguments[2]->position(), 2);
    EXPECT_EQ(arguments[2]->type(), ReportCode::ProjectedValueArgument);
    // The argument refers to the projection by id and takes over its key path, here amountValue,
    // and not the id total.
    EXPECT_EQ(arguments[2]->stringValue(), QStringLiteral("amountValue"));
    ASSERT_TRUE(arguments[2]->formatter());
    EXPECT_EQ(arguments[2]->formatter()->reportFormatterStyle(), ReportCode::MoneyStyle);
    // The format is split at the semicolon, and the part after it is the pattern for negative
    // numbers.
    EXPECT_EQ(arguments[2]->formatter()->numberPatterns()->negative, QStringLiteral("(#,##0.00)"));
    const QList<ReportOutletBorder*> borders = field->borders();
    ASSERT_EQ(borders.size(), 2);
    EXPECT_EQ(borders[0]->lineStyle(), ReportCode::DashedLine);
    // No colour element means black, whereas a colour that cannot be read, as in the second
    // border, gives an invalid colour and not the default.
    EXPECT_EQ(borders[0]->lineColour(), QColor(Qt::black));
    EXPECT_FLOAT_EQ(borders[0]->lineThickness(), 2.0f);
    EXPECT_FALSE(borders[1]->lineColour().isValid());
    auto* chart = dynamic_cast<ReportChartOutlet*>(outlets[1]);
    ASSERT_TRUE(chart);
    // The chart type is written as a number in the XML and must come back as the matching code.
    EXPECT_EQ(chart->chartType(), ReportCode::LineChart);
    EXPECT_EQ(chart->valueIdentifier(), QStringLiteral("total"));
    // An outlet with no type is a text field, even if it holds an element meant for a chart.
    EXPECT_EQ(outlets[2]->entity()->name(), QStringLiteral("ReportTextFieldOutlet"));
}

// The same reference as in the test above, but placed before the query it points to. The
// projection does not exist yet when the argument is read, so only the id is kept, as its name,
// and the key path stays null. Moving the query to the front would give it a value.
TEST_F(ReportTemplateReaderTest, ASelectBeforeItsQueryHasNoStringValue) {
    ReportTemplate* t = read(QStringLiteral(
        "<report><sections><section><pagesegments><pagesegment><outlets><outlet><arguments>"
        "<a><select idref=\"total\"/></a></arguments></outlet></outlets></pagesegment></pagesegments>"
        "<query><select id=\"total\"><key>amountValue</key></select></query></section></sections></report>"));
    ASSERT_TRUE(t);
    const ReportOutletParameter* argument = t->orderedSections()
                                                .value(0)
                                                ->pageSegmentOfType(ReportCode::Record)
                                                ->outlets()
                                                .value(0)
                                                ->displayPatternValues()
                                                .value(0);
    EXPECT_EQ(argument->name(), QStringLiteral("total"));
    EXPECT_TRUE(argument->stringValue().isNull());
}

TEST_F(ReportTemplateReaderTest, BadInputIsAnErrorWithItsPlaceAndLeavesNothingBehind) {
    // Counted before the first bad template, so that whatever a refused read leaves behind raises
    // the count compared at the end.
    const qsizetype before = liveObjects();
    // Seventy predicates nested in one another, properly closed, so that the depth is the reason
    // for the refusal and not broken XML.
    const QString deep =
        QString(QStringLiteral("<predicate>")).repeated(70) + QString(QStringLiteral("</predicate>")).repeated(70);
    struct Case {
        QString xml;
        const char* reason;
    };
    // Each text has one thing wrong, paired with words the message must contain. Some sit just
    // past a limit: 1e39 is more than a float can hold, about 3.4e38, and 4294967296 is 2 to the
    // power 32, one more than the largest unsigned 32-bit number.
    const QList<Case> cases = {
        {QStringLiteral("<report><sections><section><query><entity>LedgerTr"), "Premature end"},
        {QStringLiteral("<other><sections/></other>"), "no \"report\""},
        {QStringLiteral("<report><title>t</title></report>"), "no \"sections\""},
        {QStringLiteral("<report><parameters><param/></parameters><sections/></report>"),
         "Parameter element expected."},
        {QStringLiteral("<report><sections><section/><part/></sections></report>"),
         "<section> element expected instead of <part>."},
        {withQuery({}, QStringLiteral("<pagesegments><band/></pagesegments>")), "PageSegment element expected."},
        {withQuery({},
                   QStringLiteral("<pagesegments><pagesegment><outlets><o/></outlets></pagesegment></pagesegments>")),
         "Outlet element expected."},
        {withQuery(QStringLiteral("<predicate><operator>like</operator></predicate>")), "Invalid predicate type: like"},
        {QStringLiteral("<report><pagewidth>1e39</pagewidth><sections/></report>"), "out of range"},
        {QStringLiteral("<report><pagewidth>nan</pagewidth><sections/></report>"), "not a finite number"},
        {QStringLiteral("<report><sections><section position=\"4294967296\"/></sections></report>"), "32 bits"},
        {withQuery(QStringLiteral("<select><key>transactions.@sum.amount</key></select>")), "key path"},
        {QStringLiteral("<!DOCTYPE report [<!ENTITY a \"aaaa\">]><report><title>&a;</title><sections/></report>"),
         "entities"},
        {withQuery(deep), "deeper"},
    };
    for (const Case& c : cases) {
        Error error;
        EXPECT_FALSE(read(c.xml, &error)) << c.reason;
        EXPECT_EQ(error.domain, ErrorDomain::ReportTemplate) << c.reason;
        EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(c.reason)))
            << c.reason << " / " << error.localizedDescription().toStdString();
        // The line must be present for structural errors as well as for broken XML, since the
        // reader of the message needs the place in both.
        EXPECT_TRUE(error.userInfo.contains(ReportTemplateError::LineKey));
    }
    // Everything made before each refusal went with it (the fixture deletes the template it made).
    EXPECT_EQ(liveObjects(), before);
}

TEST_F(ReportTemplateReaderTest, AFailedReadKeepsTheTemplateAsItWas) {
    ReportTemplate* t = newTemplate();
    t->setTitle(QStringLiteral("Kept"));
    Error error;
    // The title and the first section are good, and only the element x after them is refused. The
    // failure therefore comes when there is already new content, which must not reach the
    // template.
    EXPECT_FALSE(ReportTemplateReader::loadContentsOfData(
        t, QByteArray("<report><title>New</title><sections><section><query/></section><x/></sections></report>"),
        QStringLiteral("bad.report"), &error));
    EXPECT_EQ(t->title(), QStringLiteral("Kept"));
    EXPECT_TRUE(t->sections().isEmpty());
    EXPECT_EQ(error.userInfo.value(ReportTemplateError::LineKey).toInt(), 1);
}

TEST_F(ReportTemplateReaderTest, EveryBuiltInTemplateReadsAndReadingAgainMakesNoMore) {
    const QList<ReportTemplateReader::BuiltInTemplate> builtIns = ReportTemplateReader::builtInTemplates();
    ASSERT_EQ(builtIns.size(), 4);
    // An ASSERT that fails in here leaves the lambda and not the test. The failure is still
    // recorded, but the lines after the call run all the same.
    auto readAll = [&] {
        for (const ReportTemplateReader::BuiltInTemplate& b : builtIns) {
            ReportTemplate* t = newTemplate();
            t->setIdentifier(b.identifier);
            t->setSortedIndex(b.sortedIndex);
            Error error;
            ASSERT_TRUE(ReportTemplateReader::loadContentsOfFile(t, b.path, &error))
                << error.localizedDescription().toStdString();
            EXPECT_FALSE(t->title().isEmpty());
            EXPECT_FALSE(t->orderedSections().isEmpty());
            // None of the built-in templates may change the scale, so each must read as 1.
            EXPECT_FLOAT_EQ(t->printScalingFactor(), 1.0f);
        }
    };
    readAll();
    // This count includes the four templates with their contents. Deleting them and reading again
    // must give the same number; a section or outlet that outlived its template would make the
    // second count larger.
    const qsizetype once = liveObjects();
    for (ManagedObject* t : library->objectsForKey(QStringLiteral("reportTemplates")))
        context->deleteObject(t);
    readAll();
    EXPECT_EQ(liveObjects(), once);
    // Four and not eight: the deleted templates must also be gone from the library's own list.
    EXPECT_EQ(library->objectsForKey(QStringLiteral("reportTemplates")).size(), 4);
}

} // namespace
} // namespace wf::test
