#include "../support/RegisterBooks.h"
#include "platform/core/Clock.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace wf;

TEST(RegisterLibraryPane, LoadsWithinTheBudgetCopiesItsAccountsAndCommitsWhenHidden) {
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedClock scopedClock(clock);
    ScriptedSheetPresenter presenter([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    ScopedSheetPresenter scoped(presenter);
    test::RegisterBooks books;
    auto* leg = books.entry(books.checking, books.groceries, -20, QDate(2026, 3, 1));
    books.context->processPendingChanges();

    RegisterLibraryPane pane(books.document.get());
    EXPECT_EQ(pane.paneClassName(), QStringLiteral("LedgerTransactionsViewController"));
    pane.setAccounts({books.checking});
    EXPECT_EQ(pane.currentAccount(), books.checking);
    EXPECT_TRUE(pane.reloadWithTimeout(AccountingLibraryViewController::LoadBudget, {}));
    EXPECT_EQ(pane.willDisplayLoadingCaption("x"), QStringLiteral("Loading \"Checking\"%1").arg(QChar(0x2026)));

    auto copy = pane.clone();
    auto* register2 = dynamic_cast<RegisterLibraryPane*>(copy.get());
    ASSERT_TRUE(register2);
    EXPECT_EQ(register2->accounts(), QSet<LedgerAccount*>{books.checking});

    LedgerTransactionsPane* view = pane.registerView();
    view->resize(900, 300);
    view->show();
    OutlineItem* row = view->visibleRows().value(0);
    ASSERT_TRUE(row);
    view->editCell(row, "memo");
    view->editCell(row, "name");
    ASSERT_TRUE(view->editor());
    view->editor()->setText("Corner Shop");
    // Switching panes commits the open cell.
    pane.viewControllerWillBecomeHidden();
    EXPECT_FALSE(view->editor());
    EXPECT_EQ(leg->name(), QStringLiteral("Corner Shop"));
}
