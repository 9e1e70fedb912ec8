/*
 * Opens a register on an account holding two legs while a modal session is alive, and watches the
 * account's stored templates before and after the session ends. The controller's memorizer tells
 * whether work is still waiting, and the event loop is turned in both phases so that deferred work
 * gets its chance to run.
 */
#include "model/TemplateTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "register/LedgerTransactionsViewController.h"
#include "support/FakeLedgerView.h"
#include "support/RegisterBooks.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <optional>

using namespace wf;

// Memorizing writes to the books: while a modal session holds them, as a sliced import does, the legs the register
// loaded wait to be memorized, and are memorized once the session ends.
TEST(RegisterMemorizing, LoadedLegsWaitWhileAModalSessionHoldsTheBooks) {
    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0))};
    ScopedClock scoped{clock};
    UserDefaults::standard().setBool(true, QStringLiteral("TransactionAutoFillEnabled"));
    test::RegisterBooks books;
    books.entry(books.checking, books.groceries, -42, QDate(2026, 3, 3), "Groceries Store");
    books.entry(books.checking, books.rent, -900, QDate(2026, 3, 4), "Landlord");
    books.context->processPendingChanges();
    auto templates = [&] { return books.checking->membersForKey<TemplateTransaction>("templateTransactions"); };

    // Begun before the register loads, so the load already finds the session held. The optional
    // lets the test end it midway with reset.
    std::optional<ModalSession> modal(std::in_place);
    test::FakeLedgerView view;
    LedgerTransactionsViewController pane(books.document.get());
    pane.setView(&view);
    pane.setAccounts({books.checking});
    ASSERT_TRUE(pane.reloadWithTimeout(86400));
    ASSERT_TRUE(pane.memorizer().isMemorizing());
    // An absence cannot be waited for, so a fixed number of turns stands in; without them the
    // empty list would prove little.
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(templates().isEmpty()) << "memorized while the session held the books";
    EXPECT_TRUE(pane.memorizer().isMemorizing());

    modal.reset();
    ASSERT_TRUE(runEventLoopUntil([&] { return !pane.memorizer().isMemorizing(); }));
    // One template for each differently named leg, Groceries Store and Landlord.
    EXPECT_EQ(templates().size(), 2);
}
