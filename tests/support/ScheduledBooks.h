/*
 * Builds the books that schedule tests start from, directly in a document's object context. An
 * account goes into the general ledger and an event into a calendar, and a leg then ties one event
 * to one account with an amount. So the account and the event have to be made before the leg that
 * joins them.
 */
#pragma once

#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/Calendar.h"
#include "model/CalendarEvent.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/ScheduledTransaction.h"
#include "platform/store/ObjectContext.h"

namespace wf::test {

// Accounts and scheduled transactions in a document's general ledger and first calendar.
struct ScheduledBooks {
    // Held by reference and not owned: the document has to outlive this struct.
    AccountingDocument& document;

    ObjectContext& context() { return *document.managedObjectContext(); }

    LedgerAccount* account(const QString& name) {
        auto* a = context().insert<LedgerAccount>(LedgerAccount::EntityName);
        a->setName(name);
        document.accountingLibrary()->generalLedger()->addAccountsObject(a);
        return a;
    }
    CalendarEvent* event(FourCharCode frequency, int iterations, const QDateTime& date,
                         const QString& description = QStringLiteral("Rent")) {
        // The document must already have a calendar, since first() may not be called on an empty
        // list, and the cast is not checked.
        auto* calendar = static_cast<Calendar*>(document.accountingLibrary()->objectsForKey("calendars").first());
        auto* e = context().insert<CalendarEvent>(CalendarEvent::EntityName);
        e->setUserDescription(description);
        e->setDate(date);
        e->setFrequency(frequency);
        e->setIterations(iterations);
        calendar->addCalendarEventsObject(e);
        return e;
    }
    // A leg without a subordinate flag: the event's first leg becomes its primary when asked.
    ScheduledTransaction* leg(CalendarEvent* event, LedgerAccount* account, double amount, const QString& name) {
        auto* s = context().insert<ScheduledTransaction>(ScheduledTransaction::EntityName);
        s->setName(name);
        s->setAccount(account);
        s->setAmount(amount);
        event->addScheduledTransactionsObject(s);
        return s;
    }
};

} // namespace wf::test
