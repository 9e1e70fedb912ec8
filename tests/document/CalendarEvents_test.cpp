/*
 * Exercises how a document turns overdue calendar events into journal entries, using GoogleTest.
 * Most tests build a fresh document with a fake interaction and a fixed "now", plant events with
 * legs, call processPendingCalendarEvents and then check the returned count, the stored entries
 * and what became of the event. The pass limit is tested with a scripted event source, first
 * handed straight to the processor and then installed in the document. The last test covers the
 * document's timers, whose intervals come from the shared user defaults.
 */
#include "document/AccountingDocument.h"
#include "document/CalendarEventProcessor.h"
#include "document/CalendarEventSource.h"
#include "model/AccountingLibrary.h"
#include "model/Calendar.h"
#include "model/CalendarEvent.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/ScheduledTransaction.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentFakes.h"
#include "support/ScheduledBooks.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>
#include <optional>

using namespace wf;
using namespace wf::test;

namespace {

// Every due date below is an offset from this instant, so the expected counts don't depend on the
// day the tests run. UTC keeps daylight saving out of the day and month arithmetic.
const QDateTime Now(QDate(2008, 3, 15), QTime(12, 0), Qt::UTC);

// Member order matters: the document is given a pointer to ui and books a reference to the
// document, so each must be constructed before its user. Destruction runs in reverse, which lets
// ui outlive the document.
struct Fixture {
    TestClock clock{Now};
    ScriptedInteraction ui;
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(Document::BinaryTypeName, &ui);
    ScheduledBooks books{*document};
    ObjectContext& context() { return *document->managedObjectContext(); }
    LedgerAccount* account(const QString& name) { return books.account(name); }
    CalendarEvent* event(FourCharCode frequency, int iterations, const QDateTime& date) {
        return books.event(frequency, iterations, date);
    }
    ScheduledTransaction* leg(CalendarEvent* event, LedgerAccount* account, double amount, const QString& name) {
        return books.leg(event, account, amount, name);
    }
    // The fetch request names no sort order, so the entries are sorted by date here to let tests
    // index them oldest first. Entries with equal dates may come out in either order.
    QList<JournalEntry*> entries() {
        QList<JournalEntry*> list;
        for (ManagedObject* o : context().executeFetch(FetchRequest(JournalEntry::EntityName)))
            list << static_cast<JournalEntry*>(o);
        std::sort(list.begin(), list.end(), [](JournalEntry* a, JournalEntry* b) { return a->date() < b->date(); });
        return list;
    }
};

TEST(CalendarEventsTest, AnOverdueMonthlyEventEntersEachMissedOccurrenceOldestFirst) {
    Fixture f;
    LedgerAccount* cash = f.account("Cash");
    LedgerAccount* rent = f.account("Rent");
    // 42 days before 15 March 2008 is 2 February. The monthly series therefore falls on 2
    // February, 2 March and 2 April, and only the first two are due.
    const QDateTime due = Now.addDays(-42);
    CalendarEvent* event = f.event(CalendarEvent::Monthly, 3, due);
    f.leg(event, cash, -900, "Landlord");
    f.leg(event, rent, 900, QString());

    EXPECT_EQ(f.document->processPendingCalendarEvents(), 2);
    const QList<JournalEntry*> entries = f.entries();
    // A fatal check, because the lines below index both entries.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->date(), due);
    EXPECT_EQ(entries[1]->date(), due.addMonths(1));
    // Neither leg carries this text; it matches the name of the account on the second leg.
    EXPECT_EQ(entries[0]->explanation(), "Rent");
    EXPECT_EQ(entries[0]->journal(), f.document->accountingLibrary()->generalJournal());
    ASSERT_EQ(entries[0]->transactions().size(), 2);
    for (LedgerTransaction* leg : entries[0]->transactions())
        EXPECT_EQ(leg->name(), "Landlord") << "a leg without a name takes the primary's";
    // Two of the three iterations were used, leaving one, and the date has moved on to 2 April.
    EXPECT_EQ(event->iterations(), 1);
    EXPECT_EQ(event->date(), due.addMonths(2));
    EXPECT_EQ(f.ui.listed, 2);
    EXPECT_TRUE(f.ui.calls.contains("messages"));
    // The remaining occurrence lies after "now", so a second pass finds nothing due.
    EXPECT_EQ(f.document->processPendingCalendarEvents(), 0);
}

TEST(CalendarEventsTest, UsedUpAndOneTimeEventsEndTheirLoops) {
    Fixture f;
    LedgerAccount* cash = f.account("Cash");
    CalendarEvent* once = f.event(CalendarEvent::None, 1, Now.addDays(-1));
    f.leg(once, cash, 5, "Once");
    // Overdue but with no iterations and no legs, so it is deleted without adding to the count;
    // the 1 below comes from the one-time event alone.
    CalendarEvent* spent = f.event(CalendarEvent::Monthly, 0, Now.addDays(-1));
    EXPECT_EQ(f.document->processPendingCalendarEvents(), 1);
    EXPECT_TRUE(once->isDeleted());
    EXPECT_TRUE(spent->isDeleted());
    EXPECT_EQ(f.entries().size(), 1);
}

// Events kept with no occurrence left, as books saved earlier hold them: the register made its events with a date
// only, and the values stored are read back without the setters' hooks.
TEST(CalendarEventsTest, AnEventKeptWithNoOccurrenceLeftIsEnteredOnceThenGoes) {
    struct Case {
        const char* name;
        std::optional<FourCharCode> frequency; // none: never set
        bool legs;
        int entered;
    } cases[] = {
        {"a date and legs only", std::nullopt, true, 1},
        {"monthly with none left", CalendarEvent::Monthly, true, 1},
        {"nothing to enter", std::nullopt, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        LedgerAccount* cash = f.account("Cash");
        LedgerAccount* rent = f.account("Rent");
        auto* calendar = static_cast<Calendar*>(f.document->accountingLibrary()->objectsForKey("calendars").first());
        // Inserted directly instead of through the fixture's helper, which requires a frequency
        // and an iteration count; here both can stay unset.
        auto* event = f.context().insert<CalendarEvent>(CalendarEvent::EntityName);
        calendar->addCalendarEventsObject(event);
        event->setDate(Now.addDays(-3));
        // Writing the primitive value goes past the setter, whose hooks could otherwise alter the
        // event and spoil the starting state.
        if (c.frequency)
            event->setPrimitiveValueForKey(QVariant::fromValue(quint32(*c.frequency)), CalendarEvent::Key::frequency);
        if (c.legs) {
            f.leg(event, cash, -100, "Landlord");
            f.leg(event, rent, 100, QString());
        }
        f.context().processPendingChanges();
        // Guards the premise of the case: after the pending changes are handled, the event must
        // still have no iterations left.
        ASSERT_EQ(event->iterations(), 0);

        EXPECT_EQ(f.document->processPendingCalendarEvents(), c.entered);
        EXPECT_EQ(f.entries().size(), c.entered);
        EXPECT_EQ(f.ui.listed, c.entered);
        EXPECT_TRUE(event->isDeleted());
        if (c.entered) {
            EXPECT_EQ(f.entries().first()->date(), Now.addDays(-3));
            // One entry puts one leg on the cash account, so a repeated occurrence would show up
            // here as a second transaction.
            EXPECT_EQ(cash->transactions().size(), 1);
        }
        EXPECT_EQ(f.document->processPendingCalendarEvents(), 0) << "entered once";
    }
}

// Events whose dates never move, or that fall due far too often, as damaged data can make them.
class StuckEvents : public CalendarEventSource {
public:
    QList<ManagedObject*> events;
    QHash<ManagedObject*, int> left;
    bool moves = false;
    int entered = 0;
    QList<ManagedObject*> calendarEvents() override { return events; }
    QDateTime date(ManagedObject* e) override {
        // A series that moves is gone once used up, as a real one deletes itself.
        if (moves && left.value(e) <= 0)
            return {};
        // When moving, the sum reduces to "now" minus the iterations left, in days: 1000 left
        // gives 1000 days ago, 1 left gives yesterday. Each advance thus brings the date one day
        // closer, and every occurrence is overdue. When not moving, the date stays at yesterday
        // although advance still lowers the count.
        return moves ? Now.addDays(-1000 + (1000 - left.value(e))) : Now.addDays(-1);
    }
    int iterations(ManagedObject* e) override { return left.value(e); }
    bool enterOccurrence(ManagedObject*) override {
        ++entered;
        return true;
    }
    void advance(ManagedObject* e) override { --left[e]; }
    void deleteEvent(ManagedObject*) override {}
};

TEST(CalendarEventsTest, PassesStopOnStuckDatesAndAtTheirLimit) {
    Fixture f;
    StuckEvents source;
    // The library object stands in as an event, since the fake needs nothing from it but a
    // distinct pointer.
    source.events = {f.document->accountingLibrary()};
    source.left[source.events.first()] = 5;
    CalendarEventProcessor processor(source);
    // Five iterations are on offer, but the date is still yesterday after the first advance, so
    // the run stops at one entry and reports nothing more to do.
    EXPECT_EQ(processor.run(Now), 1) << "a date that stays ends the loop";
    EXPECT_FALSE(processor.more());

    source.moves = true;
    source.left[source.events.first()] = 1000;
    // With 1000 overdue occurrences the run is cut off at the limit, and more() tells the caller
    // that work remains.
    EXPECT_EQ(processor.run(Now), CalendarEventProcessor::MaximumPerPass);
    EXPECT_TRUE(processor.more());

    // Through the document the rest follows on the next turns of the event loop.
    auto owned = std::make_unique<StuckEvents>();
    // The raw pointer is taken before ownership moves to the document, so the test can still read
    // the counter; it is valid only while the document keeps this source.
    StuckEvents* stuck = owned.get();
    stuck->moves = true;
    stuck->events = {f.document->accountingLibrary()};
    stuck->left[stuck->events.first()] = 1000;
    f.document->setCalendarEventSource(std::move(owned));
    EXPECT_EQ(f.document->processPendingCalendarEvents(), CalendarEventProcessor::MaximumPerPass);
    // The direct call enters only the first batch. Reaching exactly 1000 needs further passes from
    // the event loop, after which the fake returns a null date and the series ends.
    EXPECT_TRUE(runEventLoopUntil([&] { return stuck->entered == 1000; }));
}

// The two settings use different units: a check interval of 10 becomes 600000 ms, so it counts
// minutes, while an autosave interval of 300 becomes 300000 ms, so it counts seconds. Both have a
// floor of 60000 ms, which raises an autosave value of 1. Zero or less gives the check timer that
// floor but leaves autosave without a timer.
TEST(CalendarEventsTest, TimerIntervalsAreClamped) {
    struct Case {
        const char* key;
        QVariant value;
        int expectedMs; // -1: no timer
    } cases[] = {
        {"CalendarEventsCheckInterval", 10, 600000}, {"CalendarEventsCheckInterval", 0, 60000},
        {"CalendarEventsCheckInterval", -5, 60000},  {"DocumentAutoSaveInterval", QVariant(), -1},
        {"DocumentAutoSaveInterval", 0, -1},         {"DocumentAutoSaveInterval", -3, -1},
        {"DocumentAutoSaveInterval", 300, 300000},   {"DocumentAutoSaveInterval", 1, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value.toString().toStdString());
        // Set before the document is constructed, as each case reads the timer straight after
        // construction.
        UserDefaults::standard().setObject(c.value, QString::fromLatin1(c.key));
        AccountingDocument document;
        QTimer* timer = QString::fromLatin1(c.key) == AccountingDocument::AutoSaveIntervalKey
                            ? document.autoSaveTimer()
                            : document.calendarEventTimer();
        EXPECT_EQ(timer ? timer->interval() : -1, c.expectedMs);
        // The defaults are shared by the whole process, so the value is cleared to keep it out of
        // later cases and tests.
        UserDefaults::standard().setObject({}, QString::fromLatin1(c.key));
    }
}

} // namespace
