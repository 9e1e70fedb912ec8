/*
 * This fixture builds a small set of books in an untitled document for register tests. The
 * accounts exist as soon as it is constructed, and its helpers add currencies and journal entries
 * through the same object context. The plain pointers it hands out refer to objects of that
 * document, so they must not be used after the fixture is gone.
 */
#pragma once

#include "document/AccountingDocument.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"

#include <QDateTime>
#include <memory>

namespace wf::test {

// An untitled document with a bank account, a second bank account and two expense accounts.
struct RegisterBooks {
    // Initializers run in declaration order: the context and library come from the document, and
    // the accounts are added to it, so the document must stay first.
    std::unique_ptr<AccountingDocument> document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    LedgerAccount* checking = account(QStringLiteral("Checking"), fourCC("Bank"));
    LedgerAccount* savings = account(QStringLiteral("Savings"), fourCC("Bank"));
    LedgerAccount* groceries = account(QStringLiteral("Groceries"), fourCC("Expn"));
    LedgerAccount* rent = account(QStringLiteral("Rent"), fourCC("Expn"));

    RegisterBooks() {
        context->processPendingChanges();
        // The accounts' creation is processed and then dropped from the history, so a test starts
        // with nothing to undo.
        undoManager()->removeAllActions();
    }

    UndoManager* undoManager() const { return context->undoManager(); }

    LedgerAccount* account(const QString& name, FourCharCode type) { return addAccount(*document, name, type); }

    // A currency of two decimal places at the given rate, in the library.
    Currency* currency(const QString& name, const QString& code, double rate) {
        auto* c = context->insert<Currency>(Currency::EntityName);
        c->setName(name);
        c->setCurrencyCode(code);
        c->setDecimalPlaces(2);
        c->setExchangeRate(rate);
        library->addCurrenciesObject(c);
        return c;
    }

    // A two-leg entry: amount to the first account, its negation to the second.
    LedgerTransaction* entry(LedgerAccount* from, LedgerAccount* to, double amount, const QDate& day,
                             const QString& name = {}) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(day, QTime(12, 0)));
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(leg);
        leg->setAccount(from);
        leg->setAmount(amount);
        // A null second account gives an entry with one leg, which stays unbalanced unless the
        // amount is zero.
        if (to) {
            auto* other = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            e->addTransactionsObject(other);
            other->setAccount(to);
            // An amount of 100 puts 100 on the first leg and -100 here, so the entry sums to zero.
            other->setAmount(-amount);
        }
        if (!name.isEmpty())
            for (LedgerTransaction* l : e->transactions())
                l->setName(name);
        // The caller gets the leg of the first account. The changes are still pending and
        // undoable, so a test that needs a clean history must process them and clear the undo
        // manager.
        return leg;
    }
};

} // namespace wf::test
