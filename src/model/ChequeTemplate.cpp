#include "model/ChequeTemplate.h"

#include "model/ReportOrder.h"
#include "model/ReportOutlet.h"
#include "platform/store/SetterOrder.h"

namespace wf {

void ChequeTemplate::setName(const QString& name) {
    SetterOrder::set(this, QStringLiteral("name"), name, Posting::None);
}
QList<ReportOutlet*> ChequeTemplate::outlets() const {
    return ReportOrder::inDocumentOrder<ReportOutlet>(objectsForKey(QStringLiteral("outlets")));
}
void ChequeTemplate::addOutletsObject(ReportOutlet* outlet) { addObjectForKey(QStringLiteral("outlets"), outlet); }
void ChequeTemplate::removeOutletsObject(ReportOutlet* outlet) {
    removeObjectForKey(QStringLiteral("outlets"), outlet);
}

const EntityConventions& ChequeTemplate::conventions() const {
    static const EntityConventions c =
        EntityConventions().cached({QStringLiteral("sortedIndex")}).nilDefault(QStringLiteral("sortedIndex"), 0);
    return c;
}

} // namespace wf
