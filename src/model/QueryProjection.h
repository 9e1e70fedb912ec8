#pragma once

#include "platform/store/ManagedObject.h"

namespace wf {

class Query;
class QueryExpression;

// One value a query projects from each fetched object, under an identifier; it may group the records (group
// level), order them (sort level and order) and take part in zero suppression.
class QueryProjection : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("QueryProjection");

    QString identifier() const { return primitive<QString>(QStringLiteral("identifier")); }
    void setIdentifier(const QString& identifier);
    QueryExpression* expression() const;
    void setExpression(QueryExpression* expression);
    int groupLevel() const { return primitive<int>(QStringLiteral("groupLevel")); }
    void setGroupLevel(int level);
    int sortLevel() const { return primitive<int>(QStringLiteral("sortLevel")); }
    void setSortLevel(int level);
    // -1 ascending; every other value descending.
    int sortOrder() const { return primitive<int>(QStringLiteral("sortOrder")); }
    void setSortOrder(int order);
    bool ascending() const { return sortOrder() == -1; }
    bool zeroSuppressed() const { return primitive<bool>(QStringLiteral("zeroSuppressed")); }
    void setZeroSuppressed(bool suppressed);
    Query* query() const;
    void setQuery(Query* query);

    // Whether the expression is an aggregate (the records of a group are totalled under the identifier).
    bool isAggregate() const;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf
