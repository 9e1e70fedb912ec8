/*
 * Stores a section's identifier, index, query and owning template, and finds its page segments by
 * type and level. The lookups walk pageSegments(), which sorts by document order, so that order
 * decides between several matches. The index is only stored here;
 * ReportTemplate::orderedSections() sorts by it.
 */
#include "model/ReportSection.h"

#include "model/Query.h"
#include "model/ReportOrder.h"
#include "model/ReportPageSegment.h"
#include "model/ReportTemplate.h"
#include "platform/store/SetterOrder.h"

namespace wf {

namespace {
const QString SegmentsKey = QStringLiteral("pageSegments");
} // namespace

void ReportSection::setIdentifier(const QString& identifier) {
    SetterOrder::set(this, QStringLiteral("identifier"), identifier, Posting::None);
}
void ReportSection::setSortedIndex(int index) {
    SetterOrder::set(this, QStringLiteral("sortedIndex"), index, Posting::None);
}
Query* ReportSection::query() const { return primitive<Query*>(QStringLiteral("query")); }
void ReportSection::setQuery(Query* query) {
    SetterOrder::set<ReportSection, ManagedObject*>(this, QStringLiteral("query"), query, Posting::None);
}
ReportTemplate* ReportSection::reportTemplate() const {
    return primitive<ReportTemplate*>(QStringLiteral("reportTemplate"));
}
void ReportSection::setReportTemplate(ReportTemplate* owner) {
    SetterOrder::set<ReportSection, ManagedObject*>(this, QStringLiteral("reportTemplate"), owner, Posting::None);
}
// Each call fetches and sorts the relationship again; take the list once when several passes are
// needed.
QList<ReportPageSegment*> ReportSection::pageSegments() const {
    return ReportOrder::inDocumentOrder<ReportPageSegment>(objectsForKey(SegmentsKey));
}
void ReportSection::addPageSegmentsObject(ReportPageSegment* segment) { addObjectForKey(SegmentsKey, segment); }
void ReportSection::removePageSegmentsObject(ReportPageSegment* segment) { removeObjectForKey(SegmentsKey, segment); }

// With two segments of the type, level 2 first and level 1 second in document order, this returns
// the level 2 one. Use the overload below when the level matters.
ReportPageSegment* ReportSection::pageSegmentOfType(FourCharCode type) const {
    for (ReportPageSegment* s : pageSegments())
        if (s->type() == type)
            return s;
    return nullptr;
}

ReportPageSegment* ReportSection::pageSegmentOfType(FourCharCode type, unsigned level) const {
    // The stored level is signed and is cast for the comparison: a stored -1 becomes 4294967295
    // and so matches none of the ordinary levels 0, 1, 2.
    for (ReportPageSegment* s : pageSegments())
        if (s->type() == type && unsigned(s->level()) == level)
            return s;
    return nullptr;
}

const KeyValueTable& ReportSection::staticKeyTable() {
    using S = ReportSection;
    static const KeyTable<S> table =
        KeyTable<S>(&ManagedObject::staticKeyTable())
            .property(QStringLiteral("sortedIndex"), &S::sortedIndex, &S::setSortedIndex, KeyNotification::Manual);
    return table;
}

const EntityConventions& ReportSection::conventions() const {
    // A section without a stored index counts as 0, so it sorts ahead of positive indexes and
    // level with other zeros.
    static const EntityConventions c =
        EntityConventions().cached({QStringLiteral("sortedIndex")}).nilDefault(QStringLiteral("sortedIndex"), 0);
    return c;
}

} // namespace wf
