/*
 * Backs a page band's properties with the managed object store. Each setter here hands its value
 * to SetterOrder::set with Posting::None, and the two lengths are clamped on the way in and again
 * on the way out. The outlets are a relationship, changed one object at a time and sorted whenever
 * they are read. staticKeyTable() opens the scalar properties to access by key, while
 * conventions() names the cached ones and their values when the store has none.
 */
#include "model/ReportPageSegment.h"

#include "model/ReportCodes.h"
#include "model/ReportOrder.h"
#include "model/ReportOutlet.h"
#include "model/ReportSection.h"
#include "model/ReportValues.h"
#include "platform/store/SetterOrder.h"

namespace wf {

namespace {
const QString OutletsKey = QStringLiteral("outlets");
} // namespace

void ReportPageSegment::setType(FourCharCode type) {
    SetterOrder::set(this, QStringLiteral("type"), qint32(type), Posting::None);
}
void ReportPageSegment::setLevel(int level) { SetterOrder::set(this, QStringLiteral("level"), level, Posting::None); }
// Clamped on reading too, since a stored number need not have come through setHeight(); the result
// is finite and within 0 to 10,000 points.
float ReportPageSegment::height() const {
    return ReportValues::clampedLength(primitive<double>(QStringLiteral("height")));
}
void ReportPageSegment::setHeight(float points) {
    SetterOrder::set(this, QStringLiteral("height"), double(ReportValues::clampedLength(points)), Posting::None);
}
float ReportPageSegment::width() const {
    return ReportValues::clampedLength(primitive<double>(QStringLiteral("width")));
}
void ReportPageSegment::setWidth(float points) {
    SetterOrder::set(this, QStringLiteral("width"), double(ReportValues::clampedLength(points)), Posting::None);
}
void ReportPageSegment::setPageBreakBefore(bool flag) {
    SetterOrder::set(this, QStringLiteral("pageBreakBefore"), flag, Posting::None);
}
void ReportPageSegment::setKeepsWithNext(bool flag) {
    SetterOrder::set(this, QStringLiteral("keepsWithNext"), flag, Posting::None);
}
ReportSection* ReportPageSegment::section() const { return primitive<ReportSection*>(QStringLiteral("section")); }
// The template arguments are spelled out so that the pointer travels as a plain ManagedObject*.
// That conversion needs the full definition of ReportSection, hence its include above.
void ReportPageSegment::setSection(ReportSection* section) {
    SetterOrder::set<ReportPageSegment, ManagedObject*>(this, QStringLiteral("section"), section, Posting::None);
}
// Sorted afresh on each call and returned by value, so a caller can add or remove outlets while
// walking a list it took earlier.
QList<ReportOutlet*> ReportPageSegment::outlets() const {
    return ReportOrder::inDocumentOrder<ReportOutlet>(objectsForKey(OutletsKey));
}
void ReportPageSegment::addOutletsObject(ReportOutlet* outlet) { addObjectForKey(OutletsKey, outlet); }
void ReportPageSegment::removeOutletsObject(ReportOutlet* outlet) { removeObjectForKey(OutletsKey, outlet); }

const KeyValueTable& ReportPageSegment::staticKeyTable() {
    using S = ReportPageSegment;
    constexpr KeyNotification M = KeyNotification::Manual;
    // Built once, on the first call, and shared by all segments; it chains to the ManagedObject
    // table. The section and the outlets have no entry of their own here.
    static const KeyTable<S> table =
        KeyTable<S>(&ManagedObject::staticKeyTable())
            .property(QStringLiteral("type"), &S::type, &S::setType, M)
            .property(QStringLiteral("level"), &S::level, &S::setLevel, M)
            .property(QStringLiteral("height"), &S::height, &S::setHeight, M)
            .property(QStringLiteral("width"), &S::width, &S::setWidth, M)
            .property(QStringLiteral("pageBreakBefore"), &S::pageBreakBefore, &S::setPageBreakBefore, M)
            .property(QStringLiteral("keepsWithNext"), &S::keepsWithNext, &S::setKeepsWithNext, M);
    return table;
}

const EntityConventions& ReportPageSegment::conventions() const {
    // With no type and level stored, a segment counts as a Record band of level 0. Height and
    // width have defaults but are left out of the cached keys.
    static const EntityConventions c = EntityConventions()
                                           .cached({QStringLiteral("type"), QStringLiteral("level"),
                                                    QStringLiteral("pageBreakBefore"), QStringLiteral("keepsWithNext")})
                                           .nilDefault(QStringLiteral("type"), qint64(ReportCode::Record))
                                           .nilDefault(QStringLiteral("level"), 0)
                                           .nilDefault(QStringLiteral("height"), 0.0)
                                           .nilDefault(QStringLiteral("width"), 0.0)
                                           .nilDefault(QStringLiteral("pageBreakBefore"), false)
                                           .nilDefault(QStringLiteral("keepsWithNext"), false);
    return c;
}

} // namespace wf
