#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

namespace wf {

class Query;
class QueryExpression;

// A node of a query's filter: a comparison of two expressions, or and / or / not over subpredicates. Evaluated
// by a walk of its own over the node tree, never through the platform's predicate parser.
class QueryPredicate : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("QueryPredicate");

    FourCharCode operatorType() const { return primitive<FourCharCode>(QStringLiteral("operatorType")); }
    void setOperatorType(FourCharCode type);
    // In document order.
    QList<QueryExpression*> operands() const;
    void addOperandsObject(QueryExpression* operand);
    void removeOperandsObject(QueryExpression* operand);
    QList<QueryPredicate*> subpredicates() const;
    void addSubpredicatesObject(QueryPredicate* predicate);
    void removeSubpredicatesObject(QueryPredicate* predicate);
    QueryPredicate* parentPredicate() const;
    void setParentPredicate(QueryPredicate* parent);
    Query* query() const;
    void setQuery(Query* query);

    bool evaluateWithObject(const QVariant& object) const;

    // Same object (two nils) or equal values.
    static bool isValueEqualToValue(const QVariant& left, const QVariant& right);
    // Only values of one kind are ordered: numbers exactly (a Decimal only against a Decimal), texts by their
    // leading numbers, dates by time; anything else is neither less nor greater.
    static bool isValueLessThanValue(const QVariant& left, const QVariant& right);
    static bool isValueGreaterThanValue(const QVariant& left, const QVariant& right);

    void awakeFromFetch() override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

private:
    // Nesting is bounded by the reader; the walk bounds it again for stored data.
    bool evaluate(const QVariant& object, int depth) const;
};

} // namespace wf
