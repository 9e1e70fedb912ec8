#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QStringList>
#include <memory>

namespace wf {

class Formatter;

// How a value on a report page or cheque becomes text: a date pattern, number patterns, money, or a number
// spelled out in words. platformFormatter() makes the formatter that does it.
class ReportFormatter : public ManagedObject {
public:
    using ManagedObject::ManagedObject;
    static inline const QString EntityName = QStringLiteral("ReportFormatter");

    // 'DtFr' date, 'NmFr' number.
    FourCharCode type() const { return primitive<FourCharCode>(QStringLiteral("type")); }
    void setType(FourCharCode type);
    // 'RCrN' money, 'RPSN' spelled out, anything else a plain number.
    FourCharCode reportFormatterStyle() const {
        return primitive<FourCharCode>(QStringLiteral("reportFormatterStyle"));
    }
    void setReportFormatterStyle(FourCharCode style);
    QString format() const { return primitive<QString>(QStringLiteral("format")); }
    void setFormat(const QString& format);

    // The positive pattern, the text for zero and the negative pattern of a number format ("a;b;c"); empty
    // without a format.
    struct NumberPatterns {
        QString positive;
        QString zero;
        QString negative;
    };
    std::optional<NumberPatterns> numberPatterns() const;

    // A new formatter for the description, or null for a type other than date and number.
    std::unique_ptr<Formatter> platformFormatter() const;

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf
