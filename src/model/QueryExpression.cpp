/*
 * Evaluates one node of a report expression, either for a single object or over a list of entries.
 * The expression type selects the path: key paths are read from the object, literals are parsed
 * from the string value, and aggregates combine the values found at their key path across the
 * entries. Subexpressions are stored and ordered here but take no part in either evaluation.
 * Waking from insert or fetch fills in missing type codes, so that the evaluating methods have a
 * type to switch on.
 */
#include "model/QueryExpression.h"

#include "model/KeyPathReader.h"
#include "model/ReportCodes.h"
#include "model/ReportOrder.h"
#include "model/ReportValues.h"
#include "platform/core/Log.h"
#include "platform/core/VariantNumber.h"
#include "platform/store/SetterOrder.h"

#include <QVariantMap>
#include <algorithm>

namespace wf {

namespace {
const QString ExpressionTypeKey = QStringLiteral("expressionType");
const QString AggregateTypeKey = QStringLiteral("aggregateType");
const QString SortedIndexKey = QStringLiteral("sortedIndex");
const QString SubexpressionsKey = QStringLiteral("subexpressions");
} // namespace

void QueryExpression::setExpressionType(FourCharCode type) {
    SetterOrder::set(this, ExpressionTypeKey, qint32(type), Posting::None);
}
void QueryExpression::setAggregateType(FourCharCode type) {
    SetterOrder::set(this, AggregateTypeKey, qint32(type), Posting::None);
}
void QueryExpression::setStringValue(const QString& value) {
    SetterOrder::set(this, QStringLiteral("stringValue"), value, Posting::None);
}
void QueryExpression::setDecimalBehaviourKeyPath(const QString& keyPath) {
    SetterOrder::set(this, QStringLiteral("decimalBehaviourKeyPath"), keyPath, Posting::None);
}
void QueryExpression::setSortedIndex(int index) { SetterOrder::set(this, SortedIndexKey, index, Posting::None); }
void QueryExpression::setParentExpression(QueryExpression* parent) {
    SetterOrder::set<QueryExpression, ManagedObject*>(this, QStringLiteral("parentExpression"), parent, Posting::None);
}

// Document order, which orderedSubexpressions then uses to settle equal sorted indexes.
QList<QueryExpression*> QueryExpression::subexpressions() const {
    return ReportOrder::inDocumentOrder<QueryExpression>(objectsForKey(SubexpressionsKey));
}
void QueryExpression::addSubexpressionsObject(QueryExpression* expression) {
    addObjectForKey(SubexpressionsKey, expression);
}
void QueryExpression::removeSubexpressionsObject(QueryExpression* expression) {
    removeObjectForKey(SubexpressionsKey, expression);
}

QList<QueryExpression*> QueryExpression::orderedSubexpressions() const {
    QList<QueryExpression*> list = subexpressions();
    // Stable, so expressions that share an index, such as several left at the default 0, keep
    // their document order.
    std::stable_sort(list.begin(), list.end(), [](const QueryExpression* a, const QueryExpression* b) {
        return a->sortedIndex() < b->sortedIndex();
    });
    return list;
}

// Value for one object. The literal types ignore the object and parse the string value, while an
// aggregate reads its key path just as a plain key path does; combining is left to
// expressionValueWithObjects. An invalid variant means there is no value.
QVariant QueryExpression::expressionValueWithObject(const QVariant& object) const {
    switch (expressionType()) {
    case ReportCode::KeyPath:
    case ReportCode::Aggregate:
        return KeyPathReader::valueForKeyPath(object, stringValue());
    case ReportCode::String:
        return stringValue();
    case ReportCode::Integer:
        return QVariant::fromValue<qint64>(ReportValues::leadingInteger(stringValue()));
    case ReportCode::Float:
        return ReportValues::realValue(stringValue());
    case ReportCode::Boolean:
        return ReportValues::booleanValue(stringValue());
    case ReportCode::Date:
        return ReportValues::dateValue(stringValue());
    default:
        // Functions have no value for one object (no function is bound); the run gives "RunningBalance" its
        // values after grouping. Null, arithmetic and unknown types have none either.
        return {};
    }
}

QVariant QueryExpression::expressionValueWithObjects(const QVariantList& entries) const {
    if (expressionType() != ReportCode::Aggregate)
        return {};
    const QString path = stringValue();
    // Each entry is a map that carries its object under "_object"; the key path is applied to that
    // object, not to the map.
    auto valueOf = [&](const QVariant& entry) {
        return KeyPathReader::valueForKeyPath(entry.toMap().value(QStringLiteral("_object")), path);
    };
    switch (aggregateType()) {
    case ReportCode::Count:
        // Counts entries without reading the key path, so an entry whose value is nil counts too.
        return QVariant::fromValue(Decimal(int64_t(entries.size())));
    case ReportCode::CountUnique: {
        QVariantList distinct;
        for (const QVariant& e : entries)
            if (std::none_of(distinct.begin(), distinct.end(), [&](const QVariant& d) { return d == e; }))
                distinct.append(e);
        return QVariant::fromValue(Decimal(int64_t(distinct.size())));
    }
    case ReportCode::Sum:
    case ReportCode::Average: {
        // Values that have no decimal form add nothing to the total. The average still divides by
        // the number of entries: 10, nil and 20 sum to 30 and average to 10.
        Decimal total;
        for (const QVariant& e : entries)
            if (auto d = ReportValues::decimalValue(valueOf(e)))
                total = total.adding(*d);
        if (aggregateType() == ReportCode::Sum)
            return QVariant::fromValue(total);
        // Keeps an empty list from causing a division by zero; its average is zero.
        if (entries.isEmpty())
            return QVariant::fromValue(Decimal::zero());
        return QVariant::fromValue(total.dividing(Decimal(int64_t(entries.size()))));
    }
    case ReportCode::Min:
    case ReportCode::Max: {
        QVariant held;
        // The comparison result that lets a new value replace the held one: -1, smaller, for Min
        // and 1, larger, for Max.
        const int wanted = aggregateType() == ReportCode::Min ? -1 : 1;
        for (const QVariant& e : entries) {
            const QVariant v = valueOf(e);
            if (!v.isValid())
                continue;
            // The first valid value is taken as it is. After that only a strict win replaces it,
            // so the earlier of two equals stays, and a value that cannot be compared counts as
            // equal and is passed over. For Max over 3, 7, 5 the held value goes 3, 7, 7.
            if (!held.isValid() || ReportOrder::order(v, held).value_or(0) == wanted)
                held = v;
        }
        return held;
    }
    // An aggregate whose type is None or unknown has no value.
    default:
        return {};
    }
}

void QueryExpression::awakeFromInsert() {
    ManagedObject::awakeFromInsert();
    // A new expression starts with an explicit None, so a later fetch does not find the aggregate
    // type missing and warn.
    setPrimitiveValueQuietly(qint64(ReportCode::None), AggregateTypeKey);
}

void QueryExpression::awakeFromFetch() {
    // Both checks are made before the base class runs, so they see the values as fetched whatever
    // that call does.
    const bool noType = !primitiveValueForKey(ExpressionTypeKey).isValid();
    const bool noAggregate = !primitiveValueForKey(AggregateTypeKey).isValid();
    ManagedObject::awakeFromFetch();
    // A missing expression type is taken as a key path without a word, while a missing aggregate
    // type is logged before it becomes None.
    if (noType)
        setPrimitiveValueQuietly(qint64(ReportCode::KeyPath), ExpressionTypeKey);
    if (noAggregate) {
        log::warning(QStringLiteral("QueryExpression function type undefined."));
        setPrimitiveValueQuietly(qint64(ReportCode::None), AggregateTypeKey);
    }
}

const KeyValueTable& QueryExpression::staticKeyTable() {
    using E = QueryExpression;
    // The three numeric keys are Manual, matching setters that pass Posting::None.
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<E> table = KeyTable<E>(&ManagedObject::staticKeyTable())
                                         .property(ExpressionTypeKey, &E::expressionType, &E::setExpressionType, M)
                                         .property(AggregateTypeKey, &E::aggregateType, &E::setAggregateType, M)
                                         .property(SortedIndexKey, &E::sortedIndex, &E::setSortedIndex, M);
    return table;
}

const EntityConventions& QueryExpression::conventions() const {
    // Built on the first call and shared by all expressions, which is why it can be returned by
    // reference.
    static const EntityConventions c = EntityConventions()
                                           .cached({ExpressionTypeKey, AggregateTypeKey, SortedIndexKey})
                                           .nilDefault(ExpressionTypeKey, 0)
                                           .nilDefault(AggregateTypeKey, qint64(ReportCode::None))
                                           .nilDefault(SortedIndexKey, 0);
    return c;
}

} // namespace wf
