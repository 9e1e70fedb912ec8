#include "model/CurrencyLotAllocation.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "platform/core/UndoManager.h"
#include "support/InvestmentBooks.h"
#include "support/TemporaryDocument.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

struct Trade {
    int day;
    double units; // negative: a sale
    double price;
};

// What lot matching leaves in the books, without serials, so that two books can be compared: every trade with
// its available units, gain and lots taken, every live leg with its account and amount, the allocations, and
// whether each entry balances.
std::string matchingState(ObjectContext& context) {
    QStringList lines;
    for (ManagedObject* o : context.executeFetch(FetchRequest(InvestmentTransaction::EntityName))) {
        auto* t = static_cast<InvestmentTransaction*>(o);
        QStringList lots;
        for (double u : InvestmentBooks::allocatedUnits(t))
            lots << QString::number(u, 'f', 5);
        // Lots of one day in either order: a set's order is no part of the books, and undo may change it.
        lots.sort();
        lines << QStringLiteral("trade %1 %2 @%3 available %4 gain %5 lots [%6]")
                     .arg(t->date().date().toString(Qt::ISODate))
                     .arg(t->units(), 0, 'f', 5)
                     .arg(t->unitPrice(), 0, 'f', 4)
                     .arg(t->availableUnits(), 0, 'f', 5)
                     .arg(t->realizedGain(), 0, 'f', 2)
                     .arg(lots.join(QLatin1Char(' ')));
    }
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        auto* leg = static_cast<LedgerTransaction*>(o);
        JournalEntry* entry = leg->journalEntry();
        lines << QStringLiteral("leg %1 %2 in %3")
                     .arg(leg->account() ? leg->account()->name() : QStringLiteral("(none)"))
                     .arg(leg->amount(), 0, 'f', 2)
                     .arg(!entry               ? QStringLiteral("no entry")
                          : entry->isDeleted() ? QStringLiteral("a deleted entry")
                          : leg->balanced()    ? QStringLiteral("a balanced entry")
                                               : QStringLiteral("an unbalanced entry"));
    }
    lines << QStringLiteral("allocations %1")
                 .arg(context.executeFetch(FetchRequest(InvestmentLotAllocation::EntityName)).size());
    lines.sort();
    return lines.join(QLatin1Char('\n')).toStdString();
}

// The same trades entered fresh into books of their own, and matched.
std::string enteredFresh(const QList<Trade>& trades, FourCharCode method) {
    InvestmentBooks books;
    Security* acme = books.security(QStringLiteral("ACME"));
    for (const Trade& t : trades)
        books.trade(acme, t.day, t.units, t.price, 0.0, method);
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
    return matchingState(*books.context);
}

class UndoOfTrades : public ::testing::Test {
protected:
    UndoOfTrades() {
        // The setup, the general journal with it, is not for undoing.
        books.library->generalJournal();
        undo->setGroupsByEvent(false);
        while (undo->groupingLevel() > 0)
            undo->endUndoGrouping();
        undo->removeAllActions();
    }
    void drain() { manager->processPendingCapitalGainsObjects(); }
    InvestmentTransaction* enter(const Trade& t, FourCharCode method = LotAllocationOperation::FirstInFirstOut) {
        undo->beginUndoGrouping();
        InvestmentTransaction* details = books.trade(acme, t.day, t.units, t.price, 0.0, method);
        undo->endUndoGrouping();
        drain();
        return details;
    }

    ScopedCapitalGainsManager manager;
    InvestmentBooks books;
    UndoManager* undo = books.context->undoManager();
    Security* acme = books.security(QStringLiteral("ACME"));
};

// An undone sale takes its lots, allocations and gain leg with it, in memory and in the file; redone, it is
// matched as if entered fresh.
TEST_F(UndoOfTrades, AnUndoneSaleLeavesNoAllocationOrGainAndItsRedoMatchesAgain) {
    const QList<Trade> buys{{1, 100, 1.50}, {2, 100, 1.60}};
    InvestmentTransaction* first = enter(buys[0]);
    InvestmentTransaction* second = enter(buys[1]);
    InvestmentTransaction* sale = enter({3, -150, 1.20});
    ASSERT_EQ(InvestmentBooks::allocatedUnits(sale), (QList<double>{100, 50}));
    ASSERT_NE(sale->transaction()->realizedGainTransaction(), nullptr);

    undo->undo();
    drain();
    EXPECT_TRUE(sale->isDeleted());
    EXPECT_DOUBLE_EQ(first->availableUnits(), 100);
    EXPECT_DOUBLE_EQ(second->availableUnits(), 100);
    EXPECT_EQ(matchingState(*books.context), enteredFresh(buys, LotAllocationOperation::FirstInFirstOut));
    TemporaryDocument file;
    ASSERT_TRUE(file.save(*books.context));
    auto reopened = file.reopen(books.context->sharedModel());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(matchingState(*reopened), enteredFresh(buys, LotAllocationOperation::FirstInFirstOut));

    undo->redo();
    drain();
    EXPECT_FALSE(sale->isDeleted());
    EXPECT_EQ(matchingState(*books.context),
              enteredFresh({buys[0], buys[1], {3, -150, 1.20}}, LotAllocationOperation::FirstInFirstOut));
}

std::string methodName(const ::testing::TestParamInfo<FourCharCode>& info) {
    const FourCharCode c = info.param;
    return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
}

// Edits of a matched sale (fewer units; turned into a purchase), undone, leave the books as before, the same
// trades entered fresh; redone, as edited.
TEST_F(UndoOfTrades, AnUndoneEditOfASaleMatchesAsBefore) {
    const QList<Trade> trades{{1, 100, 1.50}, {2, 100, 1.60}, {3, -150, 1.20}};
    for (const Trade& t : trades)
        enter(t);
    InvestmentTransaction* sale = static_cast<InvestmentTransaction*>(
        books.context->executeFetch(FetchRequest(InvestmentTransaction::EntityName)).last());
    ASSERT_DOUBLE_EQ(sale->units(), -150);
    const std::string before = matchingState(*books.context);
    ASSERT_EQ(before, enteredFresh(trades, LotAllocationOperation::FirstInFirstOut));

    for (double units : {-50.0, 80.0}) {
        SCOPED_TRACE(units);
        undo->beginUndoGrouping();
        sale->setUnits(units);
        undo->endUndoGrouping();
        drain();
        // The cash leg is left as it was, so the entry need not balance; the lots must fit the edited sale.
        const std::string edited = matchingState(*books.context);
        undo->undo();
        drain();
        EXPECT_EQ(matchingState(*books.context), before);
        undo->redo();
        drain();
        EXPECT_EQ(matchingState(*books.context), edited);
        undo->undo();
        drain();
    }
}

// Every leg with its base amount, gain and lots taken, and the currency allocations.
std::string currencyState(ObjectContext& context) {
    QStringList lines;
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        auto* leg = static_cast<LedgerTransaction*>(o);
        lines << QStringLiteral("leg %1 %2 base %3 gain %4 lots %5")
                     .arg(leg->account() ? leg->account()->name() : QStringLiteral("(none)"))
                     .arg(leg->amount(), 0, 'f', 2)
                     .arg(leg->baseCurrencyAmount(), 0, 'f', 2)
                     .arg(leg->realizedGain(), 0, 'f', 2)
                     .arg(leg->lotAllocationCount());
    }
    lines << QStringLiteral("currency allocations %1")
                 .arg(context.executeFetch(FetchRequest(CurrencyLotAllocation::EntityName)).size());
    lines.sort();
    return lines.join(QLatin1Char('\n')).toStdString();
}

// An edit that turns a purchase of euros into a sale makes a currency allocation, a gain leg and moves the leg's
// base amount and gain; undone, all of that goes, in memory and in the file; redone, it comes back.
TEST_F(UndoOfTrades, AnUndoneEditLeavesNoCurrencyAllocationItMade) {
    undo->beginUndoGrouping();
    Currency* eur = books.currency(QStringLiteral("EUR"), 1.5);
    LedgerAccount* euros = books.account(books.general, QStringLiteral("Euros"), AccountType::Bank, eur);
    auto exchange = [&](int day, double euroAmount, double rate) {
        JournalEntry* e = books.entry({{euros, euroAmount}, {books.bank, -euroAmount * rate}});
        e->setDate(InvestmentBooks::day(day));
        LedgerTransaction* leg =
            e->transactions().first()->account() == euros ? e->transactions().first() : e->transactions().last();
        leg->setExchangeRate(rate);
        return leg;
    };
    exchange(1, 100, 1.5);
    LedgerTransaction* later = exchange(3, 50, 1.55);
    undo->endUndoGrouping();
    drain();
    undo->removeAllActions();
    const std::string before = currencyState(*books.context);
    ASSERT_EQ(later->lotAllocationCount(), 0);

    undo->beginUndoGrouping();
    later->setAmount(-50);
    undo->endUndoGrouping();
    drain();
    ASSERT_EQ(later->lotAllocationCount(), 1);
    const std::string edited = currencyState(*books.context);
    ASSERT_NE(edited, before);

    undo->undo();
    drain();
    EXPECT_EQ(currencyState(*books.context), before);
    TemporaryDocument file;
    ASSERT_TRUE(file.save(*books.context));
    auto reopened = file.reopen(books.context->sharedModel());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(currencyState(*reopened), before);

    undo->redo();
    drain();
    EXPECT_EQ(currencyState(*books.context), edited);
}

class UndoOfRandomTrades : public UndoOfTrades, public ::testing::WithParamInterface<FourCharCode> {};

// Random purchases and sales, then undo and redo at random: after every step the lots, allocations and gains
// are those of the trades still in effect, entered fresh.
TEST_P(UndoOfRandomTrades, EveryStepMatchesTheSameTradesEnteredFresh) {
    QRandomGenerator random(2712);
    QList<Trade> done, undone;
    for (int step = 0; step < 40; ++step) {
        const int choice = int(random.bounded(10));
        if (choice < 5 || done.isEmpty()) {
            const bool sale = !done.isEmpty() && random.bounded(3) == 0;
            const Trade t{int(random.bounded(20)) + 1, (sale ? -1.0 : 1.0) * double(random.bounded(1, 60)),
                          1.0 + 0.01 * step};
            enter(t, GetParam());
            done << t;
            undone.clear();
        } else if (choice < 8) {
            undo->undo();
            drain();
            undone << done.takeLast();
        } else {
            if (undone.isEmpty())
                continue;
            undo->redo();
            drain();
            done << undone.takeLast();
        }
        ASSERT_EQ(matchingState(*books.context), enteredFresh(done, GetParam())) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, UndoOfRandomTrades,
                         ::testing::Values(fourCC("CGFF"), fourCC("CGLF"), fourCC("CGmG"), fourCC("CGMG")), methodName);

} // namespace
