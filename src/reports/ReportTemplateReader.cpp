/*
 * Lists the report templates built into the program and fills a ReportTemplate from a report file.
 * loadContentsOfFile limits the size and passes the bytes to loadContentsOfData, which parses them
 * and walks the tree: parameters first, then sections with their queries, while page segments go
 * to ReportSegmentReader. The walking methods return no success flag; a bad element ends the read
 * with an exception, which loadContentsOfData turns into an Error before it undoes the changes.
 * They must therefore run inside its try block and make their objects through the shared
 * ReportReadState, so that a failed read can be rolled back.
 */
#include "reports/ReportTemplateReader.h"

#include "model/KeyPathReader.h"
#include "model/Query.h"
#include "model/QueryExpression.h"
#include "model/QueryPredicate.h"
#include "model/QueryProjection.h"
#include "model/ReportCodes.h"
#include "model/ReportParameter.h"
#include "model/ReportSection.h"
#include "model/ReportTemplate.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "reports/ReportReadState.h"
#include "reports/ReportSegmentReader.h"
#include "reports/ReportTemplateError.h"
#include "reports/ReportXmlNode.h"

#include <QFile>
#include <QVariantMap>
#include <algorithm>

namespace wf {

namespace {

// A path that starts with ":/" lies in Qt's resources, within the program itself. The keys of this
// list are the base names of the template files.
const QString ListPath = QStringLiteral(":/reports/ReportTemplates.plist");

struct Named {
    const char* text;
    FourCharCode code;
};

constexpr Named ParameterTypes[] = {{"string", ReportCode::StringParameter},
                                    {"date", ReportCode::DateParameter},
                                    {"integer", ReportCode::IntegerParameter},
                                    {"real", ReportCode::RealParameter}};
constexpr Named Aggregates[] = {{"sum", ReportCode::Sum},     {"average", ReportCode::Average},
                                {"count", ReportCode::Count}, {"count-unique", ReportCode::CountUnique},
                                {"min", ReportCode::Min},     {"max", ReportCode::Max}};
constexpr Named Operators[] = {{"equals", ReportCode::Equal},
                               {"less-than", ReportCode::Less},
                               {"greater-than", ReportCode::Greater},
                               {"less-than-or-equal", ReportCode::LessOrEqual},
                               {"greater-than-or-equal", ReportCode::GreaterOrEqual},
                               {"not-equal", ReportCode::NotEqual},
                               {"and", ReportCode::And},
                               {"or", ReportCode::Or},
                               {"not", ReportCode::Not}};
// Elements of an expression that carry a value as their text. readExpression compares them with a
// lowered name, so entries here must be in lower case.
struct Literal {
    const char* name;
    FourCharCode type;
};
constexpr Literal Literals[] = {{"key", ReportCode::KeyPath},
                                {"bool", ReportCode::Boolean},
                                {"integer", ReportCode::Integer},
                                {"float", ReportCode::Float},
                                {"date", ReportCode::Date}};

// The match is exact, case included. What a miss means is up to the caller: an unknown parameter
// type or aggregate is passed over, an unknown operator fails the read.
template <size_t N> std::optional<FourCharCode> lookUp(const Named (&table)[N], const QString& text) {
    for (const Named& n : table)
        if (text == QLatin1String(n.text))
            return n.code;
    return std::nullopt;
}

} // namespace

// The result is in order of identifier, because a QVariantMap iterates by key; ordering by
// sortedIndex is left to the caller. A list that does not read is logged and gives an empty
// result, just like a list without usable entries.
QList<ReportTemplateReader::BuiltInTemplate> ReportTemplateReader::builtInTemplates() {
    Error error;
    const QVariant list = PropertyList::readFile(ListPath, &error);
    // An invalid QVariant fails this comparison too, so one test covers both no value at all and a
    // top level that is not a dictionary.
    if (list.metaType() != QMetaType::fromType<QVariantMap>()) {
        log::error(QStringLiteral("The list of report templates does not read: %1").arg(error.localizedDescription()));
        return {};
    }
    QList<BuiltInTemplate> out;
    const QVariantMap map = list.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        BuiltInTemplate t;
        t.identifier = it.key();
        // The identifier doubles as the file name: "Budget" gives ":/reports/Budget.report".
        t.path = QStringLiteral(":/reports/%1.report").arg(t.identifier);
        const QVariant index = it.value().toMap().value(QStringLiteral("sortedIndex"));
        // An index of 0 is a real position, so a missing one is marked by hasSortedIndex and not
        // by a special value.
        if (index.isValid()) {
            t.sortedIndex = index.toInt();
            t.hasSortedIndex = true;
        }
        if (!QFile::exists(t.path)) {
            log::write(log::Level::Note, QStringLiteral("Ignoring undefined report template \"%1\"").arg(t.identifier));
            continue;
        }
        out.append(t);
    }
    return out;
}

bool ReportTemplateReader::loadContentsOfFile(ReportTemplate* reportTemplate, const QString& path, Error* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, ReportTemplateError::make(path, 0, 0, file.errorString()));
        return false;
    }
    if (file.size() > ReportXmlNode::MaxBytes) {
        setError(error,
                 ReportTemplateError::make(
                     path, 0, 0, QStringLiteral("the file is larger than %1 bytes").arg(ReportXmlNode::MaxBytes)));
        return false;
    }
    // The read has its own bound, since a file can grow after its size was asked for. The one byte
    // beyond the limit keeps such a file recognisably too long, where a cut at the limit would
    // make it look complete.
    return loadContentsOfData(reportTemplate, file.read(ReportXmlNode::MaxBytes + 1), path, error);
}

// Answers true once the whole report is read. On a failure the error is filled in and the template
// gets its earlier values back; data that does not parse returns before the template is changed.
bool ReportTemplateReader::loadContentsOfData(ReportTemplate* reportTemplate, const QByteArray& data,
                                              const QString& sourceName, Error* error) {
    WF_ASSERT(reportTemplate);
    // Held until the function ends, because the elements used below are plain pointers into this
    // tree.
    const std::shared_ptr<ReportXmlNode> document = ReportXmlNode::parse(data, sourceName, error);
    if (!document)
        return false;
    ReportReadState state(reportTemplate, sourceName);
    // The template's own keys are put back too when a read fails half-way.
    const QVariantMap saved = {
        {QStringLiteral("title"), reportTemplate->title()},
        {QStringLiteral("reportDescription"), reportTemplate->reportDescription()},
        {QStringLiteral("topMargin"), reportTemplate->topMargin()},
        {QStringLiteral("leftMargin"), reportTemplate->leftMargin()},
        {QStringLiteral("rightMargin"), reportTemplate->rightMargin()},
        {QStringLiteral("bottomMargin"), reportTemplate->bottomMargin()},
        {QStringLiteral("pageWidth"), reportTemplate->pageWidth()},
        {QStringLiteral("pageHeight"), reportTemplate->pageHeight()},
    };
    try {
        const ReportXmlNode* report = nullptr;
        for (const ReportXmlNode* top : document->elements())
            if (top->name == QLatin1String("report")) {
                // The first "report" element counts; a later one is not read.
                report = top;
                break;
            }
        // An empty document has no element to blame, hence the null. This relies on fail not
        // returning, as readReport would otherwise be handed a null report.
        if (!report)
            state.fail(document->children.isEmpty() ? nullptr : document->children.first().get(),
                       QStringLiteral("there is no \"report\" element"));
        readReport(state, report);
        return true;
    } catch (const ReportReadState::Failure& failure) {
        setError(error, failure.error);
    } catch (const Exception& exception) {
        // An exception from the layers below brings only its reason, so no position can be given.
        setError(error, ReportTemplateError::make(sourceName, 0, 0, exception.reason()));
    }
    // Reached only after a caught failure, since success has already returned from the try block.
    state.rollBack();
    // Values go back by key name. A template property newly read in readReport needs its entry in
    // saved as well, or a failed read leaves the half-read value behind.
    for (auto it = saved.begin(); it != saved.end(); ++it)
        reportTemplate->setValueForKey(it.value(), it.key());
    return false;
}

void ReportTemplateReader::readReport(ReportReadState& state, const ReportXmlNode* report) {
    ReportTemplate* t = state.reportTemplate();
    // The loop only remembers these two, and they are read after it. Segments take their default
    // width from the page width and margins, which may stand after "sections" in the file. If
    // either element is repeated, the last one is used.
    const ReportXmlNode* parameters = nullptr;
    const ReportXmlNode* sections = nullptr;
    for (const ReportXmlNode* child : report->elements()) {
        const QString& name = child->name;
        if (name == QLatin1String("title"))
            t->setTitle(state.text(child));
        else if (name == QLatin1String("description"))
            t->setReportDescription(state.text(child));
        else if (name == QLatin1String("topmargin"))
            t->setTopMargin(state.length(child));
        else if (name == QLatin1String("leftmargin"))
            t->setLeftMargin(state.length(child));
        else if (name == QLatin1String("rightmargin"))
            t->setRightMargin(state.length(child));
        else if (name == QLatin1String("bottommargin"))
            t->setBottomMargin(state.length(child));
        else if (name == QLatin1String("pagewidth"))
            t->setPageWidth(state.length(child));
        else if (name == QLatin1String("pageheight"))
            t->setPageHeight(state.length(child));
        else if (name == QLatin1String("parameters"))
            parameters = child;
        else if (name == QLatin1String("sections"))
            sections = child;
        // "stylesheet" is read by nothing and its file is never opened.
    }
    // Parameters are optional, sections are not; a "sections" element with nothing in it is still
    // accepted.
    if (!sections)
        state.fail(report, QStringLiteral("the report has no \"sections\" element"));
    if (parameters)
        readParameters(state, parameters);
    readSections(state, sections);
}

void ReportTemplateReader::readParameters(ReportReadState& state, const ReportXmlNode* parameters) {
    for (const ReportXmlNode* node : parameters->elements()) {
        if (node->name != QLatin1String("parameter"))
            state.fail(node, QStringLiteral("Parameter element expected."));
        auto* parameter = state.make<ReportParameter>(ReportParameter::EntityName);
        state.reportTemplate()->addParametersObject(parameter);
        for (const ReportXmlNode* child : node->elements()) {
            if (child->name == QLatin1String("name"))
                parameter->setName(state.text(child));
            else if (child->name == QLatin1String("value"))
                parameter->setStringValue(state.text(child));
            else if (child->name == QLatin1String("type"))
                if (auto code = lookUp(ParameterTypes, state.text(child)))
                    parameter->setType(*code);
        }
        // Has to wait for all children, because "type" may follow "value": with the value 5 read
        // first and the type integer second, the text cannot be interpreted before the loop ends.
        parameter->refreshObjectValue();
    }
}

void ReportTemplateReader::readSections(ReportReadState& state, const ReportXmlNode* sections) {
    for (const ReportXmlNode* node : sections->elements()) {
        if (node->name != QLatin1String("section"))
            state.fail(node, QStringLiteral("<section> element expected instead of <%1>.").arg(node->name));
        auto* section = state.make<ReportSection>(ReportSection::EntityName);
        state.reportTemplate()->addSectionsObject(section);
        // The section's order comes from this attribute, not from its place in the file.
        section->setSortedIndex(state.integer(node, node->attribute(QStringLiteral("position"))));
        // Children are read in file order, so "query" has to stand before "pagesegments" if outlet
        // arguments are to find the projections they name.
        for (const ReportXmlNode* child : node->elements()) {
            if (child->name == QLatin1String("query"))
                readQuery(state, child, section);
            else if (child->name == QLatin1String("pagesegments"))
                ReportSegmentReader::readPageSegments(state, child, section);
        }
    }
}

void ReportTemplateReader::readQuery(ReportReadState& state, const ReportXmlNode* node, ReportSection* section) {
    // A section has one query, so a second "query" element replaces the first along with
    // everything read into it.
    state.discard(section->query());
    auto* query = state.make<Query>(Query::EntityName);
    section->setQuery(query);
    for (const ReportXmlNode* child : node->elements()) {
        if (child->name == QLatin1String("entity")) {
            query->setFetchedEntityName(state.text(child));
        } else if (child->name == QLatin1String("select")) {
            auto* projection = state.make<QueryProjection>(QueryProjection::EntityName);
            query->addProjectionsObject(projection);
            projection->setIdentifier(child->attribute(QStringLiteral("id")));
            // Only the exact word "true" turns suppression on.
            if (child->attribute(QStringLiteral("zero-suppressed")) == QLatin1String("true"))
                projection->setZeroSuppressed(true);
            // Without the attribute the projection keeps the group level it was made with; the
            // sort level follows the same rule.
            if (child->hasAttribute(QStringLiteral("group-level")))
                projection->setGroupLevel(state.integer(child, child->attribute(QStringLiteral("group-level"))));
            if (child->hasAttribute(QStringLiteral("sort-level")))
                projection->setSortLevel(state.integer(child, child->attribute(QStringLiteral("sort-level"))));
            // Descending is stored as 1 and ascending as -1. Without either word the order stays
            // as it was made.
            const QString order = child->attribute(QStringLiteral("sort-order"));
            if (order == QLatin1String("descending"))
                projection->setSortOrder(1);
            else if (order == QLatin1String("ascending"))
                projection->setSortOrder(-1);
            projection->setExpression(readExpression(state, child));
        } else if (child->name == QLatin1String("predicate")) {
            state.discard(query->predicate());
            query->setPredicate(readPredicate(state, child));
        }
    }
}

// Builds an expression from the children of node; node's own name is not looked at, so a "select",
// an "expression" and a function's argument all serve as holders. The last recognised child
// decides the type while the other fields stay: "key" with amount followed by "aggregate" with sum
// gives type Aggregate, string value amount and aggregate type Sum. In the opposite order the type
// would end as KeyPath.
QueryExpression* ReportTemplateReader::readExpression(ReportReadState& state, const ReportXmlNode* node) {
    auto* expression = state.make<QueryExpression>(QueryExpression::EntityName);
    for (const ReportXmlNode* child : node->elements()) {
        const QString name = child->name.toLower();
        const auto literal = std::find_if(std::begin(Literals), std::end(Literals),
                                          [&](const Literal& l) { return name == QLatin1String(l.name); });
        if (literal != std::end(Literals)) {
            const QString text = state.text(child);
            // Tested before it is stored, so a template with an unacceptable key path fails when
            // it is loaded and not while a report runs.
            if (literal->type == ReportCode::KeyPath && !KeyPathReader::isAcceptable(text))
                state.fail(child, QStringLiteral("\"%1\" is not a key path reports can read").arg(text));
            // Called for the check alone: the number is dropped and the text is stored as written.
            // The integer case below does the same.
            if (literal->type == ReportCode::Float)
                state.floatValue(child, text);
            if (literal->type == ReportCode::Integer)
                state.integer(child, text);
            expression->setExpressionType(literal->type);
            expression->setStringValue(text);
        } else if (name == QLatin1String("null")) {
            expression->setExpressionType(ReportCode::Null);
        } else if (name == QLatin1String("aggregate")) {
            expression->setExpressionType(ReportCode::Aggregate);
            if (auto code = lookUp(Aggregates, state.text(child)))
                expression->setAggregateType(*code);
        } else if (name == QLatin1String("function")) {
            expression->setExpressionType(ReportCode::Function);
            for (const ReportXmlNode* part : child->elements()) {
                if (part->name == QLatin1String("name")) {
                    expression->setStringValue(state.text(part));
                } else if (part->name == QLatin1String("arguments")) {
                    // The sorted index carries the argument order, so the first of two arguments
                    // gets 0 and the second 1. Each is read by recursion, which lets one function
                    // stand inside another.
                    int index = 0;
                    for (const ReportXmlNode* argument : part->elements()) {
                        QueryExpression* sub = readExpression(state, argument);
                        sub->setSortedIndex(index++);
                        expression->addSubexpressionsObject(sub);
                    }
                }
            }
        }
    }
    return expression;
}

QueryPredicate* ReportTemplateReader::readPredicate(ReportReadState& state, const ReportXmlNode* node) {
    auto* predicate = state.make<QueryPredicate>(QueryPredicate::EntityName);
    // The two sides may come in either order and may be repeated, so they are held here and
    // attached only once the loop has ended.
    QueryExpression* left = nullptr;
    QueryExpression* right = nullptr;
    for (const ReportXmlNode* child : node->elements()) {
        if (child->name == QLatin1String("expression")) {
            // side is a reference to one of the two pointers, so the assignment below sets left or
            // right itself. Anything but "right" counts as left, a missing attribute included. A
            // repeated side gives up its earlier expression first.
            QueryExpression*& side = child->attribute(QStringLiteral("side")) == QLatin1String("right") ? right : left;
            state.discard(side);
            side = readExpression(state, child);
        } else if (child->name == QLatin1String("predicate")) {
            predicate->addSubpredicatesObject(readPredicate(state, child));
        } else if (child->name == QLatin1String("operator")) {
            const QString text = state.text(child);
            const auto code = lookUp(Operators, text);
            // Without its operator the predicate would not express the condition the file asks
            // for, so an unknown word ends the read here.
            if (!code)
                state.fail(child, QStringLiteral("Invalid predicate type: %1").arg(text));
            predicate->setOperatorType(*code);
        }
    }
    // Operands count only as a pair. Their indexes keep the sides apart, which matters for uneven
    // operators: amount less-than 100 must not become 100 less-than amount. A predicate that only
    // joins nested predicates has neither operand and takes the other branch.
    if (left && right) {
        left->setSortedIndex(0);
        right->setSortedIndex(1);
        predicate->addOperandsObject(left);
        predicate->addOperandsObject(right);
    } else {
        // At least one of the two is null here; a lone operand is given up, not attached.
        state.discard(left);
        state.discard(right);
    }
    return predicate;
}

} // namespace wf
