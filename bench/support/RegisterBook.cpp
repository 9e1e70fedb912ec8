/*
 * Fills a new untitled document with one bank account, twenty expense accounts and two-leg entries
 * that set the bank against a random expense account. Undo registration is off from before the
 * first insert until the pending changes have been processed. The random generator belongs to the
 * caller, so the contents depend on its state on entry as well as on the number of legs.
 */
#include "support/RegisterBook.h"

#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"

#include <QElapsedTimer>

namespace wf::bench {

RegisterBook makeRegisterBook(std::mt19937_64& random, int legs) {
    RegisterBook book;
    book.document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    // The context, the library and book.bank are plain pointers reached through the document,
    // which the returned book owns.
    ObjectContext* context = book.document->managedObjectContext();
    AccountingLibrary* library = book.document->accountingLibrary();
    UndoManager* undo = context->undoManager();
    undo->disableUndoRegistration();
    auto account = [&](const QString& name, FourCharCode type) {
        auto* a = context->insert<LedgerAccount>(LedgerAccount::EntityName);
        a->setName(name);
        a->setType(type);
        library->generalLedger()->addAccountsObject(a);
        return a;
    };
    book.bank = account(QStringLiteral("Checking"), fourCC("Bank"));
    QList<LedgerAccount*> others;
    for (int i = 0; i < 20; ++i)
        others << account(QStringLiteral("Expense %1").arg(i), fourCC("Expn"));
    const QDateTime start(QDate(2000, 1, 1), QTime(12, 0));
    // Timing starts after the accounts exist, so buildSeconds covers the entries and the final
    // processing only.
    QElapsedTimer timer;
    timer.start();
    // The count is of bank legs: each pass makes one entry with two transactions, so 1000 legs
    // make 2000 transactions.
    for (int i = 0; i < legs; ++i) {
        auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(entry);
        entry->setDate(start.addDays(i / 12));
        const double amount = double(int(random() % 200000) - 100000) / 100.0;
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(leg);
        leg->setAccount(book.bank);
        leg->setAmount(amount);
        leg->setName(QStringLiteral("Payee %1").arg(random() % 5000) +
                     (i % 10 == 0 ? QStringLiteral(" flagged") : QString()));
        if (i % 3 == 0)
            leg->setCleared(true);
        auto* other = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(other);
        // The other leg takes the negated amount, which balances the entry.
        other->setAccount(others[int(random() % others.size())]);
        other->setAmount(-amount);
    }
    // Pending changes are processed while registration is still off, to keep them out of the undo
    // stack; the stack is then emptied.
    context->processPendingChanges();
    undo->enableUndoRegistration();
    undo->removeAllActions();
    book.buildSeconds = timer.nsecsElapsed() / 1e9;
    return book;
}

} // namespace wf::bench
