#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

namespace wf {

class Query;
class ReportPageSegment;
class ReportTemplate;

// One section of a report template: its query and the page segments its records are laid out on.
class ReportSection : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("ReportSection");

    QString identifier() const { return primitive<QString>(QStringLiteral("identifier")); }
    void setIdentifier(const QString& identifier);
    int sortedIndex() const { return primitive<int>(QStringLiteral("sortedIndex")); }
    void setSortedIndex(int index);
    Query* query() const;
    void setQuery(Query* query);
    ReportTemplate* reportTemplate() const;
    void setReportTemplate(ReportTemplate* owner);
    // In document order.
    QList<ReportPageSegment*> pageSegments() const;
    void addPageSegmentsObject(ReportPageSegment* segment);
    void removePageSegmentsObject(ReportPageSegment* segment);

    // The first segment (document order) of the type, whatever its level; null when none.
    ReportPageSegment* pageSegmentOfType(FourCharCode type) const;
    // The first of the type and level; null when none.
    ReportPageSegment* pageSegmentOfType(FourCharCode type, unsigned level) const;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf
