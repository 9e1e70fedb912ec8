#pragma once

#include "model/AccountType.h"
#include "model/CapitalGainsManager.h"
#include "model/InvestmentLotAllocation.h"
#include "model/InvestmentTransaction.h"
#include "model/LotAllocationOperation.h"
#include "model/Security.h"
#include "support/LedgerBooks.h"

#include <QDate>
#include <memory>

namespace wf::test {

// A fresh capital-gains manager for the lifetime of a test, the shared one put back afterwards.
class ScopedCapitalGainsManager {
public:
    ScopedCapitalGainsManager() : m_previous(CapitalGainsManager::install(nullptr)) {}
    ~ScopedCapitalGainsManager() { CapitalGainsManager::install(std::move(m_previous)); }
    ScopedCapitalGainsManager(const ScopedCapitalGainsManager&) = delete;
    ScopedCapitalGainsManager& operator=(const ScopedCapitalGainsManager&) = delete;
    CapitalGainsManager& operator*() const { return CapitalGainsManager::sharedCapitalGainsManager(); }
    CapitalGainsManager* operator->() const { return &CapitalGainsManager::sharedCapitalGainsManager(); }

private:
    std::unique_ptr<CapitalGainsManager> m_previous;
};

// Books with a brokerage account in dollars, a bank account paying for the trades and securities, entered
// through the setters as the register does.
class InvestmentBooks : public LedgerBooks {
public:
    InvestmentBooks() {
        usd = currency(QStringLiteral("USD"), 1.0);
        library->setHomeCurrency(usd);
        general = ledger(QStringLiteral("General"), usd);
        bank = account(general, QStringLiteral("Bank"), AccountType::Bank);
        brokerage = account(general, QStringLiteral("Brokerage"), AccountType::Investment);
    }

    Security* security(const QString& symbol) {
        auto* s = context->insert<Security>(Security::EntityName);
        s->setSymbol(symbol);
        s->setName(symbol);
        return s;
    }

    static QDateTime day(int n) { return QDateTime(QDate(2024, 1, 1).addDays(n), QTime(9, 0), Qt::LocalTime); }

    // A trade of units (negative: a sale) at a price on a day, paid from or into the bank account.
    InvestmentTransaction* trade(Security* s, int dayNumber, double units, double price, double commission = 0.0,
                                 FourCharCode method = LotAllocationOperation::FirstInFirstOut,
                                 LedgerAccount* in = nullptr) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
        e->setDate(day(dayNumber));
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(leg);
        leg->setAccount(in ? in : brokerage);
        leg->setTransactionType(TransactionType::TradeShares);
        InvestmentTransaction* details = leg->investmentTransaction();
        details->setSecurity(s);
        details->setCapitalGainsMethod(method);
        details->setCommission(commission);
        details->setUnitPrice(price);
        details->setUnits(units);
        auto* cash = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(cash);
        cash->setAccount(bank);
        cash->setAmount(-leg->amount());
        return details;
    }

    // Units taken from each lot by a sale, in the lots' day order.
    static QList<double> allocatedUnits(const InvestmentTransaction* sale) {
        QList<std::pair<QDateTime, double>> byDay;
        for (InvestmentLotAllocation* a : sale->investmentLotAllocations())
            byDay.append({a->buyTransaction() ? a->buyTransaction()->date() : QDateTime(), a->units()});
        std::sort(byDay.begin(), byDay.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<double> units;
        for (const auto& [date, u] : byDay)
            units.append(u);
        return units;
    }

    Currency* usd = nullptr;
    Ledger* general = nullptr;
    LedgerAccount* bank = nullptr;
    LedgerAccount* brokerage = nullptr;
};

} // namespace wf::test
