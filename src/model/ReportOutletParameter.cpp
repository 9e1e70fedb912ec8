/*
 * Holds one argument for an outlet's display pattern: its place, kind, name, text, transformer
 * name and an optional formatter. The class stores these and announces changes, but does not
 * evaluate them. The owning outlet sorts its arguments by position when it needs them in order.
 */
#include "model/ReportOutletParameter.h"

#include "model/ReportCodes.h"
#include "model/ReportFormatter.h"
#include "model/ReportOutlet.h"

namespace wf {

// All setters come through here, so observers hear of a change before and after the primitive is
// written.
void ReportOutletParameter::setValue(const QString& key, const QVariant& value) {
    willChangeValueForKey(key);
    setPrimitiveValueForKey(value, key);
    didChangeValueForKey(key);
}

void ReportOutletParameter::setPosition(int position) { setValue(QStringLiteral("position"), position); }
// The four-character code fits in 32 bits and is stored as a signed number.
void ReportOutletParameter::setType(FourCharCode type) { setValue(QStringLiteral("type"), qint32(type)); }
void ReportOutletParameter::setName(const QString& name) { setValue(QStringLiteral("name"), name); }
void ReportOutletParameter::setStringValue(const QString& value) { setValue(QStringLiteral("stringValue"), value); }
// Only the name is stored; no transformer is looked up at this point.
void ReportOutletParameter::setValueTransformerName(const QString& name) {
    setValue(QStringLiteral("valueTransformerName"), name);
}
ReportFormatter* ReportOutletParameter::formatter() const {
    return primitive<ReportFormatter*>(QStringLiteral("formatter"));
}
void ReportOutletParameter::setFormatter(ReportFormatter* formatter) {
    setValue(QStringLiteral("formatter"), objectValue(formatter));
}
ReportOutlet* ReportOutletParameter::outlet() const { return primitive<ReportOutlet*>(QStringLiteral("outlet")); }
void ReportOutletParameter::setOutlet(ReportOutlet* outlet) { setValue(QStringLiteral("outlet"), objectValue(outlet)); }

const KeyValueTable& ReportOutletParameter::staticKeyTable() {
    using P = ReportOutletParameter;
    // Position and type announce their own changes through setValue, so they are registered as
    // Manual.
    constexpr KeyNotification M = KeyNotification::Manual;
    static const KeyTable<P> table = KeyTable<P>(&ManagedObject::staticKeyTable())
                                         .property(QStringLiteral("position"), &P::position, &P::setPosition, M)
                                         .property(QStringLiteral("type"), &P::type, &P::setType, M);
    return table;
}

// An argument without a stored type counts as a macro argument. One without a position counts as 0
// and so sorts before those at 1 or higher; several at 0 stay in document order.
const EntityConventions& ReportOutletParameter::conventions() const {
    static const EntityConventions c = EntityConventions()
                                           .cached({QStringLiteral("position"), QStringLiteral("type")})
                                           .nilDefault(QStringLiteral("position"), 0)
                                           .nilDefault(QStringLiteral("type"), qint64(ReportCode::MacroArgument));
    return c;
}

} // namespace wf
