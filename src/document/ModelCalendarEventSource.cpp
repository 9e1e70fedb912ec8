/*
 * Reads calendar events from a document and writes an occurrence as a journal entry with one
 * ledger leg for each scheduled transaction. The caller sets the order: enterOccurrence dates the
 * entry with the event's current date, so it must run before advance has the event update that
 * date. Nothing is cached here, and every call works on the document's own objects. The static
 * casts are unchecked, so the objects passed in have to be calendar events, as those from
 * calendarEvents are.
 */
#include "document/ModelCalendarEventSource.h"

#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/CalendarEvent.h"
#include "model/JournalEntry.h"
#include "model/LedgerTransaction.h"
#include "model/ScheduledTransaction.h"
#include "platform/core/Decimal.h"
#include "platform/store/ObjectContext.h"

namespace wf {

QList<ManagedObject*> ModelCalendarEventSource::calendarEvents() {
    return m_document.objectsForRelation(QStringLiteral("calendarEvents"));
}

QDateTime ModelCalendarEventSource::date(ManagedObject* event) { return static_cast<CalendarEvent*>(event)->date(); }

int ModelCalendarEventSource::iterations(ManagedObject* event) {
    return static_cast<CalendarEvent*>(event)->iterations();
}

bool ModelCalendarEventSource::enterOccurrence(ManagedObject* object) {
    auto* event = static_cast<CalendarEvent*>(object);
    const QList<ScheduledTransaction*> legs = event->scheduledTransactions();
    // Tested before the first insert, so an event without legs returns false and leaves the
    // context untouched.
    if (legs.isEmpty())
        return false;
    ScheduledTransaction* primary = legs.first()->primaryTransaction();
    // The first leg stands in as primary when it refers to none.
    if (!primary)
        primary = legs.first();
    ObjectContext& context = *m_document.managedObjectContext();
    auto* entry = context.insert<JournalEntry>(JournalEntry::EntityName);
    entry->setExplanation(event->userDescription());
    entry->setDate(event->date());
    entry->setJournal(m_document.accountingLibrary()->generalJournal());

    auto copyCommon = [](ScheduledTransaction* from, LedgerTransaction* to) {
        to->setSubordinate(from->subordinate());
        to->setChequeNumber(from->chequeNumber());
        to->setRefNum(from->refNum());
        to->setMemo(from->memo());
    };
    // Built ahead of the other legs because their amounts are set in this leg's currency.
    auto* primaryLeg = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
    copyCommon(primary, primaryLeg);
    primaryLeg->setName(primary->name());
    primaryLeg->setTransactionType(primary->transactionType());
    primaryLeg->setAccount(primary->account());
    entry->addTransactionsObject(primaryLeg);
    primaryLeg->setAmount(primary->amount());

    for (ScheduledTransaction* scheduled : legs) {
        // The primary already has its leg; copying it again would enter its amount twice. Three
        // scheduled transactions thus give one leg above and two here.
        if (scheduled == primary)
            continue;
        auto* leg = context.insert<LedgerTransaction>(LedgerTransaction::EntityName);
        copyCommon(scheduled, leg);
        leg->setTransactionType(scheduled->transactionType());
        leg->setAccount(scheduled->account());
        entry->addTransactionsObject(leg);
        // A leg without a name of its own takes the primary's.
        leg->setName(scheduled->name().isEmpty() ? primary->name() : scheduled->name());
        leg->setAmount(scheduled->amountValue(), primaryLeg->currency());
    }
    return true;
}

void ModelCalendarEventSource::advance(ManagedObject* event) {
    static_cast<CalendarEvent*>(event)->updateDateOfNextOccurrence();
}

void ModelCalendarEventSource::deleteEvent(ManagedObject* event) {
    m_document.managedObjectContext()->deleteObject(event);
}

} // namespace wf
