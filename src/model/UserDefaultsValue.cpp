/*
 * Keeps one setting as a piece of text plus a word for its kind, and converts the pair to and from
 * a QVariant. setObjectValue() chooses the kind and writes both parts; objectValue() reads the
 * kind to decide how to parse the text. The two must therefore agree on the kind words and on the
 * text formats of ManagedObjectUserDefaults.
 */
#include "model/UserDefaultsValue.h"

#include "model/ManagedObjectUserDefaults.h"
#include "platform/core/Log.h"
#include "platform/store/SetterOrder.h"

#include <cmath>

namespace wf {

namespace {
// These words are stored in each value's type, so changing one would leave values already saved
// under the old word unreadable.
const QString StringKind = QStringLiteral("string");
const QString IntegerKind = QStringLiteral("integer");
const QString RealKind = QStringLiteral("real");
const QString DateKind = QStringLiteral("date");

// An integer kind when the number's integer value, as a single-precision float, is its float value.
bool isIntegral(const QVariant& number) {
    const double d = number.toDouble();
    const double truncated = std::trunc(d);
    // A value beyond the integer range has no integer value of its own to compare.
    if (!std::isfinite(d) || std::fabs(truncated) > 9.2e18)
        return false;
    // 3.0 compares 3 with 3 and is an integer; 2.5 compares 2 with 2.5 and is not. Single
    // precision makes large values coarse: 16777216.5 becomes 16777216 on both sides and counts as
    // an integer. The range test must come first, because converting NaN, infinity or a value
    // beyond qint64 is undefined.
    return float(qint64(truncated)) == float(d);
}
} // namespace

void UserDefaultsValue::setDomain(const QString& domain) { SetterOrder::set(this, Key::domain, domain, Posting::None); }
void UserDefaultsValue::setKey(const QString& key) { SetterOrder::set(this, Key::key, key, Posting::None); }
void UserDefaultsValue::setValue(const QString& value) { SetterOrder::set(this, Key::value, value, Posting::None); }
void UserDefaultsValue::setType(const QString& type) { SetterOrder::set(this, Key::type, type, Posting::None); }
void UserDefaultsValue::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }

QVariant UserDefaultsValue::objectValue() const {
    const QString kind = type();
    const QString text = value();
    if (kind == StringKind)
        return text;
    if (kind == IntegerKind)
        return ManagedObjectUserDefaults::intValue(text);
    if (kind == RealKind)
        return QVariant::fromValue(ManagedObjectUserDefaults::floatValue(text));
    if (kind == DateKind) {
        const QDateTime date = ManagedObjectUserDefaults::dateFromDescription(text);
        // Text that is no date gives an invalid QVariant and not a valid one holding an invalid
        // date, so callers need only test the variant.
        return date.isValid() ? QVariant(date) : QVariant();
    }
    // A kind outside the four words is logged and reads as nothing, whatever the text holds.
    log::debug(QStringLiteral("Unsupported user defaults value type: %1").arg(kind));
    return {};
}

void UserDefaultsValue::setObjectValue(const QVariant& object) {
    // Text and kind are written in two steps, so objectValue() can be relied on only after both.
    // The number 7 is stored with the kind "integer", and 2.5 with "real".
    if (ManagedObjectUserDefaults::isNumber(object)) {
        setValue(ManagedObjectUserDefaults::numberDescription(object));
        setType(isIntegral(object) ? IntegerKind : RealKind);
    } else if (object.metaType() == QMetaType::fromType<QDateTime>()) {
        setValue(ManagedObjectUserDefaults::dateDescription(object.toDateTime()));
        setType(DateKind);
    } else {
        // Takes whatever is neither a number nor exactly a QDateTime; a QDate, for example, is
        // stored as text. An invalid variant becomes an empty string of the string kind, so it
        // reads back as a string and not as nothing.
        setValue(object.isValid() ? object.toString() : QString());
        setType(StringKind);
    }
}

const KeyValueTable& UserDefaultsValue::staticKeyTable() {
    // objectValue has no storage of its own: setting it by key runs setObjectValue(), which
    // rewrites both value and type.
    static const KeyTable<UserDefaultsValue> table =
        KeyTable<UserDefaultsValue>(&ManagedObject::staticKeyTable())
            .property(Key::domain, &UserDefaultsValue::domain, &UserDefaultsValue::setDomain, KeyNotification::Manual)
            .property(Key::key, &UserDefaultsValue::key, &UserDefaultsValue::setKey, KeyNotification::Manual)
            .property(Key::value, &UserDefaultsValue::value, &UserDefaultsValue::setValue, KeyNotification::Manual)
            .property(Key::type, &UserDefaultsValue::type, &UserDefaultsValue::setType, KeyNotification::Manual)
            .property(Key::sortedIndex, &UserDefaultsValue::sortedIndex, &UserDefaultsValue::setSortedIndex,
                      KeyNotification::Manual)
            .property(Key::objectValue, &UserDefaultsValue::objectValue, &UserDefaultsValue::setObjectValue);
    return table;
}

const EntityConventions& UserDefaultsValue::conventions() const {
    // Starts from empty conventions. The index is a plain int with no nil of its own, so 0 is its
    // default for nil.
    static const EntityConventions c = EntityConventions().cached({Key::sortedIndex}).nilDefault(Key::sortedIndex, 0);
    return c;
}

} // namespace wf
