/*
 * Fills a ledger with repeatable pseudo-random entries. The constructor makes the currencies and
 * accounts first, since addEntry picks its legs from the account list, and then adds one entry for
 * each index. Amounts and accounts come from one generator, so adding or reordering a draw changes
 * what follows for the same seed.
 */
#pragma once

#include "model/AccountType.h"
#include "support/LedgerBooks.h"

#include <QDateTime>
#include <QTimeZone>
#include <random>

namespace wf::test {

// A book of the document model from a seed: two currencies, accounts of every class, `entries` entries of two or
// three legs with amounts in cents (some zero, some negative), dates, memos and the odd foreign-currency leg.
struct RandomBook {
    explicit RandomBook(int entries, quint64 seed = 7) : random(seed) {
        usd = books.currency(QStringLiteral("USD"), 1.0);
        eur = books.currency(QStringLiteral("EUR"), 1.25);
        ledger = books.ledger(QStringLiteral("Books"), usd);
        const std::pair<const char*, FourCharCode> kinds[] = {
            {"Cash", AccountType::Cash},    {"Bank", AccountType::Bank},    {"Card", AccountType::CreditCard},
            {"Loan", AccountType::Loan},    {"Owner", AccountType::Equity}, {"Salary", AccountType::Income},
            {"Food", AccountType::Expense}, {"Rent", AccountType::Expense}};
        for (const auto& [name, type] : kinds)
            accounts.append(books.account(ledger, QString::fromLatin1(name), type));
        accounts.append(books.account(ledger, QStringLiteral("Euro bank"), AccountType::Bank, eur));
        for (int i = 0; i < entries; ++i)
            addEntry(i);
    }

    // Both ends are included: a draw of 12345 gives 123.45, and the range is -500.00 to 500.00.
    double cents() { return double(std::uniform_int_distribution<int>(-50000, 50000)(random)) / 100.0; }
    LedgerAccount* anyAccount() {
        return accounts[std::uniform_int_distribution<int>(0, int(accounts.size()) - 1)(random)];
    }

    JournalEntry* addEntry(int index) {
        const double a = cents(), b = cents();
        QList<std::pair<LedgerAccount*, double>> legs = {{anyAccount(), a}, {anyAccount(), b}};
        // Indexes 0, 3, 6 and so on get a third leg offsetting the other two as plain numbers:
        // 12.50 and -3.25 give -9.25.
        if (index % 3 == 0)
            legs.append({anyAccount(), -(a + b)});
        JournalEntry* e = books.entry(legs);
        // Days wrap after 900 entries, so index 900 shares the day of index 0.
        e->setDate(QDateTime(QDate(2020, 1, 1).addDays(index % 900), QTime(12, 0), Qt::UTC));
        e->setExplanation(QStringLiteral("entry %1").arg(index));
        return e;
    }

    LedgerBooks books;
    std::mt19937_64 random;
    Currency* usd = nullptr;
    Currency* eur = nullptr;
    Ledger* ledger = nullptr;
    QList<LedgerAccount*> accounts;
};

} // namespace wf::test
