// One investment account, 50 securities, 10,000 purchases and 10,000 partial sales over five years (fixed seed),
// entered through the setters with undo on and matching held until all are in. It times the first matching
// (first in, first out) through the capital-gains manager's drain, each other method as the one undo step that
// changes every sale's method closes (the matching recorded in it), and a rerun without change: trades stepped
// per second, allocations inserted and deleted. Then the heap bytes of one stored allocation.
#include "foundation/FourCharCodeFormatting.h"
#include "model/AccountType.h"
#include "model/CapitalGainsManager.h"
#include "model/Currency.h"
#include "model/DocumentModel.h"
#include "model/InvestmentLotAllocation.h"
#include "model/InvestmentTransaction.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/Ledger.h"
#include "model/LedgerTransaction.h"
#include "model/LotAllocationOperation.h"
#include "model/Security.h"
#include "platform/core/UndoManager.h"
#include "support/BookBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>

using namespace wf;

namespace {

using namespace wf::bench;

// Fills one Portfolio in a fresh object context, then measures capital-gains matching over it
// through the shared manager. makePortfolio sets up the book, enterTrades adds the trades while
// matching is deferred, and timed resets the manager's statistics before each run and reads them
// after it. The stages depend on their order: the method changes work on sales that the first
// drain has already been through, and bytesPerAllocation comes last because it adds allocations
// that no matching produced.
constexpr int Securities = 50;
constexpr int Trades = 20000; // half purchases, half sales
// Leap days are not counted. The last trade, number 19,999, falls on day 19,999 * 1825 / 20,000 =
// 1824 after the start.
constexpr int Days = 5 * 365;

// The raw pointers refer to objects inserted into context, so they may be used only until context
// is reset.
struct Portfolio {
    std::unique_ptr<ObjectContext> context;
    AccountingLibrary* library = nullptr;
    LedgerAccount* brokerage = nullptr;
    LedgerAccount* bank = nullptr;
    QList<Security*> securities;
    // The sales in order of entry; each of them is also in all.
    QList<InvestmentTransaction*> sales;
    QList<InvestmentTransaction*> all;
};

Portfolio makePortfolio() {
    Portfolio p;
    p.context = std::make_unique<ObjectContext>(documentModel());
    UndoManager* undo = p.context->undoManager();
    // With grouping by event off, an undo step is exactly what lies between a begin and its end.
    // The method runs need this, since they time the closing of one group.
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    p.library = p.context->insert<AccountingLibrary>(AccountingLibrary::EntityName);
    auto* usd = p.context->insert<Currency>(Currency::EntityName);
    usd->setCurrencyCode(QStringLiteral("USD"));
    usd->setDecimalPlaces(2);
    usd->setExchangeRate(1.0);
    p.library->addCurrenciesObject(usd);
    p.library->setHomeCurrency(usd);
    auto* ledger = p.context->insert<Ledger>(Ledger::EntityName);
    ledger->setBaseCurrency(usd);
    p.library->addLedgersObject(ledger);
    // Each pair holds the address of a field of p, so writing through account fills in brokerage
    // first and bank second.
    for (auto [account, type] :
         {std::pair{&p.brokerage, AccountType::Investment}, std::pair{&p.bank, AccountType::Bank}}) {
        *account = p.context->insert<LedgerAccount>(LedgerAccount::EntityName);
        (*account)->setType(type);
        ledger->addAccountsObject(*account);
    }
    p.brokerage->setName(QStringLiteral("Brokerage"));
    p.bank->setName(QStringLiteral("Bank"));
    for (int i = 0; i < Securities; ++i) {
        auto* s = p.context->insert<Security>(Security::EntityName);
        s->setSymbol(QStringLiteral("S%1").arg(i));
        p.securities.append(s);
    }
    // The result is not used. Calling it here keeps any work of a first call inside the setup
    // group rather than in the first trade's.
    p.library->generalJournal();
    undo->endUndoGrouping();
    // Drops the setup from the undo stack, so that it holds only trades from here on.
    undo->removeAllActions();
    return p;
}

// One trade as the register enters it, in its own undo group.
InvestmentTransaction* enterTrade(Portfolio& p, Security* security, const QDateTime& date, double units, double price) {
    UndoManager* undo = p.context->undoManager();
    undo->beginUndoGrouping();
    auto* entry = p.context->insert<JournalEntry>(JournalEntry::EntityName);
    p.library->generalJournal()->addJournalEntriesObject(entry);
    entry->setDate(date);
    auto* leg = p.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    entry->addTransactionsObject(leg);
    leg->setAccount(p.brokerage);
    leg->setTransactionType(TransactionType::TradeShares);
    InvestmentTransaction* details = leg->investmentTransaction();
    details->setSecurity(security);
    details->setUnitPrice(price);
    details->setCommission(9.95);
    // The sign tells the direction: positive for a purchase, negative for a sale.
    details->setUnits(units);
    auto* cash = p.context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
    entry->addTransactionsObject(cash);
    cash->setAccount(p.bank);
    // Read only once price, commission and units are set, because the cash leg takes the opposite
    // of the amount at this moment and the two legs must cancel out.
    cash->setAmount(-leg->amount());
    undo->endUndoGrouping();
    // Run after each trade, so that pending changes do not pile up over 20,000 of them.
    p.context->processPendingChanges();
    return details;
}

// Even trades buy and odd ones sell. The generator's sequence is fixed by the C++ standard and is
// reduced with plain arithmetic, so the seed gives the same draws on each run. held follows the
// units left per security, from which the sales are sized.
void enterTrades(Portfolio& p) {
    std::mt19937_64 random(20241214);
    std::vector<double> held(Securities, 0.0);
    std::vector<double> price(Securities, 0.0);
    for (int i = 0; i < Securities; ++i)
        price[size_t(i)] = 20.0 + double(random() % 8000) / 100.0;
    const QDateTime start(QDate(2019, 1, 1), QTime(10, 0), Qt::LocalTime);
    for (int i = 0; i < Trades; ++i) {
        // Dates never go backwards, so a sale is dated no earlier than the purchases entered
        // before it. About eleven trades share a day: trades 0 to 10 fall on day 0, and trade 11
        // gives 20,075 / 20,000, day 1.
        const QDateTime date = start.addDays(qint64(i) * Days / Trades);
        size_t s = size_t(random() % Securities);
        // The price moves by a factor from 0.95 to 1.0499, is rounded to cents and never drops
        // below 1.00; a price of 50.00 with a draw of 0 becomes 47.50. This happens before a sale
        // may switch to another security, which then sells at its own last price.
        price[s] = std::max(1.0, std::round(price[s] * (0.95 + double(random() % 1000) / 10000.0) * 100.0) / 100.0);
        if (i % 2 == 0 || held[s] <= 0.0) {
            if (i % 2 == 1) // a sale needs holdings: take the security held most
                s = size_t(std::max_element(held.begin(), held.end()) - held.begin());
        }
        if (i % 2 == 0) {
            const double units = double(10 + random() % 190);
            held[s] += units;
            p.all.append(enterTrade(p, p.securities[int(s)], date, units, price[s]));
        } else {
            // A part of the holding, in hundredths of a unit.
            const double part = 0.1 + double(random() % 50) / 100.0;
            // Sells 10 to 59 percent of the holding, rounded down, with 0.01 as the least so that
            // no sale has zero units. With 37.25 held and a draw of 40, part is 0.5, and 18.625
            // becomes 18.62.
            const double units = std::max(0.01, std::floor(held[s] * part * 100.0) / 100.0);
            held[s] -= units;
            InvestmentTransaction* sale = enterTrade(p, p.securities[int(s)], date, -units, price[s]);
            p.sales.append(sale);
            p.all.append(sale);
        }
    }
}

struct Run {
    double seconds;
    CapitalGainsManager::Statistics stats;
};

// Runs work between a reset and a reading of the statistics, so the counts cover that work alone.
// The braces evaluate from left to right, so the clock is read before the statistics are copied.
template <class Work> Run timed(Work work) {
    CapitalGainsManager& manager = CapitalGainsManager::sharedCapitalGainsManager();
    manager.resetStatistics();
    QElapsedTimer timer;
    timer.start();
    work();
    return {timer.nsecsElapsed() / 1e9, manager.statistics()};
}

Run drain() {
    return timed([] { CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects(); });
}

void report(benchmark::State& state, const char* name, const Run& run) {
    const double perSecond = double(run.stats.steps) / run.seconds;
    std::printf("%-28s %6.3f s  %8.0f trades/s  %6lld allocations inserted  %6lld deleted  %lld failures\n", name,
                run.seconds, perSecond, static_cast<long long>(run.stats.allocationsInserted),
                static_cast<long long>(run.stats.allocationsDeleted), static_cast<long long>(run.stats.failures));
    // Counter names carry no spaces: "first matching CGFF" becomes
    // first_matching_CGFF_trades_per_s.
    std::string counter = std::string(name) + "_trades_per_s";
    std::replace(counter.begin(), counter.end(), ' ', '_');
    state.counters[counter] = perSecond;
}

// Heap bytes of one stored allocation: many allocations made between existing trades, as the matching makes them.
double bytesPerAllocation(Portfolio& p) {
    constexpr int Count = 100000;
    // Undo records would otherwise be counted as part of the allocations' memory.
    p.context->undoManager()->disableUndoRegistration();
    const size_t before = heapInUse();
    for (int i = 0; i < Count; ++i) {
        InvestmentTransaction* sale = p.sales[i % p.sales.size()];
        CapitalGainsLotAllocation* a = sale->newLotAllocationObject();
        // 7 shares no factor with the 20,000 trades, so the 100,000 steps reach each trade exactly
        // five times, while each of the 10,000 sales gets ten allocations. Growth of the heap on
        // both sides is thus spread evenly.
        a->setBuyTransaction(p.all[(i * 7) % p.all.size()]);
        a->setUnits(1.0);
    }
    const size_t after = heapInUse();
    p.context->undoManager()->enableUndoRegistration();
    return double(after - before) / Count;
}

void BM_CapitalGains(benchmark::State& state) {
    for (auto _ : state) {
        // The manager in place before is kept here and put back at the end of the iteration.
        std::unique_ptr<CapitalGainsManager> previous = CapitalGainsManager::install(nullptr);
        Portfolio p = makePortfolio();
        QElapsedTimer timer;
        timer.start();
        {
            // The block sets how long matching is held back: the guard must be gone before the
            // first drain is timed.
            const DeferredGains deferred(*p.context);
            enterTrades(p);
        }
        std::printf("entered %lld trades (%lld sales) in %.2f s\n", static_cast<long long>(p.all.size()),
                    static_cast<long long>(p.sales.size()), timer.nsecsElapsed() / 1e9);

        report(state, "first matching CGFF", drain());
        for (FourCharCode method : {LotAllocationOperation::LastInFirstOut, LotAllocationOperation::LowestCostFirst,
                                    LotAllocationOperation::HighestCostFirst}) {
            UndoManager* undo = p.context->undoManager();
            // Opening the group and setting the methods stay outside the timed part; only
            // endUndoGrouping is measured.
            undo->beginUndoGrouping();
            for (InvestmentTransaction* sale : p.sales)
                sale->setCapitalGainsMethod(method);
            // The step's matching is done, and recorded in it, as the step closes.
            const QByteArray name = "method " + stringWithFourCharCode(method).toLatin1();
            report(state, name.constData(), timed([undo] { undo->endUndoGrouping(); }));
        }
        // Queues the investment transactions of each security again, though none has changed, so
        // that the drain below has trades to step through.
        for (Security* s : p.securities)
            for (ManagedObject* o : s->objectsForKey(QStringLiteral("investmentTransactions")))
                CapitalGainsManager::sharedCapitalGainsManager().invalidateCapitalGainsObject(o);
        report(state, "rerun without change", drain());

        const double bytes = bytesPerAllocation(p);
        std::printf("%.0f bytes per stored allocation\n", bytes);
        state.counters["bytes_per_allocation"] = bytes;
        // The context goes while the manager that served it is still installed; only then does the
        // previous one return.
        p.context.reset();
        CapitalGainsManager::install(std::move(previous));
    }
}

} // namespace

// The framework's own time also covers entering the trades, so the counters and printed lines are
// the figures to read.
BENCHMARK(BM_CapitalGains)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
