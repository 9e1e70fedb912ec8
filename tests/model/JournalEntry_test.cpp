/*
 * Checks a journal entry's date rule, its notifications, its validation and recovery, its defaults
 * and its sort order. An entry keeps noon of the local day it is given, so the fixture fixes the
 * time zone to make the expected days independent of the machine. Tests usually add an entry to
 * the general journal, attach legs where they matter, change the entry, then read it back along
 * with the notification log or a recording gains manager. Those recorders are created or cleared
 * just before the change under study, so that set-up does not count.
 */
#include "model/CapitalGainsManager.h"
#include "platform/core/Exception.h"
#include "platform/store/Validation.h"
#include "support/LedgerBooks.h"
#include "support/LegRecorders.h"
#include "support/LocalTime.h"
#include "support/TestClock.h"

#include <QLocale>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>

using namespace wf;
using namespace wf::test;

namespace {

// Local time is New York's for these tests, whose days include daylight-saving changes.
class JournalEntryTest : public ::testing::Test {
protected:
    // A new entry already carries today's noon as its date, so a test that depends on a particular
    // day has to set one.
    JournalEntry* newEntry() {
        auto* e = books.context->insert<JournalEntry>(JournalEntry::EntityName);
        books.library->generalJournal()->addJournalEntriesObject(e);
        return e;
    }
    // Passing null gives a leg that belongs to no entry. Otherwise it joins from the entry's side,
    // which posts an insert notification, so a test that counts those makes its legs unattached
    // and before the log starts.
    LedgerTransaction* newLeg(JournalEntry* e) {
        auto* leg = books.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        if (e)
            e->addTransactionsObject(leg);
        return leg;
    }
    // Declared before the books so that the zone is in force while they are built and until they
    // are gone.
    ScopedTimeZone zone{"America/New_York"};
    LedgerBooks books;
};

TEST_F(JournalEntryTest, DateIsNoonOfTheSameLocalDayAlsoOnDaylightSavingDays) {
    struct Case {
        QDateTime given;
        QDate day;
    };
    // Noon can't be found by adding 12 hours to midnight on the two changeover days: that gives
    // 13:00 on 10 March, when an hour is skipped, and 11:00 on 3 November, when one is repeated.
    // In the last row 03:59:59 UTC on 11 March is 23:59:59 on 10 March in New York, four hours
    // behind by then.
    const Case cases[] = {
        {local(2024, 3, 10, 0, 0, 0), QDate(2024, 3, 10)},    // spring forward at 02:00
        {local(2024, 3, 10, 23, 59, 59), QDate(2024, 3, 10)}, // a 23-hour day
        {local(2024, 3, 10, 3, 30, 0), QDate(2024, 3, 10)},
        {local(2024, 11, 3, 0, 0, 0), QDate(2024, 11, 3)}, // fall back at 02:00
        {local(2024, 11, 3, 23, 59, 59), QDate(2024, 11, 3)},
        {local(2024, 11, 3, 1, 30, 0), QDate(2024, 11, 3)},
        {local(2024, 6, 1, 0, 0, 0), QDate(2024, 6, 1)},
        // The same moment given in UTC still belongs to its local day.
        {QDateTime(QDate(2024, 3, 11), QTime(3, 59, 59), Qt::UTC), QDate(2024, 3, 10)},
    };
    JournalEntry* e = newEntry();
    for (const Case& c : cases) {
        e->setDate(c.given);
        const QDateTime stored = e->date().toLocalTime();
        EXPECT_EQ(stored.date(), c.day) << c.given.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(stored.time(), QTime(12, 0, 0)) << c.given.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(JournalEntryTest, DateKeepsTheFractionOfASecond) {
    JournalEntry* e = newEntry();
    // Hour, minute and second are replaced by noon, but the 250 milliseconds are carried over.
    e->setDate(local(2024, 3, 10, 23, 59, 59, 250));
    EXPECT_EQ(e->date().toLocalTime().time(), QTime(12, 0, 0, 250));
}

// Noons are kept by day: a day asked for again, with other milliseconds or in another zone, is still its own noon.
TEST_F(JournalEntryTest, KeptNoonsFollowTheMillisecondsAndTheZone) {
    const QDate day(2024, 3, 10);
    struct Case {
        const char* zone; // nullptr: the fixture's
        int msec;
    };
    // The order of the rows is the point. The first case comes back after a change of milliseconds
    // and again after two other zones, so a kept noon that ignored either would be handed out
    // wrongly.
    const Case cases[] = {{nullptr, 0},         {nullptr, 250},      {nullptr, 0},
                          {"Europe/Berlin", 0}, {"Asia/Tokyo", 250}, {nullptr, 0}};
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so the fixture's zone is back in force before the next
        // row. It must be set before the dates below are built, as they use the current local
        // zone.
        std::optional<ScopedTimeZone> other;
        if (c.zone)
            other.emplace(c.zone);
        SCOPED_TRACE(c.zone ? c.zone : "America/New_York");
        JournalEntry* e = newEntry();
        e->setDate(local(2024, 3, 10, 7, 0, 0, c.msec));
        EXPECT_EQ(e->date(), QDateTime(day, QTime(12, 0, 0, c.msec), Qt::LocalTime));
        EXPECT_EQ(e->date().toMSecsSinceEpoch(), QDateTime(day, QTime(12, 0, 0, c.msec)).toMSecsSinceEpoch());
        EXPECT_EQ(JournalEntry::noonOfDay(day, c.msec), e->date());
    }
    // Days decades apart that share a place among the kept noons are each their own noon, asked for in turn.
    const QDate first(1990, 1, 1);
    // The second round asks for each day after others sharing its place have been asked for, so a
    // lookup that checked the place but not the day would return the wrong noon. The steps of
    // 16384 and 32768 days are about 45 and 90 years; the next day serves as a near neighbour.
    for (int round = 0; round < 2; ++round)
        for (const QDate& d : {first, first.addDays(1 << 14), first.addDays(1 << 15), first.addDays(1)})
            EXPECT_EQ(JournalEntry::noonOfDay(d, 0), QDateTime(d, QTime(12, 0), Qt::LocalTime))
                << d.toString().toStdString();
}

TEST_F(JournalEntryTest, NewEntryTakesTodaysNoonAndPostsWithoutOldValue) {
    // At 23:30 the stored noon lies earlier than the current moment, which shows that the day is
    // kept and not the time. The clock has to be set before the entry is inserted, because the
    // date is taken then.
    TestClock clock(local(2024, 3, 10, 23, 30));
    NotificationLog log(books.context.get());
    JournalEntry* e = books.context->insert<JournalEntry>(JournalEntry::EntityName);
    EXPECT_EQ(e->date().toLocalTime(), local(2024, 3, 10, 12, 0, 0));
    const auto posted = log.forKey(QStringLiteral("date"), e);
    ASSERT_EQ(posted.size(), 1);
    // The key itself must be absent: a new entry has no earlier date, and an empty old value would
    // say something different.
    EXPECT_FALSE(posted[0].userInfo.contains(Notifying::OldValueKey));
    EXPECT_EQ(posted[0].userInfo.value(Notifying::NewValueKey).toDateTime(), e->date());
}

TEST_F(JournalEntryTest, InvalidOrUnchangedDateStillPostsAndTellsTheLegsButNoGainsRecompute) {
    RecordingCapitalGainsManager::Scope gains;
    Currency* home = books.currency("USD", 1.0);
    books.library->setHomeCurrency(home);
    Currency* euro = books.currency("EUR", 1.5);
    Ledger* ledger = books.ledger("General", home);
    JournalEntry* e = newEntry();
    e->setDate(local(2024, 5, 1, 9, 0, 0));
    LedgerTransaction* leg = newLeg(e);
    leg->setAccount(books.account(ledger, "Euro cash", AccountType::Cash, euro));
    leg->setAmount(10);
    // Setting the account and amount may have queued the leg already, so the list is emptied
    // before the dates are touched.
    gains.manager->objects.clear();

    int legDateChanges = 0;
    ObservationToken token = leg->addObserver(QStringLiteral("date"), [&](const KeyValueChange&) { ++legDateChanges; });
    NotificationLog log(books.context.get());
    const QDateTime before = e->date();
    // An invalid date leaves the stored one alone, and 18:00 on the same day comes down to the
    // same noon. Both calls still post, with equal old and new values, and both tell the leg's
    // observers.
    e->setDate(QDateTime());
    e->setDate(local(2024, 5, 1, 18, 0, 0));
    EXPECT_EQ(e->date(), before);
    const auto posted = log.forKey(QStringLiteral("date"), e);
    ASSERT_EQ(posted.size(), 2);
    for (const auto& p : posted)
        EXPECT_EQ(p.userInfo.value(Notifying::OldValueKey), p.userInfo.value(Notifying::NewValueKey));
    EXPECT_EQ(legDateChanges, 2);
    // The leg's account is in euros while the home currency is dollars, the kind of leg that a
    // real change of date does queue. The empty list therefore comes from the unchanged date, not
    // from the choice of leg.
    EXPECT_TRUE(gains.manager->objects.isEmpty());
}

TEST_F(JournalEntryTest, MovingTheDateHandsOnlyForeignCurrencyLegsToTheGainsManager) {
    RecordingCapitalGainsManager::Scope gains;
    Currency* home = books.currency("USD", 1.0);
    books.library->setHomeCurrency(home);
    Ledger* ledger = books.ledger("General", home);
    JournalEntry* e = newEntry();
    LedgerTransaction* foreign = newLeg(e);
    foreign->setAccount(books.account(ledger, "Euro cash", AccountType::Cash, books.currency("EUR", 1.5)));
    LedgerTransaction* plain = newLeg(e);
    plain->setAccount(books.account(ledger, "Bank", AccountType::Bank));
    gains.manager->objects.clear();

    // Three days later is a different noon, so this time the change reaches the gains manager.
    // Comparing the whole list shows both that the plain leg is left out and that the foreign one
    // is queued once.
    e->setDate(e->date().addDays(3));
    EXPECT_EQ(gains.manager->objects, QList<ManagedObject*>{foreign});
}

TEST_F(JournalEntryTest, LegMembershipPostsInsertAndRemove) {
    JournalEntry* e = newEntry();
    LedgerTransaction* a = newLeg(nullptr);
    LedgerTransaction* b = newLeg(nullptr);
    LedgerTransaction* c = newLeg(nullptr);
    const QString key = QStringLiteral("transactions");
    // Gathers the members into a set, so the comparisons do not depend on the order in which the
    // notification lists them.
    auto members = [](const NotificationLog::Entry& entry, const QString& valueKey) {
        QSet<Object*> out;
        for (const QVariant& v : entry.userInfo.value(valueKey).toList())
            out.insert(toObject(v));
        return out;
    };

    NotificationLog log(books.context.get());
    e->addTransactionsObject(a);
    e->addTransactionsObject(b);
    e->removeTransactionsObject(a);
    auto posted = log.forKey(key, e);
    // The post in the middle is b's insertion; the first and last belong to a. Removing a also
    // clears its link back to the entry.
    ASSERT_EQ(posted.size(), 3);
    EXPECT_EQ(posted[0].name, Notifying::DidInsertNotification);
    EXPECT_EQ(members(posted[0], Notifying::NewValueKey), QSet<Object*>{a});
    EXPECT_EQ(posted[2].name, Notifying::DidRemoveNotification);
    EXPECT_EQ(members(posted[2], Notifying::OldValueKey), QSet<Object*>{a});
    EXPECT_EQ(a->journalEntry(), nullptr);

    // Replacing {b} by {b, c}: b is in both notifications, removal first.
    log.entries.clear();
    e->setTransactions({b, c});
    posted = log.forKey(key, e);
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0].name, Notifying::DidRemoveNotification);
    EXPECT_EQ(members(posted[0], Notifying::OldValueKey), QSet<Object*>{b});
    EXPECT_EQ(posted[1].name, Notifying::DidInsertNotification);
    EXPECT_EQ(members(posted[1], Notifying::NewValueKey), (QSet<Object*>{b, c}));
    EXPECT_EQ(c->journalEntry(), e);

    // Joining from the leg's side posts nothing.
    log.entries.clear();
    // The entry's collection is updated all the same, as the last check shows. Code that listens
    // for membership posts will not hear of legs attached this way. The lookup leaves out the
    // object so that a post from another one would be noticed too.
    a->setJournalEntry(e);
    EXPECT_TRUE(log.forKey(key).isEmpty());
    EXPECT_TRUE(e->transactions().contains(a));
}

TEST_F(JournalEntryTest, ValidationNeedsOneLegWithAnAccount) {
    Ledger* ledger = books.ledger("General", books.currency("USD", 1.0));
    JournalEntry* e = newEntry();
    e->setDate(local(2024, 3, 10, 8, 0, 0));
    Error error;
    EXPECT_FALSE(e->validateTransactions(&error)) << "no legs";
    // Having a leg is not enough: without an account on at least one of them, the entry would show
    // up in no account, hence "inaccessible" in the message.
    LedgerTransaction* loose = newLeg(e);
    EXPECT_FALSE(e->validateTransactions(&error)) << "one leg without account";
    EXPECT_EQ(error.domain, ErrorDomain::AccountingValidation);
    EXPECT_EQ(error.code, 10001);
    EXPECT_EQ(error.userInfo.value(ErrorKey::ValidationKey).toString(), "transactions");
    EXPECT_EQ(toObject(error.userInfo.value(ErrorKey::ValidationObject)), e);
    // In the user's short date format (the tests' en-US "%m/%d/%y"), not the C locale's.
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Inaccessible journal entry occurring on 03/10/24"));
    EXPECT_EQ(error.userInfo.value(ErrorKey::LocalizedFailureReason).toString(),
              "None of its transactions have been assigned to an account");
    // Names the action that attemptRecoveryFromError carries out for this error, which is to
    // delete the entry.
    EXPECT_EQ(error.userInfo.value(ErrorKey::LocalizedRecoverySuggestion).toString(), "Delete");

    // The context's own validation finds it too.
    EXPECT_FALSE(books.context->validatePendingChanges(&error));

    // The first leg still has no account, so one leg with an account is enough for the entry to
    // pass.
    newLeg(e)->setAccount(books.account(ledger, "Bank", AccountType::Bank));
    EXPECT_TRUE(e->validateTransactions(&error));
    (void)loose;
}

TEST_F(JournalEntryTest, RecoveryDeletesTheEntryForItsOwnErrorOnly) {
    JournalEntry* e = newEntry();
    Error error;
    ASSERT_FALSE(e->validateTransactions(&error));
    // Differs from the entry's own error in its code alone. Recovery declines it by returning
    // false and leaves the entry in place.
    Error other = error;
    other.code = 1570;
    EXPECT_FALSE(e->attemptRecoveryFromError(other));
    EXPECT_FALSE(e->isDeleted());

    // Here domain and code match but the validation key is gone. That is treated as a programming
    // error and raises an exception, instead of returning false as for an error of another kind.
    Error incomplete = error;
    incomplete.userInfo.remove(ErrorKey::ValidationKey);
    try {
        e->attemptRecoveryFromError(incomplete);
        FAIL() << "expected an assertion";
    } catch (const Exception& ex) {
        EXPECT_TRUE(ex.reason().startsWith("NSError userInfo is incomplete: ")) << ex.reason().toStdString();
    }

    // Has to come last, since it deletes the entry the earlier steps work on.
    EXPECT_TRUE(e->attemptRecoveryFromError(error));
    EXPECT_TRUE(e->isDeleted());
}

TEST_F(JournalEntryTest, ClearedScalarsTakeTheirDefaults) {
    JournalEntry* e = newEntry();
    // Values other than the defaults are set first for these two, so the resets below have
    // something to change.
    e->setLocked(true);
    e->setSortedIndex(4);
    e->setNilValueForKey(QStringLiteral("locked"));
    e->setNilValueForKey(QStringLiteral("sortedIndex"));
    e->setNilValueForKey(QStringLiteral("journalEntryType"));
    EXPECT_FALSE(e->locked());
    EXPECT_EQ(e->sortedIndex(), 0);
    EXPECT_EQ(e->journalEntryType(), fourCC("Gnrc"));
    // A date has no default to fall back on, so clearing it this way throws.
    EXPECT_THROW(e->setNilValueForKey(QStringLiteral("date")), Exception);

    Journal* j = books.library->generalJournal();
    j->setNilValueForKey(QStringLiteral("journalType"));
    EXPECT_EQ(j->journalType(), Journal::SubsidiaryJournal);
}

TEST_F(JournalEntryTest, EntriesSortByDateThenStablyWithinADay) {
    JournalEntry* late = newEntry();
    late->setDate(local(2024, 3, 11, 1, 0, 0));
    JournalEntry* a = newEntry();
    JournalEntry* b = newEntry();
    // 08:00 and 20:00 on one day are both stored as noon, so the dates of a and b are equal and
    // something else must decide their order.
    a->setDate(local(2024, 3, 10, 8, 0, 0));
    b->setDate(local(2024, 3, 10, 20, 0, 0));
    EXPECT_EQ(a->compare(late), -1);
    EXPECT_EQ(late->compare(a), 1);
    // Which of the two comes first is left open. What sorting needs is checked instead: the result
    // is not zero, swapping the entries flips its sign, and asking again gives the same answer.
    const int ab = a->compare(b);
    EXPECT_NE(ab, 0);
    EXPECT_EQ(b->compare(a), -ab);
    EXPECT_EQ(a->compare(b), ab);
}

TEST_F(JournalEntryTest, LegsShowTheEntrysExplanationAndTheirObserversAreTold) {
    JournalEntry* e = newEntry();
    LedgerTransaction* leg = newLeg(e);
    int told = 0;
    // The observer sits on the leg although the change is made on the entry, since the leg shows
    // the entry's text and its watchers need to hear of it. This goes through observation alone:
    // no notification is posted for the key, on the entry or the leg.
    ObservationToken token = leg->addObserver(QStringLiteral("explanation"), [&](const KeyValueChange&) { ++told; });
    NotificationLog log(books.context.get());
    e->setExplanation(QStringLiteral("Rent"));
    EXPECT_EQ(leg->explanation(), "Rent");
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(log.forKey(QStringLiteral("explanation")).isEmpty());
}

} // namespace
