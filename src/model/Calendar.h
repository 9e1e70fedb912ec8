/*
 * Declares the calendar entity: its property keys, typed accessors over the values held by
 * ManagedObject, and the hooks through which generic code finds its key table and conventions.
 * Simple getters are inline reads by key, while the setters and the functions dealing with related
 * objects are defined in the source file. The class adds no data members, so whatever it knows is
 * held under its keys.
 */
#pragma once

#include "platform/store/ManagedObject.h"

#include <QColor>
#include <QList>
#include <QString>

namespace wf {

// Forward declarations are enough, since the header only names these classes as pointers; the
// source file includes their full definitions.
class AccountingLibrary;
class CalendarEvent;

// A document's schedule: a named set of recurring events. It has no behaviour of its own.
class Calendar : public ManagedObject {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey userDescription{QStringLiteral("userDescription")};
        static inline const PropertyKey comments{QStringLiteral("comments")};
        // Holds the archived form of comments. The class offers no accessor for it, because the
        // companion entry in conventions() links the two keys; highlightColourData is paired with
        // highlightColour in the same way.
        static inline const PropertyKey commentsData{QStringLiteral("commentsData")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey active{QStringLiteral("active")};
        static inline const PropertyKey uid{QStringLiteral("uid")};
        static inline const PropertyKey library{QStringLiteral("library")};
        static inline const PropertyKey calendarEvents{QStringLiteral("calendarEvents")};
    };
    static inline const QString EntityName = QStringLiteral("Calendar");

    using ManagedObject::ManagedObject;

    QString name() const { return primitive<QString>(Key::name); }
    void setName(const QString& name);
    QString userDescription() const { return primitive<QString>(Key::userDescription); }
    void setUserDescription(const QString& description);
    // Plain or rich text; archived into commentsData when saved.
    QVariant comments() const { return primitiveValueForKey(Key::comments); }
    void setComments(const QVariant& comments);
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    // Passing an invalid QColor clears the colour.
    void setHighlightColour(const QColor& colour);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);
    bool active() const { return primitive<bool>(Key::active); }
    void setActive(bool active);
    // Stored only; nothing sets it.
    QString uid() const { return primitive<QString>(Key::uid); }
    void setUid(const QString& uid);

    // The body is in the source file, where AccountingLibrary is a complete type.
    AccountingLibrary* library() const;
    void setLibrary(AccountingLibrary* library);

    QList<CalendarEvent*> calendarEvents() const;
    void setCalendarEvents(const QList<CalendarEvent*>& events);
    void addCalendarEventsObject(CalendarEvent* event);
    void removeCalendarEventsObject(CalendarEvent* event);

    // Static, so the table can be had without an instance; the virtual keyTable() returns the same
    // one for code that holds only a ManagedObject.
    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf
