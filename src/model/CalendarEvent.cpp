/*
 * Turns a recurrence code into a step of months or days and walks a series of dates with it, one
 * step at a time. The date, the frequency and the count of occurrences are tied together by hooks
 * that the setters name: a hook may call another setter, whose own hook then runs, and a count of
 * 0 ends in the deletion of the event. The last date is not stored but worked out from those three
 * values, and setting it comes down to setting the count. Changes of date or text are also
 * announced on the legs.
 */
#include "model/CalendarEvent.h"

#include "model/Calendar.h"
#include "model/CalendarArithmetic.h"
#include "model/ScheduledTransaction.h"
#include "platform/core/Exception.h"
#include "platform/core/KeyValueTable.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SetterOrder.h"

#include <QCoreApplication>

namespace wf {

namespace {
// More steps than any series can take before it leaves the calendar (the shortest step is 7 days).
constexpr qint64 MaxSteps = 10000LL * 366 / 7 + 1;
} // namespace

// The one place that decides whether a code recurs: the other methods treat an empty result as a
// single occurrence. A new code needs a case here as well as a title in titledFrequencies, or it
// counts as one that does not recur.
std::optional<CalendarEvent::Step> CalendarEvent::stepForFrequency(FourCharCode frequency) {
    switch (frequency) {
    case Weekly:
        return Step{0, 7};
    case Biweekly:
        return Step{0, 14};
    case TwiceMonthly:
        return Step{0, 15}; // a fixed 15 days, not half a month
    case FourWeeks:
        return Step{0, 28};
    case Monthly:
        return Step{1, 0};
    case Bimonthly:
        return Step{2, 0};
    case Quarterly:
        return Step{3, 0};
    case Semiannual:
        return Step{6, 0};
    case Annual:
        return Step{12, 0};
    default:
        return std::nullopt;
    }
}

// The titles are translated on each call, so they follow the translator installed at that moment.
// 'None' has to stay first, because titleForFrequency falls back on the first entry.
QList<std::pair<FourCharCode, QString>> CalendarEvent::titledFrequencies() {
    auto tr = [](const char* text) { return QCoreApplication::translate("CalendarEvent", text); };
    return {{None, tr("None")},
            {Weekly, tr("Weekly")},
            {Biweekly, tr("Every Two Weeks")},
            {TwiceMonthly, tr("Twice a Month")},
            {FourWeeks, tr("Every Four Weeks")},
            {Monthly, tr("Monthly")},
            {Bimonthly, tr("Every Two Months")},
            {Quarterly, tr("Quarterly")},
            {Semiannual, tr("Twice a Year")},
            {Annual, tr("Yearly")}};
}

QString CalendarEvent::titleForFrequency(FourCharCode frequency) {
    const QList<std::pair<FourCharCode, QString>> titles = titledFrequencies();
    for (const auto& [code, title] : titles)
        if (code == frequency)
            return title;
    // Reached for a code the list lacks, such as 0.
    return titles.first().second;
}

void CalendarEvent::setName(const QString& name) { SetterOrder::set(this, Key::name, name, Posting::None); }
void CalendarEvent::setUserDescription(const QString& description) {
    SetterOrder::set(this, Key::userDescription, description, Posting::None, nullptr,
                     &CalendarEvent::didSetUserDescription);
}
void CalendarEvent::setComments(const QVariant& comments) {
    SetterOrder::set(this, Key::comments, comments, Posting::None);
}
void CalendarEvent::setHighlightColour(const QColor& colour) {
    // An invalid colour is stored as an absent value, so clearing the colour leaves no QColor
    // behind.
    SetterOrder::set(this, Key::highlightColour, colour.isValid() ? QVariant(colour) : QVariant(), Posting::None);
}
void CalendarEvent::setMarked(bool marked) { SetterOrder::set(this, Key::marked, marked, Posting::None); }
void CalendarEvent::setSortedIndex(int index) { SetterOrder::set(this, Key::sortedIndex, index, Posting::None); }
// The hook passes the change on to the legs, which share this date.
void CalendarEvent::setDate(const QDateTime& date) {
    SetterOrder::set(this, Key::date, date, Posting::None, nullptr, &CalendarEvent::didSetDate);
}
void CalendarEvent::setFrequency(FourCharCode frequency) {
    SetterOrder::set(this, Key::frequency, frequency, Posting::None, nullptr, &CalendarEvent::didSetFrequency);
}
// Setting 0 deletes the event through the hook, so a caller must check isDeleted() before going on
// with it.
void CalendarEvent::setIterations(int iterations) {
    SetterOrder::set(this, Key::iterations, iterations, Posting::None, nullptr, &CalendarEvent::didSetIterations);
}
void CalendarEvent::setAlarmType(FourCharCode type) { SetterOrder::set(this, Key::alarmType, type, Posting::None); }
// Stored as a double holding the float, so 1.5 reads back as 1.5 and 0.1 as the float 0.1.
void CalendarEvent::setAlarmInterval(float interval) {
    SetterOrder::set(this, Key::alarmInterval, double(interval), Posting::None);
}
void CalendarEvent::setAlarmEmail(const QString& email) {
    SetterOrder::set(this, Key::alarmEmail, email, Posting::None);
}
void CalendarEvent::setAlarmPath(const QString& path) { SetterOrder::set(this, Key::alarmPath, path, Posting::None); }
void CalendarEvent::setAlarmSound(const QString& sound) {
    SetterOrder::set(this, Key::alarmSound, sound, Posting::None);
}

Calendar* CalendarEvent::calendar() const { return primitive<Calendar*>(Key::calendar); }
void CalendarEvent::setCalendar(Calendar* calendar) { SetterOrder::set(this, Key::calendar, calendar, Posting::None); }
QList<ScheduledTransaction*> CalendarEvent::scheduledTransactions() const {
    return membersForKey<ScheduledTransaction>(Key::scheduledTransactions);
}
void CalendarEvent::setScheduledTransactions(const QList<ScheduledTransaction*>& legs) {
    setMembersForKey(Key::scheduledTransactions, legs);
}
void CalendarEvent::addScheduledTransactionsObject(ScheduledTransaction* leg) {
    addObjectForKey(Key::scheduledTransactions, leg);
}
void CalendarEvent::removeScheduledTransactionsObject(ScheduledTransaction* leg) {
    removeObjectForKey(Key::scheduledTransactions, leg);
}

QDateTime CalendarEvent::nextOccurrenceRelativeToDate(const QDateTime& aDate, bool ascending) const {
    // Callers that may hold no date test it first, since this raises instead of returning an
    // invalid date.
    if (!aDate.isValid())
        assertionFailed("aDate", __FILE__, __LINE__);
    const std::optional<Step> step = stepForFrequency(frequency());
    if (!step)
        return aDate;
    const int sign = ascending ? 1 : -1;
    // A step has either months or days, so a nonzero month count settles the choice. Quarterly
    // going back gives addMonths(aDate, -3); Biweekly going forward gives addDays(aDate, 14).
    return step->months ? CalendarArithmetic::addMonths(aDate, sign * step->months)
                        : CalendarArithmetic::addDays(aDate, sign * step->days);
}

QDateTime CalendarEvent::dateOfNextOccurrence() const {
    const QDateTime current = date();
    // A count of 1 still gives a next date, although the occurrence at date is then the last one;
    // it is the count of 0 set afterwards that ends the series.
    if (!current.isValid() || iterations() < 1 || !stepForFrequency(frequency()))
        return {};
    const QDateTime next = nextOccurrenceRelativeToDate(current, true);
    // Requiring a strictly later date keeps a series from standing still on the same moment.
    return next.isValid() && next > current ? next : QDateTime();
}

QDateTime CalendarEvent::dateOfPreviousOccurrence() const {
    const QDateTime current = date();
    if (!current.isValid())
        return {};
    return nextOccurrenceRelativeToDate(current, false);
}

QDateTime CalendarEvent::dateOfLastOccurrence() const {
    QDateTime last = date();
    if (!last.isValid())
        return {};
    if (!stepForFrequency(frequency()))
        return last;
    // Widened before the subtraction, so that the smallest int cannot overflow. Weekly from 1
    // March with a count of 3 takes 2 steps and gives 15 March; a count of 0 gives -1, the loop
    // does not run and the date itself is returned.
    const qint64 steps = qint64(iterations()) - 1;
    // Such a count would run past the calendar in any case, so the answer is known without looping
    // up to two billion times. The limit works out at 522858.
    if (steps > MaxSteps)
        return {};
    // Step by step: each month step starts from the previous result, as the timer's entries do.
    for (qint64 i = 0; i < steps && last.isValid(); ++i)
        last = nextOccurrenceRelativeToDate(last, true);
    return last;
}

// The inverse of dateOfLastOccurrence, except that a date between two occurrences is rounded down.
// Weekly from 1 March with a last date of 20 March counts 1, 8 and 15 March and sets 3, after
// which the last occurrence reads as 15 March.
void CalendarEvent::setDateOfLastOccurrence(const QDateTime& lastDate) {
    const QDateTime first = date();
    if (!lastDate.isValid() || !first.isValid()) {
        setIterations(0);
        return;
    }
    if (!stepForFrequency(frequency())) {
        // Without a step the loop below would never move on, so the single occurrence is either
        // within the limit or not.
        setIterations(lastDate >= first ? 1 : 0);
        return;
    }
    int count = 0;
    // The comparison includes the time of day: an occurrence at 09:00 is not counted when the last
    // date is midnight of the same day.
    for (QDateTime d = first; d.isValid() && lastDate >= d && count < MaxSteps; ++count) {
        const QDateTime next = nextOccurrenceRelativeToDate(d, true);
        // A step that fails or does not move forward makes d invalid, which ends the loop with the
        // current occurrence already counted.
        d = next.isValid() && next > d ? next : QDateTime();
    }
    setIterations(count);
}

void CalendarEvent::updateDateOfNextOccurrence() {
    if (stepForFrequency(frequency())) {
        // Worked out while the old date and count are still in place, since it reads both.
        const QDateTime next = dateOfNextOccurrence();
        if (!next.isValid()) {
            setIterations(0);
            return;
        }
        // The date moves before the count drops, because a count of 0 deletes the event. Weekly on
        // 1 March with 3 left becomes 8 March with 2 left, so the last occurrence stays 15 March.
        setDate(next);
        // Setting the date runs a hook that notifies the legs, and the event may be gone
        // afterwards; its count is then left alone.
        if (isDeleted())
            return;
        setIterations(iterations() - 1);
    } else {
        setIterations(0);
    }
}

void CalendarEvent::didSetDate(const QDateTime&) {
    // The list is taken once and used by both loops, so each leg that was told of the start of the
    // change is also told of its end.
    const QList<ScheduledTransaction*> legs = scheduledTransactions();
    for (ScheduledTransaction* leg : legs)
        leg->willChangeValueForKey(ScheduledTransaction::Key::date);
    for (ScheduledTransaction* leg : legs)
        leg->didChangeValueForKey(ScheduledTransaction::Key::date);
}

// Without recurrence just one occurrence remains. The nested call ends there, since a count of 1
// triggers nothing in didSetIterations.
void CalendarEvent::didSetFrequency(FourCharCode) {
    if (frequency() == None)
        setIterations(1);
}

// Keeps the count and the frequency in agreement from the other side: several occurrences need a
// step, so 'None' with a count of 5 becomes Monthly. That cannot loop, as didSetFrequency acts on
// 'None' alone. The count is read back from the event because the argument is the old value.
void CalendarEvent::didSetIterations(int) {
    const int count = iterations();
    if (count >= 2 && frequency() == None)
        setFrequency(Monthly);
    // The deletion is part of the change that caused it, so undoing that change brings the schedule back.
    if (count == 0 && !isDeleted())
        managedObjectContext()->deleteObject(this);
}

void CalendarEvent::didSetUserDescription(const QString&) {
    // Paired over one list in the same way as in didSetDate.
    const QList<ScheduledTransaction*> legs = scheduledTransactions();
    for (ScheduledTransaction* leg : legs)
        leg->willChangeValueForKey(ScheduledTransaction::Key::explanation);
    for (ScheduledTransaction* leg : legs)
        leg->didChangeValueForKey(ScheduledTransaction::Key::explanation);
}

const KeyValueTable& CalendarEvent::staticKeyTable() {
    using E = CalendarEvent;
    constexpr KeyNotification M = KeyNotification::Manual;
    // Built once, on the first call, on top of the table of ManagedObject. The dependencies must
    // name what the getters read: explanation returns userDescription, and dateOfLastOccurrence is
    // computed from date, frequency and iterations.
    static const KeyTable<E> table =
        KeyTable<E>(&ManagedObject::staticKeyTable())
            .property(Key::name, &E::name, &E::setName, M)
            .property(Key::userDescription, &E::userDescription, &E::setUserDescription, M)
            .property(Key::explanation, &E::explanation, &E::setExplanation, M)
            .property(Key::comments, &E::comments, &E::setComments, M)
            .property(Key::highlightColour, &E::highlightColour, &E::setHighlightColour, M)
            .property(Key::marked, &E::marked, &E::setMarked, M)
            .property(Key::sortedIndex, &E::sortedIndex, &E::setSortedIndex, M)
            .property(Key::date, &E::date, &E::setDate, M)
            .property(Key::frequency, &E::frequency, &E::setFrequency, M)
            .property(Key::iterations, &E::iterations, &E::setIterations, M)
            .property(Key::alarmType, &E::alarmType, &E::setAlarmType, M)
            .property(Key::alarmInterval, &E::alarmInterval, &E::setAlarmInterval, M)
            .property(Key::alarmEmail, &E::alarmEmail, &E::setAlarmEmail, M)
            .property(Key::alarmPath, &E::alarmPath, &E::setAlarmPath, M)
            .property(Key::alarmSound, &E::alarmSound, &E::setAlarmSound, M)
            .property(Key::calendar, &E::calendar, &E::setCalendar, M)
            .property(Key::dateOfLastOccurrence, &E::dateOfLastOccurrence, &E::setDateOfLastOccurrence, M)
            .dependsOn(Key::explanation, {Key::userDescription})
            .dependsOn(Key::dateOfLastOccurrence, {Key::date, Key::frequency, Key::iterations});
    return table;
}

const EntityConventions& CalendarEvent::conventions() const {
    // The default for frequency has to be the code 'None' and not 0: both lack a step, but the
    // hooks compare with 'None' itself.
    static const EntityConventions c =
        EntityConventions()
            .cached(
                {Key::alarmInterval, Key::alarmType, Key::frequency, Key::iterations, Key::marked, Key::sortedIndex})
            .companion(Key::comments, Key::commentsData, ArchivedCompanion::Kind::RichText)
            .companion(Key::highlightColour, Key::highlightColourData, ArchivedCompanion::Kind::Colour)
            .nilDefault(Key::alarmInterval, 0.0)
            .nilDefault(Key::alarmType, None)
            .nilDefault(Key::frequency, None)
            .nilDefault(Key::iterations, 0)
            .nilDefault(Key::marked, false)
            .nilDefault(Key::sortedIndex, 0);
    return c;
}

} // namespace wf
