/*
 * Holds the parts of a report query and picks out the projections that play a given role in it.
 * The selecting methods all start from projections(), which puts the related objects in document
 * order, and then filter, sort or search that list. Nothing is cached, so each call reflects the
 * current relationship and levels.
 */
#include "model/Query.h"

#include "model/QueryPredicate.h"
#include "model/QueryProjection.h"
#include "model/ReportOrder.h"
#include "model/ReportSection.h"
#include "platform/store/SetterOrder.h"

#include <algorithm>

namespace wf {

namespace {
const QString ProjectionsKey = QStringLiteral("projections");
} // namespace

void Query::setIdentifier(const QString& identifier) {
    SetterOrder::set(this, QStringLiteral("identifier"), identifier, Posting::None);
}
void Query::setFetchedEntityName(const QString& name) {
    SetterOrder::set(this, QStringLiteral("fetchedEntityName"), name, Posting::None);
}
QList<QueryProjection*> Query::projections() const {
    return ReportOrder::inDocumentOrder<QueryProjection>(objectsForKey(ProjectionsKey));
}
void Query::addProjectionsObject(QueryProjection* projection) { addObjectForKey(ProjectionsKey, projection); }
void Query::removeProjectionsObject(QueryProjection* projection) { removeObjectForKey(ProjectionsKey, projection); }
QueryPredicate* Query::predicate() const { return primitive<QueryPredicate*>(QStringLiteral("predicate")); }
void Query::setPredicate(QueryPredicate* predicate) {
    // The template arguments are spelled out so that the value is passed as a ManagedObject
    // pointer, not as the derived type that would be deduced.
    SetterOrder::set<Query, ManagedObject*>(this, QStringLiteral("predicate"), predicate, Posting::None);
}
ReportSection* Query::section() const { return primitive<ReportSection*>(QStringLiteral("section")); }

QList<QueryProjection*> Query::aggregateProjections() const {
    QList<QueryProjection*> out;
    for (QueryProjection* p : projections())
        if (p->isAggregate())
            out.append(p);
    return out;
}

QList<QueryProjection*> Query::groupKeys() const {
    QList<QueryProjection*> out;
    for (QueryProjection* p : projections())
        if (p->groupLevel() > 0)
            out.append(p);
    // The sort must be stable to keep document order among equal levels: A at level 2, B at 1 and
    // C at 1 come out as B, C, A.
    std::stable_sort(out.begin(), out.end(), [](const QueryProjection* a, const QueryProjection* b) {
        return a->groupLevel() < b->groupLevel();
    });
    return out;
}

QList<QueryProjection*> Query::sortKeys() const {
    QList<QueryProjection*> out;
    // Level 0 or below means the projection takes no part in sorting; it is left out, not put
    // last.
    for (QueryProjection* p : projections())
        if (p->sortLevel() > 0)
            out.append(p);
    std::stable_sort(out.begin(), out.end(), [](const QueryProjection* a, const QueryProjection* b) {
        return a->sortLevel() < b->sortLevel();
    });
    return out;
}

QueryProjection* Query::projectionWithIdentifier(const QString& identifier) const {
    for (QueryProjection* p : projections())
        if (p->identifier() == identifier)
            return p;
    return nullptr;
}

const KeyValueTable& Query::staticKeyTable() {
    // Adds no keys of its own to those of ManagedObject.
    static const KeyTable<Query> table = KeyTable<Query>(&ManagedObject::staticKeyTable());
    return table;
}

} // namespace wf
