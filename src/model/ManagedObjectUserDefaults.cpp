/*
 * Turns typed settings into text records on a managed object and back. Writing goes from the value
 * to its kind name and its text, then to a found or newly inserted record; reading finds the
 * record by domain and key and decodes the text by its kind. The records reached through the
 * owner's relationship are the only store of settings. Writers and readers of the text forms are
 * two halves of one encoding, so a change to one needs the matching change in the other.
 */
#include "model/ManagedObjectUserDefaults.h"

#include "model/UserDefaultsValue.h"
#include "platform/core/Decimal.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/VariantNumber.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectContext.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <charconv>
#include <limits>

namespace wf {

namespace {
// These names are stored as the type of each record and compared when it is read, so changing one
// would make existing records unreadable.
const QString StringKind = QStringLiteral("NSString");
const QString NumberClass = QStringLiteral("NSNumber");
const QString DateKind = QStringLiteral("NSDate");
const QString ArrayKind = QStringLiteral("NSArray");
const QString DictionaryKind = QStringLiteral("NSDictionary");

[[noreturn]] void raiseUnsupported(const QString& what) {
    Exception::raise(ExceptionName::InvalidArgument,
                     QStringLiteral("Warning: Unsupported user defaults type: %1").arg(what));
}

QString className(const QVariant& value) {
    if (!value.isValid())
        return QStringLiteral("nil");
    if (const Object* object = toObject(value))
        return object->className();
    return QString::fromLatin1(value.metaType().name());
}

// Guards reading and writing alike: an owner that is null, has no entity or lacks the relationship
// counts as having no settings.
bool hasDefaultValues(const ManagedObject* owner) {
    return owner && owner->entity() && owner->entity()->relationship(ManagedObjectUserDefaults::RelationshipKey);
}

// Text of one array element. Dates need their own branch because QVariant::toString would give an
// ISO form. Other types fall to toString, which yields an empty string for what it cannot convert,
// so an element of an unsupported class does not raise as a top-level value does.
QString elementDescription(const QVariant& value) {
    if (ManagedObjectUserDefaults::isNumber(value))
        return ManagedObjectUserDefaults::numberDescription(value);
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return ManagedObjectUserDefaults::dateDescription(value.toDateTime());
    return value.toString();
}

// Takes the first record of the domain with the key. setUserDefaultsValue looks here before it
// inserts, which is what keeps one record per domain and key. The cast relies on the relationship
// holding UserDefaultsValue records only.
UserDefaultsValue* findRecord(const ManagedObject* owner, const QString& key, const QString& domain) {
    for (ManagedObject* record : ManagedObjectUserDefaults::defaultValuesForDomain(owner, domain))
        if (record->primitive<QString>(UserDefaultsValue::Key::key) == key)
            return static_cast<UserDefaultsValue*>(record);
    return nullptr;
}
} // namespace

QList<ManagedObject*> ManagedObjectUserDefaults::defaultValuesForDomain(const ManagedObject* owner,
                                                                        const QString& domain) {
    QList<ManagedObject*> result;
    if (!hasDefaultValues(owner))
        return result;
    for (ManagedObject* record : owner->objectsForKey(RelationshipKey)) {
        const QString recordDomain = record->primitive<QString>(UserDefaultsValue::Key::domain);
        // A null domain is its own domain: it matches only records without one.
        if (domain.isNull() ? recordDomain.isNull() : (!recordDomain.isNull() && recordDomain == domain))
            result.append(record);
    }
    return result;
}

QVariant ManagedObjectUserDefaults::userDefaultsValueForKey(const ManagedObject* owner, const QString& key,
                                                            const QString& domain) {
    const UserDefaultsValue* record = findRecord(owner, key, domain);
    return record ? userDefaultsValueForStringValue(record->value(), record->type()) : QVariant();
}

void ManagedObjectUserDefaults::setUserDefaultsValue(ManagedObject* owner, const QVariant& value, const QString& key,
                                                     const QString& domain) {
    if (!hasDefaultValues(owner))
        return;
    UserDefaultsValue* record = findRecord(owner, key, domain);
    if (!value.isValid()) {
        // Removing a setting that does not exist does nothing; otherwise the record leaves the
        // relationship before it is deleted from the context.
        if (record) {
            owner->removeObjectForKey(RelationshipKey, record);
            owner->managedObjectContext()->deleteObject(record);
        }
        return;
    }
    // Kind and text first, so an unsupported value changes nothing.
    const QString type = typeForUserDefaultsValue(value);
    const QString text = stringValueForUserDefaultsValue(value);
    // The same value again changes nothing: a window put back where it was leaves nothing to save.
    if (record && record->value() == text && record->type() == type)
        return;
    // Key and domain are set before the record joins the relationship, so it is not in the owner's
    // set without the two values findRecord looks for.
    if (!record) {
        record = owner->managedObjectContext()->insert<UserDefaultsValue>(UserDefaultsValue::EntityName);
        record->setKey(key);
        record->setDomain(domain);
        owner->addObjectForKey(RelationshipKey, record);
    }
    record->setValue(text);
    record->setType(type);
}

QString ManagedObjectUserDefaults::typeForUserDefaultsValue(const QVariant& value) {
    // Exact metatypes are compared, not convertibility: QVariant would convert a number or a date
    // to a string, and the value would lose its kind.
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QString>())
        return StringKind;
    if (isNumber(value))
        return NumberClass;
    if (type == QMetaType::fromType<QDateTime>())
        return DateKind;
    if (type == QMetaType::fromType<QVariantList>() || type == QMetaType::fromType<QStringList>())
        return ArrayKind;
    if (type == QMetaType::fromType<QVariantMap>())
        return DictionaryKind;
    raiseUnsupported(className(value));
}

QString ManagedObjectUserDefaults::stringValueForUserDefaultsValue(const QVariant& value) {
    // Asking for the kind first makes an unsupported value raise here, so what remains after the
    // four tests below is a dictionary.
    const QString type = typeForUserDefaultsValue(value);
    if (type == StringKind)
        return value.toString();
    if (type == NumberClass)
        return numberDescription(value);
    if (type == DateKind)
        return dateDescription(value.toDateTime());
    if (type == ArrayKind) {
        QStringList parts;
        for (const QVariant& element : value.toList())
            parts.append(elementDescription(element));
        return parts.join(QLatin1Char(','));
    }
    Error error;
    // A failed write logs a warning and gives a null string; unlike an unsupported class, it does
    // not raise.
    const QByteArray xml = PropertyList::write(value, &error);
    if (error) {
        log::warning(QStringLiteral("NSManagedObject unable to convert NSDictionary to a string value (Error: %1)")
                         .arg(error.localizedDescription()));
        return QString();
    }
    return QString::fromUtf8(xml);
}

QVariant ManagedObjectUserDefaults::userDefaultsValueForStringValue(const QString& text, const QString& type) {
    if (type == StringKind)
        return text;
    // A number comes back as a float whatever numeric type was stored: true is written as "1" and
    // reads as 1.0.
    if (type == NumberClass)
        return QVariant::fromValue(floatValue(text));
    if (type == DateKind) {
        // Text that does not parse gives nil, not an invalid date wrapped in a variant that itself
        // counts as valid.
        const QDateTime date = dateFromDescription(text);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    if (type == ArrayKind) {
        // The kinds of the elements are not recorded, so they return as strings: 1 and 2.5 are
        // stored as "1,2.5" and read as "1" and "2.5".
        QVariantList list;
        for (const QString& part : text.split(QLatin1Char(',')))
            list.append(part);
        return list;
    }
    if (type == DictionaryKind) {
        Error error;
        const QVariant dictionary = PropertyList::read(text.toUtf8(), &error);
        // A property list can be well formed and still have another root, such as an array, so the
        // type is checked as well as the error.
        if (error || dictionary.metaType() != QMetaType::fromType<QVariantMap>()) {
            const QString reason = error ? error.localizedDescription() : QStringLiteral("not a dictionary");
            log::warning(QStringLiteral("NSManagedObject unable to convert NSDictionary string representation to an "
                                        "object (Error: %1)")
                             .arg(reason));
            return QVariant();
        }
        return dictionary;
    }
    // The book comes from outside: a record this release cannot read is left out, as if absent.
    log::warning(QStringLiteral("Unsupported user defaults type: %1; the setting is skipped.").arg(type));
    return QVariant();
}

bool ManagedObjectUserDefaults::isNumber(const QVariant& value) { return isNumberVariant(value); }

QString ManagedObjectUserDefaults::numberDescription(const QVariant& number) {
    switch (number.metaType().id()) {
    case QMetaType::Bool:
        return number.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
        return QString::number(number.toDouble(), 'g', QLocale::FloatingPointShortest);
    // Formatted as a float, because widening to double first would expose extra digits: 0.1f gives
    // "0.1" here, but 0.10000000149011612 as a double. to_chars adds no terminator, hence the
    // explicit length.
    case QMetaType::Float: {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, number.value<float>());
        return QString::fromLatin1(buffer, result.ptr - buffer);
    }
    // Kept apart from the default branch, where toLongLong would turn values above
    // 9223372036854775807 negative.
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return QString::number(number.toULongLong());
    default:
        if (number.metaType() == QMetaType::fromType<Decimal>())
            return number.value<Decimal>().toString();
        return QString::number(number.toLongLong());
    }
}

QString ManagedObjectUserDefaults::dateDescription(const QDateTime& date) {
    const QDateTime local = date.toLocalTime();
    // The magnitude is split into hours and minutes and the sign added apart: -18000 seconds is
    // 300 minutes and gives "-0500", 19800 seconds gives "+0530".
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime ManagedObjectUserDefaults::dateFromDescription(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}) ([+-])(\d{2})(\d{2})\s*$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return {};
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks only digits, so 2007-02-30 or 25:00:00 gets this far and is turned down
    // here.
    if (!day.isValid() || !time.isValid())
        return {};
    // For "12:00:00 -0500" this gives 300 minutes, then 18000 seconds, negated below; the result
    // is 17:00:00 UTC.
    int offset = (m.captured(8).toInt() * 60 + m.captured(9).toInt()) * 60;
    if (m.captured(7) == QLatin1String("-"))
        offset = -offset;
    return QDateTime(day, time, QTimeZone(offset)).toUTC();
}

int ManagedObjectUserDefaults::intValue(const QString& text) {
    // from_chars accepts neither leading whitespace nor a plus sign, so both are removed first.
    QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    long long value = 0;
    const auto result = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    // On overflow from_chars leaves the value untouched, so the limit is chosen by the minus sign
    // in the text.
    if (result.ec == std::errc::result_out_of_range)
        return bytes.startsWith('-') ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    if (result.ec != std::errc())
        return 0;
    // Handles what fits 64 bits but not 32: 3000000000 gives 2147483647.
    return int(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

float ManagedObjectUserDefaults::floatValue(const QString& text) {
    QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    float value = 0;
    const auto result = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    return result.ec == std::errc() ? value : 0.0f;
}

} // namespace wf
