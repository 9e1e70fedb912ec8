/*
 * Checks how an investment transaction keeps its leg's amount, its unit cost and the capital gains
 * queue in step when units, price, commission, security or lot allocations change. The fixture
 * starts from one purchase of 10 units at 5.00 and a recording gains manager whose list shows what
 * was queued. Tests clear that list just before the change they watch, so that set-up work does
 * not count. Stock splits follow rules of their own: they work from old and new units, and hold no
 * units or gain.
 */
#include "platform/core/Log.h"
#include "support/InvestmentBooks.h"
#include "support/LegRecorders.h"

#include <gtest/gtest.h>

using namespace wf;
using namespace wf::test;

namespace {

class InvestmentTransactionTest : public ::testing::Test {
protected:
    // The recorder, the books and the security are initialised before this body runs, so the trade
    // can use them. Clearing the list afterwards lets a test treat whatever it finds there as its
    // own doing.
    InvestmentTransactionTest() {
        purchase = books.trade(acme, 1, 10, 5.00);
        recorder.manager->objects.clear();
    }
    bool queued(InvestmentTransaction* details) const { return recorder.manager->objects.contains(details); }

    // Declaration order matters here: the recorder is in place before the books are built and
    // outlasts them, and the security's initialiser needs the books.
    RecordingCapitalGainsManager::Scope recorder;
    InvestmentBooks books;
    Security* acme = books.security(QStringLiteral("ACME"));
    InvestmentTransaction* purchase = nullptr;
};

TEST_F(InvestmentTransactionTest, TradeFiguresSetTheLegsAmountAndQueueTheGroup) {
    purchase->setUnits(10);
    EXPECT_FALSE(queued(purchase)) << "the same value does nothing";
    purchase->setUnitPrice(6.00);
    EXPECT_DOUBLE_EQ(purchase->transaction()->amount(), 60.00);
    EXPECT_TRUE(queued(purchase));

    purchase->setCommission(1.00);
    // The commission is added to what a purchase costs: 10 x 6.00 + 1.00 = 61.00, or 6.10 a unit.
    EXPECT_DOUBLE_EQ(purchase->cashValue(), 61.00);
    EXPECT_DOUBLE_EQ(purchase->unitCost(), 6.10);
    // For a sale the commission reduces the proceeds: -10 x 6.00 + 1.00 = -59.00. The unit cost is
    // still positive, 59.00 / 10 = 5.90.
    purchase->setUnits(-10);
    EXPECT_DOUBLE_EQ(purchase->cashValue(), -59.00) << "a sale's net proceeds";
    EXPECT_DOUBLE_EQ(purchase->unitCost(), 5.90);

    recorder.manager->objects.clear();
    // The purchase date takes no part in the cash figure, so the amount stays as it was, but the
    // date still queues the transaction for the gains manager.
    purchase->setPurchaseDate(InvestmentBooks::day(3));
    EXPECT_TRUE(queued(purchase)) << "hook C only queues";
    EXPECT_DOUBLE_EQ(purchase->transaction()->amount(), -59.00);
}

TEST_F(InvestmentTransactionTest, SplitFiguresClearUnitsAndGain) {
    purchase->transaction()->setTransactionType(TransactionType::StockSplit);
    // Gives the units a value other than zero, so that their reset by setNewUnits can be seen.
    purchase->setUnits(3);
    recorder.manager->objects.clear();
    purchase->setNewUnits(200);
    EXPECT_EQ(purchase->units(), 0.0);
    EXPECT_TRUE(queued(purchase));
    recorder.manager->objects.clear();
    purchase->setNewUnits(200);
    EXPECT_FALSE(queued(purchase));
    purchase->setOldUnits(100);
    // For a split, these two read the new and old units, 200 and 100, although units itself is 0.
    EXPECT_DOUBLE_EQ(purchase->unitsPurchased(), 200);
    EXPECT_DOUBLE_EQ(purchase->unitsSold(), 100);
    purchase->setRealizedGain(12.50);
    EXPECT_EQ(purchase->realizedGain(), 0.0);
    purchase->setBookValue(-40);
    EXPECT_DOUBLE_EQ(purchase->transaction()->amount(), purchase->fractionalCash()) << "matching never sets it";
}

TEST_F(InvestmentTransactionTest, UnitsBoughtAndSoldBothWays) {
    struct Case {
        double set;
        bool purchased;
        double units;
    } cases[] = {{5, true, 5}, {-5, true, -5}, {5, false, -5}, {-5, false, 5}, {0, true, 0}};
    // Setting units purchased stores the figure as given, while setting units sold stores it
    // negated; neither rejects a negative. Reading clamps at zero: 5 sold gives units of -5, so
    // purchased reads 0 and sold reads 5.
    for (const Case& c : cases) {
        if (c.purchased)
            purchase->setUnitsPurchased(c.set);
        else
            purchase->setUnitsSold(c.set);
        EXPECT_EQ(purchase->units(), c.units) << c.set << (c.purchased ? " purchased" : " sold");
        EXPECT_EQ(purchase->unitsPurchased(), std::max(0.0, c.units));
        EXPECT_EQ(purchase->unitsSold(), std::max(0.0, -c.units));
    }
}

TEST_F(InvestmentTransactionTest, AvailableUnitsAndValues) {
    InvestmentTransaction* s1 = books.trade(acme, 2, -30, 7.0);
    InvestmentTransaction* s2 = books.trade(acme, 3, -20, 7.0);
    purchase->setUnits(100);
    // The allocation is created on the sale and points back at the purchase as its lot. The two
    // take 30 and 20 from 100 units, leaving 50, with a book value of 50 x 5.00 = 250.
    for (auto [sale, units] : {std::pair{s1, 30.0}, std::pair{s2, 20.0}}) {
        auto* a = static_cast<InvestmentLotAllocation*>(sale->newLotAllocationObject());
        a->setBuyTransaction(purchase);
        a->setUnits(units);
    }
    EXPECT_DOUBLE_EQ(purchase->availableUnits(), 50);
    EXPECT_DOUBLE_EQ(purchase->availableBookValue(), 250);
    // At a quote of 8.00 the 50 units left are worth 400, which is 150 above their book value.
    acme->setLastQuotePrice(8.0);
    EXPECT_DOUBLE_EQ(purchase->availableMarketValue(), 400);
    EXPECT_DOUBLE_EQ(purchase->unrealizedGain(), 150);
    EXPECT_EQ(s1->availableUnits(), 0.0);
    // The quote belongs to the security, so without one the remaining units have no market value,
    // and the result is 0.
    purchase->setSecurity(nullptr);
    EXPECT_EQ(purchase->availableMarketValue(), 0.0);
}

TEST_F(InvestmentTransactionTest, ChangingTheSecurityQueuesTheGroupLeftAndTheOneJoined) {
    Security* other = books.security(QStringLiteral("OTHR"));
    recorder.manager->objects.clear();
    purchase->setSecurity(other);
    // One transaction appears twice because it is queued before and after the move. The list must
    // keep duplicates for this to show.
    ASSERT_EQ(recorder.manager->objects.size(), 2) << "queued in the old group, then in the new";
    recorder.manager->objects.clear();
    purchase->setSecurity(other);
    EXPECT_TRUE(recorder.manager->objects.isEmpty());
}

TEST_F(InvestmentTransactionTest, UnitPriceEditingByType) {
    const std::pair<FourCharCode, bool> cases[] = {
        {fourCC("RtCp"), false}, {fourCC("TrSh"), true}, {fourCC("InIn"), false}, {fourCC("StSp"), true}};
    for (const auto& [type, allowed] : cases) {
        purchase->transaction()->setTransactionType(type);
        EXPECT_EQ(purchase->allowsEditingUnitPrice(), allowed) << type;
    }
}

TEST_F(InvestmentTransactionTest, ClearedValuesTakeTheirDefaults) {
    // A method other than the default is set first, so that the return to the default after
    // clearing is visible.
    purchase->setCapitalGainsMethod(fourCC("CGLF"));
    purchase->setValueForKey(QVariant(), QStringLiteral("capitalGainsMethod"));
    EXPECT_EQ(purchase->capitalGainsMethod(), fourCC("CGFF"));
    purchase->setValueForKey(QVariant(), QStringLiteral("unitPrice"));
    EXPECT_EQ(purchase->unitPrice(), 0.0);
    // Clearing the price recomputes the leg's amount as well: 10 units at 0 give 0.
    EXPECT_EQ(purchase->transaction()->amount(), 0.0);
    purchase->setValueForKey(12.5, QStringLiteral("accruedInterest"));
    EXPECT_EQ(purchase->valueForKey(QStringLiteral("accruedInterest")).toDouble(), 12.5);
    purchase->setValueForKey(QVariant(), QStringLiteral("accruedInterest"));
    EXPECT_EQ(purchase->doubleValue(QStringLiteral("accruedInterest")), 0.0);
    purchase->setValueForKey(true, QStringLiteral("taxExempt"));
    EXPECT_TRUE(purchase->boolValue(QStringLiteral("taxExempt")));
}

TEST_F(InvestmentTransactionTest, ACyclicSplitAllocationIsDeletedAndLogged) {
    purchase->transaction()->setTransactionType(TransactionType::StockSplit);
    purchase->setOldUnits(10);
    purchase->setNewUnits(20);
    auto* cyclic = static_cast<InvestmentLotAllocation*>(purchase->newLotAllocationObject());
    // The split now takes units from itself, the shortest possible cycle.
    cyclic->setBuyTransaction(purchase);
    cyclic->setUnits(4);
    recorder.manager->objects.clear();
    log::Capture capture;
    // Reading the unit cost is what finds the cycle, so this getter has side effects: it deletes
    // the allocation, queues the transaction and writes the warning. The list is cleared and the
    // capture started before it for that reason.
    EXPECT_EQ(purchase->unitCost(), 0.0);
    EXPECT_TRUE(cyclic->isDeleted());
    EXPECT_EQ(cyclic->buyTransaction(), nullptr);
    EXPECT_TRUE(purchase->investmentLotAllocations().isEmpty());
    EXPECT_TRUE(queued(purchase));
    EXPECT_TRUE(capture.contains(QStringLiteral("Warning: Deleting cyclic lot allocation for stock split transaction "
                                                "(Account: Brokerage, Security: ACME")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Units: 4).")));

    // Two splits taking from each other: no endless recursion.
    InvestmentTransaction* other = books.trade(acme, 2, 0, 0);
    other->transaction()->setTransactionType(TransactionType::StockSplit);
    other->setOldUnits(5);
    other->setNewUnits(10);
    // Each split draws 5 units from the other, so working out one's cost leads to the other's and
    // back again. The calculation has to stop and give 0.
    auto* ab = static_cast<InvestmentLotAllocation*>(purchase->newLotAllocationObject());
    ab->setBuyTransaction(other);
    ab->setUnits(5);
    auto* ba = static_cast<InvestmentLotAllocation*>(other->newLotAllocationObject());
    ba->setBuyTransaction(purchase);
    ba->setUnits(5);
    EXPECT_EQ(purchase->unitCost(), 0.0);
}

} // namespace
