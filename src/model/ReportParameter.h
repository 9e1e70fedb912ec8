#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

namespace wf {

class ReportTemplate;

// A named value of a report template (a date of the range, a text), kept as text with a type; objectValue is
// the typed value worked out from the text.
class ReportParameter : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("ReportParameter");

    QString name() const { return primitive<QString>(QStringLiteral("name")); }
    void setName(const QString& name);
    FourCharCode type() const { return primitive<FourCharCode>(QStringLiteral("type")); }
    void setType(FourCharCode type);
    QString stringValue() const { return primitive<QString>(QStringLiteral("stringValue")); }
    void setStringValue(const QString& value);
    QVariant objectValue() const { return primitive<QVariant>(QStringLiteral("objectValue")); }
    void setObjectValue(const QVariant& value);
    ReportTemplate* reportTemplate() const;
    void setReportTemplate(ReportTemplate* owner);

    // objectValue from stringValue by type; an unknown type logs "Illegal report parameter type: %i" and
    // leaves no value.
    void refreshObjectValue();
    float floatValue() const;
    int intValue() const;
    unsigned unsignedIntValue() const;

    void awakeFromFetch() override;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;

private:
    QVariant typedValue() const;
};

} // namespace wf
