#pragma once

#include "model/KeyPathReader.h"
#include "platform/core/FourCharCode.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace wf {

class DecimalBehavior;
class Query;
class QueryExpression;
class QueryPredicate;
class QueryProjection;

// A query made ready for a run: its projections, group keys, sort keys, zero suppression and predicate read
// from the entities once, key paths split once, literals worked out once. The run then touches no entity of
// the template per record. Evaluation gives the same values as the entities' own (QueryExpression,
// QueryPredicate).
class QueryPlan {
public:
    struct Expression {
        const QueryExpression* source = nullptr;
        FourCharCode type = 0;
        QStringList keys;   // a key path, split
        CachedKeyPath path; // the same keys, read with the accessors remembered
        QVariant literal;   // the value of a literal
        bool valid = false; // false: no value for any object
    };
    struct Projection {
        QueryProjection* projection = nullptr;
        QString identifier;
        Expression expression;
        FourCharCode aggregateType = 0; // 0 for a plain projection
        QStringList behaviourKeys;      // the decimal behaviour's key path, split
    };
    struct Predicate {
        FourCharCode op = 0;
        bool comparison = false;
        Expression left, right;
        std::vector<Predicate> subpredicates;
    };

    explicit QueryPlan(const Query* query, const QString& reportTitle = {});

    const Query* query() const { return m_query; }
    // The plain projections (made into record values) and the aggregate ones (totalled), in document order.
    const std::vector<Projection>& plainProjections() const { return m_plain; }
    const std::vector<Projection>& aggregateProjections() const { return m_aggregates; }
    const std::shared_ptr<const QStringList>& plainIdentifiers() const { return m_plainIdentifiers; }
    const QList<QueryProjection*>& aggregateProjectionObjects() const { return m_aggregateObjects; }
    // Group keys by level: the identifier, and the position of the value among the plain projections (-1
    // when the key is an aggregate, whose value is then worked out from its expression).
    struct GroupKey {
        QueryProjection* projection = nullptr;
        QString identifier;
        int plainIndex = -1;
        Expression expression;
    };
    const std::vector<GroupKey>& groupKeys() const { return m_groupKeys; }
    const QList<QueryProjection*>& sortKeys() const { return m_sortKeys; }

    QVariant value(const Expression& expression, const QVariant& object) const;
    // Zero suppression, then the query's predicate.
    bool passes(const QVariant& object) const;
    const DecimalBehavior* behaviour(const Projection& projection, const QVariant& record) const;
    // Whether zero suppression and the predicate read nothing of an object but what lies through its key
    // (literals aside), so that objects with one related object all pass or all fail.
    bool conditionsReadOnlyThrough(const QString& key) const;
    // The same for the predicate alone; and the key paths of zero suppression, split.
    bool predicateReadsOnlyThrough(const QString& key) const {
        return !m_predicate || readsOnlyThrough(*m_predicate, key);
    }
    const std::vector<QStringList>& zeroSuppressedKeys() const { return m_zeroSuppressed; }
    // Whether an expression's value lies through the key: a key path that starts with it.
    static bool readsThrough(const Expression& expression, const QString& key);

private:
    Expression compile(const QueryExpression* expression) const;
    Predicate compile(const QueryPredicate* predicate, int depth) const;
    bool evaluate(const Predicate& predicate, const QVariant& object) const;
    static bool readsOnlyThrough(const Predicate& predicate, const QString& key);

    const Query* m_query;
    std::vector<Projection> m_plain;
    std::vector<Projection> m_aggregates;
    std::shared_ptr<const QStringList> m_plainIdentifiers;
    QList<QueryProjection*> m_aggregateObjects;
    std::vector<GroupKey> m_groupKeys;
    QList<QueryProjection*> m_sortKeys;
    std::vector<QStringList> m_zeroSuppressed;
    std::unique_ptr<Predicate> m_predicate;
};

} // namespace wf
