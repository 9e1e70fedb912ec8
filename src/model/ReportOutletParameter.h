#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

namespace wf {

class ReportFormatter;
class ReportOutlet;

// One argument of an outlet's display pattern: where its value comes from (a template parameter, a projected
// value, an auto-text key), with an optional value transformer and formatter.
class ReportOutletParameter : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("ReportOutletParameter");

    int position() const { return primitive<int>(QStringLiteral("position")); }
    void setPosition(int position);
    // 'Macr', 'PrVl', 'AtTx'.
    FourCharCode type() const { return primitive<FourCharCode>(QStringLiteral("type")); }
    void setType(FourCharCode type);
    QString name() const { return primitive<QString>(QStringLiteral("name")); }
    void setName(const QString& name);
    QString stringValue() const { return primitive<QString>(QStringLiteral("stringValue")); }
    void setStringValue(const QString& value);
    QString valueTransformerName() const { return primitive<QString>(QStringLiteral("valueTransformerName")); }
    void setValueTransformerName(const QString& name);
    ReportFormatter* formatter() const;
    void setFormatter(ReportFormatter* formatter);
    ReportOutlet* outlet() const;
    void setOutlet(ReportOutlet* outlet);

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

private:
    void setValue(const QString& key, const QVariant& value);
};

} // namespace wf
