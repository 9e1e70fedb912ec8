#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace wf {

class ManagedObject;

// The change notifications that entities post for the panes and the register, synchronously on the default
// centre with the object's context as sender. A value that is absent (nil, or an empty string) leaves its key
// out of the user info.
class Notifying {
public:
    static inline const QString DidUpdateNotification = QStringLiteral("ManagedObjectContextDidUpdateNotification");
    static inline const QString DidInsertNotification = QStringLiteral("ManagedObjectContextDidInsertNotification");
    static inline const QString DidRemoveNotification = QStringLiteral("ManagedObjectContextDidRemoveNotification");
    static inline const QString ObjectKey = QStringLiteral("Object");
    static inline const QString KeyKey = QStringLiteral("Key");
    static inline const QString OldValueKey = QStringLiteral("OldValue");
    static inline const QString NewValueKey = QStringLiteral("NewValue");

    // Whether an update would reach anyone: setters skip making its values when not.
    static bool updatesObserved();
    static void postUpdate(ManagedObject* object, const QString& key, const QVariant& oldValue,
                           const QVariant& newValue);
    static void postInsert(ManagedObject* object, const QString& key, const QList<ManagedObject*>& objects);
    static void postRemove(ManagedObject* object, const QString& key, const QList<ManagedObject*>& objects);

    static bool isPresent(const QVariant& value);
    static QVariantList objectValues(const QList<ManagedObject*>& objects);
};

} // namespace wf
