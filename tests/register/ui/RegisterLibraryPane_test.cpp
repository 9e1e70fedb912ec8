/*
 * Tests the library pane that hosts a register: its loading, copying, stored layout, status line
 * and re-sorting from a heading. Each test builds books under a fixed clock, processes the pending
 * changes, then gives a pane its accounts and loads it before looking at any row. From there it
 * works on the register view inside the pane, by direct calls, routed actions or clicks on the
 * header. Clock, books and pane are declared in that order, so the pane is destroyed first and the
 * clock last.
 */
#include "../support/RegisterBooks.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerOutlineView.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/HeaderDrag.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <algorithm>
#include <gtest/gtest.h>

using namespace wf;

TEST(RegisterLibraryPane, LoadsWithinTheBudgetCopiesItsAccountsAndCommitsWhenHidden) {
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedClock scopedClock(clock);
    ScriptedSheetPresenter presenter(test::failTest());
    ScopedSheetPresenter scoped(presenter);
    test::RegisterBooks books;
    auto* leg = books.entry(books.checking, books.groceries, -20, QDate(2026, 3, 1));
    books.context->processPendingChanges();

    RegisterLibraryPane pane(books.document.get());
    // The name reported is that of the register's controller and not of this C++ class, so
    // renaming the class must leave it as it is.
    EXPECT_EQ(pane.paneClassName(), QStringLiteral("LedgerTransactionsViewController"));
    pane.setAccounts({books.checking});
    EXPECT_EQ(pane.currentAccount(), books.checking);
    // The load has to finish within the library's own budget; true means no second call is needed.
    EXPECT_TRUE(pane.reloadWithTimeout(AccountingLibraryViewController::LoadBudget, {}));
    // The caption names the account and ignores the text passed in. 0x2026 is the single ellipsis
    // character, not three full stops.
    EXPECT_EQ(pane.willDisplayLoadingCaption("x"), QStringLiteral("Loading \"Checking\"%1").arg(QChar(0x2026)));

    // The copy shows the rows as this pane does: accounts, sort and date range.
    LedgerTransactionsViewController& controller = pane.registerView()->controller();
    // Set on the original before it is cloned, so that the copy has to take them over.
    controller.setSortKeyPaths({"name", "sortedIndex"});
    const auto range = std::make_pair(QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime());
    controller.setDateRange(range);
    auto copy = pane.clone();
    // clone returns an owning pointer to a base type, hence the cast; register2 is good only as
    // long as copy is in scope.
    auto* register2 = dynamic_cast<RegisterLibraryPane*>(copy.get());
    ASSERT_TRUE(register2);
    EXPECT_EQ(register2->accounts(), QSet<LedgerAccount*>{books.checking});
    EXPECT_EQ(register2->registerView()->controller().sortKeyPaths(), (QStringList{"name", "sortedIndex"}));
    EXPECT_EQ(register2->registerView()->controller().dateRange(), range);

    LedgerTransactionsPane* view = pane.registerView();
    // The view gets a size and is shown before a cell is opened, as an editor needs a row that is
    // laid out.
    view->resize(900, 300);
    view->show();
    OutlineItem* row = view->visibleRows().value(0);
    ASSERT_TRUE(row);
    // Opening the second cell has to end the edit in the first, so that the editor filled below is
    // the one for name.
    view->editCell(row, "memo");
    view->editCell(row, "name");
    ASSERT_TRUE(view->editor());
    // The text is put in without Return or a change of focus, so it is the hiding of the pane that
    // has to carry it to the transaction.
    view->editor()->setText("Corner Shop");
    // Switching panes commits the open cell.
    pane.viewControllerWillBecomeHidden();
    EXPECT_FALSE(view->editor());
    EXPECT_EQ(leg->name(), QStringLiteral("Corner Shop"));
}

TEST(RegisterLibraryPane, StoredLayoutShowsFittedWithItsSortIndicatorAndIsReadAgainWhenVisible) {
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedClock scopedClock(clock);
    test::RegisterBooks books;
    books.entry(books.checking, books.groceries, -20, QDate(2026, 3, 1));
    books.context->processPendingChanges();
    auto& d = UserDefaults::standard();
    // The prefix ends with a blank, so the full keys read LedgerTransactionsView Bank ColumnWidths
    // and so on. They are written before the pane exists, and its first load picks them up.
    const QString domain = QStringLiteral("LedgerTransactionsView Bank ");
    d.setObject(QVariantMap{{"name", 3000}}, domain + "ColumnWidths");
    d.setObject(QVariantList{"date", "sortedIndex"}, domain + "SortKeys");
    // false stands for descending, as the indicator shows below; with the key absent the order is
    // ascending.
    d.setObject(false, domain + "SortOrder");

    RegisterLibraryPane pane(books.document.get());
    pane.setAccounts({books.checking});
    ASSERT_TRUE(pane.reloadWithTimeout(AccountingLibraryViewController::LoadBudget, {}));
    LedgerTransactionsPane* view = pane.registerView();
    QHeaderView* header = view->outlineView()->header();
    // The view has not been shown yet, so nothing has been fitted and the stored 3000 stands.
    EXPECT_EQ(header->sectionSize(view->model()->columnForIdentifier("name")), 3000) << "the stored width";
    EXPECT_EQ(header->sortIndicatorSection(), view->model()->columnForIdentifier("date"));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // On screen, too wide a layout gives way to fit the view, each column as far as what it shows (past that the
    // rows scroll sideways); a setting changed meanwhile shows.
    view->resize(700, 300);
    view->show();
    // The setting changes without the pane being told, so the header can only learn of it when
    // viewControllerWillBecomeVisible reads the settings again.
    d.removeObject(domain + "SortOrder");
    pane.viewControllerWillBecomeVisible();
    // Hidden sections add 0. The limit is 1000 and not the view's 700, because columns stop
    // shrinking at what they show and may run past the edge.
    int total = 0;
    for (int i = 0; i < header->count(); ++i)
        total += header->sectionSize(i);
    EXPECT_LT(total, 1000) << "the stored 3000 gave way";
    // Payee is the heading of the name column, and the column may not become narrower than that
    // word.
    EXPECT_GE(header->sectionSize(view->model()->columnForIdentifier("name")),
              view->outlineView()->fontMetrics().horizontalAdvance(QStringLiteral("Payee")));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // Several accounts keep their settings on the library.
    RegisterLibraryPane mixed(books.document.get());
    mixed.setAccounts({books.checking, books.groceries});
    EXPECT_EQ(mixed.userDefaultsTarget(), books.library);
    // The standard defaults are shared by the whole process; the keys are taken out again so that
    // later tests do not load this layout.
    for (const char* key : {"ColumnWidths", "SortKeys", "SortOrder"})
        d.removeObject(domain + key);
}

TEST(RegisterLibraryPane, TheStatusLineCountsEveryTransactionRowThenNamesTheHiddenOnes) {
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedClock scopedClock(clock);
    ScriptedSheetPresenter presenter(test::failTest());
    ScopedSheetPresenter scoped(presenter);
    test::RegisterBooks books;
    for (int day = 1; day <= 12; ++day)
        books.entry(books.checking, books.groceries, -day, QDate(2026, 3, day));
    books.context->processPendingChanges();
    RegisterLibraryPane pane(books.document.get());
    pane.setAccounts({books.checking});
    ASSERT_TRUE(pane.reloadWithTimeout(AccountingLibraryViewController::LoadBudget, {}));
    LedgerTransactionsPane* view = pane.registerView();
    view->resize(900, 400);
    view->show();
    ActionRouter router;
    // The indexes count the rows visible at the time of the call: once the first two are hidden,
    // index 0 is the entry of 3 March.
    auto select = [&](QList<int> indexes) {
        const QList<OutlineItem*> rows = view->visibleRows();
        OutlineItemList items;
        for (int i : indexes)
            items << rows.value(i)->pointer();
        view->setSelectedItems(items);
    };
    // Actions start from the outline view, as a menu command does with the focus in the rows.
    auto send = [&](const QString& action) { return router.sendAction(action, {}, view->outlineView()); };
    EXPECT_EQ(view->statusCaption(), QStringLiteral("12 items")) << view->statusCaption().toStdString();

    // View > Hide Selection on two rows: they are still items, named as hidden.
    select({0, 1});
    ASSERT_TRUE(send(QStringLiteral("hideSelection:")));
    EXPECT_EQ(view->statusCaption(), QStringLiteral("12 items, 2 hidden")) << view->statusCaption().toStdString();

    // A group row is no item; hidden, its members count as hidden.
    select({0, 1, 2});
    // The group takes in the entries of 3, 4 and 5 March. Its own row is then the one selected,
    // while the items stay at 12.
    ASSERT_TRUE(send(QStringLiteral("groupSelection:")));
    EXPECT_EQ(view->statusCaption(), QStringLiteral("12 items, 2 hidden, 1 selected"))
        << view->statusCaption().toStdString();
    // A re-sort from a heading moves the rows and keeps the line, the selection with its group.
    const OutlineItemList grouped = view->selectedItems();
    QHeaderView* header = view->outlineView()->header();
    // The second click on the same heading turns the order round, so the line is checked in both
    // directions before the return to date.
    for (const char* column : {"debitAmount", "debitAmount", "date"}) {
        test::clickHeaderSection(header, view->model()->columnForIdentifier(QLatin1String(column)));
        EXPECT_EQ(view->statusCaption(), QStringLiteral("12 items, 2 hidden, 1 selected"))
            << column << ": " << view->statusCaption().toStdString();
        // The list holds pointers, so equality asks for the very same items after each sort and
        // not just for rows that look alike.
        EXPECT_EQ(view->selectedItems(), grouped) << column;
    }
    EXPECT_EQ(header->sortIndicatorSection(), view->model()->columnForIdentifier(QStringLiteral("date")));
    // Read after the sorts, since they may have moved the group; it is the only row that can
    // expand.
    const QList<OutlineItem*> rows = view->visibleRows();
    const auto group = std::find_if(rows.begin(), rows.end(), [](OutlineItem* r) { return r->expandable(); });
    ASSERT_NE(group, rows.end());
    view->setSelectedItems({(*group)->pointer()});
    ASSERT_TRUE(send(QStringLiteral("hideSelection:")));
    // Two rows hidden singly and three inside the group make 5. The group's row adds nothing, and
    // hiding it ends the selection.
    EXPECT_EQ(view->statusCaption(), QStringLiteral("12 items, 5 hidden")) << view->statusCaption().toStdString();
    // One action brings back the single rows and the group alike, so the line returns to its first
    // form.
    ASSERT_TRUE(send(QStringLiteral("showAll:")));
    EXPECT_EQ(view->statusCaption(), QStringLiteral("12 items")) << view->statusCaption().toStdString();
}

// A heading click re-sorts the rows: the selected row is in sight after each sort, wherever the order took it.
TEST(RegisterLibraryPane, AReSortFromAHeadingBringsTheSelectedRowIntoSight) {
    ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    ScopedClock scopedClock(clock);
    ScriptedSheetPresenter presenter(test::failTest());
    ScopedSheetPresenter scoped(presenter);
    test::RegisterBooks books;
    // The later the day, the smaller the withdrawal: by amount the rows come in the reverse order of their dates.
    for (int day = 1; day <= 60; ++day)
        books.entry(books.checking, books.groceries, -(61 - day), QDate(2026, 1, 1).addDays(day));
    books.context->processPendingChanges();
    RegisterLibraryPane pane(books.document.get());
    pane.setAccounts({books.checking});
    ASSERT_TRUE(pane.reloadWithTimeout(AccountingLibraryViewController::LoadBudget, {}));
    LedgerTransactionsPane* view = pane.registerView();
    // At 300 high the view cannot show all 60 rows, so a row sorted to the far end is out of sight
    // unless the view scrolls to it.
    view->resize(900, 300);
    view->show();
    QTreeView* outline = view->outlineView();
    // This is the entry of 2 January, a withdrawal of 60: first by date and last by amount. It is
    // held as an item and not as an index, since its index changes with the sort.
    const OutlineItemList first{view->visibleRows().value(0)->pointer()};
    view->setSelectedItems(first);
    // In sight means that the middle of the row lies inside the viewport, so a row partly cut off
    // at an edge can still pass.
    auto inSight = [&] {
        const QRect row = outline->visualRect(view->model()->indexForItem(first.first().get()));
        return row.isValid() && outline->viewport()->rect().contains(row.center());
    };
    ASSERT_TRUE(inSight());
    QHeaderView* header = outline->header();
    // Going from amount to date and back sends the row to and fro between the ends of the list, so
    // scrolling is tried both ways.
    for (const char* column : {"creditAmount", "date", "creditAmount"}) {
        test::clickHeaderSection(header, view->model()->columnForIdentifier(QLatin1String(column)));
        EXPECT_EQ(view->selectedItems(), first) << column;
        EXPECT_TRUE(inSight()) << column;
    }
    // Index 59 is the last of 60 rows: the amounts run from 1, on the latest date, up to 60 on the
    // earliest.
    EXPECT_EQ(view->visibleRows().indexOf(first.first().get()), 59) << "the largest withdrawal sorts last";
}
