#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace wf {

class ManagedObject;
class ObjectContext;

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
    // The same for an update of this object, which the scope below may keep quiet.
    static bool updatesObserved(const ManagedObject* object);
    static void postUpdate(ManagedObject* object, const QString& key, const QVariant& oldValue,
                           const QVariant& newValue);
    static void postInsert(ManagedObject* object, const QString& key, const QList<ManagedObject*>& objects);
    static void postRemove(ManagedObject* object, const QString& key, const QList<ManagedObject*>& objects);

    // While it lives, the values given to the context's new objects post no update: its insertion notice, which
    // observers hear after the values are in, carries them. An object the context has already announced posts as
    // always; so does every object of another context.
    class QuietWhileNew {
    public:
        explicit QuietWhileNew(const ObjectContext* context);
        ~QuietWhileNew();
        QuietWhileNew(const QuietWhileNew&) = delete;
        QuietWhileNew& operator=(const QuietWhileNew&) = delete;

    private:
        const ObjectContext* m_previous;
    };

    static bool isPresent(const QVariant& value);
    static QVariantList objectValues(const QList<ManagedObject*>& objects);
};

} // namespace wf
