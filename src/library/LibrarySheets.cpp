/*
 * Fills the type and currency menus of the new account sheet and creates the accounts and budgets
 * the sheets ask for. Both creators insert into the context of the ledger or library they are
 * given, so that argument must not be null. The new account or budget gets its values before it
 * joins its owner.
 */
#include "library/LibrarySheets.h"

#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Budget.h"
#include "model/BudgetAmount.h"
#include "model/CalendarEvent.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/TransactionType.h"
#include "platform/core/StringsTable.h"
#include "platform/store/ObjectContext.h"

#include <QSet>
#include <algorithm>

namespace wf {

QList<FourCharCode> AccountSheet::typeChoices(bool incomeOrExpense) {
    if (incomeOrExpense)
        return {AccountType::Income, AccountType::Expense};
    QList<FourCharCode> types;
    // This menu keeps the order of the type table, so a type added there turns up here unless it
    // is Income or Expense.
    for (const AccountType::Info& info : AccountType::table())
        if (info.type != AccountType::Income && info.type != AccountType::Expense)
            types << info.type;
    return types;
}

QList<Currency*> AccountSheet::currencyChoices(const AccountingLibrary* library) {
    QList<Currency*> choices;
    if (!library)
        return choices;
    Currency* home = library->homeCurrency();
    QList<Currency*> others;
    // The home currency is left out here and put first below, even if it is not enabled. With home
    // C and the enabled A, B and C, the menu reads C, A, B.
    for (Currency* currency : library->currencies())
        if (currency != home && currency->enabled())
            others << currency;
    std::stable_sort(others.begin(), others.end(),
                     [](Currency* a, Currency* b) { return QString::localeAwareCompare(a->name(), b->name()) < 0; });
    if (home)
        choices << home;
    return choices + others;
}

LedgerAccount* AccountSheet::createAccount(Ledger* ledger, const QString& name, const QString& description,
                                           FourCharCode type, Currency* currency) {
    ObjectContext* context = ledger->managedObjectContext();
    auto* account = context->insert<LedgerAccount>(LedgerAccount::EntityName);
    account->setName(name);
    account->setAccountDescription(description);
    account->setType(type);
    account->setCurrency(currency);
    // Name and type are set before this step because the source list observes the ledger's
    // accounts and places a new row by exactly those two values.
    ledger->addAccountsObject(account);
    // An equity account ends here, with neither a leg nor a journal entry.
    if (account->accountClass() == AccountType::EquityClass)
        return account;
    auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    account->addTransactionsObject(leg);
    leg->setName(localizedString(QStringLiteral("Opening balance")));
    leg->setTransactionType(TransactionType::OpeningBalance);
    auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
    if (AccountingLibrary* library = ledger->library())
        library->generalJournal()->addJournalEntriesObject(entry);
    entry->addTransactionsObject(leg);
    leg->setAccount(account);
    return account;
}

Budget* BudgetSheet::createBudget(AccountingLibrary* library, const QString& name, const QString& description) {
    ObjectContext* context = library->managedObjectContext();
    auto* budget = context->insert<Budget>(Budget::EntityName);
    budget->setName(name);
    budget->setUserDescription(description);
    QSet<LedgerAccount*> seen;
    for (Ledger* ledger : library->ledgers())
        for (LedgerAccount* account : ledger->accounts()) {
            // An account reached through more than one ledger still gets a single budget line.
            if (seen.contains(account))
                continue;
            seen.insert(account);
            auto* line = context->insert<BudgetAmount>(BudgetAmount::EntityName);
            line->setAccount(account);
            line->setFrequency(CalendarEvent::None);
            line->setType(BudgetAmount::FlatAmount);
            line->setBudget(budget);
        }
    library->addBudgetsObject(budget);
    return budget;
}

} // namespace wf
