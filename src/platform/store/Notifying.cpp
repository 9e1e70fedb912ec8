/*
 * Posts change notifications for entities, and spares the work when nobody listens. A post call
 * first asks a per-thread cached answer about the observers, and only if its name is observed
 * builds the user info and sends it through the default centre with the object's context as
 * sender. The cached answers are renewed when the centre's observer generation moves on. Updates
 * pass one more gate, a per-thread quiet context that holds back those of objects still awaiting
 * their insertion notice; inserts and removes do not ask it.
 */
#include "platform/store/Notifying.h"

#include "platform/core/NotificationCenter.h"
#include "platform/store/ManagedObject.h"

namespace wf {

namespace {

// Whether each of the three names is observed, asked again only once the centre's observers change: every
// setter of the books asks, and they alternate between the names.
struct Observed {
    // Starts at the highest value so that the first comparison with the centre's generation fails
    // and the three flags are really asked for.
    quint64 generation = ~quint64(0);
    bool update = false, insert = false, remove = false;
};

const Observed& observed() {
    static thread_local Observed answer;
    const NotificationCenter& center = NotificationCenter::defaultCenter();
    if (answer.generation != center.observersGeneration())
        answer = Observed{center.observersGeneration(), center.hasObservers(Notifying::DidUpdateNotification),
                          center.hasObservers(Notifying::DidInsertNotification),
                          center.hasObservers(Notifying::DidRemoveNotification)};
    return answer;
}

// The same for the notifications of one context, the one asked about last: a file read into a document of its
// own posts nothing while only the books' windows observe.
struct ObservedFrom {
    const void* sender = nullptr;
    Observed names;
};

// One sender is remembered at a time, so asking in turn for two contexts queries the centre at
// each switch. An object that is null or has no context is asked about with a null sender.
const Observed& observed(const ManagedObject* object) {
    static thread_local ObservedFrom answer;
    const NotificationCenter& center = NotificationCenter::defaultCenter();
    const void* sender = object ? object->managedObjectContext() : nullptr;
    if (answer.names.generation != center.observersGeneration() || answer.sender != sender)
        answer = ObservedFrom{sender, Observed{center.observersGeneration(),
                                               center.hasObservers(Notifying::DidUpdateNotification, sender),
                                               center.hasObservers(Notifying::DidInsertNotification, sender),
                                               center.hasObservers(Notifying::DidRemoveNotification, sender)}};
    return answer.names;
}

thread_local const ObjectContext* quietContext = nullptr;

bool isQuiet(const ManagedObject* object) {
    // Both conditions matter: an object of another context, or one whose insertion notice has
    // already gone out, still posts its updates. A null object is not quiet.
    return object && quietContext && object->managedObjectContext() == quietContext && object->awaitsInsertionNotice();
}

void post(const QString& name, ManagedObject* object, const QString& key, const QVariant& oldValue,
          const QVariant& newValue) {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    QVariantMap userInfo;
    if (Notifying::isPresent(oldValue))
        userInfo.insert(Notifying::OldValueKey, oldValue);
    if (Notifying::isPresent(newValue))
        userInfo.insert(Notifying::NewValueKey, newValue);
    userInfo.insert(Notifying::KeyKey, key);
    userInfo.insert(Notifying::ObjectKey, objectValue(object));
    center.post(name, object ? object->managedObjectContext() : nullptr, userInfo);
}

} // namespace

bool Notifying::isPresent(const QVariant& value) {
    if (!value.isValid())
        return false;
    if (value.typeId() == QMetaType::QString)
        return !value.toString().isEmpty();
    if (value.metaType() == QMetaType::fromType<Object*>())
        return toObject(value) != nullptr;
    // A cleared date or data is as absent as a cleared string.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().isValid();
    // Tests for null, not for empty: a byte array of zero length that is not null counts as
    // present, unlike an empty string.
    if (value.typeId() == QMetaType::QByteArray)
        return !value.toByteArray().isNull();
    return true;
}

QVariantList Notifying::objectValues(const QList<ManagedObject*>& objects) {
    QVariantList list;
    list.reserve(objects.size());
    for (ManagedObject* o : objects)
        list.append(objectValue(o));
    return list;
}

bool Notifying::updatesObserved() { return observed().update; }

bool Notifying::updatesObserved(const ManagedObject* object) { return observed(object).update && !isQuiet(object); }

// The former context is kept and put back by the destructor, so scopes can nest: B opened inside A
// silences B alone, and A again once B ends. The scopes must end in reverse order on the thread
// that opened them, since the pointer is per thread.
Notifying::QuietWhileNew::QuietWhileNew(const ObjectContext* context) : m_previous(quietContext) {
    quietContext = context;
}

Notifying::QuietWhileNew::~QuietWhileNew() { quietContext = m_previous; }

void Notifying::postUpdate(ManagedObject* object, const QString& key, const QVariant& oldValue,
                           const QVariant& newValue) {
    if (updatesObserved(object))
        post(DidUpdateNotification, object, key, oldValue, newValue);
}

// The object list is turned into values inside the test, so an unobserved insertion costs no more
// than the cached lookup.
void Notifying::postInsert(ManagedObject* object, const QString& key, const QList<ManagedObject*>& objects) {
    if (observed(object).insert)
        post(DidInsertNotification, object, key, {}, objectValues(objects));
}

void Notifying::postRemove(ManagedObject* object, const QString& key, const QList<ManagedObject*>& objects) {
    if (observed(object).remove)
        post(DidRemoveNotification, object, key, objectValues(objects), {});
}

} // namespace wf
