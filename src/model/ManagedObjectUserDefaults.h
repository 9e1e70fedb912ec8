#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace wf {

class ManagedObject;

// Settings kept on any object whose entity has a to-many "defaultValues" to UserDefaultsValue, encoded by the
// value's class ("NSString", "NSNumber", "NSDate", "NSArray", "NSDictionary"). A null domain is a domain of its
// own: it matches records without a domain and only those. At most one record per (domain, key) is kept.
class ManagedObjectUserDefaults {
public:
    static inline const QString RelationshipKey = QStringLiteral("defaultValues");

    // The owner's records of the domain; empty when the owner has no "defaultValues".
    static QList<ManagedObject*> defaultValuesForDomain(const ManagedObject* owner, const QString& domain);
    // Nil when there is no such setting, or when its record is of a kind this program does not read (a book
    // written by another release): that record is skipped with a warning, never a reason to fail.
    static QVariant userDefaultsValueForKey(const ManagedObject* owner, const QString& key, const QString& domain);
    // Stores or replaces the setting; nil removes it and deletes its record. An unsupported class raises
    // NSInvalidArgumentException before anything changes.
    static void setUserDefaultsValue(ManagedObject* owner, const QVariant& value, const QString& key,
                                     const QString& domain);

    // The kind name of the value's class; raises NSInvalidArgumentException for an unsupported one.
    static QString typeForUserDefaultsValue(const QVariant& value);
    static QString stringValueForUserDefaultsValue(const QVariant& value);
    // Nil, with a warning, for an unknown kind.
    static QVariant userDefaultsValueForStringValue(const QString& text, const QString& type);

    // The text forms shared with UserDefaultsValue.
    static bool isNumber(const QVariant& value);
    // "1" for YES, the digits of an integer, the shortest round-trip text of a fraction.
    static QString numberDescription(const QVariant& number);
    // "2007-03-15 12:00:00 -0500", in local time.
    static QString dateDescription(const QDateTime& date);
    // Invalid for text of another form.
    static QDateTime dateFromDescription(const QString& text);
    // Leading integer of the text, 0 when there is none; clamped to 32 bits.
    static int intValue(const QString& text);
    // Leading single-precision number of the text, 0 when there is none.
    static float floatValue(const QString& text);
};

} // namespace wf
