/*
 * Builds small sets of accounting objects for tests, all inserted into one context that the
 * fixture owns. The constructor makes the context and then the library, to which currencies and
 * ledgers are attached as they are made. A test usually goes from currency to ledger to account to
 * entry, since each step takes pointers returned by the one before. Nothing here saves the
 * context.
 */
#pragma once

#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/DocumentModel.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/UserDefaultsValue.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectModel.h"

#include <gtest/gtest.h>
#include <memory>

namespace wf::test {

// A document's books in memory, built through the entities' own setters.
class LedgerBooks {
public:
    LedgerBooks() {
        context = std::make_unique<ObjectContext>(model());
        library = context->insert<AccountingLibrary>(AccountingLibrary::EntityName);
    }

    static std::shared_ptr<const ObjectModel> model() { return documentModel(); }

    // The code serves as the name too, and the rate is handed to the setter unchanged.
    Currency* currency(const QString& code, double rate, int places = 2) {
        auto* c = context->insert<Currency>(Currency::EntityName);
        c->setCurrencyCode(code);
        c->setName(code);
        c->setDecimalPlaces(places);
        c->setExchangeRate(rate);
        library->addCurrenciesObject(c);
        return c;
    }

    Ledger* ledger(const QString& name, Currency* base) {
        auto* l = context->insert<Ledger>(Ledger::EntityName);
        l->setName(name);
        l->setBaseCurrency(base);
        library->addLedgersObject(l);
        return l;
    }

    // Without a currency the account keeps what insertion gave it, and without an owner it joins
    // no ledger.
    LedgerAccount* account(Ledger* owner, const QString& name, FourCharCode type, Currency* in = nullptr) {
        auto* a = context->insert<LedgerAccount>(LedgerAccount::EntityName);
        a->setName(name);
        a->setType(type);
        if (in)
            a->setCurrency(in);
        if (owner)
            owner->addAccountsObject(a);
        return a;
    }

    // An entry of the general journal with one leg per (account, amount in the account's currency).
    JournalEntry* entry(const QList<std::pair<LedgerAccount*, double>>& legs) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        // The entry joins the journal before it has any legs, so the library must already have its
        // general journal.
        library->generalJournal()->addJournalEntriesObject(e);
        for (const auto& [account, amount] : legs) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            // The leg has its entry and account by the time the amount is set. Amounts go in as
            // given and nothing here balances them: 100 and -100 make two legs, and an empty list
            // makes an entry with none.
            e->addTransactionsObject(leg);
            leg->setAccount(account);
            leg->setAmount(amount);
        }
        return e;
    }

    std::unique_ptr<ObjectContext> context;
    AccountingLibrary* library = nullptr;
};

} // namespace wf::test
