/*
 * Keeps a parameter's text and type in the store and works out objectValue from the two.
 * typedValue() does the conversion; refreshObjectValue() stores its result as an ordinary change,
 * awakeFromFetch() quietly. Neither setStringValue() nor setType() recomputes anything, so call
 * refreshObjectValue() after them, or the number getters go on reading the old value.
 */
#include "model/ReportParameter.h"

#include "model/ReportCodes.h"
#include "model/ReportTemplate.h"
#include "model/ReportValues.h"
#include "platform/core/Log.h"
#include "platform/store/SetterOrder.h"

namespace wf {

namespace {
const QString TypeKey = QStringLiteral("type");
const QString ObjectValueKey = QStringLiteral("objectValue");
} // namespace

void ReportParameter::setName(const QString& name) {
    SetterOrder::set(this, QStringLiteral("name"), name, Posting::None);
}
void ReportParameter::setType(FourCharCode type) { SetterOrder::set(this, TypeKey, qint32(type), Posting::None); }
void ReportParameter::setStringValue(const QString& value) {
    SetterOrder::set(this, QStringLiteral("stringValue"), value, Posting::None);
}
void ReportParameter::setObjectValue(const QVariant& value) {
    SetterOrder::set(this, ObjectValueKey, value, Posting::None);
}
ReportTemplate* ReportParameter::reportTemplate() const {
    return primitive<ReportTemplate*>(QStringLiteral("reportTemplate"));
}
void ReportParameter::setReportTemplate(ReportTemplate* owner) {
    SetterOrder::set<ReportParameter, ManagedObject*>(this, QStringLiteral("reportTemplate"), owner, Posting::None);
}

// The type alone picks the conversion: the text "42" becomes the qint64 42 for IntegerParameter
// but stays the text "42" for StringParameter. For a string, null text gives no value, while empty
// but non-null text is kept as an empty string.
QVariant ReportParameter::typedValue() const {
    const QString text = stringValue();
    switch (type()) {
    case ReportCode::IntegerParameter:
        return QVariant::fromValue<qint64>(ReportValues::leadingInteger(text));
    case ReportCode::RealParameter:
        return ReportValues::realValue(text);
    case ReportCode::DateParameter:
        return ReportValues::dateValue(text);
    case ReportCode::StringParameter:
        return text.isNull() ? QVariant() : QVariant(text);
    default:
        log::write(log::Level::Note, QStringLiteral("Illegal report parameter type: %1").arg(qint32(type())));
        return {};
    }
}

void ReportParameter::refreshObjectValue() { setObjectValue(typedValue()); }

// These three convert objectValue, not the text. A missing value or one that cannot be converted
// gives 0, so 0 alone does not tell whether a value is there.
float ReportParameter::floatValue() const { return objectValue().toFloat(); }
int ReportParameter::intValue() const { return objectValue().toInt(); }
unsigned ReportParameter::unsignedIntValue() const { return objectValue().toUInt(); }

void ReportParameter::awakeFromFetch() {
    // Looked up before the base class runs, so that the answer describes the object as fetched.
    const bool noType = !primitiveValueForKey(TypeKey).isValid();
    ManagedObject::awakeFromFetch();
    // Has to happen before typedValue() below, which switches on type().
    if (noType)
        setPrimitiveValueQuietly(qint64(ReportCode::StringParameter), TypeKey);
    // The typed value is never stored; working it out is no change of the document.
    setPrimitiveValueQuietly(typedValue(), ObjectValueKey);
}

const KeyValueTable& ReportParameter::staticKeyTable() {
    using P = ReportParameter;
    // The number getters are registered without setters, so by key they can only be read.
    static const KeyTable<P> table = KeyTable<P>(&ManagedObject::staticKeyTable())
                                         .property(TypeKey, &P::type, &P::setType, KeyNotification::Manual)
                                         .property(QStringLiteral("floatValue"), &P::floatValue)
                                         .property(QStringLiteral("intValue"), &P::intValue)
                                         .property(QStringLiteral("unsignedIntValue"), &P::unsignedIntValue);
    return table;
}

const EntityConventions& ReportParameter::conventions() const {
    // Type has no nil default here; awakeFromFetch() fills it in for fetched objects, and others
    // need setType().
    static const EntityConventions c = EntityConventions().cached({TypeKey});
    return c;
}

} // namespace wf
