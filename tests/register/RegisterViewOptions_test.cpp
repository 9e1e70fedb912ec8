/*
 * Checks the register's column and text options, the widths of its inspector, and edits made
 * through the inspector to the selected legs. The layout and width rules are called directly with
 * plain numbers; the rest runs on real books with a fake view. There a test enters its legs, opens
 * the pane, sets the view's selection and calls refresh() before it reads or edits the inspector's
 * values. Edits are judged by the legs' own amounts, dates, types and memos, and by what the undo
 * manager holds afterwards.
 */
#include "model/InvestmentTransaction.h"
#include "model/ManagedObjectUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "register/LedgerTransactionsViewController.h"
#include "register/RegisterInspectorLayout.h"
#include "register/RegisterInspectorSelection.h"
#include "register/RegisterViewOptions.h"
#include "support/FakeLedgerView.h"
#include "support/RegisterBooks.h"

#include <gtest/gtest.h>

using namespace wf;

namespace {

// Books, a fake view and the pane that joins them. The pane is declared last so that it is
// destroyed first, while the document and the view it was given still exist.
struct OptionsRegister {
    test::RegisterBooks books;
    test::FakeLedgerView view;
    std::unique_ptr<LedgerTransactionsViewController> pane;

    // The standard defaults are shared between tests, so columns or sorting stored earlier for
    // Bank registers would change what a new pane shows. They are removed before a pane can read
    // them.
    OptionsRegister() {
        for (const char* key : {"VisibleColumns", "OutlineColumn", "ColumnWidths", "SortKeys", "SortOrder"})
            UserDefaults::standard().removeObject(QStringLiteral("LedgerTransactionsView Bank ") + QLatin1String(key));
    }
    // Tests here hide columns and sort by them, which is stored under the same Bank keys; removing
    // them keeps those choices out of the next test's register.
    ~OptionsRegister() {
        for (const char* key : {"VisibleColumns", "OutlineColumn", "SortKeys", "SortOrder"})
            UserDefaults::standard().removeObject(QStringLiteral("LedgerTransactionsView Bank ") + QLatin1String(key));
    }
    // Legs are entered before this call, so that the reload finds them. The view is set before the
    // accounts, and the pane is null until this has run.
    void open() {
        books.context->processPendingChanges();
        pane = std::make_unique<LedgerTransactionsViewController>(books.document.get());
        pane->setView(&view);
        pane->setAccounts({books.checking});
        ASSERT_TRUE(pane->reloadWithTimeout(86400));
    }
    // Finds the outline row that stands for a leg, which is what the view's selection holds. It
    // needs a loaded pane.
    OutlineItemPtr row(LedgerTransaction* leg) { return pane->outlineController()->itemForObject(objectValue(leg)); }
};

} // namespace

TEST(RegisterViewOptions, ColumnButtonsAreLaidOutFromTheBottom) {
    // The list is read from its end, so "date" comes first at the bottom. The identifier the
    // predicate turns down and the blank one take no entry and no room, which leaves three of the
    // five.
    const auto layout = RegisterViewOptions::layoutColumnButtons(
        {"memo", "-", "nosuch", " ", "date"}, [](const QString& id) { return id != QLatin1String("nosuch"); });
    ASSERT_EQ(layout.entries.size(), 3);
    EXPECT_EQ(layout.entries[0].identifier, QStringLiteral("date"));
    EXPECT_EQ(layout.entries[0].y, 0);
    EXPECT_EQ(layout.entries[1].kind, RegisterViewOptions::Entry::Separator);
    EXPECT_EQ(layout.entries[1].y, 22 + 4); // the check box and the gap below the separator
    EXPECT_EQ(layout.entries[2].identifier, QStringLiteral("memo"));
    EXPECT_EQ(layout.entries[2].y, 22 + 4 + 9);
    // Memo starts at 22 + 4 + 9 = 35 and is 22 high, ending at 57; the total is 4 less, 53.
    EXPECT_EQ(layout.height, 22 + 4 + 9 + 22 - 4);

    // Each account type lists its own columns; a multi-type register reads "Cash".
    EXPECT_TRUE(RegisterViewOptions::columnIdentifiers(QStringLiteral("Investment"))
                    .contains(QStringLiteral("investmentTransaction.commission")));
    EXPECT_TRUE(RegisterViewOptions::columnIdentifiers(QStringLiteral("Cash")).contains(QStringLiteral("name")));
}

TEST(RegisterViewOptions, TextSizeRowHeightAndScroller) {
    EXPECT_EQ(RegisterViewOptions::rowHeight(14, 2), 19);
    EXPECT_EQ(RegisterViewOptions::rowHeight(12, 2), 16);
    EXPECT_EQ(RegisterViewOptions::offeredFontSizes().first(), 9);
    EXPECT_EQ(RegisterViewOptions::offeredFontSizes().last(), 24);
    {
        // The capture counts the complaints: 7, below the smallest offered size, and the text
        // "big" are logged with one line apiece, while the valid 14 adds none.
        log::Capture capture;
        EXPECT_EQ(RegisterViewOptions::storedFontSize(14.0), 14.0);
        EXPECT_FALSE(RegisterViewOptions::storedFontSize(7.0));
        EXPECT_FALSE(RegisterViewOptions::storedFontSize(QStringLiteral("big")));
        EXPECT_EQ(capture.lines().size(), 2);
    }
    // Only a real boolean turns autohiding on: the text "YES" and a missing value both count as
    // off.
    EXPECT_FALSE(RegisterViewOptions::autohidesScroller(QStringLiteral("YES")));
    EXPECT_FALSE(RegisterViewOptions::autohidesScroller({}));
    EXPECT_TRUE(RegisterViewOptions::autohidesScroller(true));
    // With autohiding on, the scroller shows only when the columns are wider than the space: 500
    // in 600 hides it, 700 in 600 shows it. With autohiding off it shows even though 500 fits.
    EXPECT_FALSE(RegisterViewOptions::showsHorizontalScroller(true, 500, 600));
    EXPECT_TRUE(RegisterViewOptions::showsHorizontalScroller(true, 700, 600));
    EXPECT_TRUE(RegisterViewOptions::showsHorizontalScroller(false, 500, 600));

    // The size lives on the shown account, with no undo step.
    OptionsRegister r;
    r.open();
    RegisterViewOptions::storeFontSize(*r.pane, 14);
    EXPECT_EQ(RegisterViewOptions::fontSize(*r.pane), 14);
    // Read back from the checking account under the view's name, so the 14 is known to be stored
    // there and not just remembered by the pane.
    EXPECT_EQ(ManagedObjectUserDefaults::userDefaultsValueForKey(r.books.checking, "TableColumnFontSize",
                                                                 "LedgerTransactionsView")
                  .toDouble(),
              14);
    EXPECT_FALSE(r.books.undoManager()->canUndo());
}

TEST(RegisterViewOptions, HidingNameMovesTheOutlineToDateAndHidingTheSortedColumnClearsItsIndicator) {
    OptionsRegister r;
    r.open();
    ASSERT_TRUE(r.view.columns.contains("name"));
    // Makes name the outline column explicitly, so the move to date below can only come from
    // hiding it.
    r.pane->columnLayout().setShownColumns(r.view.columns, QStringLiteral("name"));
    // The result tells whether the shown columns changed: true for hiding or showing one, false
    // for a column already shown or an identifier the register does not know.
    EXPECT_TRUE(RegisterViewOptions::setColumnShown(*r.pane, "name", false));
    EXPECT_FALSE(r.view.columns.contains("name"));
    EXPECT_EQ(r.view.outlineColumn, QStringLiteral("date"));
    EXPECT_TRUE(RegisterViewOptions::setColumnShown(*r.pane, "name", true));
    // Showing name again also hands the outline back to it from date.
    EXPECT_EQ(r.view.outlineColumn, QStringLiteral("name"));
    EXPECT_FALSE(RegisterViewOptions::setColumnShown(*r.pane, "name", true)) << "already shown";
    EXPECT_FALSE(RegisterViewOptions::setColumnShown(*r.pane, "nosuch", true));

    r.pane->didClickTableColumn("balance");
    EXPECT_EQ(r.view.sortIndicator, QStringLiteral("balance"));
    EXPECT_TRUE(RegisterViewOptions::setColumnShown(*r.pane, "balance", false));
    EXPECT_EQ(r.view.sortIndicator, QString());
    // Stored: a register opened afresh on the account shows the same columns.
    test::FakeLedgerView view;
    LedgerTransactionsViewController again(r.books.document.get());
    again.setView(&view);
    // Setting the accounts is enough to bring in the stored columns; this second pane is not
    // reloaded.
    again.setAccounts({r.books.checking});
    EXPECT_FALSE(view.columns.contains("balance"));
    EXPECT_TRUE(view.columns.contains("name"));
}

TEST(RegisterInspectorLayout, DividerLimitsAndStoredSettings) {
    // Hidden: the rows keep at least 400 points and the divider stays at the edge.
    auto hidden = RegisterInspectorLayout::dividerLimits(1000, false, 220);
    EXPECT_EQ(hidden.least, 400);
    EXPECT_EQ(hidden.greatest, 1000);
    // Shown: the inspector is never wider than 600 points nor narrower than its least width.
    auto shown = RegisterInspectorLayout::dividerLimits(1200, true, 220);
    // In 1200 points an inspector of at most 600 puts the divider at 600 or beyond, so 300 moves
    // to 600. At least 220 for the inspector puts the divider at 1200 - 220 = 980 or before, so
    // 1100 moves back to 980.
    EXPECT_EQ(RegisterInspectorLayout::constrainDivider(300, shown), 600);
    EXPECT_EQ(RegisterInspectorLayout::constrainDivider(1100, shown), 980);
    EXPECT_EQ(RegisterInspectorLayout::constrainDivider(800, shown), 800);
    // In 700 points the widest inspector would allow a divider at 700 - 600 = 100, but the 400
    // points kept for the rows weigh more, so 200 becomes 400.
    EXPECT_EQ(RegisterInspectorLayout::constrainDivider(200, RegisterInspectorLayout::dividerLimits(700, true, 220)),
              400);

    EXPECT_TRUE(RegisterInspectorLayout::storedShown(QStringLiteral("YES")));
    // Only the exact text "YES" shows the inspector; lower case, a number or no value leaves it
    // hidden. This is the reverse of the scroller setting, which takes a boolean and refuses the
    // text.
    for (const QVariant& v : {QVariant(), QVariant(QStringLiteral("NO")), QVariant(QStringLiteral("yes")), QVariant(1)})
        EXPECT_FALSE(RegisterInspectorLayout::storedShown(v));
    // A stored width is brought within the limits, not refused: 900 becomes 600 and 10 becomes
    // 220. Only a value that is no number gives no width.
    EXPECT_EQ(RegisterInspectorLayout::storedWidth(300.0, 1200, 220), 300);
    EXPECT_EQ(RegisterInspectorLayout::storedWidth(900.0, 1200, 220), 600);
    EXPECT_EQ(RegisterInspectorLayout::storedWidth(10.0, 1200, 220), 220);
    EXPECT_FALSE(RegisterInspectorLayout::storedWidth(QStringLiteral("wide"), 1200, 220));
    // A thin divider can be grabbed over at least 5 points, a thicker one over its own width.
    EXPECT_EQ(RegisterInspectorLayout::grabWidth(1, true), 5);
    EXPECT_EQ(RegisterInspectorLayout::grabWidth(8, true), 8);
    EXPECT_EQ(RegisterInspectorLayout::grabWidth(1, false), 0);
}

TEST(RegisterInspectorSelection, CommonValuesSidesPlaceholdersAndOneStepPerEdit) {
    OptionsRegister r;
    LedgerTransaction* credit = r.books.entry(r.books.checking, r.books.groceries, -42.5, QDate(2026, 3, 1));
    LedgerTransaction* debit = r.books.entry(r.books.checking, r.books.rent, 42.5, QDate(2026, 3, 2));
    LedgerTransaction* other = r.books.entry(r.books.checking, r.books.rent, 10, QDate(2026, 3, 2));
    r.books.context->processPendingChanges();
    // Entering the legs may leave undo steps of its own; with those gone, the title and the undo
    // below can only concern the inspector's edit.
    r.books.undoManager()->removeAllActions();
    r.open();
    RegisterInspectorSelection selection(*r.pane);
    selection.refresh();
    EXPECT_EQ(selection.placeholder(), RegisterInspectorSelection::Placeholder::NoSelection);

    r.view.selection = {r.row(credit)};
    selection.refresh();
    EXPECT_EQ(selection.placeholder(), RegisterInspectorSelection::Placeholder::None);
    EXPECT_EQ(selection.displayedAmount(), Decimal::fromDouble(42.5)) << "a credit shows positive";
    EXPECT_EQ(selection.credit(), true);
    EXPECT_EQ(selection.singleObject(), credit);

    // Same amount on both sides: one amount, no common side; different dates: several values.
    r.view.selection = {r.row(credit), r.row(debit)};
    selection.refresh();
    EXPECT_EQ(selection.displayedAmount(), Decimal::fromDouble(42.5));
    EXPECT_FALSE(selection.credit());
    EXPECT_TRUE(selection.value("date").multiple);
    // With two legs selected there is no single object, even though they share an amount.
    EXPECT_EQ(selection.singleObject(), nullptr);

    // A typed amount reaches both legs, each on its own side, as one named step.
    EXPECT_EQ(selection.setDisplayedAmount(QStringLiteral("50")), QString());
    EXPECT_EQ(credit->amount(), -50);
    EXPECT_EQ(debit->amount(), 50);
    EXPECT_EQ(r.books.undoManager()->undoMenuItemTitle(), QStringLiteral("Undo Amount"));
    // One undo must bring back both legs; a step per leg would leave one of them at 50.
    r.books.undoManager()->undo();
    EXPECT_EQ(credit->amount(), -42.5);
    EXPECT_EQ(debit->amount(), 42.5);
    // Text that is no amount comes back as a message, and the credit keeps the value the undo
    // restored.
    EXPECT_FALSE(selection.setDisplayedAmount(QStringLiteral("fifty")).isEmpty());
    EXPECT_EQ(credit->amount(), -42.5);

    // A date typed as the field shows it goes to both legs.
    r.view.selection = {r.row(credit)};
    selection.refresh();
    // The text is taken from the field itself, so the test does not depend on how dates are
    // formatted.
    const QString firstOfMarch = selection.text("date");
    r.view.selection = {r.row(debit), r.row(other)};
    selection.refresh();
    EXPECT_EQ(selection.setText("date", firstOfMarch), QString());
    EXPECT_EQ(debit->date().date(), QDate(2026, 3, 1));
    EXPECT_EQ(other->date().date(), QDate(2026, 3, 1));
    EXPECT_FALSE(selection.setText("date", QStringLiteral("not a day")).isEmpty());
    // The common date is seen without another refresh(), and the refused text just before has not
    // disturbed it.
    EXPECT_FALSE(selection.value("date").multiple);
    // Choosing the credit side turns the sign of both legs, 42.5 and 10, though their amounts
    // differ.
    selection.setCredit(true);
    EXPECT_LT(debit->amount(), 0);
    EXPECT_LT(other->amount(), 0);

    // Other views put no legs in the inspector.
    r.pane->setLedgerViewType(LedgerTransactionsViewController::ScheduledViewType);
    selection.refresh();
    EXPECT_TRUE(selection.legs().isEmpty());
    EXPECT_EQ(selection.placeholder(), RegisterInspectorSelection::Placeholder::NotApplicable);
}

TEST(RegisterInspectorSelection, AnInvestmentLegFixesAmountAndSide) {
    OptionsRegister r;
    LedgerAccount* brokerage = r.books.account(QStringLiteral("Brokerage"), fourCC("Invs"));
    brokerage->setCurrency(r.books.library->homeCurrency());
    LedgerTransaction* trade = r.books.entry(brokerage, r.books.checking, 10, QDate(2026, 3, 1));
    trade->setTransactionType(fourCC("TrSh"));
    LedgerTransaction* plain = r.books.entry(brokerage, r.books.checking, 20, QDate(2026, 3, 2));
    r.books.context->processPendingChanges();
    // The rest of the test relies on this leg having investment details, so it stops here if the
    // type did not bring them.
    ASSERT_TRUE(trade->investmentTransaction());
    // The pane is built by hand because open() would show the checking account, not the brokerage.
    r.pane = std::make_unique<LedgerTransactionsViewController>(r.books.document.get());
    r.pane->setView(&r.view);
    r.pane->setAccounts({brokerage});
    ASSERT_TRUE(r.pane->reloadWithTimeout(86400));
    RegisterInspectorSelection selection(*r.pane);
    r.view.selection = {r.row(plain)};
    selection.refresh();
    // Being in an investment account does not fix the amount by itself; what counts is whether the
    // leg has investment details.
    EXPECT_EQ(selection.amountEditable(), plain->investmentTransaction() == nullptr);
    r.view.selection = {r.row(plain), r.row(trade)};
    selection.refresh();
    // One leg with investment details is enough to fix the amount for the whole selection, the
    // plain leg included.
    EXPECT_FALSE(selection.amountEditable());
    selection.setCredit(true);
    // The typed amount is ignored without a message, so an empty result alone does not prove that
    // something was written. The legs keep 10 and 20, and their positive sign shows that the
    // credit side was ignored too.
    EXPECT_EQ(selection.setDisplayedAmount(QStringLiteral("99")), QString());
    EXPECT_EQ(trade->amount(), 10);
    EXPECT_EQ(plain->amount(), 20);
}

TEST(RegisterInspectorSelection, ATypeChosenReachesEverySelectedLegAsOneStep) {
    OptionsRegister r;
    LedgerTransaction* a = r.books.entry(r.books.checking, r.books.groceries, -5, QDate(2026, 3, 1));
    LedgerTransaction* b = r.books.entry(r.books.checking, r.books.rent, -6, QDate(2026, 3, 2));
    r.books.context->processPendingChanges();
    r.books.undoManager()->removeAllActions();
    r.open();
    RegisterInspectorSelection selection(*r.pane);
    r.view.selection = {r.row(a), r.row(b)};
    selection.refresh();
    selection.setTransactionType(fourCC("Cheq"));
    EXPECT_EQ(a->transactionType(), fourCC("Cheq"));
    EXPECT_EQ(b->transactionType(), fourCC("Cheq"));
    EXPECT_EQ(r.books.undoManager()->undoMenuItemTitle(), QStringLiteral("Undo Type"));
    // An investment type is not offered: it would bring investment details with it.
    selection.setTransactionType(fourCC("TrSh"));
    EXPECT_EQ(a->transactionType(), fourCC("Cheq"));
    // A single undo takes back the cheque type, which also shows that the investment type turned
    // down above left no step in between.
    r.books.undoManager()->undo();
    EXPECT_NE(a->transactionType(), fourCC("Cheq"));
}

// A value one selected leg refuses commits to none: the legs that took it are taken back, and the refusal is told.
TEST(RegisterInspectorSelection, AValueOneLegRefusesCommitsNothing) {
    OptionsRegister r;
    LedgerTransaction* a = r.books.entry(r.books.checking, r.books.groceries, -5, QDate(2026, 3, 1));
    LedgerTransaction* b = r.books.entry(r.books.checking, r.books.rent, -6, QDate(2026, 3, 2));
    a->setMemo(QStringLiteral("weekly"));
    b->setMemo(QStringLiteral("monthly"));
    r.books.context->processPendingChanges();
    r.books.undoManager()->removeAllActions();
    r.open();
    RegisterInspectorSelection selection(*r.pane);
    r.view.selection = {r.row(a), r.row(b)};
    selection.refresh();
    // The refusal is hung on the last leg and needs another leg before it, so that there is a
    // change to take back.
    ASSERT_EQ(selection.legs().size(), 2);
    // The books refuse the memo for the leg committed last, once the first has taken it (an observer stands for
    // a rule of the books).
    const ObservationToken refusal =
        selection.legs().last()->addObserver(LedgerTransaction::Key::memo, [](const KeyValueChange&) {
            Exception::raise(ExceptionName::InvalidArgument, QStringLiteral("This memo is refused."));
        });
    // The text of the raised exception comes back as the result; it does not escape from
    // setText().
    EXPECT_EQ(selection.setText(QStringLiteral("memo"), QStringLiteral("refused")),
              QStringLiteral("This memo is refused."));
    // Both memos are checked, so the test holds whichever leg comes last in the selection.
    EXPECT_EQ(a->memo(), QStringLiteral("weekly"));
    EXPECT_EQ(b->memo(), QStringLiteral("monthly"));
    // The half-made edit must not leave a step either, or Undo would offer a change that was not
    // kept.
    EXPECT_FALSE(r.books.undoManager()->canUndo());
}
