/*
 * Turns the elements below a section's "pagesegments" into model objects. Control runs down the
 * element tree, from readPageSegments through readOutlets to readOutletChild, which hands
 * "arguments" and "borders" on to readers of their own. Bands, outlets and arguments are attached
 * to their parent before their children are read, since readArguments climbs from an outlet back
 * to the section's query. The functions keep nothing between calls: the template, the objects made
 * and the failures go through the ReportReadState passed along. A wrong element name among the
 * bands or outlets fails the read, while an unknown child element is passed over.
 */
#include "reports/ReportSegmentReader.h"

#include "model/Query.h"
#include "model/QueryExpression.h"
#include "model/QueryProjection.h"
#include "model/ReportChartOutlet.h"
#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportOutletBorder.h"
#include "model/ReportOutletParameter.h"
#include "model/ReportPageSegment.h"
#include "model/ReportSection.h"
#include "model/ReportTemplate.h"
#include "model/ReportTextFieldOutlet.h"
#include "platform/core/Log.h"
#include "reports/ReportReadState.h"
#include "reports/ReportXmlNode.h"

#include <QColor>

namespace wf {

namespace {

// Pairs a word of the report file with the code the model stores for it; lookUp searches tables of
// these.
struct Named {
    const char* text;
    FourCharCode code;
};

// A band whose type is absent or not listed here becomes a Record band, so that kind needs no
// entry.
constexpr Named SegmentTypes[] = {{"first-header", ReportCode::FirstHeader}, {"header", ReportCode::Header},
                                  {"first-footer", ReportCode::FirstFooter}, {"footer", ReportCode::Footer},
                                  {"group-header", ReportCode::GroupHeader}, {"group-footer", ReportCode::GroupFooter}};
constexpr Named LineStyles[] = {{"solid", ReportCode::SolidLine},
                                {"dotted", ReportCode::DottedLine},
                                {"dashed", ReportCode::DashedLine},
                                {"double", ReportCode::DoubleLine}};

// The entity is the name state.make is given, so each one must name a kind of outlet.
struct OutletKind {
    const char* type;
    const char* entity;
};
// Outlet kinds come from this table only; anything else is a text field.
constexpr OutletKind OutletKinds[] = {{"button", "ReportButtonOutlet"},
                                      {"chart", "ReportChartOutlet"},
                                      {"image", "ReportImageOutlet"},
                                      {"popup", "ReportPopUpButtonOutlet"},
                                      {"textview", "ReportTextOutlet"}};

// The position in names is the value the callers store, so the order of each list carries meaning:
// in {"regular", "small", "mini"}, "small" gives 1. New words may go at the end, but moving one
// changes what existing templates mean. The match is exact, case included. Callers must test for
// -1 before they convert to unsigned, where it would become a huge number.
int indexIn(const QString& text, std::initializer_list<const char*> names) {
    int i = 0;
    for (const char* n : names) {
        if (text == QLatin1String(n))
            return i;
        ++i;
    }
    return -1;
}

// N comes from the table passed in, so tables of different lengths share one function. An empty
// result leaves it to the caller to take a default or to keep what the object has.
template <size_t N> std::optional<FourCharCode> lookUp(const Named (&table)[N], const QString& text) {
    for (const Named& n : table)
        if (text == QLatin1String(n.text))
            return n.code;
    return std::nullopt;
}

} // namespace

void ReportSegmentReader::readPageSegments(ReportReadState& state, const ReportXmlNode* node, ReportSection* section) {
    const ReportTemplate* t = state.reportTemplate();
    for (const ReportXmlNode* element : node->elements()) {
        if (element->name != QLatin1String("pagesegment"))
            state.fail(element, QStringLiteral("PageSegment element expected."));
        auto* segment = state.make<ReportPageSegment>(ReportPageSegment::EntityName);
        // The default width is the page less its side margins, so these must have been read by
        // now: a page 595 wide with margins of 36 gives 523. A "width" child read below replaces
        // it.
        segment->setWidth(t->pageWidth() - t->leftMargin() - t->rightMargin());
        section->addPageSegmentsObject(segment);
        const auto type = lookUp(SegmentTypes, element->attribute(QStringLiteral("type")));
        segment->setType(type.value_or(ReportCode::Record));
        // type is still the optional, not the Record default stored above. An empty optional
        // equals neither group code, so a band of unknown type takes no level even if the
        // attribute is there.
        if ((type == ReportCode::GroupHeader || type == ReportCode::GroupFooter) &&
            element->hasAttribute(QStringLiteral("level")))
            segment->setLevel(state.integer(element, element->attribute(QStringLiteral("level"))));
        // Children are taken in file order: a repeated "height" or "width" ends with its last
        // value, while a second "outlets" adds to the first.
        for (const ReportXmlNode* child : element->elements()) {
            if (child->name == QLatin1String("height"))
                segment->setHeight(state.length(child));
            else if (child->name == QLatin1String("width"))
                segment->setWidth(state.length(child));
            else if (child->name == QLatin1String("outlets"))
                readOutlets(state, child, segment);
        }
    }
}

void ReportSegmentReader::readOutlets(ReportReadState& state, const ReportXmlNode* node, ReportPageSegment* segment) {
    for (const ReportXmlNode* element : node->elements()) {
        if (element->name != QLatin1String("outlet"))
            state.fail(element, QStringLiteral("Outlet element expected."));
        const QString type = element->attribute(QStringLiteral("type"));
        // The entity has to be settled before the outlet is made, because it decides the object's
        // class. A type that is not in the table keeps the text field entity.
        QString entity = ReportTextFieldOutlet::EntityName;
        for (const OutletKind& kind : OutletKinds)
            if (type == QLatin1String(kind.type))
                entity = QLatin1String(kind.entity);
        auto* outlet = state.make<ReportOutlet>(entity);
        segment->addOutletsObject(outlet);
        // An outlet without the attribute keeps the identifier it was made with.
        if (element->hasAttribute(QStringLiteral("id")))
            outlet->setIdentifier(element->attribute(QStringLiteral("id")));
        for (const ReportXmlNode* child : element->elements())
            readOutletChild(state, child, outlet, type == QLatin1String("chart"));
    }
}

// Each child element is handled by the first branch that matches its name, and a name without a
// branch is ignored without a log entry. The name is lowered first, so "xPosition" and "xposition"
// read alike; a new branch must spell its name in lower case or it is never reached.
void ReportSegmentReader::readOutletChild(ReportReadState& state, const ReportXmlNode* child, ReportOutlet* outlet,
                                          bool isChart) {
    const QString name = child->name.toLower();
    // Null unless the outlet is a text field, so the two colour branches test it before use.
    auto* field = dynamic_cast<ReportTextFieldOutlet*>(outlet);
    // Set only when the file said "chart" and the object made really is one, which lets the chart
    // branches at the end use the pointer without a further test.
    auto* chart = isChart ? dynamic_cast<ReportChartOutlet*>(outlet) : nullptr;
    if (name == QLatin1String("autoresizingmask")) {
        outlet->setAutoresizingMask(state.integer(child, state.text(child)));
    } else if (name == QLatin1String("background")) {
        // Only text fields have a background; on other outlets the element is ignored.
        if (field) {
            field->setBackgroundColour(state.colour(child));
            // No other branch touches this flag, so a background element both gives the colour and
            // turns its drawing on.
            field->setDrawsBackground(true);
        }
    } else if (name == QLatin1String("bordered")) {
        // The element's presence is enough and its text is not read; "pivots" below works the same
        // way.
        outlet->setBordered(true);
    } else if (name == QLatin1String("borders")) {
        readBorders(state, child, outlet);
    } else if (name == QLatin1String("textcolour")) {
        if (field)
            field->setTextColour(state.colour(child));
    } else if (name == QLatin1String("controlsize")) {
        // Stored as 0, 1 or 2. Any other word leaves the size as it was.
        const int size = indexIn(state.text(child), {"regular", "small", "mini"});
        if (size >= 0)
            outlet->setControlSize(unsigned(size));
    } else if (name == QLatin1String("fontname")) {
        outlet->setFontName(state.text(child));
    } else if (name == QLatin1String("fontsize")) {
        outlet->setFontSize(state.floatValue(child, state.text(child)));
    } else if (name == QLatin1String("fonttraits")) {
        outlet->setFontTraits(unsigned(state.integer(child, state.text(child))));
    } else if (name == QLatin1String("height")) {
        outlet->setHeight(state.length(child));
    } else if (name == QLatin1String("tag")) {
        outlet->setTag(state.integer(child, state.text(child)));
    } else if (name == QLatin1String("alignment")) {
        const QString text = state.text(child);
        // The index is the stored alignment, so "center" gives 2. An unknown word is logged and
        // the outlet keeps the alignment it has.
        const int alignment = indexIn(text, {"left", "right", "center", "justified", "natural"});
        if (alignment >= 0)
            outlet->setTextAlignment(unsigned(alignment));
        else
            log::warning(QStringLiteral("unknown text alignment value '%1'").arg(text));
    } else if (name == QLatin1String("tooltip")) {
        outlet->setToolTip(state.text(child));
    } else if (name == QLatin1String("width")) {
        outlet->setWidth(state.length(child));
    } else if (name == QLatin1String("xposition")) {
        outlet->setXPosition(state.length(child));
    } else if (name == QLatin1String("yposition")) {
        outlet->setYPosition(state.length(child));
    } else if (name == QLatin1String("xoffset")) {
        outlet->setXOffset(state.length(child));
    } else if (name == QLatin1String("yoffset")) {
        outlet->setYOffset(state.length(child));
    } else if (name == QLatin1String("format")) {
        const QString text = state.text(child);
        // QString tells null from empty: an empty pattern is stored, a null one leaves the pattern
        // alone.
        if (!text.isNull())
            outlet->setDisplayPattern(text);
    } else if (name == QLatin1String("arguments")) {
        readArguments(state, child, outlet);
    } else if (name == QLatin1String("pivots")) {
        outlet->setPivots(true);
    } else if (chart && name == QLatin1String("categoryid")) {
        chart->setCategoryIdentifier(state.text(child));
    } else if (chart && name == QLatin1String("seriesid")) {
        chart->setSeriesIdentifier(state.text(child));
    } else if (chart && name == QLatin1String("valueid")) {
        chart->setValueIdentifier(state.text(child));
    } else if (chart && name == QLatin1String("charttype")) {
        // The file gives the chart type as a number. It is compared with the three codes accepted
        // here before it is stored, and any other number is only logged.
        const auto code = FourCharCode(state.integer(child, state.text(child)));
        if (code == ReportCode::PieChart || code == ReportCode::LineChart || code == ReportCode::BarChart)
            chart->setChartType(code);
        else
            log::warning(QStringLiteral("unknown chart type %1 in report template %2; the chart stays a pie chart")
                             .arg(qint64(code))
                             .arg(state.sourceName()));
    }
}

// Each child element makes one argument whatever its name, as only the elements inside it are
// examined. Positions count from 0 in file order, so three arguments get 0, 1 and 2. If one
// argument holds several of "autotext", "macro" and "select", the last decides its type and name.
void ReportSegmentReader::readArguments(ReportReadState& state, const ReportXmlNode* node, ReportOutlet* outlet) {
    int position = 0;
    for (const ReportXmlNode* element : node->elements()) {
        auto* argument = state.make<ReportOutletParameter>(ReportOutletParameter::EntityName);
        outlet->addDisplayPatternValuesObject(argument);
        argument->setPosition(position++);
        for (const ReportXmlNode* child : element->elements()) {
            if (child->name == QLatin1String("autotext")) {
                argument->setType(ReportCode::AutoTextArgument);
                argument->setName(state.text(child));
            } else if (child->name == QLatin1String("macro")) {
                argument->setType(ReportCode::MacroArgument);
                argument->setName(state.text(child));
            } else if (child->name == QLatin1String("select")) {
                argument->setType(ReportCode::ProjectedValueArgument);
                const QString id = child->attribute(QStringLiteral("idref"));
                argument->setName(id);
                // Climbs from the outlet through its band to the section's query. This finds the
                // projection only if the section's "query" was read before its "pagesegments".
                // When a link is null or no projection has the id, the argument still has its type
                // and name but gets no string value.
                const ReportPageSegment* segment = outlet->pageSegment();
                const ReportSection* section = segment ? segment->section() : nullptr;
                const Query* query = section ? section->query() : nullptr;
                const QueryProjection* projection = query ? query->projectionWithIdentifier(id) : nullptr;
                if (projection && projection->expression())
                    argument->setStringValue(projection->expression()->stringValue());
            } else if (child->name == QLatin1String("formatter")) {
                // A repeated "formatter" replaces the earlier one, so the old object is given up
                // before the new one is made and set.
                state.discard(argument->formatter());
                argument->setFormatter(readFormatter(state, child));
            } else if (child->name == QLatin1String("transformer")) {
                argument->setValueTransformerName(state.text(child));
            }
        }
    }
}

// Returns the formatter unattached; the caller has to set it on its argument. "money" is a number
// formatter with the money style added, and an unknown type leaves type and style as they were
// made.
ReportFormatter* ReportSegmentReader::readFormatter(ReportReadState& state, const ReportXmlNode* node) {
    auto* formatter = state.make<ReportFormatter>(ReportFormatter::EntityName);
    const QString type = node->attribute(QStringLiteral("type"));
    if (type == QLatin1String("date")) {
        formatter->setType(ReportCode::DateFormatter);
    } else if (type == QLatin1String("money")) {
        formatter->setType(ReportCode::NumberFormatter);
        formatter->setReportFormatterStyle(ReportCode::MoneyStyle);
    } else if (type == QLatin1String("number")) {
        formatter->setType(ReportCode::NumberFormatter);
    }
    for (const ReportXmlNode* child : node->elements())
        if (child->name == QLatin1String("format"))
            formatter->setFormat(state.text(child));
    return formatter;
}

// Makes one border per child element, whatever that element is called, so an outlet with four
// different edges needs four of them.
void ReportSegmentReader::readBorders(ReportReadState& state, const ReportXmlNode* node, ReportOutlet* outlet) {
    for (const ReportXmlNode* element : node->elements()) {
        auto* border = state.make<ReportOutletBorder>(ReportOutletBorder::EntityName);
        outlet->addBordersObject(border);
        // Set before the children are read so that a "colour" child can override it; set
        // afterwards, it would turn every border black.
        border->setLineColour(Qt::black);
        for (const ReportXmlNode* child : element->elements()) {
            const QString& name = child->name;
            if (name == QLatin1String("edge")) {
                // Edges are stored by index: left 0, top 1, right 2, bottom 3. An unknown edge,
                // like an unknown style below, leaves the value the border was made with.
                const int edge = indexIn(state.text(child), {"left", "top", "right", "bottom"});
                if (edge >= 0)
                    border->setEdge(edge);
            } else if (name == QLatin1String("thickness")) {
                border->setLineThickness(state.length(child));
            } else if (name == QLatin1String("margin")) {
                border->setMarginThickness(state.length(child));
            } else if (name == QLatin1String("padding")) {
                border->setPaddingThickness(state.length(child));
            } else if (name == QLatin1String("style")) {
                if (auto code = lookUp(LineStyles, state.text(child)))
                    border->setLineStyle(*code);
            } else if (name == QLatin1String("colour")) {
                border->setLineColour(state.colour(child));
            }
        }
    }
}

} // namespace wf
