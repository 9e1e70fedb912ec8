/*
 * Tests how sales are matched to the purchase lots that supply their cost, for securities and for
 * foreign currency. A trade or an edit queues the group it affects, and running the manager's
 * pending work then allocates lots and updates book values, realized gains and gain legs. Most
 * tests therefore build trades, drain the queue, check, edit and drain again. Sales have negative
 * units and negative book values, while a gain leg carries the gain with its sign reversed.
 * Expected figures follow from small round lots, so they can be checked by hand.
 */
#include "foundation/Sorting.h"
#include "model/CurrencyLotAllocation.h"
#include "platform/core/Decimal.h"
#include "platform/core/Log.h"
#include "support/InvestmentBooks.h"
#include "support/TemporaryDocument.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace wf;
using namespace wf::test;

namespace {

// Supplies books with one security and a manager for the pending matching work. Lots are matched
// within a group that depends on both the security and the account of the leg, so trades in acme
// through the same brokerage compete for the same lots.
class LotMatchingTest : public ::testing::Test {
protected:
    // Matching is deferred: allocations, gains and available units are up to date only after this
    // has run, so call it between an edit and the checks on its result.
    void drain() { manager->processPendingCapitalGainsObjects(); }

    // Declared before the books, so it exists before the first trade is made and is destroyed
    // after the books are gone.
    ScopedCapitalGainsManager manager;
    InvestmentBooks books;
    Security* acme = books.security(QStringLiteral("ACME"));
};

// One row of the table: the units taken from the lots of day 1 and day 2, listed by lot date and
// not in the order they were taken, and the resulting cost as a negative book value.
struct MethodCase {
    FourCharCode method;
    QList<double> fromDay1And2;
    double bookValue;
};

class FifteenUnitTable : public LotMatchingTest, public ::testing::WithParamInterface<MethodCase> {};

// Fifteen units are sold from two lots of ten, so one lot is used up and the other split. Taking
// day 1 first costs 10 * 5 + 5 * 6 = 80 and gains 25; taking day 2 first costs 5 * 5 + 10 * 6 = 85
// and gains 20.
TEST_P(FifteenUnitTable, SaleTakesTheLotsInTheMethodsOrder) {
    const MethodCase& c = GetParam();
    books.trade(acme, 1, 10, 5.00);
    books.trade(acme, 2, 10, 6.00);
    InvestmentTransaction* sale = books.trade(acme, 3, -15, 7.00, 0.0, c.method);
    drain();
    const QList<double> units = InvestmentBooks::allocatedUnits(sale);
    EXPECT_EQ(units, c.fromDay1And2);
    EXPECT_DOUBLE_EQ(sale->bookValue(), c.bookValue);
    // Proceeds 105.00 less the cost of the lots.
    EXPECT_DOUBLE_EQ(sale->realizedGain(), c.bookValue + 105.0);
    EXPECT_TRUE(sale->transaction()->balanced());
    // The gain leg is dereferenced next, so a missing one has to end the test here.
    ASSERT_NE(sale->transaction()->realizedGainTransaction(), nullptr);
    EXPECT_DOUBLE_EQ(sale->transaction()->realizedGainTransaction()->amount(), -(c.bookValue + 105.0));
}

// With the price rising from 5 to 6, the third method gives the same split as the first and the
// fourth the same as the second. The rows thus tell two orders apart, not four.
INSTANTIATE_TEST_SUITE_P(Methods, FifteenUnitTable,
                         ::testing::Values(MethodCase{fourCC("CGFF"), {10, 5}, -80.0},
                                           MethodCase{fourCC("CGLF"), {5, 10}, -85.0},
                                           MethodCase{fourCC("CGmG"), {10, 5}, -80.0},
                                           MethodCase{fourCC("CGMG"), {5, 10}, -85.0}));

TEST_F(LotMatchingTest, SameDayOrderPurchasesBeforeSalesAndSmallerSalesFirst) {
    // The trades are entered in the reverse of the expected order, so entry order cannot produce
    // the right result by chance. The smaller sale gets its 3 units first, which leaves 7 for the
    // sale of 8.
    InvestmentTransaction* bigSale = books.trade(acme, 1, -8, 5.0);
    InvestmentTransaction* smallSale = books.trade(acme, 1, -3, 5.0);
    InvestmentTransaction* lot = books.trade(acme, 1, 10, 4.0);
    // Built directly on the fetched group, so the processing order can be read before anything is
    // matched.
    LotAllocationOperation op(smallSale->fetchCapitalGainsObjects());
    ASSERT_EQ(op.objects().size(), 3u);
    EXPECT_EQ(op.objects()[0], lot);
    EXPECT_EQ(op.objects()[1], smallSale);
    EXPECT_EQ(op.objects()[2], bigSale);
    drain();
    EXPECT_EQ(InvestmentBooks::allocatedUnits(smallSale), QList<double>{3});
    EXPECT_EQ(InvestmentBooks::allocatedUnits(bigSale), QList<double>{7}) << "short by one, the rest unallocated";
    EXPECT_DOUBLE_EQ(bigSale->bookValue(), -28.0) << "the cost of the 7 units it got";
    EXPECT_DOUBLE_EQ(lot->availableUnits(), 0.0);
}

TEST_F(LotMatchingTest, TwoPurchasesOfOneDayTheSecondStandsInFront) {
    InvestmentTransaction* first = books.trade(acme, 1, 5, 4.0);
    InvestmentTransaction* second = books.trade(acme, 1, 5, 6.0);
    // One unit is enough to show which lot is in front. Among lots of the same day the later entry
    // counts as the earlier lot, so first in, first out takes second, and the opposite method
    // takes first.
    InvestmentTransaction* fifo = books.trade(acme, 2, -1, 7.0, 0, LotAllocationOperation::FirstInFirstOut);
    drain();
    ASSERT_EQ(fifo->investmentLotAllocations().size(), 1);
    EXPECT_EQ(fifo->investmentLotAllocations().first()->buyTransaction(), second);
    fifo->setCapitalGainsMethod(LotAllocationOperation::LastInFirstOut);
    drain();
    ASSERT_EQ(fifo->investmentLotAllocations().size(), 1);
    EXPECT_EQ(fifo->investmentLotAllocations().first()->buyTransaction(), first);
}

TEST_F(LotMatchingTest, ASaleBeforeAnyPurchaseWaitsForTheNextLot) {
    // With no lot on hand the sale stays open until the purchase of day 2, then takes 15 of its 20
    // units at 5.00, a cost of 75.
    InvestmentTransaction* sale = books.trade(acme, 1, -15, 7.0);
    InvestmentTransaction* lot = books.trade(acme, 2, 20, 5.0);
    drain();
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), QList<double>{15});
    EXPECT_DOUBLE_EQ(lot->availableUnits(), 5.0);
    EXPECT_DOUBLE_EQ(sale->bookValue(), -75.0);
}

TEST_F(LotMatchingTest, RemaindersAreRoundedSoNoBinaryLeftoverReachesAnotherLot) {
    // Three lots cover the sale exactly. In binary arithmetic, 0.9 less three times 0.3 leaves a
    // tiny positive remainder, which would show up as a fourth allocation, so a fourth lot is
    // there to catch it.
    for (int i = 0; i < 4; ++i)
        books.trade(acme, 1, 0.3, 10.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -0.9, 12.0);
    drain();
    EXPECT_EQ(sale->investmentLotAllocations().size(), 3);
    EXPECT_DOUBLE_EQ(sale->bookValue(), -9.0);
}

TEST_F(LotMatchingTest, ARerunWithoutChangeWritesNothing) {
    books.trade(acme, 1, 10, 5.0);
    books.trade(acme, 2, 10, 6.0, 1.0);
    InvestmentTransaction* sale = books.trade(acme, 3, -15, 7.0, 1.0);
    drain();
    books.context->processPendingChanges();
    TemporaryDocument file;
    // Saving clears the record of changes, so hasChanges below reports only what the second
    // matching writes.
    ASSERT_TRUE(file.save(*books.context, StoreKind::Binary));
    const auto allocations = sale->investmentLotAllocations();
    manager->resetStatistics();
    // Queues the group although nothing in it changed. Without this the drain would have nothing
    // to do and the zero counts would prove nothing.
    manager->invalidateCapitalGainsObject(sale);
    drain();
    EXPECT_EQ(manager->statistics().allocationsInserted, 0);
    EXPECT_EQ(manager->statistics().allocationsDeleted, 0);
    EXPECT_EQ(sale->investmentLotAllocations(), allocations);
    EXPECT_FALSE(books.context->hasChanges());

    // After reopening the same order comes out: the tie of the two lots goes by serial.
    const auto reopened = file.reopen(documentModel());
    ASSERT_TRUE(reopened);
    // The objects of the reopened context are queued by hand, so that their stored allocations are
    // compared with a fresh matching.
    for (ManagedObject* o : reopened->executeFetch(FetchRequest(InvestmentTransaction::EntityName)))
        manager->invalidateCapitalGainsObject(o);
    drain();
    EXPECT_FALSE(reopened->hasChanges());
}

// A matched sale whose figures are typed again and balanced before the next matching: the cash leg takes the
// new proceeds, the gain leg the new gain, and the entry balances at every moment.
TEST_F(LotMatchingTest, AMatchedSaleEditedAndBalancedPostsItsProceedsAndGain) {
    books.trade(acme, 1, 10, 50.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -4, 0.0);
    drain();
    LedgerTransaction* leg = sale->transaction();
    // Asking for index 0 by value gives a null pointer when the list is empty, which the assertion
    // then catches.
    LedgerTransaction* cash = leg->balancingTransactions().value(0);
    ASSERT_TRUE(cash);
    ASSERT_DOUBLE_EQ(sale->realizedGain(), -200.0) << "sold for nothing: a loss of the lot's cost";
    // Adds the legs as decimals, so that a balanced entry sums to exactly zero with no binary
    // residue.
    const auto sum = [&] {
        Decimal total;
        for (LedgerTransaction* l : leg->journalEntry()->transactions())
            total = total.adding(Decimal::fromDouble(l->amount()));
        return total;
    };
    // The steps build on one another: each edit starts from the state the previous step left, so
    // they cannot be reordered without new figures.
    struct Step {
        const char* title;
        std::function<void()> edit;
        double cash, gainLeg, book;
    };
    // Each unit cost 50. Four at 60 bring 240 against 200, a gain of 40. Six bring 360 against
    // 300, a gain of 60. The commission lowers proceeds and gain by 10. At 40 the proceeds are 240
    // - 10 = 230, a loss of 70, so the gain leg turns positive.
    const Step steps[] = {
        {"priced at 60", [&] { sale->setUnitPrice(60.0); }, 240.0, -40.0, -200.0},
        {"two more sold", [&] { sale->setUnitsSold(6); }, 360.0, -60.0, -300.0},
        {"a commission of 10", [&] { sale->setCommission(10.0); }, 350.0, -50.0, -300.0},
        {"priced at 40", [&] { sale->setUnitPrice(40.0); }, 230.0, 70.0, -300.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.title);
        s.edit();
        // Balancing comes before the drain on purpose: the entry must add up while the lots are
        // still those of the previous matching, and again once they are reallocated.
        leg->autobalance();
        EXPECT_TRUE(sum().isZero()) << "balanced before the matching";
        drain();
        EXPECT_TRUE(sum().isZero()) << "balanced after it";
        EXPECT_DOUBLE_EQ(cash->amount(), s.cash);
        ASSERT_TRUE(leg->realizedGainTransaction());
        EXPECT_DOUBLE_EQ(leg->realizedGainTransaction()->amount(), s.gainLeg);
        EXPECT_DOUBLE_EQ(leg->amount(), s.book);
    }
}

TEST_F(LotMatchingTest, ASaleCutFromTwentyFiveToTwentyIsReallocated) {
    InvestmentTransaction* first = books.trade(acme, 1, 20, 5.0);
    books.trade(acme, 2, 10, 6.0);
    InvestmentTransaction* sale = books.trade(acme, 3, -25, 7.0);
    drain();
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), (QList<double>{20, 5}));
    // Twenty units fit into the first lot alone, so the allocation of 5 from the second lot must
    // disappear. The cost is 20 * 5 = 100 and the gain 140 - 100 = 40.
    sale->setUnits(-20);
    drain();
    ASSERT_EQ(sale->investmentLotAllocations().size(), 1);
    EXPECT_EQ(sale->investmentLotAllocations().first()->buyTransaction(), first);
    EXPECT_DOUBLE_EQ(sale->investmentLotAllocations().first()->units(), 20.0);
    EXPECT_DOUBLE_EQ(sale->bookValue(), -100.0);
    EXPECT_DOUBLE_EQ(sale->realizedGain(), 40.0);
}

TEST_F(LotMatchingTest, AFormerSaleTurnedPurchaseKeepsNoLotsAndNoGain) {
    InvestmentTransaction* lot = books.trade(acme, 1, 10, 5.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -4, 7.0);
    drain();
    ASSERT_DOUBLE_EQ(sale->realizedGain(), 8.0);
    // Changing the sign turns the sale into a purchase. Its allocation, gain and gain leg must all
    // go, and the 4 units return to the first lot.
    sale->setUnits(4);
    drain();
    EXPECT_TRUE(sale->investmentLotAllocations().isEmpty());
    EXPECT_EQ(sale->realizedGain(), 0.0);
    EXPECT_EQ(sale->transaction()->realizedGainTransaction(), nullptr) << "no phantom gain leg";
    EXPECT_DOUBLE_EQ(sale->transaction()->amount(), 28.0) << "a purchase's amount is its cash value";
    EXPECT_DOUBLE_EQ(lot->availableUnits(), 10.0);
}

TEST_F(LotMatchingTest, ALotMovedToAnotherSecurityLeavesItsOldGroupRematched) {
    Security* other = books.security(QStringLiteral("OTHR"));
    InvestmentTransaction* lot = books.trade(acme, 1, 10, 5.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -4, 7.0);
    drain();
    ASSERT_EQ(sale->investmentLotAllocations().size(), 1);
    // The edit touches the lot, yet the sale it leaves behind must be matched again too. With no
    // lot left in the group, the cost is 0 and the whole proceeds of 4 * 7 = 28 count as gain.
    lot->setSecurity(other);
    drain();
    EXPECT_TRUE(sale->investmentLotAllocations().isEmpty()) << "its lot is no longer in the group";
    EXPECT_DOUBLE_EQ(sale->bookValue(), 0.0);
    EXPECT_DOUBLE_EQ(sale->realizedGain(), 28.0);
    EXPECT_DOUBLE_EQ(lot->availableUnits(), 10.0);
}

TEST_F(LotMatchingTest, ALegMovedToAnotherAccountLeavesItsOldGroupRematched) {
    LedgerAccount* other = books.account(books.general, QStringLiteral("Other broker"), AccountType::Investment);
    InvestmentTransaction* lot = books.trade(acme, 1, 10, 5.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -4, 7.0);
    drain();
    // The account is set on the leg, not on the investment details, and must still cause a new
    // matching of the group. Moving the leg back restores the original allocation.
    lot->transaction()->setAccount(other);
    drain();
    EXPECT_TRUE(sale->investmentLotAllocations().isEmpty());
    EXPECT_DOUBLE_EQ(sale->realizedGain(), 28.0);
    lot->transaction()->setAccount(books.brokerage);
    drain();
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), QList<double>{4});
}

TEST_F(LotMatchingTest, DeletingALotsLegRematchesItsSalesAndLeavesNoDanglingAllocation) {
    InvestmentTransaction* lot = books.trade(acme, 1, 10, 5.0);
    InvestmentTransaction* later = books.trade(acme, 2, 10, 6.0);
    InvestmentTransaction* sale = books.trade(acme, 3, -4, 7.0);
    drain();
    ASSERT_EQ(sale->investmentLotAllocations().first()->buyTransaction(), lot);
    // Kept from before the deletion, because afterwards the sale no longer leads to it.
    InvestmentLotAllocation* old = sale->investmentLotAllocations().first();
    // Deleting the entry takes its leg, the lot and the lot's allocations along, and the sale then
    // has to fall back on the purchase of day 2.
    books.context->deleteObject(lot->transaction()->journalEntry());
    EXPECT_TRUE(lot->isDeleted());
    EXPECT_TRUE(old->isDeleted()) << "allocations go with either end";
    drain();
    ASSERT_EQ(sale->investmentLotAllocations().size(), 1);
    EXPECT_EQ(sale->investmentLotAllocations().first()->buyTransaction(), later);
}

TEST_F(LotMatchingTest, AStockSplitSpreadsTheCostOfTheOldUnitsOverTheNewOnes) {
    books.trade(acme, 1, 10, 5.0);
    // A split starts as a trade of no units at no price; the type and the two unit counts make it
    // one. It uses up the 10 old units, which cost 50, and offers 20 new ones at 50 / 20 = 2.50,
    // so selling 5 costs 12.50.
    InvestmentTransaction* split = books.trade(acme, 2, 0, 0);
    split->transaction()->setTransactionType(TransactionType::StockSplit);
    split->setOldUnits(10);
    split->setNewUnits(20);
    InvestmentTransaction* sale = books.trade(acme, 3, -5, 4.0);
    drain();
    EXPECT_EQ(InvestmentBooks::allocatedUnits(split), QList<double>{10});
    EXPECT_DOUBLE_EQ(split->unitCost(), 2.5);
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), QList<double>{5}) << "from the split's new units";
    EXPECT_EQ(sale->investmentLotAllocations().first()->buyTransaction(), split);
    EXPECT_DOUBLE_EQ(sale->bookValue(), -12.5);
    EXPECT_EQ(split->realizedGain(), 0.0);
}

TEST_F(LotMatchingTest, UnknownMethodLeavesAllocationsAndBookValueAlone) {
    books.trade(acme, 1, 10, 5.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -4, 7.0);
    drain();
    const auto allocations = sale->investmentLotAllocations();
    // A method the matching does not know leaves the earlier result in place. The book value of
    // -20 and the gain leg of -8 still add up to the proceeds of 28.
    sale->setCapitalGainsMethod(fourCC("XXXX"));
    drain();
    EXPECT_EQ(sale->investmentLotAllocations(), allocations);
    EXPECT_DOUBLE_EQ(sale->realizedGain(), 8.0);
    EXPECT_DOUBLE_EQ(sale->bookValue(), -20.0) << "the amount and the gain leg still add up to the proceeds";
}

TEST_F(LotMatchingTest, HostileNumbersNeitherCrashNorLoop) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1e300,
                             -1e300,
                             1e-300};
    books.trade(acme, 1, 10, 5.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -4, 7.0);
    log::Capture capture;
    for (double v : values) {
        // Both setters run through the same list by member pointer. A valid value is put back
        // after each try, so one bad number does not carry over into the next.
        for (auto setter : {&InvestmentTransaction::setUnits, &InvestmentTransaction::setUnitPrice}) {
            try {
                (sale->*setter)(v);
            } catch (const Exception&) {
                // A decimal fault of the leg's amount is a clear error; the drain below must still end.
            }
            drain();
            // An empty queue shows that the drain finished its work and did not leave the group
            // waiting.
            EXPECT_EQ(manager->pendingGroupCount(), 0);
            (sale->*setter)(setter == &InvestmentTransaction::setUnits ? -4 : 7.0);
        }
    }
    // The last valid value was set after the last drain in the loop, so one more is needed before
    // the allocation is checked.
    drain();
    EXPECT_EQ(InvestmentBooks::allocatedUnits(sale), QList<double>{4});
}

TEST_F(LotMatchingTest, DetailsWithoutASecurityOrLegMatchNothing) {
    // This one has a leg but no security, so it belongs to no group. The orphan further down has a
    // security but no leg, so its group consists of the security alone, and its sale gets no lots.
    InvestmentTransaction* loose = books.trade(nullptr, 1, 10, 5.0);
    EXPECT_TRUE(loose->capitalGainsGroup().isEmpty());
    EXPECT_TRUE(loose->fetchCapitalGainsObjects().isEmpty());
    auto* orphan = books.context->insert<InvestmentTransaction>(InvestmentTransaction::EntityName);
    orphan->setSecurity(acme);
    orphan->setUnits(-3);
    EXPECT_EQ(orphan->capitalGainsGroupObjects(), QList<ManagedObject*>{acme});
    drain();
    EXPECT_TRUE(orphan->investmentLotAllocations().isEmpty());
}

TEST_F(LotMatchingTest, AllocationsFromADamagedFileAreReplaced) {
    InvestmentTransaction* lot = books.trade(acme, 1, 10, 5.0);
    InvestmentTransaction* sale = books.trade(acme, 2, -4, 7.0);
    Security* other = books.security(QStringLiteral("OTHR"));
    InvestmentTransaction* stranger = books.trade(other, 1, 10, 1.0);
    drain();
    // One allocation without a buyer, one from a lot of another group.
    auto* missing = books.context->insert<InvestmentLotAllocation>(InvestmentLotAllocation::EntityName);
    missing->setSellTransaction(sale);
    missing->setUnits(4);
    auto* foreign = books.context->insert<InvestmentLotAllocation>(InvestmentLotAllocation::EntityName);
    foreign->setSellTransaction(sale);
    foreign->setBuyTransaction(stranger);
    foreign->setUnits(4);
    // Queued explicitly, so that the two added allocations are examined whether or not linking
    // them queued the group. Both must be deleted, and the valid allocation from lot must be the
    // only one left.
    manager->invalidateCapitalGainsObject(sale);
    drain();
    ASSERT_EQ(sale->investmentLotAllocations().size(), 1);
    EXPECT_EQ(sale->investmentLotAllocations().first()->buyTransaction(), lot);
    EXPECT_TRUE(missing->isDeleted());
    EXPECT_TRUE(foreign->isDeleted());
    EXPECT_TRUE(stranger->inverseInvestmentLotAllocations().isEmpty());
}

TEST_F(LotMatchingTest, LotListsPlaceALotWhereTheSortedSearchWould) {
    // Lots of equal and different dates, inserted in a scrambled order.
    const int days[] = {3, 1, 3, 2, 3, 1, 5, 3, 4, 3};
    for (int d : days)
        books.trade(acme, d, 1, 5.0 + d);
    // The extra purchase on day 9 serves to fetch the group, which then holds the ten scrambled
    // lots as well.
    LotAllocationOperation op(books.trade(acme, 9, 1, 1.0)->fetchCapitalGainsObjects());
    QVariantList expected;
    // Runs the matching one object at a time and keeps a second list, built by sorted search on
    // the date. Comparing the two after each step, not just at the end, also pins down where a lot
    // goes among others of the same date.
    for (size_t i = 0; i < op.objects().size(); ++i) {
        CapitalGainsObject* o = op.objects()[i];
        const QVariant value = objectValue(static_cast<InvestmentTransaction*>(o));
        expected.insert(Sorting::sortedIndexOfObject(expected, value, QStringLiteral("date")), value);
        op.processNextObject();
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(op.availableLotsByDate().size(), size_t(expected.size()));
        for (qsizetype k = 0; k < expected.size(); ++k)
            EXPECT_EQ(static_cast<InvestmentTransaction*>(op.availableLotsByDate()[size_t(k)]->capitalGainsObject()),
                      objectAs<InvestmentTransaction>(expected[k]));
    }
}

// Books for currency lots: euros in a bank account act as the lots, and their cost is measured in
// the base currency.
class CurrencyLotsTest : public ::testing::Test {
protected:
    ScopedCapitalGainsManager manager;
    InvestmentBooks books;
    Currency* eur = books.currency(QStringLiteral("EUR"), 1.5);
    LedgerAccount* euros = books.account(books.general, QStringLiteral("Euros"), AccountType::Bank, eur);

    // Euros bought or sold for dollars at a rate: the dollar leg balances the euro leg.
    LedgerTransaction* exchange(int day, double euroAmount, double rate) {
        // A positive amount buys euros and a negative one sells them. For -150 at 1.7 the euro leg
        // is -150 and the dollar leg 255.
        JournalEntry* e = books.entry({{euros, euroAmount}, {books.bank, -euroAmount * rate}});
        e->setDate(InvestmentBooks::day(day));
        // Picks the euro leg by its account, because the order of the legs in the entry is not
        // relied upon.
        LedgerTransaction* leg =
            e->transactions().first()->account() == euros ? e->transactions().first() : e->transactions().last();
        leg->setExchangeRate(rate);
        return leg;
    }
};

TEST_F(CurrencyLotsTest, ForeignCurrencySaleByFirstInFirstOut) {
    LedgerTransaction* first = exchange(1, 100, 1.5);
    exchange(2, 100, 1.6);
    // The sale takes all 100 euros bought at 1.5 and 50 of those bought at 1.6, a cost of 150 + 80
    // = 230. The proceeds are 150 * 1.7 = 255, which leaves a gain of 25.
    LedgerTransaction* sale = exchange(3, -150, 1.7);
    manager->processPendingCapitalGainsObjects();
    ASSERT_EQ(sale->lotAllocationCount(), 2);
    EXPECT_DOUBLE_EQ(sale->baseCurrencyAmount(), -230.0);
    EXPECT_DOUBLE_EQ(sale->cashValue(), -255.0) << "the proceeds stay";
    EXPECT_DOUBLE_EQ(sale->realizedGain(), 25.0);
    EXPECT_TRUE(sale->balanced());
    EXPECT_TRUE(first->inverseLotAllocations().size() == 1);

    // Deleting an allocation takes it from both ends.
    CapitalGainsLotAllocation* a = first->inverseLotAllocations().first();
    sale->deleteLotAllocationObject(a);
    EXPECT_EQ(first->inverseLotAllocations().size(), 0);
    EXPECT_EQ(sale->lotAllocationCount(), 1);
}

TEST_F(CurrencyLotsTest, TwoSalesInOneEntryKeepTheirOwnCostsAndTheDrainEnds) {
    LedgerAccount* pocket = books.account(books.general, QStringLiteral("Pocket"), AccountType::Cash, eur);
    LedgerAccount* safe = books.account(books.general, QStringLiteral("Safe"), AccountType::Cash, eur);
    exchange(1, 100, 1.5);
    JournalEntry* e = books.entry({{pocket, 50}, {books.bank, -80}});
    e->setDate(InvestmentBooks::day(1));
    // The rate belongs on the pocket leg, which may be the first or the last of the entry.
    e->transactions().first()->account() == pocket ? e->transactions().first()->setExchangeRate(1.6)
                                                   : e->transactions().last()->setExchangeRate(1.6);
    // One entry in euros only: two sales (from different accounts) and one purchase.
    JournalEntry* moves = books.entry({{euros, -30}, {pocket, -20}, {safe, 50}});
    moves->setDate(InvestmentBooks::day(2));
    // The two sales draw on different accounts, so each takes its cost from its own lots: 30 * 1.5
    // = 45 and 20 * 1.6 = 32. Sharing an entry must neither mix these costs nor keep the groups
    // queueing each other forever.
    manager->processPendingCapitalGainsObjects();
    EXPECT_EQ(manager->pendingGroupCount(), 0);
    for (LedgerTransaction* leg : moves->transactions()) {
        if (leg->account() == euros)
            EXPECT_DOUBLE_EQ(leg->baseCurrencyAmount(), -45.0);
        else if (leg->account() == pocket)
            EXPECT_DOUBLE_EQ(leg->baseCurrencyAmount(), -32.0);
    }
}

} // namespace
