#pragma once

#include "platform/store/ManagedObject.h"

namespace wf {

class Query;

// A key path kept beside a query; the model keeps the entity, though grouping goes by the projections'
// group levels and nothing makes or reads one.
class QueryGroupKey : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("QueryGroupKey");

    QString keyPath() const { return primitive<QString>(QStringLiteral("keyPath")); }
    void setKeyPath(const QString& keyPath);
    int sortedIndex() const { return primitive<int>(QStringLiteral("sortedIndex")); }
    void setSortedIndex(int index);
    Query* query() const;
    void setQuery(Query* query);

    const EntityConventions& conventions() const override;
};

} // namespace wf
