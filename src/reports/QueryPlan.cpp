/*
 * Compiles a report query once into a form that can be run against many objects. The constructor
 * splits key paths, evaluates literals, orders operands and sorts projections into aggregate and
 * plain ones; passes then applies zero suppression and the predicate to an object, with value
 * supplying each operand. Further methods tell whether conditions read an object through one given
 * key alone. The plan keeps pointers to the query's projections and expressions, so the query must
 * outlive their use.
 */
#include "reports/QueryPlan.h"

#include "model/KeyPathReader.h"
#include "model/Query.h"
#include "model/QueryExpression.h"
#include "model/QueryPredicate.h"
#include "model/QueryProjection.h"
#include "model/ReportCodes.h"
#include "platform/core/Decimal.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/VariantNumber.h"

namespace wf {

namespace {
// Bounds the recursion when compiling nested predicates, and so also when evaluating them.
constexpr int MaxDepth = 64;
} // namespace

QueryPlan::Expression QueryPlan::compile(const QueryExpression* expression) const {
    Expression e;
    e.source = expression;
    // A null expression stays invalid, and value later reads it as an empty variant.
    if (!expression)
        return e;
    e.type = expression->expressionType();
    switch (e.type) {
    case ReportCode::KeyPath:
    case ReportCode::Aggregate:
        // An unacceptable path leaves the expression invalid instead of failing the whole plan.
        if (KeyPathReader::isAcceptable(expression->stringValue())) {
            e.keys = expression->stringValue().split(QLatin1Char('.'));
            e.path = CachedKeyPath(e.keys);
            e.valid = true;
        }
        break;
    case ReportCode::String:
    case ReportCode::Integer:
    case ReportCode::Float:
    case ReportCode::Boolean:
    case ReportCode::Date:
        // Literals do not depend on the object.
        e.literal = expression->expressionValueWithObject(QVariant());
        e.valid = e.literal.isValid();
        break;
    default:
        break;
    }
    return e;
}

QueryPlan::Predicate QueryPlan::compile(const QueryPredicate* predicate, int depth) const {
    Predicate p;
    p.op = predicate->operatorType();
    if (depth > MaxDepth) {
        // Op 0 without a comparison evaluates to false, so a branch cut off here does not hold,
        // though a NOT directly above it does.
        p.op = 0;
        return p;
    }
    if (p.op == ReportCode::And || p.op == ReportCode::Or || p.op == ReportCode::Not) {
        const QList<QueryPredicate*> subs = predicate->subpredicates();
        if (p.op == ReportCode::Not && subs.size() > 1)
            log::write(log::Level::Note, QStringLiteral("QueryPredicate: Multiple subpredicates defined for NOT "
                                                        "operator. Choosing the first."));
        // NOT compiles its first subpredicate only, matching evaluate, which looks at the front
        // one.
        for (const QueryPredicate* sub : subs) {
            p.subpredicates.push_back(compile(sub, depth + 1));
            if (p.op == ReportCode::Not)
                break;
        }
        return p;
    }
    QList<QueryExpression*> sides = predicate->operands();
    // The operand with the lower index becomes the left side, which decides the meaning of Less
    // and Greater; equal indices keep their stored order.
    std::stable_sort(sides.begin(), sides.end(), [](const QueryExpression* a, const QueryExpression* b) {
        return a->sortedIndex() < b->sortedIndex();
    });
    // Operands after the second are ignored. With fewer than two, comparison stays false and so
    // does the result.
    if (sides.size() >= 2) {
        p.comparison = true;
        p.left = compile(sides.at(0));
        p.right = compile(sides.at(1));
    }
    return p;
}

QueryPlan::QueryPlan(const Query* query, const QString& reportTitle) : m_query(query) {
    auto identifiers = std::make_shared<QStringList>();
    for (QueryProjection* projection : query->projections()) {
        Projection p;
        p.projection = projection;
        p.identifier = projection->identifier();
        p.expression = compile(projection->expression());
        // An aggregate goes to its own lists. A plain projection is added to identifiers and
        // m_plain together, so one index serves both.
        if (projection->isAggregate()) {
            p.aggregateType = projection->expression()->aggregateType();
            const QString path = projection->expression()->decimalBehaviourKeyPath();
            if (KeyPathReader::isAcceptable(path))
                p.behaviourKeys = path.split(QLatin1Char('.'));
            m_aggregates.push_back(p);
            m_aggregateObjects.append(projection);
        } else if (projection->expression()) {
            identifiers->append(p.identifier);
            m_plain.push_back(p);
        }
        if (projection->zeroSuppressed() && projection->expression()) {
            const QueryExpression* e = projection->expression();
            const FourCharCode type = e->expressionType();
            // Aggregates take no part in the per-object zero test.
            if (type == ReportCode::Aggregate)
                continue;
            // A String expression's text is treated as a key path here, unlike in compile, where
            // it is a literal.
            if ((type == ReportCode::KeyPath || type == ReportCode::String) &&
                KeyPathReader::isAcceptable(e->stringValue()))
                m_zeroSuppressed.push_back(e->stringValue().split(QLatin1Char('.')));
            else
                log::note(QStringLiteral("report template \"%1\" defines zero-suppression "
                                         "for an unsupported expression type.")
                              .arg(reportTitle));
        }
    }
    m_plainIdentifiers = identifiers;
    for (QueryProjection* key : query->groupKeys()) {
        GroupKey g;
        g.projection = key;
        g.identifier = key->identifier();
        g.plainIndex = int(identifiers->indexOf(g.identifier));
        // Equal identifiers do not prove the same projection. If two plain ones are both called
        // "name", indexOf finds the first, and a group key that is the second gets -1 instead of
        // the wrong column.
        if (g.plainIndex >= 0 && m_plain[size_t(g.plainIndex)].projection != key)
            g.plainIndex = -1;
        g.expression = compile(key->expression());
        m_groupKeys.push_back(g);
    }
    m_sortKeys = query->sortKeys();
    if (const QueryPredicate* predicate = query->predicate())
        m_predicate = std::make_unique<Predicate>(compile(predicate, 0));
}

QVariant QueryPlan::value(const Expression& expression, const QVariant& object) const {
    if (!expression.valid)
        return {};
    if (expression.keys.isEmpty())
        return expression.literal;
    return expression.path.read(object);
}

// Without subpredicates And gives true, Or false and Not true.
bool QueryPlan::evaluate(const Predicate& p, const QVariant& object) const {
    switch (p.op) {
    case ReportCode::And:
        for (const Predicate& sub : p.subpredicates)
            if (!evaluate(sub, object))
                return false;
        return true;
    case ReportCode::Or: {
        bool any = false;
        for (const Predicate& sub : p.subpredicates)
            any = evaluate(sub, object) || any;
        // In the loop above evaluate stands before any, so Or runs each subpredicate even after
        // one has held; And stops at the first that fails.
        return any;
    }
    case ReportCode::Not:
        return p.subpredicates.empty() || !evaluate(p.subpredicates.front(), object);
    default:
        break;
    }
    if (!p.comparison)
        return false;
    const QVariant left = value(p.left, object);
    const QVariant right = value(p.right, object);
    switch (p.op) {
    case ReportCode::Equal:
        return QueryPredicate::isValueEqualToValue(left, right);
    case ReportCode::NotEqual:
        return !QueryPredicate::isValueEqualToValue(left, right);
    case ReportCode::Less:
        return QueryPredicate::isValueLessThanValue(left, right);
    case ReportCode::Greater:
        return QueryPredicate::isValueGreaterThanValue(left, right);
    // The two inclusive comparisons are built from the strict one and equality, so values that are
    // equal but have no order still pass.
    case ReportCode::LessOrEqual:
        return QueryPredicate::isValueLessThanValue(left, right) || QueryPredicate::isValueEqualToValue(left, right);
    case ReportCode::GreaterOrEqual:
        return QueryPredicate::isValueGreaterThanValue(left, right) || QueryPredicate::isValueEqualToValue(left, right);
    default:
        return false;
    }
}

// Zero suppression drops an object only if each listed path reads as the number zero. Values 0 and
// 0 drop it; 0 and 5 keep it, and so do 0 and a missing value, since what is not a number counts
// as not zero. Without listed paths only the predicate decides.
bool QueryPlan::passes(const QVariant& object) const {
    if (!m_zeroSuppressed.empty()) {
        bool any = false;
        for (const QStringList& keys : m_zeroSuppressed) {
            const QVariant v = KeyPathReader::valueForKeys(object, keys);
            if (numberKind(v) == NumberKind::None || compareNumbers(v, QVariant::fromValue<qint64>(0)) != 0) {
                any = true;
                break;
            }
        }
        if (!any)
            return false;
    }
    return !m_predicate || evaluate(*m_predicate, object);
}

// Only the first key counts: "account.name" reads through "account", while "name" does not.
bool QueryPlan::readsThrough(const Expression& expression, const QString& key) {
    return expression.valid && !expression.keys.isEmpty() && expression.keys.first() == key;
}

// True when the outcome can depend on the object only through this key. Each subpredicate has to
// agree, and a node without a comparison reads nothing itself.
bool QueryPlan::readsOnlyThrough(const Predicate& predicate, const QString& key) {
    for (const Predicate& sub : predicate.subpredicates)
        if (!readsOnlyThrough(sub, key))
            return false;
    if (!predicate.comparison)
        return true;
    // A literal or an expression without value does not depend on the object.
    for (const Expression* side : {&predicate.left, &predicate.right})
        if (side->valid && !side->keys.isEmpty() && side->keys.first() != key)
            return false;
    return true;
}

bool QueryPlan::conditionsReadOnlyThrough(const QString& key) const {
    // first() needs a non-empty list, which holds because split returns at least one part.
    for (const QStringList& keys : m_zeroSuppressed)
        if (keys.first() != key)
            return false;
    return predicateReadsOnlyThrough(key);
}

// Null both when the projection names no behaviour path and when the value found there is not a
// DecimalBehavior, so a caller has to handle null.
const DecimalBehavior* QueryPlan::behaviour(const Projection& projection, const QVariant& record) const {
    if (projection.behaviourKeys.isEmpty())
        return nullptr;
    return dynamic_cast<const DecimalBehavior*>(
        toObject(KeyPathReader::valueForKeys(record, projection.behaviourKeys)));
}

} // namespace wf
