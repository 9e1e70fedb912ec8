#pragma once

#include "platform/core/FourCharCode.h"
#include "platform/store/ManagedObject.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace wf {

class Calendar;
class ScheduledTransaction;

// One dated, possibly recurring occurrence that carries the legs of a scheduled transaction: their shared date
// and explanation, the recurrence rule and the count of occurrences still to come (the one at date included).
//
// A series always advances or ends: the next occurrence is strictly after the date or there is none; a
// frequency without a step ('None', 0, an unknown code) has one occurrence; a step the calendar cannot give
// (past 31 December 9999) ends the series. An event whose count reaches 0 deletes itself, with its legs, as an
// undoable change of whatever set the count.
class CalendarEvent : public ManagedObject {
public:
    // Property keys, one constant each, so that a misspelt key fails to compile.
    struct Key {
        static inline const PropertyKey name{QStringLiteral("name")};
        static inline const PropertyKey userDescription{QStringLiteral("userDescription")};
        static inline const PropertyKey explanation{QStringLiteral("explanation")};
        static inline const PropertyKey comments{QStringLiteral("comments")};
        static inline const PropertyKey commentsData{QStringLiteral("commentsData")};
        static inline const PropertyKey highlightColour{QStringLiteral("highlightColour")};
        static inline const PropertyKey highlightColourData{QStringLiteral("highlightColourData")};
        static inline const PropertyKey marked{QStringLiteral("marked")};
        static inline const PropertyKey sortedIndex{QStringLiteral("sortedIndex")};
        static inline const PropertyKey date{QStringLiteral("date")};
        static inline const PropertyKey frequency{QStringLiteral("frequency")};
        static inline const PropertyKey iterations{QStringLiteral("iterations")};
        static inline const PropertyKey alarmType{QStringLiteral("alarmType")};
        static inline const PropertyKey alarmInterval{QStringLiteral("alarmInterval")};
        static inline const PropertyKey alarmEmail{QStringLiteral("alarmEmail")};
        static inline const PropertyKey alarmPath{QStringLiteral("alarmPath")};
        static inline const PropertyKey alarmSound{QStringLiteral("alarmSound")};
        static inline const PropertyKey calendar{QStringLiteral("calendar")};
        static inline const PropertyKey scheduledTransactions{QStringLiteral("scheduledTransactions")};
        static inline const PropertyKey dateOfLastOccurrence{QStringLiteral("dateOfLastOccurrence")};
    };
    static inline const QString EntityName = QStringLiteral("CalendarEvent");

    // Recurrence codes.
    static constexpr FourCharCode None = fourCC("None");
    static constexpr FourCharCode Weekly = fourCC("Wkly");
    static constexpr FourCharCode Biweekly = fourCC("BiWk");
    static constexpr FourCharCode TwiceMonthly = fourCC("TwMn");
    static constexpr FourCharCode FourWeeks = fourCC("4Wks");
    static constexpr FourCharCode Monthly = fourCC("Mnth");
    static constexpr FourCharCode Bimonthly = fourCC("BiMn");
    static constexpr FourCharCode Quarterly = fourCC("Qrtr");
    static constexpr FourCharCode Semiannual = fourCC("SmAn");
    static constexpr FourCharCode Annual = fourCC("Annl");

    // A step is a number of months or of days, never both.
    struct Step {
        int months = 0;
        int days = 0;
    };
    // Nothing for 'None' and any code the table lacks.
    static std::optional<Step> stepForFrequency(FourCharCode frequency);
    // The codes with the titles the user picks them by, 'None' first, then by the length of their steps.
    static QList<std::pair<FourCharCode, QString>> titledFrequencies();
    // The title of a code; a code without a step reads as 'None'.
    static QString titleForFrequency(FourCharCode frequency);

    using ManagedObject::ManagedObject;

    QString name() const { return primitive<QString>(Key::name); }
    void setName(const QString& name);
    QString userDescription() const { return primitive<QString>(Key::userDescription); }
    void setUserDescription(const QString& description);
    QString explanation() const { return userDescription(); }
    void setExplanation(const QString& explanation) { setUserDescription(explanation); }
    QVariant comments() const { return primitiveValueForKey(Key::comments); }
    void setComments(const QVariant& comments);
    QColor highlightColour() const { return primitive<QColor>(Key::highlightColour); }
    void setHighlightColour(const QColor& colour);
    bool marked() const { return primitive<bool>(Key::marked); }
    void setMarked(bool marked);
    int sortedIndex() const { return primitive<int>(Key::sortedIndex); }
    void setSortedIndex(int index);
    // The next occurrence still to be entered.
    QDateTime date() const { return primitive<QDateTime>(Key::date); }
    void setDate(const QDateTime& date);
    FourCharCode frequency() const { return primitive<FourCharCode>(Key::frequency); }
    void setFrequency(FourCharCode frequency);
    int iterations() const { return primitive<int>(Key::iterations); }
    void setIterations(int iterations);
    // The alarm attributes are stored and copied; nothing raises an alarm from them.
    FourCharCode alarmType() const { return primitive<FourCharCode>(Key::alarmType); }
    void setAlarmType(FourCharCode type);
    float alarmInterval() const { return float(primitive<double>(Key::alarmInterval)); }
    void setAlarmInterval(float interval);
    QString alarmEmail() const { return primitive<QString>(Key::alarmEmail); }
    void setAlarmEmail(const QString& email);
    QString alarmPath() const { return primitive<QString>(Key::alarmPath); }
    void setAlarmPath(const QString& path);
    QString alarmSound() const { return primitive<QString>(Key::alarmSound); }
    void setAlarmSound(const QString& sound);

    Calendar* calendar() const;
    void setCalendar(Calendar* calendar);
    QList<ScheduledTransaction*> scheduledTransactions() const;
    void setScheduledTransactions(const QList<ScheduledTransaction*>& legs);
    void addScheduledTransactionsObject(ScheduledTransaction* leg);
    void removeScheduledTransactionsObject(ScheduledTransaction* leg);

    // One step after (ascending) or before the date, in local calendar arithmetic keeping the time of day; the
    // same instant for a frequency without a step; invalid when the calendar cannot give it. Raises on an
    // invalid date.
    QDateTime nextOccurrenceRelativeToDate(const QDateTime& date, bool ascending) const;
    // Strictly after date, or invalid: no date, no occurrences left, no step, or past the calendar.
    QDateTime dateOfNextOccurrence() const;
    // One step before date (the date itself without a step); invalid without a date.
    QDateTime dateOfPreviousOccurrence() const;
    // The date advanced iterations - 1 steps; invalid without a date or when the series leaves the calendar.
    QDateTime dateOfLastOccurrence() const;
    // Counts the occurrences from date up to and including the last date; 0 (which deletes the event) without
    // either date or when the last date is earlier.
    void setDateOfLastOccurrence(const QDateTime& lastDate);
    // After an occurrence is entered: the date moves one step and the count drops by one; a series that cannot
    // advance ends (count 0).
    void updateDateOfNextOccurrence();

    // Hooks of the setters.
    void didSetDate(const QDateTime& oldDate);
    void didSetFrequency(FourCharCode oldFrequency);
    void didSetIterations(int oldIterations);
    // The legs show the text as their explanation, so it is that key they announce.
    void didSetUserDescription(const QString& oldDescription);

    static const KeyValueTable& staticKeyTable();
    const KeyValueTable& keyTable() const override { return staticKeyTable(); }
    const EntityConventions& conventions() const override;
};

} // namespace wf
