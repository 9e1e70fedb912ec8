#pragma once

#include "platform/store/ManagedObject.h"

namespace wf {

class QueryPredicate;
class QueryProjection;
class ReportSection;

// What one report section is made of: the entity it fetches, the values it projects (grouping, sorting,
// totals, zero suppression) and the predicate its objects must pass.
class Query : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("Query");

    QString identifier() const { return primitive<QString>(QStringLiteral("identifier")); }
    void setIdentifier(const QString& identifier);
    QString fetchedEntityName() const { return primitive<QString>(QStringLiteral("fetchedEntityName")); }
    void setFetchedEntityName(const QString& name);
    // In document order.
    QList<QueryProjection*> projections() const;
    void addProjectionsObject(QueryProjection* projection);
    void removeProjectionsObject(QueryProjection* projection);
    QueryPredicate* predicate() const;
    void setPredicate(QueryPredicate* predicate);
    ReportSection* section() const;

    // The projections whose expression is an aggregate, in document order.
    QList<QueryProjection*> aggregateProjections() const;
    // Projections with a group level (sort level) above 0, by ascending level; equal levels in document order.
    QList<QueryProjection*> groupKeys() const;
    QList<QueryProjection*> sortKeys() const;
    // The first projection (document order) with the identifier; null when none has it.
    QueryProjection* projectionWithIdentifier(const QString& identifier) const;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
};

} // namespace wf
