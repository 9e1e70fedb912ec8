#pragma once
// What holds of any book after any road through the program, checked from the stored objects alone.

#include "document/AccountingDocument.h"
#include "document/ErrorFinder.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Decimal.h"
#include "platform/core/RunLoop.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"

#include <QStringList>

namespace wf::test {

// The faults of the book, in words; empty when it is sound: every journal entry balances in the home currency;
// every leg has a live account of a type the summary counts; net worth (assets and liabilities) equals equity;
// with findsErrors, the error finder finds nothing. A test that plants a fault passes false for the finder.
inline QStringList bookFaults(AccountingDocument& document, bool findsErrors = true) {
    QStringList faults;
    ObjectContext& context = *document.managedObjectContext();
    const Currency* home = document.accountingLibrary()->homeCurrency();
    auto inHome = [home](const Decimal& sum) { return home ? sum.rounding(*home) : sum; };
    for (ManagedObject* o : context.executeFetch(FetchRequest(JournalEntry::EntityName))) {
        auto* entry = static_cast<JournalEntry*>(o);
        Decimal sum;
        for (LedgerTransaction* leg : entry->transactions())
            if (!leg->isDeleted())
                sum = sum.adding(Decimal::fromDouble(leg->baseCurrencyAmount()));
        if (!inHome(sum).isZero())
            faults << QStringLiteral("the entry of %1 \"%2\" is off by %3")
                          .arg(entry->date().date().toString(Qt::ISODate), entry->explanation(), sum.toString());
    }
    Decimal netWorth, equity;
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        auto* leg = static_cast<LedgerTransaction*>(o);
        const LedgerAccount* account = leg->account();
        const FourCharCode accountClass = account && !account->isDeleted() ? account->accountClass() : 0;
        const Decimal amount = Decimal::fromDouble(leg->baseCurrencyAmount());
        if (accountClass == AccountType::AssetClass || accountClass == AccountType::LiabilityClass)
            netWorth = netWorth.adding(amount);
        else if (accountClass == AccountType::EquityClass)
            equity = equity.adding(-amount);
        else
            faults << QStringLiteral("the leg \"%1\" of %2 is in %3")
                          .arg(leg->name(), amount.toString(),
                               !account               ? QStringLiteral("no account")
                               : account->isDeleted() ? QStringLiteral("a deleted account")
                                                      : QStringLiteral("an account of no class"));
        if (!leg->journalEntry() || leg->journalEntry()->isDeleted())
            faults << QStringLiteral("the leg \"%1\" of %2 is in no entry").arg(leg->name(), amount.toString());
    }
    if (inHome(netWorth).compare(inHome(equity)) != 0)
        faults << QStringLiteral("net worth %1 differs from equity %2").arg(netWorth.toString(), equity.toString());
    if (findsErrors) {
        ErrorFinder finder(document);
        finder.find();
        if (!runEventLoopUntil([&] { return !finder.isSearching(); }))
            faults << QStringLiteral("the error finder did not finish");
        for (const ErrorFinder::Row& row : finder.rows())
            faults << QStringLiteral("the error finder finds: %1").arg(finder.problemDescription(row.error));
    }
    return faults;
}

} // namespace wf::test
