/*
 * Stores a calendar's own fields, its link to a library and its set of events. Single values and
 * the library go through SetterOrder::set under their key, whereas the events go through
 * ManagedObject's member functions for collections. The key table and the conventions describe the
 * same keys to generic code, so a change to a property has to be carried through the setter, the
 * table and, where it applies, the conventions.
 */
#include "model/Calendar.h"

#include "model/AccountingLibrary.h"
#include "model/CalendarEvent.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/SetterOrder.h"

namespace wf {

void Calendar::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::None); }
void Calendar::setUserDescription(const QString& description) {
    SetterOrder::set(this, Key::userDescription, description, Posting::None);
}
// Takes a QVariant because the comments may be plain or rich text; the value is passed on without
// converting it to either.
void Calendar::setComments(const QVariant& comments) { SetterOrder::set(this, Key::comments, comments, Posting::None); }
void Calendar::setHighlightColour(const QColor& colour) {
    // No colour is stored as an empty QVariant rather than as a QVariant holding an invalid
    // QColor, which would itself count as a valid value.
    SetterOrder::set(this, Key::highlightColour, colour.isValid() ? QVariant(colour) : QVariant(), Posting::None);
}
void Calendar::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }
void Calendar::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }
void Calendar::setActive(bool active) { SetterOrder::set(this, Key::active, active, Posting::None); }
void Calendar::setUid(const QString& uid) { SetterOrder::set(this, Key::uid, uid, Posting::None); }

AccountingLibrary* Calendar::library() const { return primitive<AccountingLibrary*>(Key::library); }
void Calendar::setLibrary(AccountingLibrary* library) { SetterOrder::set(this, Key::library, library, Posting::None); }

QList<CalendarEvent*> Calendar::calendarEvents() const { return membersForKey<CalendarEvent>(Key::calendarEvents); }
// Replaces the whole membership, while the add and remove functions below change one event at a
// time. All of them use the same key, so they work on one collection.
void Calendar::setCalendarEvents(const QList<CalendarEvent*>& events) { setMembersForKey(Key::calendarEvents, events); }
void Calendar::addCalendarEventsObject(CalendarEvent* event) { addObjectForKey(Key::calendarEvents, event); }
void Calendar::removeCalendarEventsObject(CalendarEvent* event) { removeObjectForKey(Key::calendarEvents, event); }

const KeyValueTable& Calendar::staticKeyTable() {
    using C = Calendar;
    constexpr KeyNotification M = KeyNotification::Manual;
    // A function-local static, so it is built once, on first use, on top of ManagedObject's table.
    // calendarEvents has no row here, nor do the two archived data keys, which appear only as
    // companions in conventions().
    static const KeyTable<C> table = KeyTable<C>(&ManagedObject::staticKeyTable())
                                         .property(Key::name, &C::name, &C::setName, M)
                                         .property(Key::userDescription, &C::userDescription, &C::setUserDescription, M)
                                         .property(Key::comments, &C::comments, &C::setComments, M)
                                         .property(Key::highlightColour, &C::highlightColour, &C::setHighlightColour, M)
                                         .property(Key::marked, &C::marked, &C::setMarked, M)
                                         .property(Key::sortedIndex, &C::sortedIndex, &C::setSortedIndex, M)
                                         .property(Key::active, &C::active, &C::setActive, M)
                                         .property(Key::uid, &C::uid, &C::setUid, M)
                                         .property(Key::library, &C::library, &C::setLibrary, M);
    return table;
}

const EntityConventions& Calendar::conventions() const {
    // Each companion entry ties a value used in memory to the key of its archived form, and the
    // kind selects the archive: rich text for the comments, colour for the highlight. The two keys
    // of a pair must stay together.
    static const EntityConventions c =
        EntityConventions()
            .cached({Key::active, Key::marked, Key::sortedIndex})
            .companion(Key::comments, Key::commentsData, ArchivedCompanion::Kind::RichText)
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::active, false)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::sortedIndex, 0);
    return c;
}

} // namespace wf
