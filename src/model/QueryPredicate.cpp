/*
 * Decides whether one fetched object passes a filter by walking a tree of predicate nodes. And, Or
 * and Not recurse into the subpredicates, while a comparison sorts its operands, asks the first
 * two for their values on the object and compares them through ReportOrder. The walk changes no
 * node; its object and depth are passed down as arguments. Nodes read from the store without an
 * operator are turned into equality tests when they wake.
 */
#include "model/QueryPredicate.h"

#include "model/Query.h"
#include "model/QueryExpression.h"
#include "model/ReportCodes.h"
#include "model/ReportOrder.h"
#include "platform/core/Log.h"
#include "platform/store/SetterOrder.h"

#include <algorithm>

namespace wf {

namespace {
const QString OperatorTypeKey = QStringLiteral("operatorType");
const QString OperandsKey = QStringLiteral("operands");
const QString SubpredicatesKey = QStringLiteral("subpredicates");
constexpr int MaxDepth = 64;
} // namespace

// The code is stored as a signed 32-bit number, and operatorType() reads it back as a
// FourCharCode.
void QueryPredicate::setOperatorType(FourCharCode type) {
    SetterOrder::set(this, OperatorTypeKey, qint32(type), Posting::None);
}
// Sorted by place in the document, not by sortedIndex; evaluate() applies the index on top of this
// order.
QList<QueryExpression*> QueryPredicate::operands() const {
    return ReportOrder::inDocumentOrder<QueryExpression>(objectsForKey(OperandsKey));
}
void QueryPredicate::addOperandsObject(QueryExpression* operand) { addObjectForKey(OperandsKey, operand); }
void QueryPredicate::removeOperandsObject(QueryExpression* operand) { removeObjectForKey(OperandsKey, operand); }
QList<QueryPredicate*> QueryPredicate::subpredicates() const {
    return ReportOrder::inDocumentOrder<QueryPredicate>(objectsForKey(SubpredicatesKey));
}
void QueryPredicate::addSubpredicatesObject(QueryPredicate* predicate) { addObjectForKey(SubpredicatesKey, predicate); }
void QueryPredicate::removeSubpredicatesObject(QueryPredicate* predicate) {
    removeObjectForKey(SubpredicatesKey, predicate);
}
QueryPredicate* QueryPredicate::parentPredicate() const {
    return primitive<QueryPredicate*>(QStringLiteral("parentPredicate"));
}
void QueryPredicate::setParentPredicate(QueryPredicate* parent) {
    SetterOrder::set<QueryPredicate, ManagedObject*>(this, QStringLiteral("parentPredicate"), parent, Posting::None);
}
Query* QueryPredicate::query() const { return primitive<Query*>(QStringLiteral("query")); }
void QueryPredicate::setQuery(Query* query) {
    SetterOrder::set<QueryPredicate, ManagedObject*>(this, QStringLiteral("query"), query, Posting::None);
}

bool QueryPredicate::isValueEqualToValue(const QVariant& left, const QVariant& right) {
    return ReportOrder::equal(left, right);
}

// When two values have no order, the empty result is read as 0, so both this test and
// isValueGreaterThanValue() say false.
bool QueryPredicate::isValueLessThanValue(const QVariant& left, const QVariant& right) {
    return ReportOrder::order(left, right, /*strictKinds*/ true).value_or(0) < 0;
}

bool QueryPredicate::isValueGreaterThanValue(const QVariant& left, const QVariant& right) {
    return ReportOrder::order(left, right, /*strictKinds*/ true).value_or(0) > 0;
}

bool QueryPredicate::evaluateWithObject(const QVariant& object) const { return evaluate(object, 0); }

bool QueryPredicate::evaluate(const QVariant& object, int depth) const {
    // The root has depth 0, so nodes down to depth 64 are evaluated and one at 65 gives false
    // without visiting its children. This also ends the recursion if stored links form a loop.
    if (depth > MaxDepth)
        return false;
    const FourCharCode op = operatorType();
    switch (op) {
    case ReportCode::And:
        // Stops at the first subpredicate that fails; with no subpredicates the loop does not run
        // and the node passes.
        for (const QueryPredicate* p : subpredicates())
            if (!p->evaluate(object, depth + 1))
                return false;
        return true;
    case ReportCode::Or: {
        bool any = false;
        // The call stands to the left of ||, so later subpredicates are evaluated even after one
        // has passed. Without subpredicates the node fails, the opposite of And.
        for (const QueryPredicate* p : subpredicates())
            any = p->evaluate(object, depth + 1) || any;
        return any;
    }
    case ReportCode::Not: {
        // An empty Not passes. With several subpredicates the first in document order is negated,
        // and the others are logged about but not evaluated.
        const QList<QueryPredicate*> subs = subpredicates();
        if (subs.isEmpty())
            return true;
        if (subs.size() > 1)
            log::write(log::Level::Note, QStringLiteral("%1: Multiple subpredicates defined for NOT operator. "
                                                        "Choosing the first.")
                                             .arg(QStringLiteral("QueryPredicate")));
        return !subs.first()->evaluate(object, depth + 1);
    }
    default:
        break;
    }
    QList<QueryExpression*> sides = operands();
    // Fewer than two operands is a malformed comparison, which nothing passes.
    if (sides.size() < 2)
        return false;
    // The lower sortedIndex becomes the left side: operands indexed 1 and 0 in the document are
    // swapped, so Less compares the second with the first. The sort is stable, so equal indexes
    // keep document order. A third operand is ignored.
    std::stable_sort(sides.begin(), sides.end(), [](const QueryExpression* a, const QueryExpression* b) {
        return a->sortedIndex() < b->sortedIndex();
    });
    const QVariant left = sides.at(0)->expressionValueWithObject(object);
    const QVariant right = sides.at(1)->expressionValueWithObject(object);
    switch (op) {
    case ReportCode::Equal:
        return isValueEqualToValue(left, right);
    case ReportCode::NotEqual:
        return !isValueEqualToValue(left, right);
    case ReportCode::Less:
        return isValueLessThanValue(left, right);
    case ReportCode::Greater:
        return isValueGreaterThanValue(left, right);
    case ReportCode::LessOrEqual:
        // Built from two tests rather than as "not greater", because values without an order are
        // neither less nor greater and would otherwise pass. Two nils pass here through equality.
        return isValueLessThanValue(left, right) || isValueEqualToValue(left, right);
    case ReportCode::GreaterOrEqual:
        return isValueGreaterThanValue(left, right) || isValueEqualToValue(left, right);
    default:
        return false;
    }
}

void QueryPredicate::awakeFromFetch() {
    // Read before the base class runs, so the answer describes the value as it was on entry. An
    // operator that is already present is left alone.
    const bool noOperator = !primitiveValueForKey(OperatorTypeKey).isValid();
    ManagedObject::awakeFromFetch();
    if (noOperator)
        setPrimitiveValueQuietly(qint64(ReportCode::Equal), OperatorTypeKey);
}

const KeyValueTable& QueryPredicate::staticKeyTable() {
    using P = QueryPredicate;
    static const KeyTable<P> table =
        KeyTable<P>(&ManagedObject::staticKeyTable())
            .property(OperatorTypeKey, &P::operatorType, &P::setOperatorType, KeyNotification::Manual);
    return table;
}

const EntityConventions& QueryPredicate::conventions() const {
    static const EntityConventions c = EntityConventions().cached({OperatorTypeKey});
    return c;
}

} // namespace wf
