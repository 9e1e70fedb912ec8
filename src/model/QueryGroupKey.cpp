/*
 * Reads and writes the stored values of a key path tied to a query; each setter passes
 * Posting::None, and sortedIndex is given a nil default of 0.
 */
#include "model/QueryGroupKey.h"

#include "model/Query.h"
#include "platform/store/SetterOrder.h"

namespace wf {

void QueryGroupKey::setKeyPath(const QString& keyPath) {
    SetterOrder::set(this, QStringLiteral("keyPath"), keyPath, Posting::None);
}
void QueryGroupKey::setSortedIndex(int index) {
    SetterOrder::set(this, QStringLiteral("sortedIndex"), index, Posting::None);
}
Query* QueryGroupKey::query() const { return primitive<Query*>(QStringLiteral("query")); }
void QueryGroupKey::setQuery(Query* query) {
    SetterOrder::set<QueryGroupKey, ManagedObject*>(this, QStringLiteral("query"), query, Posting::None);
}

const EntityConventions& QueryGroupKey::conventions() const {
    // Built on the first call and then shared by the instances, so it must not depend on the state
    // of one object.
    static const EntityConventions c =
        EntityConventions().cached({QStringLiteral("sortedIndex")}).nilDefault(QStringLiteral("sortedIndex"), 0);
    return c;
}

} // namespace wf
