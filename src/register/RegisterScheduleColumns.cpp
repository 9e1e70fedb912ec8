/*
 * Shows and edits how a scheduled transaction repeats: its frequency, its number of occurrences
 * and the date of its last one. One column class serves all three, and m_part picks the case. read
 * turns typed text into a value or a message for the user, and commit writes such a value to the
 * leg's calendar event. A leg with no event shows nothing, is not editable and is left alone by
 * commit.
 */
#include "foundation/CalendarDateFormatter.h"
#include "model/CalendarEvent.h"
#include "model/ScheduledTransaction.h"
#include "platform/core/Exception.h"
#include "register/RegisterColumnHelpers.h"
#include "register/RegisterColumnKinds.h"

namespace wf {

using namespace registercolumn;

namespace {

CalendarEvent* eventOf(ManagedObject* leg) {
    auto* scheduled = dynamic_cast<ScheduledTransaction*>(leg);
    return scheduled ? scheduled->calendarEvent() : nullptr;
}

// Never returns, so a refused date leaves the event unchanged: the check comes before its setters.
[[noreturn]] void refuse(const QString& reason) { Exception::raise(ExceptionName::InvalidArgument, reason); }

} // namespace

QVariant ScheduleColumn::value(ManagedObject* leg, OutlineItem&) const {
    CalendarEvent* event = eventOf(leg);
    if (!event)
        return {};
    switch (m_part) {
    case Frequency:
        return CalendarEvent::titleForFrequency(event->frequency());
    case Occurrences:
        return event->iterations();
    case LastOccurrence:
        return event->dateOfLastOccurrence();
    }
    return {};
}

bool ScheduleColumn::isEditable(ManagedObject* leg) const { return eventOf(leg) != nullptr; }

RegisterColumn::Reading ScheduleColumn::read(const QString& text) const {
    const QString trimmed = text.trimmed();
    switch (m_part) {
    case Frequency: {
        QStringList titles;
        for (const auto& [code, title] : CalendarEvent::titledFrequencies()) {
            // Case is ignored here, but the title returned is spelt as in the list, because commit
            // compares titles exactly.
            if (title.compare(trimmed, Qt::CaseInsensitive) == 0)
                return {title, {}};
            titles << title;
        }
        return {{}, tr("Choose how often it repeats: %1.").arg(titles.join(QStringLiteral(", ")))};
    }
    case Occurrences: {
        bool ok = false;
        const int count = trimmed.toInt(&ok);
        // ok is also false for empty text, a fraction such as 2.5 and a number too large for an
        // int.
        if (!ok || count < 1)
            return {{}, tr("Type how many times it is entered: a whole number of 1 or more.")};
        return {count, {}};
    }
    case LastOccurrence:
        return DateColumn::readDate(text);
    }
    return {};
}

void ScheduleColumn::commit(const QVariant& value, ManagedObject* leg, OutlineItem&) const {
    CalendarEvent* event = eventOf(leg);
    if (!event || isEmptyValue(value))
        return;
    switch (m_part) {
    case Frequency:
        for (const auto& [code, title] : CalendarEvent::titledFrequencies())
            if (title == value.toString())
                event->setFrequency(code);
        return;
    case Occurrences:
        event->setIterations(value.toInt());
        return;
    case LastOccurrence:
        commitLastOccurrence(value.toDateTime().date(), event);
        return;
    }
}

void ScheduleColumn::commitLastOccurrence(const QDate& day, CalendarEvent* event) const {
    // The next occurrence supplies both the earliest day allowed and the time of day; without a
    // valid one nothing is stored.
    const QDateTime first = event->date();
    if (!first.isValid() || !day.isValid())
        return;
    // The series ends on that day, at the time of day its occurrences fall.
    if (day < first.date())
        refuse(tr("The last occurrence cannot come before the next one, on %1.")
                   .arg(CalendarDateFormatter::shortSystemDateFormatter().stringForObjectValue(first)));
    QDateTime last = first;
    // With the next occurrence on 5 March at 09:30 and 5 June as day, last becomes 5 June at
    // 09:30. A non-repeating event then turns monthly, while 5 March as day would leave its
    // frequency alone.
    last.setDate(day);
    // A series that does not repeat and is to end later repeats monthly, as a count of two or more makes it.
    if (day > first.date() && !CalendarEvent::stepForFrequency(event->frequency()))
        event->setFrequency(CalendarEvent::Monthly);
    event->setDateOfLastOccurrence(last);
}

QStringList ScheduleColumn::completions() const {
    QStringList titles;
    if (m_part == Frequency)
        for (const auto& [code, title] : CalendarEvent::titledFrequencies())
            titles << title;
    return titles;
}

} // namespace wf
