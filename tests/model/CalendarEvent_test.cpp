/*
 * Checks repeating calendar events: how a frequency code steps a date forward and back, how the
 * count of remaining occurrences runs down, and how an event deletes itself and its legs when the
 * series ends. The fixture builds events in a set of ledger books and imitates the timer that
 * enters due occurrences. Advancing an event can delete it, so the tests take its legs beforehand
 * and check for deletion before reading it again. Further tests cover undoing such a deletion, the
 * notices sent to legs, and saving and reopening.
 */
#include "foundation/FourCharCodeFormatting.h"
#include "model/Calendar.h"
#include "model/CalendarEvent.h"
#include "model/ScheduledTransaction.h"
#include "platform/core/Exception.h"
#include "platform/core/UndoManager.h"
#include "platform/store/FetchRequest.h"
#include "support/LedgerBooks.h"
#include "support/LocalTime.h"
#include "support/TemporaryDocument.h"

#include <gtest/gtest.h>
#include <limits>

using namespace wf;
using namespace wf::test;

namespace {

// Local time is New York's, whose years have daylight-saving changes.
class CalendarEventTest : public ::testing::Test {
protected:
    // The event helper links events to this calendar, so it has to exist, attached to the library,
    // before a test body runs.
    void SetUp() override {
        calendar = books.context->insert<Calendar>(Calendar::EntityName);
        books.library->addCalendarsObject(calendar);
    }
    // Made the way the register and the import make events: date, then frequency, then iterations.
    CalendarEvent* event(const QDateTime& date, FourCharCode frequency, int iterations, int legs = 0) {
        auto* e = books.context->insert<CalendarEvent>(CalendarEvent::EntityName);
        e->setCalendar(calendar);
        e->setDate(date);
        // The order matters because each setter can change the other value: 'None' resets the
        // count to 1, and a count above 1 on a 'None' event turns it monthly. Setting the count
        // last lets a repeating event keep the number passed in.
        e->setFrequency(frequency);
        e->setIterations(iterations);
        for (int i = 0; i < legs; ++i) {
            auto* leg = books.context->insert<ScheduledTransaction>(ScheduledTransaction::EntityName);
            // The first leg is the main one and those after it are subordinate.
            leg->setSubordinate(i > 0);
            leg->setCalendarEvent(e);
        }
        return e;
    }

    // What the calendar timer does: every event whose date has come is entered once per due occurrence, and
    // the loop stops when the event is gone.
    static int enterDue(CalendarEvent* e, const QDateTime& now) {
        int entered = 0;
        // Deletion is tested first because the update in the previous pass may have removed the
        // event. An event due exactly now counts as due. The limit of 1000 entries stops a series
        // with a positive count that would run on.
        while (!e->isDeleted() && e->date().isValid() && e->date() <= now && entered < 1000) {
            // Counted before the update, which lowers the count or deletes the event, so the last
            // occurrence is included.
            if (e->iterations() > 0)
                ++entered;
            e->updateDateOfNextOccurrence();
        }
        return entered;
    }

    // Set before the books are made and released after them, so the dates in the books and the
    // expected ones share one zone.
    ScopedTimeZone zone{"America/New_York"};
    LedgerBooks books;
    Calendar* calendar = nullptr;
};

// Week-based codes and 'TwMn' add fixed days, the latter 15: 1 March gives 16 March. The others
// add months and fall back to the month's last day where needed, so 31 January gives 29 February
// in the leap year 2008, and 29 February gives 28 February a year later.
TEST_F(CalendarEventTest, FrequenciesStepByDaysOrMonthsKeepingTheTimeOfDay) {
    struct Case {
        FourCharCode frequency;
        QDateTime date;
        QDateTime next;
        QDateTime previous;
    };
    const QDateTime jan31 = local(2008, 1, 31, 10);
    const QList<Case> cases = {
        {fourCC("Wkly"), local(2008, 6, 10, 10), local(2008, 6, 17, 10), local(2008, 6, 3, 10)},
        {fourCC("BiWk"), local(2008, 6, 10, 10), local(2008, 6, 24, 10), local(2008, 5, 27, 10)},
        {fourCC("TwMn"), local(2008, 3, 1, 10), local(2008, 3, 16, 10), local(2008, 2, 15, 10)},
        {fourCC("4Wks"), local(2008, 3, 1, 10), local(2008, 3, 29, 10), local(2008, 2, 2, 10)},
        {fourCC("Mnth"), jan31, local(2008, 2, 29, 10), local(2007, 12, 31, 10)},
        {fourCC("BiMn"), jan31, local(2008, 3, 31, 10), local(2007, 11, 30, 10)},
        {fourCC("Qrtr"), jan31, local(2008, 4, 30, 10), local(2007, 10, 31, 10)},
        {fourCC("SmAn"), jan31, local(2008, 7, 31, 10), local(2007, 7, 31, 10)},
        {fourCC("Annl"), local(2008, 2, 29, 10), local(2009, 2, 28, 10), local(2007, 2, 28, 10)},
        // Across the spring change the wall-clock time stays.
        {fourCC("Wkly"), local(2008, 3, 5, 10), local(2008, 3, 12, 10), local(2008, 2, 27, 10)},
    };
    for (const Case& c : cases) {
        CalendarEvent* e = event(c.date, c.frequency, 3);
        // The step from a given date and the event's own next date must agree. The count of 3
        // leaves the event further occurrences to report.
        EXPECT_EQ(e->nextOccurrenceRelativeToDate(c.date, true), c.next) << dateText(c.date);
        EXPECT_EQ(e->dateOfNextOccurrence(), c.next) << dateText(c.date);
        EXPECT_EQ(e->dateOfPreviousOccurrence(), c.previous) << dateText(c.date);
    }
    // The series: 1 March, 16 March, 31 March.
    EXPECT_EQ(event(local(2008, 3, 1), fourCC("TwMn"), 3)->dateOfLastOccurrence(), local(2008, 3, 31));
    // Month steps start from the previous result: 31 January, 29 February, 29 March.
    EXPECT_EQ(event(jan31, fourCC("Mnth"), 3)->dateOfLastOccurrence(), local(2008, 3, 29, 10));
}

// The count includes the current date, so 3 weekly occurrences from 10 June end on 24 June. Two
// updates move the date to 17 and then 24 June with 1 left, and the third has nothing to advance
// to and deletes the event.
TEST_F(CalendarEventTest, AWeeklySeriesAdvancesAndThenDeletesItselfWithItsLegs) {
    CalendarEvent* e = event(local(2008, 6, 10, 10), fourCC("Wkly"), 3, 2);
    // Taken while the event still exists, so the legs can be checked after the deletion.
    const QList<ScheduledTransaction*> legs = e->scheduledTransactions();
    EXPECT_EQ(e->dateOfLastOccurrence(), local(2008, 6, 24, 10));
    e->updateDateOfNextOccurrence();
    EXPECT_EQ(e->date(), local(2008, 6, 17, 10));
    EXPECT_EQ(e->iterations(), 2);
    // Found by stepping back from the current date, 17 June less 7 days, not from a stored
    // history.
    EXPECT_EQ(e->dateOfPreviousOccurrence(), local(2008, 6, 10, 10));
    e->updateDateOfNextOccurrence();
    EXPECT_FALSE(e->isDeleted());
    e->updateDateOfNextOccurrence();
    EXPECT_TRUE(e->isDeleted());
    for (ScheduledTransaction* leg : legs)
        EXPECT_TRUE(leg->isDeleted());
}

// The two values must never contradict each other: more than one occurrence needs a step, and
// 'None' allows just one. Whichever is set last wins and the other is adjusted.
TEST_F(CalendarEventTest, HooksKeepFrequencyAndIterationsConsistent) {
    CalendarEvent* none = event(local(2008, 6, 10), fourCC("None"), 1);
    none->setIterations(3);
    EXPECT_EQ(none->frequency(), fourCC("Mnth"));
    CalendarEvent* monthly = event(local(2008, 6, 10), fourCC("Mnth"), 5);
    monthly->setFrequency(fourCC("None"));
    EXPECT_EQ(monthly->iterations(), 1);
    // Negative counts do nothing, and such an event has no next occurrence but still a previous one.
    CalendarEvent* negative = event(local(2008, 6, 10), fourCC("Wkly"), -2);
    EXPECT_FALSE(negative->isDeleted());
    EXPECT_FALSE(negative->dateOfNextOccurrence().isValid());
    EXPECT_EQ(negative->dateOfPreviousOccurrence(), local(2008, 6, 3));
    // Clearing the frequency gives 'None' (so one occurrence); clearing the count deletes the event.
    CalendarEvent* cleared = event(local(2008, 6, 10), fourCC("Wkly"), 4);
    cleared->setValueForKey(QVariant(), CalendarEvent::Key::frequency);
    EXPECT_EQ(cleared->frequency(), fourCC("None"));
    EXPECT_EQ(cleared->iterations(), 1);
    // Comes last because it deletes the event, after which its attributes are no longer worth
    // reading.
    cleared->setValueForKey(QVariant(), CalendarEvent::Key::iterations);
    EXPECT_TRUE(cleared->isDeleted());
}

TEST_F(CalendarEventTest, LastOccurrenceCountsTheSeriesUpToTheDate) {
    const QDateTime start = local(2008, 6, 10, 10);
    struct Case {
        FourCharCode frequency;
        QDateTime last;
        int iterations; // 0: the event is deleted
    };
    // The count is the number of steps that fit, plus one for the first date. From 10 June to 24
    // June at 10:00 are 14 days, so 14 / 7 + 1 = 3, and 30 June gives the same because the next
    // date would be 1 July. One second before the start leaves no occurrence, and an invalid date
    // none either.
    const QList<Case> cases = {
        {fourCC("Wkly"), start, 1},
        {fourCC("Wkly"), start.addSecs(-1), 0},
        {fourCC("Wkly"), local(2008, 6, 24, 10), 3},
        {fourCC("Wkly"), local(2008, 6, 30), 3},
        {fourCC("Wkly"), QDateTime(), 0},
        // Without a step the series is the date alone.
        {fourCC("None"), local(2030, 1, 1), 1},
        {fourCC("Junk"), local(2030, 1, 1), 1},
        {fourCC("Junk"), start.addSecs(-1), 0},
        // A last date past the calendar counts the occurrences up to its end.
        {fourCC("Annl"), local(9999, 12, 31), 9999 - 2008 + 1},
    };
    for (const Case& c : cases) {
        CalendarEvent* e = event(start, fourCC("Wkly"), 5);
        // Changed after creation, so the row's frequency meets an event that already has 5
        // occurrences. The last date then has to replace whatever count is left.
        e->setFrequency(c.frequency);
        e->setDateOfLastOccurrence(c.last);
        if (c.iterations == 0) {
            EXPECT_TRUE(e->isDeleted()) << dateText(c.last);
        } else {
            ASSERT_FALSE(e->isDeleted()) << dateText(c.last);
            EXPECT_EQ(e->iterations(), c.iterations) << dateText(c.last);
        }
    }
}

// 10 January, February, March and April have come by 20 April, so 4 are entered, 12 - 4 = 8 remain
// and the event waits at 10 May.
TEST_F(CalendarEventTest, TheTimerEntersEachMissedOccurrenceOnce) {
    CalendarEvent* e = event(local(2008, 1, 10, 9), fourCC("Mnth"), 12, 2);
    EXPECT_EQ(enterDue(e, local(2008, 4, 20, 12)), 4);
    EXPECT_EQ(e->date(), local(2008, 5, 10, 9));
    EXPECT_EQ(e->iterations(), 8);
    EXPECT_EQ(e->dateOfPreviousOccurrence(), local(2008, 4, 10, 9));
}

// A count alone must not keep an event alive. When the frequency has no step, or the next date
// leaves the calendar, the current occurrence is entered and the event is deleted, however many
// remain.
TEST_F(CalendarEventTest, SeriesThatCannotAdvanceEnd) {
    struct Case {
        FourCharCode frequency;
        QDateTime date;
        int iterations;
        int entered;
    };
    const int max = std::numeric_limits<int>::max();
    // From 15 November 9999 a monthly series still has December, hence 2 entries. The 'None' row
    // uses a count of 1, since a higher one would make it monthly.
    const QList<Case> cases = {
        {fourCC("None"), local(2008, 6, 10), 1, 1},
        {0, local(2008, 6, 10), 7, 1},
        {fourCC("Junk"), local(2008, 6, 10), max, 1},
        // The step after December 9999 is not in the calendar.
        {fourCC("Mnth"), local(9999, 11, 15), max, 2},
        {fourCC("Annl"), local(9999, 1, 1), 3, 1},
    };
    for (const Case& c : cases) {
        CalendarEvent* e = event(c.date, fourCC("Wkly"), 2);
        e->setFrequency(c.frequency);
        e->setIterations(c.iterations);
        // The last second of year 9999 makes any date within the calendar due, so the loop ends by
        // deletion and not by waiting.
        EXPECT_EQ(enterDue(e, local(9999, 12, 31, 23, 59, 59)), c.entered)
            << stringWithFourCharCode(c.frequency).toStdString();
        EXPECT_TRUE(e->isDeleted());
    }
    // Last-occurrence operations stay bounded for any count.
    CalendarEvent* endless = event(local(2008, 6, 10), fourCC("Wkly"), max);
    // 2^31 weeks are some 41 million years, so there is no such date. Without a step, the last
    // occurrence is the event's own date whatever the count.
    EXPECT_FALSE(endless->dateOfLastOccurrence().isValid());
    endless->setFrequency(fourCC("Junk"));
    endless->setIterations(max);
    EXPECT_EQ(endless->dateOfLastOccurrence(), local(2008, 6, 10));
}

TEST_F(CalendarEventTest, SelfDeletionIsUndoneWithItsCause) {
    for (FourCharCode frequency : {fourCC("None"), fourCC("Junk")}) {
        CalendarEvent* e = event(local(2008, 6, 10, 9), frequency, 1, 2);
        e->setName(QStringLiteral("Rent"));
        const QList<ScheduledTransaction*> legs = e->scheduledTransactions();
        UndoManager* undo = books.context->undoManager();
        // Drops the actions from building the event, and the explicit group gathers everything the
        // timer loop does, so a single undo must bring it all back.
        undo->removeAllActions();
        undo->beginUndoGrouping();
        EXPECT_EQ(enterDue(e, local(2008, 6, 11)), 1);
        undo->endUndoGrouping();
        ASSERT_TRUE(e->isDeleted());
        // The date of a series without a step never moved.
        undo->undo();
        EXPECT_FALSE(e->isDeleted());
        EXPECT_EQ(e->iterations(), 1);
        EXPECT_EQ(e->date(), local(2008, 6, 10, 9));
        // Both sides of the links have to return: the event's calendar and legs, and each leg's
        // event.
        EXPECT_EQ(e->calendar(), calendar);
        EXPECT_EQ(e->scheduledTransactions().size(), 2);
        for (ScheduledTransaction* leg : legs) {
            EXPECT_FALSE(leg->isDeleted());
            EXPECT_EQ(leg->calendarEvent(), e);
        }
    }
}

TEST_F(CalendarEventTest, AMissingDateIsAProgrammingError) {
    CalendarEvent* e = event(local(2008, 6, 10), fourCC("Wkly"), 2);
    try {
        e->nextOccurrenceRelativeToDate(QDateTime(), true);
        // Reached if nothing was raised. Without it the test would pass silently in that case.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.name(), ExceptionName::InternalInconsistency);
        EXPECT_TRUE(error.reason().contains(QStringLiteral("Invalid parameter not satisfying: aDate")));
    }
}

TEST_F(CalendarEventTest, LegsAreToldWhenTheEventsDateOrTextChanges) {
    CalendarEvent* e = event(local(2008, 6, 10), fourCC("Wkly"), 2, 2);
    // Declared before the tokens, so the observers that refer to these counters are removed first.
    // The tokens have to stay alive for the changes below to be counted.
    int dates = 0, explanations = 0;
    std::vector<ObservationToken> tokens;
    for (ScheduledTransaction* leg : e->scheduledTransactions()) {
        tokens.push_back(leg->addObserver(ScheduledTransaction::Key::date, [&](const KeyValueChange&) { ++dates; }));
        tokens.push_back(
            leg->addObserver(ScheduledTransaction::Key::explanation, [&](const KeyValueChange&) { ++explanations; }));
    }
    // One change on the event reaches its two legs once each, hence counts of 2. The legs have no
    // date or text set here and report the event's.
    e->setDate(local(2008, 6, 11));
    e->setExplanation(QStringLiteral("Rent"));
    EXPECT_EQ(dates, 2);
    EXPECT_EQ(explanations, 2);
    EXPECT_EQ(e->scheduledTransactions().first()->explanation(), QStringLiteral("Rent"));
    EXPECT_EQ(e->scheduledTransactions().first()->date(), local(2008, 6, 11));
}

TEST_F(CalendarEventTest, AttributesSurviveSavingAndOpening) {
    TemporaryDocument file;
    {
        CalendarEvent* e = event(local(2008, 6, 10, 10), fourCC("Qrtr"), 4);
        // 1.5 has an exact binary form, so the reopened value can be compared for equality.
        e->setAlarmInterval(1.5f);
        e->setAlarmType(fourCC("Mail"));
        e->setComments(QStringLiteral("Pay the rent"));
        e->setHighlightColour(QColor(Qt::blue));
        calendar->setComments(QStringLiteral("Household"));
        calendar->setActive(true);
        ASSERT_TRUE(file.save(*books.context));
    }
    const auto reopened = file.reopen(LedgerBooks::model());
    ASSERT_TRUE(reopened);
    auto* e = onlyObject<CalendarEvent>(*reopened, CalendarEvent::EntityName);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->alarmInterval(), 1.5f);
    EXPECT_EQ(e->alarmType(), fourCC("Mail"));
    EXPECT_EQ(e->frequency(), fourCC("Qrtr"));
    EXPECT_EQ(e->iterations(), 4);
    EXPECT_EQ(e->date(), local(2008, 6, 10, 10));
    EXPECT_EQ(e->comments().toString(), QStringLiteral("Pay the rent"));
    EXPECT_EQ(e->highlightColour(), QColor(Qt::blue));
    // Stops the test here if the link was lost, before the calendar is dereferenced.
    ASSERT_NE(e->calendar(), nullptr);
    EXPECT_EQ(e->calendar()->comments().toString(), QStringLiteral("Household"));
    EXPECT_TRUE(e->calendar()->active());
}

} // namespace
