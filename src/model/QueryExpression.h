#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QVariantList>

namespace wf {

class QueryPredicate;
class QueryProjection;

// One value computed from one fetched object of a report: a key path, a literal, a function or an aggregate
// (a key path totalled over a group). Made by the template reader, then only read.
class QueryExpression : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("QueryExpression");

    FourCharCode expressionType() const { return primitive<FourCharCode>(QStringLiteral("expressionType")); }
    void setExpressionType(FourCharCode type);
    FourCharCode aggregateType() const { return primitive<FourCharCode>(QStringLiteral("aggregateType")); }
    void setAggregateType(FourCharCode type);
    QString stringValue() const { return primitive<QString>(QStringLiteral("stringValue")); }
    void setStringValue(const QString& value);
    QString decimalBehaviourKeyPath() const { return primitive<QString>(QStringLiteral("decimalBehaviourKeyPath")); }
    void setDecimalBehaviourKeyPath(const QString& keyPath);
    int sortedIndex() const { return primitive<int>(QStringLiteral("sortedIndex")); }
    void setSortedIndex(int index);
    QueryExpression* parentExpression() const {
        return primitive<QueryExpression*>(QStringLiteral("parentExpression"));
    }
    void setParentExpression(QueryExpression* parent);
    QList<QueryExpression*> subexpressions() const;
    void addSubexpressionsObject(QueryExpression* expression);
    void removeSubexpressionsObject(QueryExpression* expression);
    // The arguments in sortedIndex order (document order among equal indexes).
    QList<QueryExpression*> orderedSubexpressions() const;

    // An aggregate type counts only on an aggregate expression: a later plain child makes a plain key.
    bool isAggregate() const {
        return expressionType() == fourCC("QAgg") && aggregateType() != fourCC("None") && aggregateType() != 0;
    }

    // The value for one object, by the expression's type; nil for what has no value.
    QVariant expressionValueWithObject(const QVariant& object) const;
    // The aggregate over record entries (maps whose "_object" is the record's object); nil unless an aggregate.
    QVariant expressionValueWithObjects(const QVariantList& entries) const;

    void awakeFromInsert() override;
    void awakeFromFetch() override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf
