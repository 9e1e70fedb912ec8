#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

namespace wf {

class ReportOutlet;
class ReportSection;

// One band of a report page (first-page or page header and footer, group header and footer, record line)
// with the outlets laid on it.
class ReportPageSegment : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("ReportPageSegment");

    FourCharCode type() const { return primitive<FourCharCode>(QStringLiteral("type")); }
    void setType(FourCharCode type);
    int level() const { return primitive<int>(QStringLiteral("level")); }
    void setLevel(int level);
    float height() const;
    void setHeight(float points);
    float width() const;
    void setWidth(float points);
    bool pageBreakBefore() const { return primitive<bool>(QStringLiteral("pageBreakBefore")); }
    void setPageBreakBefore(bool flag);
    bool keepsWithNext() const { return primitive<bool>(QStringLiteral("keepsWithNext")); }
    void setKeepsWithNext(bool flag);
    ReportSection* section() const;
    void setSection(ReportSection* section);
    // In document order.
    QList<ReportOutlet*> outlets() const;
    void addOutletsObject(ReportOutlet* outlet);
    void removeOutletsObject(ReportOutlet* outlet);

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf
