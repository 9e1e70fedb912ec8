#pragma once

#include "platform/core/FourCharCode.h"

#include <QList>
#include <QString>

namespace wf {

class AccountingLibrary;
class Budget;
class Currency;
class Ledger;
class LedgerAccount;

// What the new account sheet offers and does.
namespace AccountSheet {
// The type menu: the balance-sheet types, or for an income or expense account only 'Incm' and 'Expn'.
QList<FourCharCode> typeChoices(bool incomeOrExpense);
// The currency menu: the home currency first, then the other enabled currencies by name.
QList<Currency*> currencyChoices(const AccountingLibrary* library);
// A new account in the ledger with the values; an account of another class than equity gets its
// opening-balance leg in a new entry of the general journal (no amount: the user enters it in the register).
LedgerAccount* createAccount(Ledger* ledger, const QString& name, const QString& description, FourCharCode type,
                             Currency* currency);
} // namespace AccountSheet

// What the new budget sheet does.
namespace BudgetSheet {
// A new budget with a line ('None', 'FlBA') for every account of every ledger, made before the budget joins the
// library, so the library's change is told for a budget that has all its lines.
Budget* createBudget(AccountingLibrary* library, const QString& name, const QString& description);
} // namespace BudgetSheet

} // namespace wf
