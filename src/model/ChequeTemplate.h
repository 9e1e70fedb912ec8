#pragma once

#include "platform/store/ManagedObject.h"

namespace wf {

class ReportOutlet;

// How cheques are laid out on a sheet. Only what outlets and the library need of it so far: its name, paper
// and the outlets placed on it.
class ChequeTemplate : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("ChequeTemplate");

    QString name() const { return primitive<QString>(QStringLiteral("name")); }
    void setName(const QString& name);
    ManagedObject* library() const { return primitive<ManagedObject*>(QStringLiteral("library")); }
    // In document order.
    QList<ReportOutlet*> outlets() const;
    void addOutletsObject(ReportOutlet* outlet);
    void removeOutletsObject(ReportOutlet* outlet);

    const EntityConventions& conventions() const override;
};

} // namespace wf
