/*
 * Exercises a ledger register pane end to end against a real document: columns and their stored
 * settings, row order, running balances, cell editing, undo, memorized transactions, menu
 * commands, captions and the progress runner. The usual path is to put entries into the books,
 * process the pending changes, open a pane on an account with a fake view, act on the pane or on
 * the model, and then read back the tree, the model and what the view recorded. Balances and
 * memorizing finish on the event loop, so a test has to settle the pane before it reads them. User
 * defaults are shared between tests, which is why the fixture resets the keys it depends on and
 * some tests clean up after themselves.
 */
#include "model/ChequeTemplate.h"
#include "model/Currency.h"
#include "model/InvestmentTransaction.h"
#include "model/ManagedObjectUserDefaults.h"
#include "model/ScheduledTransaction.h"
#include "model/Security.h"
#include "model/TemplateTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/Decimal.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "register/LedgerTransactionsViewController.h"
#include "support/FakeLedgerView.h"
#include "support/RegisterBooks.h"
#include "uikit/OutlineEnumerator.h"

#include <functional>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::FakeLedgerView;
using wf::test::RegisterBooks;

namespace {

// The fixture's clock stands at this day, so an entry dated 20 March lies in the future and one
// dated 5 March in the past. The current-balance test depends on both sides of it.
const QDate Today(2026, 3, 10);

// The fixture for most tests. Member order matters: the scoped clock refers to the clock declared
// before it, and the pane comes last so that it is destroyed first, while the view and the books
// it points to still exist.
struct Register {
    ManualClock clock{QDateTime(Today, QTime(9, 0))};
    ScopedClock scoped{clock};
    RegisterBooks books;
    FakeLedgerView view;
    std::unique_ptr<LedgerTransactionsViewController> pane;

    Register() {
        // Each test starts from the defined layout and sort of bank registers.
        for (const char* key : {"VisibleColumns", "OutlineColumn", "ColumnWidths", "SortKeys", "SortOrder"})
            UserDefaults::standard().removeObject(QStringLiteral("LedgerTransactionsView Bank ") + QLatin1String(key));
        // Set explicitly rather than left alone, because a test may change these switches and not
        // put them back; the menu validation test leaves auto-fill off, for example.
        UserDefaults::standard().setBool(true, QStringLiteral("BatchEntryModeEnabled"));
        UserDefaults::standard().setBool(true, QStringLiteral("TransactionAutoFillEnabled"));
        UserDefaults::standard().removeObject(QStringLiteral("SuppressClearedTransactionWarning"));
    }
    // Puts a fresh pane on one account, checking unless another is given, loads it and waits for
    // its background work. Entries must be in the books and their changes processed before this
    // call if the first load is to show them. A second call replaces the pane, so row pointers
    // taken from the old one should not be used afterwards.
    void open(LedgerAccount* account = nullptr) {
        pane = std::make_unique<LedgerTransactionsViewController>(books.document.get());
        pane->setView(&view);
        pane->setAccounts({account ? account : books.checking});
        // The budget is far larger than a load needs, so one call finishes it. With a budget of 0
        // the same call returns false, which the captions test uses.
        EXPECT_TRUE(pane->reloadWithTimeout(86400));
        settle();
    }
    // Runs the event loop until the three running-balance walks have stopped and the memorizer is
    // idle. Balances and memorized transactions may be read once this returns true; before that a
    // row's balance can still be an invalid value.
    bool settle() {
        return runEventLoopUntil([&] {
            auto& t = *pane->outlineController();
            return !t.isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey) &&
                   !t.isRunningBalanceWalking(LedgerTransactionsViewController::ClearedBalanceKey) &&
                   !t.isRunningBalanceWalking(LedgerTransactionsViewController::CurrentBalanceKey) &&
                   !pane->memorizer().isMemorizing();
        });
    }
    // Gives a null pointer when the leg has no row, which tests use to check that a row has gone.
    // Callers that dereference the result need a leg that is shown.
    OutlineItemPtr row(LedgerTransaction* leg) { return pane->outlineController()->itemForObject(objectValue(leg)); }
    // The objects of the top rows, in the tree's order.
    QList<ManagedObject*> order() {
        // Only the top level is walked, so a leg inside a group is represented by its group and
        // does not appear itself.
        QList<ManagedObject*> objects;
        for (int i = 0; i < pane->outlineController()->numberOfItems(); ++i)
            objects << objectAs<ManagedObject>(pane->outlineController()->itemAtIndex(i)->object());
        return objects;
    }
    qsizetype rowCount() { return pane->outlineController()->totalNumberOfItems(); }
    // The leg must have a row. A cleared balance is an invalid variant, which would convert to a
    // default Decimal here, so tests for clearing ask the attribute for isValid() instead of
    // calling this.
    Decimal balanceOf(LedgerTransaction* leg) { return row(leg)->attributeValueForKey("balance").value<Decimal>(); }
    // Types into the cell as the editor would hand it over.
    RegisterEditing::EditResult type(LedgerTransaction* leg, const QString& column, const QString& text) {
        // The cell is opened in the view first, so the commit runs with that cell as the edited
        // one, as it would after a user's click.
        view.editCell(row(leg).get(), column);
        auto result = pane->editing().commitEditedText(*row(leg), column, text);
        // A refused commit leaves the cell open and tells the memorizer nothing. An accepted one
        // reports the end of the edit before the editor closes. Accepted does not mean the value
        // is set: a commit that opens a sheet is accepted too, and the value then depends on the
        // answer.
        if (result.accepted) {
            pane->memorizer().nameDidEndEditing(row(leg).get(), column);
            view.edited.reset();
        }
        return result;
    }
};

// Expected sums are written as text so that they are compared as exact decimals. A double literal
// would bring its own rounding into the comparison. The text must be a well-formed number.
Decimal dec(const char* text) { return Decimal::fromString(QString::fromLatin1(text)).value(); }

} // namespace

// Checks how the account types choose the column definitions and the settings domain: one bank
// account gets the bank set, a mix gets the generic set, and a type without a definition file gets
// no columns.
TEST(RegisterColumns, BankDefinitionsSortableKeysAndAMissingFileLogsAndShowsNothing) {
    Register r;
    r.open();
    EXPECT_EQ(r.view.columns.first(), QStringLiteral("date"));
    EXPECT_EQ(r.view.outlineColumn, QStringLiteral("date"));
    EXPECT_TRUE(r.view.columns.contains("creditAmount"));
    EXPECT_FALSE(r.view.columns.contains("memo")) << "hidden by its definition";
    EXPECT_TRUE(r.pane->allowedSortKeyPaths().contains("date"));
    EXPECT_EQ(r.pane->settingsDomain(), QStringLiteral("LedgerTransactionsView Bank"));
    // The identifier and the title differ: in a bank register the debitAmount column is headed
    // Deposit. Code and stored settings use the identifier, only the heading shows the title.
    EXPECT_EQ(r.pane->tableColumnWithIdentifier("debitAmount")->title, QStringLiteral("Deposit"));

    // Two types: the generic definitions and the plain domain.
    FakeLedgerView other;
    LedgerTransactionsViewController mixed(r.books.document.get());
    mixed.setView(&other);
    // Checking and groceries have different types, so no single type's definitions fit. The domain
    // drops its type suffix, and an account column appears because the rows no longer share one
    // account.
    mixed.setAccounts({r.books.checking, r.books.groceries});
    EXPECT_EQ(mixed.settingsDomain(), QStringLiteral("LedgerTransactionsView"));
    EXPECT_TRUE(other.columns.contains("account"));

    // A type whose definition file is missing: an error line and no setTableColumns at all.
    LedgerAccount* equity = r.books.account("Capital", fourCC("GnEq"));
    // The account starts with a type that is known and is then switched to one for which no column
    // definitions exist. The pane reads the type when it is given its accounts, so the change must
    // come before setAccounts.
    equity->setType(fourCC("Sick"));
    FakeLedgerView none;
    LedgerTransactionsViewController broken(r.books.document.get());
    broken.setView(&none);
    // The capture has to exist before setAccounts, since the error line is written during that
    // call.
    log::Capture capture;
    broken.setAccounts({equity});
    EXPECT_TRUE(none.columns.isEmpty());
    EXPECT_TRUE(capture.contains("Error: "));
}

// Stores one setting of each bad kind next to good ones and checks that a bad value costs only
// itself: the unknown column is dropped, the malformed widths are skipped, and the sort order
// still applies.
TEST(RegisterColumns, StoredLayoutIsAppliedAndBadSettingsAreIgnoredWithOneLine) {
    Register r;
    auto& d = UserDefaults::standard();
    const QString domain = QStringLiteral("LedgerTransactionsView Bank ");
    // The settings go in after the fixture's constructor, which would erase them, and before
    // open(), which is when the pane reads them.
    d.setObject(QVariantList{"creditAmount", "nosuch", "date"}, domain + "VisibleColumns");
    // Widths are expected as a map from identifier to number; a plain string is the wrong shape,
    // so the setting is reported and ignored.
    d.setObject(QStringLiteral("wide"), domain + "ColumnWidths");
    d.setObject(false, domain + "SortOrder");
    log::Capture capture;
    r.open();
    // Every bank column has its switch in View Options, so the stored list stands as it is; the unknown one is
    // skipped with its line.
    EXPECT_EQ(r.view.columns, (QStringList{"creditAmount", "date"}));
    EXPECT_TRUE(capture.contains("Ignoring unknown column identifier \"nosuch\""));
    EXPECT_TRUE(capture.contains("ColumnWidths"));
    EXPECT_FALSE(r.pane->outlineController()->sortsInAscendingOrder());
    // The defaults outlive this fixture, so the keys are taken out again and later panes on bank
    // accounts do not pick them up.
    d.removeObject(domain + "VisibleColumns");
    d.removeObject(domain + "ColumnWidths");
    d.removeObject(domain + "SortOrder");
}

// Checks that width, outline column and sort all come from the stored settings on the first load,
// without a stored column list, and that a view too narrow for them has its columns scaled down.
TEST(RegisterColumns, StoredWidthsOutlineColumnAndSortShowOnLoadingAndWideColumnsFitTheView) {
    Register r;
    auto& d = UserDefaults::standard();
    const QString domain = QStringLiteral("LedgerTransactionsView Bank ");
    d.setObject(QVariantMap{{"name", 333}}, domain + "ColumnWidths");
    d.setObject(QStringLiteral("name"), domain + "OutlineColumn");
    d.setObject(QVariantList{"date", "sortedIndex"}, domain + "SortKeys");
    d.setObject(false, domain + "SortOrder");
    r.open();
    EXPECT_EQ(r.view.widths.value("name"), 333);
    EXPECT_EQ(r.view.outlineColumn, QStringLiteral("name")) << "applied without a stored column list";
    EXPECT_EQ(r.view.sortIndicator, QStringLiteral("date"));
    EXPECT_FALSE(r.view.sortIndicatorAscending);

    // Wider than the view: the columns shrink to end before the scroller.
    r.view.availableWidth = 400;
    // Reading the defaults again applies the stored widths and fits them to the view, so the new
    // available width takes effect here without a new load.
    r.pane->reloadUserDefaults();
    double total = 0;
    for (const QString& id : r.view.columns)
        total += r.view.widths.value(id);
    EXPECT_LE(total, 400);
    EXPECT_GT(r.view.widths.value("name"), r.view.widths.value("date")) << "in proportion";
}

// The fit has a floor: a column may shrink to the width of its contents but not below. When the
// floors add up to more than the view, the total is allowed to exceed it.
TEST(RegisterColumns, AFitToTheViewNeverMakesAColumnNarrowerThanWhatItShows) {
    Register r;
    auto& d = UserDefaults::standard();
    const QString domain = QStringLiteral("LedgerTransactionsView Bank ");
    d.setObject(QVariantMap{{"name", 333}, {"debitAmount", 120}}, domain + "ColumnWidths");
    r.open();
    // Beside the inspector the view holds far less than the columns need.
    r.view.availableWidth = 200;
    // A content width of 70 for each column makes the floors easy to check. A column whose own
    // width is below 70 has that smaller width as its floor, hence the std::min in the check.
    for (const QString& id : r.view.columns)
        r.view.contentWidths.insert(id, 70);
    r.pane->reloadUserDefaults();
    double total = 0;
    for (const QString& id : r.view.columns) {
        // A column defined narrower (the cleared box) keeps its own width.
        EXPECT_GE(r.view.widths.value(id), std::min(70.0, r.pane->tableColumnWithIdentifier(id)->width))
            << id.toStdString();
        total += r.view.widths.value(id);
    }
    EXPECT_GT(total, 200) << "the rows scroll sideways instead";
    // The stored 333 shrinks right down to the 70 its contents need, because 200 cannot hold the
    // floors of the columns together.
    EXPECT_EQ(r.view.widths.value("name"), 70) << "a wide column gives up what it does not need";

    // Rows that come in wider than their column widen it; a wide enough column is left as it is.
    r.view.contentWidths.insert("debitAmount", 150);
    // Taken before the reload so the check below can show that widening debitAmount from its old
    // width to 150 did not disturb a column that already fits its contents.
    const double name = r.view.widths.value("name");
    r.pane->reloadWithTimeout(86400);
    EXPECT_EQ(r.view.widths.value("debitAmount"), 150);
    EXPECT_EQ(r.view.widths.value("name"), name);
    d.removeObject(domain + "ColumnWidths");
}

// Covers the case between fitting and scrolling: the view is exactly full and one column must
// grow, so the extra width has to come from columns that are wider than their contents.
TEST(RegisterColumns, AColumnWidenedByItsRowsTakesItsRoomFromTheOthersBeforeTheRowsScroll) {
    Register r;
    auto& d = UserDefaults::standard();
    const QString domain = QStringLiteral("LedgerTransactionsView Bank ");
    d.setObject(QVariantMap{{"name", 333}}, domain + "ColumnWidths");
    r.open();
    double total = 0;
    for (const QString& id : r.view.columns) {
        // With contents of only 40, the columns have slack to give. The name column alone, stored
        // at 333, could give up 293, more than the 120 asked for below.
        r.view.contentWidths.insert(id, 40);
        total += r.view.widths.value(id);
    }
    // The columns just fill the view; then a figure far wider than its column comes into sight.
    r.view.availableWidth = total;
    r.view.contentWidths.insert("debitAmount", r.view.widths.value("debitAmount") + 120);
    r.pane->reloadWithTimeout(86400);
    // The growing column gets its full content width, 120 more than before, and not a share of
    // what the view has left.
    EXPECT_EQ(r.view.widths.value("debitAmount"), r.view.contentWidths.value("debitAmount"));
    double after = 0;
    for (const QString& id : r.view.columns) {
        EXPECT_GE(r.view.widths.value(id), std::min(40.0, r.pane->tableColumnWithIdentifier(id)->width))
            << id.toStdString();
        after += r.view.widths.value(id);
    }
    // The view was exactly full, so a total no larger than before means that the 120 gained by one
    // column was taken from others and no sideways scrolling is needed.
    EXPECT_LE(after, total) << "the others gave way";
    EXPECT_LT(r.view.widths.value("name"), 333);
    d.removeObject(domain + "ColumnWidths");
}

// With one account the settings belong to that account's target; with several they belong to the
// library. Both reading and writing are checked, since a mismatch would lose a user's layout at
// the next opening.
TEST(RegisterColumns, SeveralAccountsKeepTheirSettingsOnTheLibrary) {
    Register r;
    r.open();
    EXPECT_EQ(r.pane->userDefaultsTarget(), r.books.checking);
    FakeLedgerView other;
    LedgerTransactionsViewController mixed(r.books.document.get());
    mixed.setView(&other);
    mixed.setAccounts({r.books.checking, r.books.groceries});
    ASSERT_EQ(mixed.userDefaultsTarget(), r.books.library);
    const QString domain = QStringLiteral("LedgerTransactionsView");
    ManagedObjectUserDefaults::setUserDefaultsValue(r.books.library, true, "AcceptsUserDefaults", domain);
    // A descending order is put on the library only, so when the pane turns descending after
    // reloadUserDefaults() the value can have come from nowhere else.
    ManagedObjectUserDefaults::setUserDefaultsValue(r.books.library, false, "SortOrder", domain);
    mixed.reloadUserDefaults();
    EXPECT_FALSE(mixed.outlineController()->sortsInAscendingOrder()) << "read from the library";
    // A click on a heading stores the new sort keys, which makes it a simple way to see where the
    // pane writes.
    mixed.didClickTableColumn("date");
    EXPECT_TRUE(ManagedObjectUserDefaults::userDefaultsValueForKey(r.books.library, "SortKeys", domain).isValid());
    EXPECT_FALSE(UserDefaults::standard().objectForKey(domain + " SortKeys").isValid())
        << "nothing in the user defaults";
}

// Sorted as text, 10 and 100 would come before 9. The column therefore sorts by
// chequeNumber.intValue, which gives 9, 10, 100.
TEST(RegisterRows, ChequeNumbersSortByTheirNumbers) {
    Register r;
    QList<LedgerTransaction*> legs;
    for (const char* number : {"10", "9", "100"}) {
        legs << r.books.entry(r.books.checking, r.books.groceries, -1, QDate(2026, 3, 1));
        legs.last()->setChequeNumber(QString::fromLatin1(number));
    }
    r.books.context->processPendingChanges();
    r.open();
    // The column is added straight to the fake view's list, so it counts as shown for the click
    // without storing a layout.
    r.view.columns << "chequeNumber";
    r.pane->didClickTableColumn("chequeNumber");
    auto& tree = *r.pane->outlineController();
    EXPECT_EQ(tree.sortKeyPaths().first(), QStringLiteral("chequeNumber.intValue"));
    // The legs were made with the numbers 10, 9 and 100 in that order, so ascending order is the
    // second, the first and then the third.
    EXPECT_EQ(r.order(), (QList<ManagedObject*>{legs[1], legs[0], legs[2]}));
    EXPECT_EQ(r.view.sortIndicator, QStringLiteral("chequeNumber"));
    r.pane->didClickTableColumn("chequeNumber");
    EXPECT_FALSE(tree.sortsInAscendingOrder()) << "the second click reverses";
    EXPECT_FALSE(r.view.sortIndicatorAscending);
}

// Compares two ways of reading sort values. One pane uses its typed readers, which take values
// straight from the legs; the other has them removed and goes through key paths. Both must give
// the same order for awkward values such as empty, non-numeric, negative or space-padded cheque
// numbers.
TEST(RegisterRows, SortsReadingLegsDirectlyGiveTheOrderOfTheirKeyPaths) {
    Register r;
    // Deposits and payments with equal, negative, fractional and zero amounts, shared dates and cheque numbers,
    // entered out of date order.
    struct Leg {
        // The amount is signed, positive for a deposit and negative for a payment. The day is a
        // day of March 2026, and the cheque text is stored exactly as written.
        double amount;
        int day;
        const char* cheque;
    };
    QList<LedgerTransaction*> legs;
    for (const Leg& l : {Leg{5, 3, "10"}, Leg{-5, 1, "9"}, Leg{12.5, 1, ""}, Leg{5, 1, "x"}, Leg{-0.1, 3, "9"},
                         Leg{0, 2, "100"}, Leg{-20, 2, " 7"}, Leg{5, 3, "-3"}, Leg{-5, 1, "9"}, Leg{0.1, 2, ""}}) {
        legs << r.books.entry(r.books.checking, r.books.groceries, l.amount, QDate(2026, 3, l.day));
        legs.last()->setChequeNumber(QString::fromLatin1(l.cheque));
    }
    r.books.context->processPendingChanges();
    r.open();
    // The same register reading every key through its key path.
    FakeLedgerView plainView;
    LedgerTransactionsViewController plain(r.books.document.get());
    // The readers are removed before the view and accounts are set, so even the first load of this
    // pane sorts through key paths.
    plain.outlineController()->setTypedSortReaders({});
    plain.setView(&plainView);
    plain.setAccounts({r.books.checking});
    ASSERT_TRUE(plain.reloadWithTimeout(86400));
    // Reads the tree's own item list of the top level for the plain pane. No groups exist in this
    // test, so that list holds the legs themselves.
    const auto orderOf = [](LedgerTransactionsViewController& pane) {
        QList<ManagedObject*> objects;
        for (const OutlineItemPtr& item : pane.outlineController()->items())
            objects << objectAs<ManagedObject>(item->object());
        return objects;
    };
    EXPECT_EQ(r.order(), orderOf(plain)) << "loaded out of order";
    EXPECT_EQ(static_cast<LedgerTransaction*>(r.order().first())->date().date(), QDate(2026, 3, 1));
    // No column follows itself, so no click is a second one that would reverse the order. Earlier
    // clicks remain as lesser keys: after the final debitAmount, ties fall to date, clicked just
    // before, and then to chequeNumber.
    for (const char* column : {"debitAmount", "creditAmount", "chequeNumber", "date", "debitAmount"}) {
        r.view.columns << QString::fromLatin1(column);
        plainView.columns << QString::fromLatin1(column);
        r.pane->didClickTableColumn(QString::fromLatin1(column));
        plain.didClickTableColumn(QString::fromLatin1(column));
        EXPECT_EQ(r.order(), orderOf(plain)) << column;
    }
    // Deposits by amount, equal ones by date and then by cheque number; payments (no deposit) after them.
    QList<ManagedObject*> deposits;
    qsizetype lastDeposit = -1, firstPayment = -1;
    for (qsizetype i = 0; i < r.order().size(); ++i) {
        // The cast holds because the books have no groups here, so the top rows are ledger legs.
        const double amount = static_cast<LedgerTransaction*>(r.order()[i])->amount();
        if (amount > 0) {
            deposits << r.order()[i];
            // Overwritten at each deposit, so it ends at the last one, while firstPayment is set
            // once. The leg with amount 0 is neither and does not affect the comparison below.
            lastDeposit = i;
        } else if (amount < 0 && firstPayment < 0) {
            firstPayment = i;
        }
    }
    // The 0.1 deposit comes first. The three of 5 follow: the one of 1 March, then the two of 3
    // March by cheque number, -3 before 10. The 12.5 deposit is last. In the order the legs were
    // made that is 9, 3, 7, 0, 2.
    EXPECT_EQ(deposits, (QList<ManagedObject*>{legs[9], legs[3], legs[7], legs[0], legs[2]}));
    EXPECT_LT(lastDeposit, firstPayment);
}

// A ledger leg or its entry that changes while the scheduled view shows has no row there and is left alone.
TEST(RegisterRows, ALedgerChangeWhileTheScheduledViewShowsLeavesItsRows) {
    using V = LedgerTransactionsViewController;
    // The leg is loaded into the ledger first and the pane is then switched to scheduled
    // transactions, so the pane has already shown the leg when the change arrives for a row that
    // is not in the tree.
    Register r;
    LedgerTransaction* leg = r.books.entry(r.books.checking, r.books.groceries, -12, QDate(2026, 3, 1));
    r.books.context->processPendingChanges();
    r.open();
    r.pane->setLedgerViewType(V::ScheduledViewType);
    // Changing the view type does not replace the rows by itself in these tests: the old rows are
    // removed and a reload then fills the tree for the new type.
    r.pane->outlineController()->removeAllItems();
    ASSERT_TRUE(r.pane->reloadWithTimeout(86400));
    const qint64 rows = r.pane->outlineController()->totalNumberOfItems();
    // Both the entry and the leg are changed, because the date sits on the entry and the amount on
    // the leg, and a register follows changes of either.
    leg->journalEntry()->setDate(QDateTime(QDate(2026, 3, 4), QTime(12, 0)));
    leg->setAmount(-15);
    EXPECT_NO_THROW(r.books.context->processPendingChanges());
    EXPECT_EQ(r.pane->outlineController()->totalNumberOfItems(), rows);
    r.pane->setLedgerViewType(V::LedgerViewType);
    r.pane->outlineController()->removeAllItems();
    ASSERT_TRUE(r.pane->reloadWithTimeout(86400));
    // Returning to the ledger must show the leg again, although its date and amount changed while
    // it had no row.
    EXPECT_TRUE(r.row(leg));
}

// Back from another view the ledger puts in again the rows it kept: the rows and their order are those a register
// opened afresh gives, whatever happened to the books and the rows meanwhile.
TEST(RegisterRows, BackInTheLedgerTheRowsAreThoseOfAFreshLoad) {
    using V = LedgerTransactionsViewController;
    // One scenario of the round trip. The before step runs while the ledger shows and the away
    // step while the scheduled view shows. A step that adds or deletes a leg must keep the list of
    // legs in step, because the closing loop looks each of them up in the tree.
    struct Case {
        const char* what;
        // Before leaving the ledger, and while the scheduled view shows.
        std::function<void(Register&, QList<LedgerTransaction*>&)> before, away;
    };
    // Stands in for a step that does nothing, so both functions can be called without a test for
    // empty.
    const auto nothing = [](Register&, QList<LedgerTransaction*>&) {};
    const Case cases[] = {
        {"nothing", nothing, nothing},
        {"a re-sort leaves ties in another order than a load",
         [](Register& r, QList<LedgerTransaction*>&) {
             r.view.columns << "debitAmount"
                            << "date";
             // Sorting by amount and then by date ends in the date order again, but legs of equal
             // date have been rearranged by the first sort. Rows that are kept and put back
             // unchanged could therefore differ from a fresh load.
             r.pane->didClickTableColumn("debitAmount");
             r.pane->didClickTableColumn("date");
         },
         nothing},
        {"a new leg", nothing,
         [](Register& r, QList<LedgerTransaction*>& legs) {
             // Appended to the list as well, so the balance check at the end covers the new row
             // too.
             legs << r.books.entry(r.books.checking, r.books.rent, -7, QDate(2026, 3, 2));
         }},
        {"a deleted leg", nothing,
         [](Register& r, QList<LedgerTransaction*>& legs) { r.books.context->deleteObject(legs.takeAt(2)); }},
        {"a leg to another date and one to another account", nothing,
         [](Register& r, QList<LedgerTransaction*>& legs) {
             // Two ways for a kept row to go stale: the first leg moves from 1 March to 9 March,
             // behind the others, and the fifth leaves the shown account and must not come back at
             // all.
             legs[0]->journalEntry()->setDate(QDateTime(QDate(2026, 3, 9), QTime(12, 0)));
             legs[4]->setAccount(r.books.savings);
         }},
        {"two legs into a group", nothing,
         [](Register& r, QList<LedgerTransaction*>& legs) {
             // The group is made while the ledger is not showing, so neither its row nor the
             // nesting of the two legs existed when the rows were kept.
             auto* group = r.books.context->insert<ManagedObject>("LedgerTransactionGroup");
             group->setValueForKey(objectValue(r.books.checking), "account");
             group->setValueForKey("Shopping", "name");
             legs[1]->setValueForKey(objectValue(group), "transactionGroup");
             legs[3]->setValueForKey(objectValue(group), "transactionGroup");
         }},
        {"hidden, selected and highlighted rows",
         [](Register& r, QList<LedgerTransaction*>& legs) {
             // Row state that belongs to the screen and not to the books: one row hidden, one
             // selected, and the highlight that the selection causes. None of it may survive the
             // round trip, since a fresh register has none.
             r.row(legs[1])->setHidden(true);
             r.view.selection = {r.row(legs[3])};
             r.pane->updateRelatedTransactionsHighlightState();
         },
         nothing},
    };
    // Each scenario has its own books and pane, so nothing carries over from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Register r;
        QList<LedgerTransaction*> legs;
        // Equal dates in twos and threes, so that the order of alike rows shows.
        for (int i = 0; i < 8; ++i)
            legs << r.books.entry(r.books.checking, r.books.groceries, -1.0 - i % 3, QDate(2026, 3, 1 + i / 3));
        r.books.context->processPendingChanges();
        r.open();
        c.before(r, legs);
        OutlineController& tree = *r.pane->outlineController();
        // Leaves the ledger. The loaded scheduled view has no row for these legs, so the changes
        // made next have nowhere to show.
        r.pane->setLedgerViewType(V::ScheduledViewType);
        tree.removeAllItems();
        ASSERT_TRUE(r.pane->reloadWithTimeout(86400));
        // The changes are posted while the scheduled view shows, which has no place for a leg.
        c.away(r, legs);
        // The changes must be told before the switch back; the ledger then has to take them into
        // account when it puts its rows in.
        r.books.context->processPendingChanges();
        r.pane->setLedgerViewType(V::LedgerViewType);
        tree.removeAllItems();
        ASSERT_TRUE(r.pane->reloadWithTimeout(86400));

        // A register opened afresh on the same books.
        FakeLedgerView freshView;
        // The second view is given the same columns, so a difference between the two trees comes
        // from the rows and not from the layout.
        freshView.columns = r.view.columns;
        LedgerTransactionsViewController fresh(r.books.document.get());
        fresh.setView(&freshView);
        fresh.setAccounts({r.books.checking});
        ASSERT_TRUE(fresh.reloadWithTimeout(86400));
        OutlineController& freshTree = *fresh.outlineController();
        // Each row's object and its container's, depth first.
        const auto rowsOf = [](OutlineController& t) {
            // Pairs each row's object with that of its container, so two trees with the same rows
            // in the same sequence but different nesting compare as unequal.
            QList<QList<ManagedObject*>> rows;
            for (OutlineEnumerator e = t.depthFirstEnumerator(); OutlineItemPtr item = e.nextObject();)
                rows.append(QList<ManagedObject*>{objectAs<ManagedObject>(item->object()),
                                                  objectAs<ManagedObject>(item->container()->object())});
            return rows;
        };
        // Compared before the balances are waited for: the rows and their order must already be
        // right when the reload returns.
        EXPECT_EQ(rowsOf(tree), rowsOf(freshTree));
        r.books.context->processPendingChanges();
        ASSERT_TRUE(r.settle());
        // settle() watches the fixture's pane only, so the fresh pane's three walks need a wait of
        // their own before balances can be compared.
        ASSERT_TRUE(runEventLoopUntil([&] {
            return !freshTree.isRunningBalanceWalking(V::BalanceKey) &&
                   !freshTree.isRunningBalanceWalking(V::ClearedBalanceKey) &&
                   !freshTree.isRunningBalanceWalking(V::CurrentBalanceKey);
        }));
        for (LedgerTransaction* leg : legs) {
            // A leg that was moved to savings has no row here. Skipping it keeps the lookup below
            // to legs that must be shown.
            if (leg->account() != r.books.checking)
                continue;
            const OutlineItemPtr row = r.row(leg);
            ASSERT_TRUE(row);
            EXPECT_FALSE(row->hidden());
            EXPECT_FALSE(row->selected());
            EXPECT_FALSE(r.pane->highlightColourForItem(*row).isValid());
            // An exact match with the fresh register shows that the balances were worked out anew
            // from the changed rows and not left over from before the switch.
            EXPECT_EQ(row->attributeValueForKey("balance"),
                      freshTree.itemForObject(objectValue(leg))->attributeValueForKey("balance"));
        }
        EXPECT_EQ(tree.totalNumberOfItems(), freshTree.totalNumberOfItems());
        EXPECT_EQ(tree.totalNumberOfHiddenItems(), 0);
    }
}

// Two legs share a date, then one of them moves. The text must follow that leg alone, and a change
// of the date format must reach cells that have already been asked for their text.
TEST(RegisterRows, DateCellsFollowTheLegsDateAndTheUsersDateFormat) {
    Register r;
    auto* leg = r.books.entry(r.books.checking, r.books.groceries, -1, QDate(2026, 3, 5));
    auto* sameDay = r.books.entry(r.books.checking, r.books.groceries, -2, QDate(2026, 3, 5));
    r.books.context->processPendingChanges();
    r.open();
    auto& defaults = UserDefaults::standard();
    const QString before = r.pane->cellText("date", *r.row(leg), 1e9);
    EXPECT_EQ(r.pane->cellText("date", *r.row(sameDay), 1e9), before);
    // No reload follows the new format; the next request for a cell's text must already use it.
    defaults.setObject(QStringLiteral("%Y-%m-%d"), GlobalDefaultKey::DateFormatString);
    EXPECT_EQ(r.pane->cellText("date", *r.row(leg), 1e9), QStringLiteral("2026-03-05"));
    leg->setDate(QDateTime(QDate(2026, 3, 7), QTime(12, 0)));
    r.books.context->processPendingChanges();
    EXPECT_EQ(r.pane->cellText("date", *r.row(leg), 1e9), QStringLiteral("2026-03-07"));
    EXPECT_EQ(r.pane->cellText("date", *r.row(sameDay), 1e9), QStringLiteral("2026-03-05"));
    // Without the stored format the text must return to exactly what it was at the start, not stay
    // with the last one used.
    defaults.removeObject(GlobalDefaultKey::DateFormatString);
    EXPECT_EQ(r.pane->cellText("date", *r.row(sameDay), 1e9), before);
}

// Checks text and colour of prepared cells in three registers in turn. A grey text colour marks a
// value that cannot be edited there, and an invalid colour means the view's normal one.
TEST(RegisterRows, CellsShowTheirCurrencyRateFormatAndDisabledColours) {
    Register r;
    Currency* euro = r.books.currency(QStringLiteral("Euro"), QStringLiteral("EUR"), 0.0123);
    LedgerAccount* euros = r.books.account(QStringLiteral("Euro cash"), fourCC("Bank"));
    euros->setCurrency(euro);
    auto* home = r.books.entry(r.books.checking, r.books.groceries, -20, QDate(2026, 3, 1));
    auto* foreign = r.books.entry(euros, nullptr, 1234.56, QDate(2026, 3, 2));
    r.books.context->processPendingChanges();
    r.open();
    const QString homeCode = r.books.library->homeCurrency()->currencyCode();
    // One account, one currency: amounts show no code, base amounts show theirs.
    EXPECT_FALSE(r.pane->prepareCell("creditAmount", *r.row(home)).text.contains(homeCode));
    EXPECT_TRUE(r.pane->prepareCell("baseCurrencyAmount", *r.row(home)).text.contains(homeCode));
    // The checking account is in the home currency, so its exchange rate is not open to editing.
    EXPECT_EQ(r.pane->prepareCell("exchangeRate", *r.row(home)).textColour, QColor(Qt::gray)) << "not editable";

    // Replaces the pane. Rows are looked up afresh through the fixture, so nothing from the
    // checking register is used here.
    r.open(euros);
    const double rate = foreign->exchangeRate();
    // The number of places depends on the size of the rate, so the range is pinned first. Between
    // 0.01 and 0.1 there is one zero after the point; a rate of 0.0123 would be shown as
    // 0.01230000.
    ASSERT_GT(rate, 0.01);
    ASSERT_LT(rate, 0.1);
    // "1235" is 4 places, the euro 2 and the rate's leading zero 2 more.
    const auto cell = r.pane->prepareCell("exchangeRate", *r.row(foreign));
    EXPECT_EQ(cell.text, QString::number(rate, 'f', 8)) << cell.text.toStdString();
    EXPECT_FALSE(cell.textColour.isValid());

    // A unit price the investment's type fixes is greyed.
    LedgerAccount* brokerage = r.books.account(QStringLiteral("Brokerage"), fourCC("Invs"));
    brokerage->setCurrency(r.books.library->homeCurrency());
    auto* buy = r.books.entry(brokerage, r.books.checking, 0, QDate(2026, 3, 1));
    buy->setTransactionType(fourCC("TrSh"));
    auto* income = r.books.entry(brokerage, r.books.checking, 0, QDate(2026, 3, 2));
    income->setTransactionType(fourCC("InIn"));
    r.books.context->processPendingChanges();
    r.open(brokerage);
    // The price column reads through the investment transaction, so the leg must have one before
    // its cell can say something about editability.
    ASSERT_TRUE(income->investmentTransaction());
    const QString price = QStringLiteral("investmentTransaction.unitPrice");
    EXPECT_FALSE(r.pane->prepareCell(price, *r.row(buy)).textColour.isValid());
    EXPECT_EQ(r.pane->prepareCell(price, *r.row(income)).textColour, QColor(Qt::gray));
}

// Follows the balances through their life: worked out on loading, cleared at once by a change of
// amount, and worked out again by the walk. Setting the same amount again must start nothing.
TEST(RegisterRows, RunningBalancesFollowTheRowsAndAnAmountChangeRestartsThem) {
    Register r;
    auto* pay = r.books.entry(r.books.checking, r.books.savings, 1000, QDate(2026, 3, 1));
    auto* shop = r.books.entry(r.books.checking, r.books.groceries, -37.5, QDate(2026, 3, 5));
    auto* later = r.books.entry(r.books.checking, r.books.rent, -500, QDate(2026, 3, 20));
    r.books.context->processPendingChanges();
    r.open();
    EXPECT_EQ(r.rowCount(), 3);
    EXPECT_EQ(r.balanceOf(pay), dec("1000"));
    EXPECT_EQ(r.balanceOf(shop), dec("962.5"));
    // The balances add up in date order: 1000, then 1000 - 37.5 = 962.5, then 962.5 - 500 = 462.5.
    // The last entry is dated ten days after the fixture's today.
    EXPECT_EQ(r.balanceOf(later), dec("462.5"));
    // The current balance stops at today.
    EXPECT_EQ(r.pane->outlineController()->attributeValueForKey("currentBalance").value<Decimal>(), dec("962.5"));
    EXPECT_TRUE(r.view.balanceCaptions.value(0).startsWith("Balance: "));

    shop->setAmount(-40);
    EXPECT_FALSE(r.row(shop)->attributeValueForKey("balance").isValid()) << "cleared at once";
    ASSERT_TRUE(r.settle());
    // 1000 - 40 - 500 = 460. The changed row lies before this one, so its balance has to be worked
    // out again although its own amount is the same.
    EXPECT_EQ(r.balanceOf(later), dec("460"));
    // Equal values change nothing.
    r.view.redrawn.clear();
    shop->setAmount(-40);
    EXPECT_TRUE(r.view.redrawn.isEmpty());
}

// Two separate rules: descending order is a way of presenting an ascending tree, and group sums
// use decimal arithmetic.
TEST(RegisterRows, DescendingOrderMirrorsWithoutResortingAndGroupSumsAreDecimal) {
    Register r;
    auto* a = r.books.entry(r.books.checking, r.books.groceries, -0.1, QDate(2026, 3, 1));
    auto* b = r.books.entry(r.books.checking, r.books.groceries, -0.2, QDate(2026, 3, 2));
    r.books.context->processPendingChanges();
    r.open();
    // Kept as a list of the row items themselves, so the later comparison would notice both a new
    // order and rows that were rebuilt.
    const OutlineItemList before = r.pane->outlineController()->items();
    r.pane->didClickTableColumn("date");
    EXPECT_FALSE(r.pane->outlineController()->sortsInAscendingOrder());
    EXPECT_EQ(r.pane->outlineController()->items(), before) << "the tree stays ascending";
    r.pane->didClickTableColumn("date");
    EXPECT_TRUE(r.pane->outlineController()->sortsInAscendingOrder());
    (void)a;
    (void)b;
    // A group of both: 0.1 + 0.2 shows as exactly 0.3.
    auto* group = r.books.context->insert<ManagedObject>("LedgerTransactionGroup");
    group->setValueForKey(objectValue(r.books.checking), "account");
    group->setValueForKey("Shopping", "name");
    a->setValueForKey(objectValue(group), "transactionGroup");
    b->setValueForKey(objectValue(group), "transactionGroup");
    r.books.context->processPendingChanges();
    OutlineItemPtr groupRow = r.pane->outlineController()->itemForObject(objectValue(group));
    ASSERT_TRUE(groupRow);
    EXPECT_EQ(groupRow->numberOfItems(), 2);
    // The legs are -0.1 and -0.2, and the credit column shows payments without their sign. Added
    // as doubles the sum would be 0.30000000000000004, which would not equal the decimal 0.3.
    EXPECT_EQ(r.pane->valueForKeyByGroupItem("creditAmount", *groupRow).value<Decimal>(), dec("0.3"));
}

// Types expressions into the amount columns and checks the resulting signed amount of a leg that
// starts at -20.
TEST(RegisterEditing, TypedAmountsAcrossTheAmountColumns) {
    struct Case {
        const char* column;
        const char* text;
        bool accepted;
        const char* amount; // after the commit
    };
    // The credit column holds payments, so 12.50*3 gives -37.5 there and +37.5 in the debit
    // column. Brackets mean negative, so (10) as a payment becomes +10. Empty text in the side
    // that is already empty keeps -20, and a base amount of 25 takes the leg's sign and becomes
    // -25.
    const Case cases[] = {
        {"creditAmount", "12.50*3", true, "-37.5"}, {"debitAmount", "12.50*3", true, "37.5"},
        {"creditAmount", "(10)", true, "10"},       {"creditAmount", "5+", false, "-20"},
        {"creditAmount", "1,5", false, "-20"},      {"creditAmount", "abc", false, "-20"},
        {"debitAmount", "", true, "-20"},           {"baseCurrencyAmount", "25", true, "-25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.text);
        Register r;
        auto* leg = r.books.entry(r.books.checking, r.books.groceries, -20, QDate(2026, 3, 1));
        r.books.context->processPendingChanges();
        r.open();
        r.view.columns << "originalAmount"
                       << "baseCurrencyAmount";
        // Emptied after the setup, so canUndo() tells whether the commit itself left a step
        // behind. A refused text must leave none.
        r.books.undoManager()->removeAllActions();
        const auto result = r.type(leg, QString::fromLatin1(c.column), QString::fromLatin1(c.text));
        EXPECT_EQ(result.accepted, c.accepted);
        // The two go together: a refusal carries an error to show, and an accepted text carries
        // none.
        EXPECT_EQ(!result.error.isEmpty(), !c.accepted);
        EXPECT_EQ(Decimal::fromDouble(leg->amount()), dec(c.amount));
        if (!c.accepted)
            EXPECT_FALSE(r.books.undoManager()->canUndo());
    }
    // A pasted megabyte is refused with an error.
    Register r;
    auto* leg = r.books.entry(r.books.checking, r.books.groceries, -20, QDate(2026, 3, 1));
    r.books.context->processPendingChanges();
    r.open();
    r.view.columns << "originalAmount";
    // 7.5*2 is 15, and since the leg's amount is negative it is stored as -15.
    EXPECT_TRUE(r.type(leg, "originalAmount", "7.5*2").accepted);
    EXPECT_EQ(leg->originalAmount(), -15) << "the original amount takes the leg's sign";
    EXPECT_FALSE(r.type(leg, "memo", QString(1 << 20, QChar('x'))).accepted);
    EXPECT_TRUE(leg->memo().isEmpty());
}

// Takes the text a cell would offer for editing and commits it unchanged. Opening a cell and
// leaving it again must not alter the leg, not even through rounding or a change of side.
TEST(RegisterEditing, UnchangedTextCommitsNothingAndOpensNoSheetInEveryAmountColumn) {
    Register r;
    auto* leg = r.books.entry(r.books.checking, r.books.groceries, -12.34, QDate(2026, 3, 1));
    // On a cleared leg a real change of amount opens the warning sheet, so the empty list of
    // alerts below shows that the commit was recognised as no change.
    leg->setCleared(true);
    r.books.context->processPendingChanges();
    r.open();
    r.view.columns << "originalAmount"
                   << "baseCurrencyAmount";
    r.books.undoManager()->removeAllActions();
    for (const char* column : {"creditAmount", "debitAmount", "originalAmount", "baseCurrencyAmount", "date"}) {
        SCOPED_TRACE(column);
        // Read again for each column just before the commit, so it is the text for the leg as it
        // now stands.
        const QString shown = r.pane->editingString(QString::fromLatin1(column), *r.row(leg));
        EXPECT_TRUE(r.type(leg, QString::fromLatin1(column), shown).accepted);
        EXPECT_EQ(leg->amount(), -12.34) << "no sign ever flips";
        EXPECT_TRUE(r.view.alerts.isEmpty());
        EXPECT_FALSE(r.books.undoManager()->canUndo());
    }
}

// The sign rule of the original amount must hold for the other two kinds of leg as well: typing 15
// on a leg of -20 stores -15.
TEST(RegisterEditing, TypedOriginalAmountsReachMemorizedAndScheduledLegsWithTheSignOfTheAmount) {
    using V = LedgerTransactionsViewController;
    for (const int type : {int(V::MemorizedViewType), int(V::ScheduledViewType)}) {
        SCOPED_TRACE(type);
        Register r;
        ManagedObject* leg =
            r.books.context->insert(type == V::MemorizedViewType ? "TemplateTransaction" : "ScheduledTransaction");
        leg->setValueForKey(objectValue(r.books.checking), "account");
        leg->setValueForKey(-20.0, "amount");
        r.books.context->processPendingChanges();
        // The pane is built by hand instead of through open(), because the view type has to be set
        // before the accounts and the first load.
        r.pane = std::make_unique<LedgerTransactionsViewController>(r.books.document.get());
        r.pane->setView(&r.view);
        r.pane->setLedgerViewType(type);
        r.pane->setAccounts({r.books.checking});
        ASSERT_TRUE(r.pane->reloadWithTimeout(86400));
        OutlineItemPtr row = r.pane->outlineController()->itemForObject(objectValue(leg));
        ASSERT_TRUE(row);
        r.view.editCell(row.get(), "originalAmount");
        EXPECT_TRUE(r.pane->editing().commitEditedText(*row, "originalAmount", "15").accepted);
        EXPECT_EQ(leg->valueForKey("originalAmount").toDouble(), -15);
    }
}

// Checks that a commit is a single undo step named after the column and the text typed, that
// memorizing in the background does not disturb it, and that the sheet for cleared transactions
// neither loses nor changes that name.
TEST(RegisterEditing, EachCommitIsOneNamedStepAndTheClearedWarningCarriesItsName) {
    Register r;
    auto* leg = r.books.entry(r.books.checking, r.books.groceries, -20, QDate(2026, 3, 1));
    r.books.context->processPendingChanges();
    r.open();
    UndoManager* um = r.books.undoManager();
    um->removeAllActions();
    r.type(leg, "creditAmount", "12.5");
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Withdrawal %1%2%3").arg(QChar(0x201C), "12.5", QChar(0x201D)));
    // The memorizer works during this wait. The step's name is checked again afterwards, since
    // work done in the background could otherwise add a step or rename this one.
    ASSERT_TRUE(r.settle());
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Withdrawal %1%2%3").arg(QChar(0x201C), "12.5", QChar(0x201D)))
        << "memorizing leaves the stack alone";
    um->undo();
    EXPECT_EQ(leg->amount(), -20);
    // Undo must restore the amount in the existing row; a second row for the same leg would mean
    // that it had been inserted again.
    EXPECT_EQ(r.pane->outlineController()->itemsForObject(objectValue(leg)).size(), 1);
    um->redo();
    EXPECT_EQ(leg->amount(), -12.5);

    // Cleared: the sheet opens; Cancel keeps the previous name and the amount; Continue commits under its name.
    leg->setCleared(true);
    r.books.context->processPendingChanges();
    // A name that no commit would produce, so that finding it after Cancel proves the name was
    // restored.
    um->setActionName("Before");
    r.type(leg, "creditAmount", "99");
    ASSERT_EQ(r.view.alerts.size(), 1);
    EXPECT_TRUE(r.view.alerts[0].title.contains("modify the selected transaction"));
    EXPECT_TRUE(r.pane->editing().isSheetOpen());
    // In these alerts answer 0 is Cancel and 1 goes ahead. Until one is given, the commit is
    // pending and the leg keeps its old amount.
    r.view.answerAlert(0);
    EXPECT_EQ(leg->amount(), -12.5);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Before"));
    EXPECT_EQ(r.view.editsOpened.last().second, QStringLiteral("creditAmount")) << "Cancel reopens the cell";
    r.type(leg, "creditAmount", "99");
    r.view.answerAlert(1);
    EXPECT_EQ(leg->amount(), -99);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Withdrawal %1%2%3").arg(QChar(0x201C), "99", QChar(0x201D)));
}

// Two columns that compare what was typed with what exists: cheque numbers as exact text, account
// names without regard to case.
TEST(RegisterEditing, DuplicateChequeNumbersAndTransferAccounts) {
    Register r;
    auto* a = r.books.entry(r.books.checking, r.books.groceries, -20, QDate(2026, 3, 1));
    auto* b = r.books.entry(r.books.checking, r.books.groceries, -30, QDate(2026, 3, 2));
    a->setChequeNumber("101");
    r.books.context->processPendingChanges();
    r.open();
    // Sorting reads cheque numbers as integers, but the check for duplicates compares text, so a
    // leading zero makes a different number.
    r.type(b, "chequeNumber", "0101");
    EXPECT_TRUE(r.view.alerts.isEmpty()) << "101 and 0101 differ";
    r.type(b, "chequeNumber", "101");
    ASSERT_EQ(r.view.alerts.size(), 1);
    // The warning does not forbid the duplicate: going ahead stores the same number on the second
    // leg.
    r.view.answerAlert(1);
    EXPECT_EQ(b->chequeNumber(), QStringLiteral("101"));

    // The present transfer again changes nothing; another account moves the other leg.
    r.books.undoManager()->removeAllActions();
    // Finds the Groceries account in spite of the small letter. It is the present transfer, so no
    // undo step may arise.
    r.type(b, "transferAccount", "groceries");
    EXPECT_FALSE(r.books.undoManager()->canUndo());
    r.type(b, "transferAccount", "Rent");
    EXPECT_EQ(b->transferAccount(), r.books.rent);
}

// Follows an unknown transfer name through the alert and the new-account sheet. The account is
// made provisionally for the sheet, so cancelling must leave the number of accounts unchanged and
// one undo must remove an account that was kept.
TEST(RegisterEditing, CreateAccountThenCancelLeavesNoAccountOkKeepsItAndWithCreationOffNoneIsOffered) {
    struct Runner : NewAccountSheetRunner {
        int answer = 0;
        // Answers within the call instead of waiting for a user, so the whole exchange is over
        // when answerAlert() returns. The expectation on temp checks that the account is handed
        // over as temporary.
        void beginEditingAccount(LedgerAccount*, Ledger*, bool temp, std::function<void(int)> done) override {
            EXPECT_TRUE(temp);
            done(answer);
        }
    };
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        Register r;
        auto* leg = r.books.entry(r.books.checking, r.books.groceries, -20, QDate(2026, 3, 1));
        r.books.context->processPendingChanges();
        r.open();
        Runner runner;
        runner.answer = answer;
        r.pane->editing().setNewAccountSheetRunner(&runner);
        const qsizetype accounts = r.books.library->accounts().size();
        r.type(leg, "transferAccount", "Hardware");
        ASSERT_EQ(r.view.alerts.size(), 1);
        EXPECT_TRUE(r.view.alerts[0].message.contains("\"Hardware\""));
        // Agrees to create the account, which starts the runner above. Whether the account stays
        // is then decided by the runner's answer, not by this one.
        r.view.answerAlert(1);
        r.books.context->processPendingChanges();
        // The answer doubles as the expected increase: 0 accounts after Cancel, 1 after OK.
        EXPECT_EQ(r.books.library->accounts().size(), accounts + answer);
        if (answer) {
            EXPECT_EQ(leg->transferAccount()->name(), QStringLiteral("Hardware"));
            r.books.undoManager()->undo();
            r.books.context->processPendingChanges();
            EXPECT_EQ(r.books.library->accounts().size(), accounts) << "undo takes the account back too";
        } else {
            EXPECT_EQ(leg->transferAccount(), r.books.groceries);
        }
    }

    // With automatic account creation off an unknown name is refused in the cell; a known one still goes.
    Register r;
    auto* leg = r.books.entry(r.books.checking, r.books.groceries, -20, QDate(2026, 3, 1));
    r.books.context->processPendingChanges();
    r.open();
    // Set after the register is open, so it takes effect for the next commit without a reload.
    UserDefaults::standard().setBool(false, QStringLiteral("AutocreateAccountsEnabled"));
    r.books.undoManager()->removeAllActions();
    const qsizetype accounts = r.books.library->accounts().size();
    const auto refused = r.type(leg, "transferAccount", "Hardware");
    EXPECT_FALSE(refused.accepted);
    EXPECT_TRUE(refused.error.contains("Hardware"));
    EXPECT_TRUE(r.view.alerts.isEmpty());
    EXPECT_EQ(r.books.library->accounts().size(), accounts);
    EXPECT_EQ(leg->transferAccount(), r.books.groceries);
    EXPECT_FALSE(r.books.undoManager()->canUndo());
    EXPECT_TRUE(r.type(leg, "transferAccount", "rent").accepted);
    EXPECT_EQ(leg->transferAccount(), r.books.rent);
    // The fixture does not reset this key, so it is removed here; otherwise later tests would run
    // with account creation off.
    UserDefaults::standard().removeObject(QStringLiteral("AutocreateAccountsEnabled"));
}

// Repeats undo and redo of a new transaction and then moves it between accounts. In each state the
// leg must have exactly one row or none.
TEST(RegisterSynchronisation, NewTransactionUndoLeavesNoRowRedoOneNeverDuplicates) {
    Register r;
    auto* first = r.books.entry(r.books.checking, r.books.groceries, -20, QDate(2026, 3, 3));
    r.books.context->processPendingChanges();
    r.open();
    UndoManager* um = r.books.undoManager();
    um->removeAllActions();
    // The new transaction takes its date from the selected row, here 3 March, and not from the
    // clock, which stands at 10 March.
    r.view.selection = {r.row(first)};
    r.pane->commands().addTransaction();
    ASSERT_EQ(r.rowCount(), 2);
    // Adding a transaction opens it for editing, so the view's edited row is the way to reach the
    // new leg.
    auto* added = objectAs<LedgerTransaction>(r.view.edited->object());
    ASSERT_TRUE(added);
    EXPECT_EQ(added->date().date(), QDate(2026, 3, 3)) << "dated like the selected row";
    EXPECT_EQ(r.view.editedIdentifier, QStringLiteral("date")) << "its first editable cell opens";
    EXPECT_EQ(um->undoActionName(), QStringLiteral("New Transaction"));
    // The editor is closed first, because the undo that follows takes away the row being edited.
    r.view.edited.reset();
    // Three rounds, so that a row left behind or added twice would pile up and show in the count.
    for (int i = 0; i < 3; ++i) {
        um->undo();
        r.books.context->processPendingChanges();
        EXPECT_EQ(r.rowCount(), 1);
        um->redo();
        r.books.context->processPendingChanges();
        EXPECT_EQ(r.rowCount(), 2);
        EXPECT_EQ(r.pane->outlineController()->itemsForObject(objectValue(added)).size(), 1);
    }
    // Moving the leg to an account not shown removes its row once the change is told; back again adds it.
    added->setAccount(r.books.savings);
    r.books.context->processPendingChanges();
    EXPECT_EQ(r.rowCount(), 1);
    added->setAccount(r.books.checking);
    r.books.context->processPendingChanges();
    EXPECT_EQ(r.rowCount(), 2);
}

// Walks one open register through a series of changes to the books and checks after each what
// happens at once and what waits until the pending changes are processed.
TEST(RegisterSynchronisation, RowsFollowEachChangeOfTheBooks) {
    Register r;
    auto* a = r.books.entry(r.books.checking, r.books.groceries, -20, QDate(2026, 3, 1), "Corner Shop");
    auto* b = r.books.entry(r.books.checking, r.books.rent, -500, QDate(2026, 3, 3), "Landlord");
    r.books.context->processPendingChanges();
    r.open();
    ASSERT_EQ(r.order(), (QList<ManagedObject*>{a, b}));
    auto& tree = *r.pane->outlineController();

    // An equal value changes nothing.
    r.view.redrawn.clear();
    a->setName(QStringLiteral("Corner Shop"));
    EXPECT_TRUE(r.view.redrawn.isEmpty());

    // An amount clears its row's balance at once and restarts the three walks.
    a->setAmount(-30);
    EXPECT_FALSE(r.row(a)->attributeValueForKey("balance").isValid());
    EXPECT_TRUE(tree.isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey));
    EXPECT_TRUE(tree.isRunningBalanceWalking(LedgerTransactionsViewController::ClearedBalanceKey));
    EXPECT_TRUE(tree.isRunningBalanceWalking(LedgerTransactionsViewController::CurrentBalanceKey));
    ASSERT_TRUE(r.settle());
    // The first leg is now -30, so the balance at the second is -30 - 500 = -530.
    EXPECT_EQ(r.balanceOf(b), dec("-530"));

    // A new entry date moves the leg to its sorted place once the change is told, not while it is made.
    b->journalEntry()->setDate(QDateTime(QDate(2026, 2, 1), QTime(12, 0)));
    // Still in the old order although the entry is already dated 1 February: moving a row waits
    // for the processing of pending changes.
    EXPECT_EQ(r.order(), (QList<ManagedObject*>{a, b}));
    r.books.context->processPendingChanges();
    EXPECT_EQ(r.order(), (QList<ManagedObject*>{b, a}));

    // Renaming the shown account refreshes the heading.
    r.books.checking->setName(QStringLiteral("Household"));
    EXPECT_TRUE(r.view.heading.contains("Household")) << r.view.heading.toStdString();

    // With the reload switch off a new leg joins the rows without a reload.
    r.pane->setNotificationsShouldReloadViews(false);
    // Counted before the new leg so that the check can tell a single inserted row from a rebuilt
    // list, which would show the same number of rows.
    const int reloads = r.view.reloads;
    auto* c = r.books.entry(r.books.checking, r.books.groceries, -5, QDate(2026, 3, 5));
    r.books.context->processPendingChanges();
    EXPECT_EQ(r.rowCount(), 3);
    EXPECT_EQ(r.view.reloads, reloads);
    EXPECT_TRUE(r.row(c));
    r.pane->setNotificationsShouldReloadViews(true);

    // Undo deselects, recomputes the three balances and reloads, reopening the edit the reload ended.
    ASSERT_TRUE(r.settle());
    // The stack starts empty here, so the undo below can only take back the change to -40.
    r.books.undoManager()->removeAllActions();
    a->setAmount(-40);
    r.books.context->processPendingChanges();
    r.books.undoManager()->endUndoGrouping();
    // Makes the fake view drop the open editor when it reloads. The pane then has to open the same
    // cell again, which the checks on row and column below confirm.
    r.view.reloadEndsEditing = true;
    r.view.editCell(r.row(b).get(), "memo");
    r.books.undoManager()->undo();
    EXPECT_EQ(a->amount(), -30);
    EXPECT_TRUE(tree.isRunningBalanceWalking(LedgerTransactionsViewController::ClearedBalanceKey));
    ASSERT_TRUE(r.view.edited);
    EXPECT_EQ(r.view.edited, r.row(b));
    EXPECT_EQ(r.view.editedIdentifier, QStringLiteral("memo"));
    EXPECT_EQ(r.view.selection, OutlineItemList{r.row(b)}) << "only the edited row stays selected";
}

// Memorized and scheduled legs post no change of their own: their rows follow the objects-did-change updates.
TEST(RegisterSynchronisation, MemorizedAndScheduledRowsFollowTheUpdatedSet) {
    // 1 is the memorized view and 2 the scheduled view. The same steps run for both, with the
    // entity names chosen to match.
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type);
        Register r;
        const QString entity = type == 1 ? TemplateTransaction::EntityName : ScheduledTransaction::EntityName;
        const QString groupEntity =
            type == 1 ? QStringLiteral("TemplateTransactionGroup") : QStringLiteral("ScheduledTransactionGroup");
        // Makes a leg on the checking account, so that it belongs to the register under test.
        auto leg = [&](const QString& name, double amount) {
            auto* l = r.books.context->insert<PlannedLeg>(entity);
            l->setName(name);
            l->setAccount(r.books.checking);
            l->setAmount(amount);
            return l;
        };
        PlannedLeg* a = leg("Alpha", -10);
        PlannedLeg* b = leg("Beta", -20);
        r.books.context->processPendingChanges();
        r.pane = std::make_unique<LedgerTransactionsViewController>(r.books.document.get());
        r.pane->setView(&r.view);
        r.pane->setLedgerViewType(type);
        r.pane->setAccounts({r.books.checking});
        // Sorting by name lets a rename move a row: Alpha stands before Beta, and after it becomes
        // Zulu it must stand behind.
        r.pane->setSortKeyPaths({"name", "sortedIndex"});
        ASSERT_TRUE(r.pane->reloadWithTimeout(86400));
        ASSERT_TRUE(r.settle());
        auto& tree = *r.pane->outlineController();
        // Looks the row up on each call, since rows come and go during the test. A null result
        // means the object has no row.
        auto rowOf = [&](ManagedObject* o) { return tree.itemForObject(objectValue(o)); };
        ASSERT_EQ(r.order(), (QList<ManagedObject*>{a, b}));

        // A new name redraws and re-sorts, keeping the selection.
        r.view.selection = {rowOf(b)};
        a->setName(QStringLiteral("Zulu"));
        r.books.context->processPendingChanges();
        EXPECT_EQ(r.order(), (QList<ManagedObject*>{b, a}));
        EXPECT_TRUE(r.view.redrawn.contains(rowOf(a).get()));
        EXPECT_EQ(r.view.selection, OutlineItemList{rowOf(b)});

        // A new amount clears the row's balance and restarts the walk.
        a->setAmount(-15);
        // Unlike a ledger leg, whose balance is cleared while the amount is being set, these legs
        // are noticed when the pending changes are processed, so the checks come after this call.
        r.books.context->processPendingChanges();
        EXPECT_FALSE(rowOf(a)->attributeValueForKey("balance").isValid());
        EXPECT_TRUE(tree.isRunningBalanceWalking(LedgerTransactionsViewController::BalanceKey));
        ASSERT_TRUE(r.settle());
        // After the rename this row is last, so its balance includes Beta: -20 - 15 = -35.
        EXPECT_EQ(rowOf(a)->attributeValueForKey("balance").value<Decimal>(), dec("-35"));

        // Another account takes the row away; back again, it returns.
        a->setAccount(r.books.savings);
        r.books.context->processPendingChanges();
        EXPECT_FALSE(rowOf(a));
        a->setAccount(r.books.checking);
        r.books.context->processPendingChanges();
        EXPECT_TRUE(rowOf(a));

        // Into a group and out of it.
        auto* group = r.books.context->insert<ManagedObject>(groupEntity);
        group->setValueForKey(objectValue(r.books.checking), "account");
        group->setValueForKey("Bills", "name");
        r.books.context->processPendingChanges();
        // A group has a row even while it is empty, so there is somewhere to put the leg.
        ASSERT_TRUE(rowOf(group));
        // The key that ties a leg to its group depends on the view type, so the pane is asked for
        // it instead of writing it out.
        a->setValueForKey(objectValue(group), r.pane->currentGroupKeyPath());
        r.books.context->processPendingChanges();
        EXPECT_EQ(rowOf(a)->container(), rowOf(group).get());
        // An invalid variant clears the relation, and the row returns to the top level, whose
        // container is the tree's virtual root.
        a->setValueForKey(QVariant(), r.pane->currentGroupKeyPath());
        r.books.context->processPendingChanges();
        EXPECT_EQ(rowOf(a)->container(), tree.virtualRoot());
    }
}

// Two cases where the pane must leave things alone: a reload may not touch the undo stack, and
// refreshing the highlight may not draw a row that has left the tree.
TEST(RegisterSynchronisation, ReloadingIsNoUndoStepAndARemovedRelatedRowIsLeftAlone) {
    Register r;
    auto* a = r.books.entry(r.books.checking, r.books.savings, -50, QDate(2026, 3, 1));
    r.books.context->processPendingChanges();
    r.open();
    UndoManager* um = r.books.undoManager();
    um->removeAllActions();
    // Commits and undoes a change so that the stack holds a redo step and no undo step. Even a
    // single registration during the reload would show as something to undo or as a lost redo.
    r.type(a, "creditAmount", "60");
    um->undo();
    r.books.context->processPendingChanges();
    ASSERT_TRUE(um->canRedo());
    // A reload, as a new date range or view type makes, leaves the undo stack as it was.
    r.pane->setDateRange(std::pair{QDateTime(QDate(2026, 2, 1), QTime(0, 0)), QDateTime()});
    ASSERT_TRUE(r.pane->reloadWithTimeout(10));
    EXPECT_FALSE(um->canUndo());
    EXPECT_TRUE(um->canRedo());
    EXPECT_EQ(r.rowCount(), 1);

    // Both legs of a transfer shown; selecting one highlights the other, which then leaves the tree unrecorded.
    r.pane->setAccounts({r.books.checking, r.books.savings});
    ASSERT_TRUE(r.pane->reloadWithTimeout(10));
    // Finds the other side of the transfer. It lies in savings, which is why both accounts have to
    // be shown for it to have a row.
    LedgerTransaction* other = nullptr;
    for (LedgerTransaction* leg : a->journalEntry()->transactions())
        if (leg != a)
            other = leg;
    ASSERT_TRUE(other);
    r.view.selection = {r.row(a)};
    r.pane->updateRelatedTransactionsHighlightState();
    EXPECT_TRUE(r.pane->highlightColourForItem(*r.row(other)).isValid());
    // The move is made without registration, so it leaves no undo step behind and the row goes
    // without the pane being helped by an undo.
    um->disableUndoRegistration();
    other->setAccount(r.books.rent);
    um->enableUndoRegistration();
    r.books.context->processPendingChanges();
    // Emptied after the row has gone, so what is recorded from here on comes from the highlight
    // update alone.
    r.view.redrawn.clear();
    r.view.selection.clear();
    r.pane->updateRelatedTransactionsHighlightState();
    EXPECT_TRUE(r.view.redrawn.isEmpty()) << "the row that left is not drawn";
}

// A memorized transaction stores one signed amount. The two amount columns are views of it: -20
// reads as 20.00 in the credit column and as empty in the debit column.
TEST(RegisterEditing, MemorizedAmountsReadAndTakeTheirSideFromTheSignedAmount) {
    Register r;
    auto* memorized = r.books.context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
    memorized->setName(QStringLiteral("Corner Shop"));
    memorized->setAccount(r.books.checking);
    memorized->setAmount(-20);
    auto* transfer = r.books.context->insert<TemplateTransaction>(TemplateTransaction::EntityName);
    transfer->setAccount(r.books.groceries);
    transfer->setAmount(20);
    // Ties the second leg to the first as its subordinate. Through this link the transfer takes
    // the opposite amount when the first leg is edited.
    transfer->setValueForKey(objectValue(memorized), QStringLiteral("parentTransaction"));
    r.books.context->processPendingChanges();
    r.open();
    r.pane->setLedgerViewType(LedgerTransactionsViewController::MemorizedViewType);
    ASSERT_TRUE(r.pane->reloadWithTimeout(10));
    OutlineItemPtr row = r.pane->outlineController()->itemForObject(objectValue(memorized));
    ASSERT_TRUE(row);
    EXPECT_EQ(r.pane->editingString("creditAmount", *row), QStringLiteral("20.00"));
    EXPECT_EQ(r.pane->editingString("debitAmount", *row), QString());
    const struct {
        const char* column;
        const char* text;
        double amount;
    } cases[] = {{"creditAmount", "35", -35}, {"debitAmount", "12.50", 12.5}};
    // Both cases run on the same leg. The first takes it to -35 and its transfer to 35; the second
    // starts from there and moves the leg to the other side, 12.5 against -12.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        r.view.editCell(row.get(), c.column);
        const auto result = r.pane->editing().commitEditedText(*row, c.column, c.text);
        EXPECT_TRUE(result.accepted) << result.error.toStdString();
        EXPECT_EQ(memorized->amount(), c.amount);
        EXPECT_EQ(transfer->amount(), -c.amount) << "the transfer balances it";
    }
}

// Validation answers two questions: the return value says whether the item is enabled, and the
// optional flag whether it carries a tick. A switch can therefore be enabled and unticked.
TEST(RegisterSynchronisation, MenuValidation) {
    Register r;
    auto* a = r.books.entry(r.books.checking, r.books.groceries, -20, QDate(2026, 3, 1));
    r.books.context->processPendingChanges();
    r.open();
    bool checked = false;
    UserDefaults::standard().setBool(true, QStringLiteral("BatchEntryModeEnabled"));
    EXPECT_TRUE(r.pane->commands().validateAction("toggleBatchEntryMode:", &checked));
    EXPECT_TRUE(checked);
    UserDefaults::standard().setBool(false, QStringLiteral("TransactionAutoFillEnabled"));
    EXPECT_TRUE(r.pane->commands().validateAction("toggleTransactionAutoFillEnabled:", &checked));
    EXPECT_FALSE(checked);
    r.view.selection.clear();
    // These commands act on selected rows, so they are disabled without a selection and enabled
    // again once a row is selected.
    EXPECT_FALSE(r.pane->commands().validateAction("toggleClearedStatus:"));
    EXPECT_FALSE(r.pane->commands().validateAction("transferToAccount:", nullptr, r.books.savings));
    r.view.selection = {r.row(a)};
    EXPECT_TRUE(r.pane->commands().validateAction("toggleClearedStatus:"));
    EXPECT_TRUE(r.pane->commands().validateAction("transferToAccount:", nullptr, r.books.savings));
    EXPECT_FALSE(r.pane->commands().validateAction("transferToAccount:", nullptr, r.books.checking))
        << "a shown account";
    EXPECT_TRUE(r.pane->commands().validateAction("newGroup:"));
    // An action the register does not know is reported as enabled, not refused.
    EXPECT_TRUE(r.pane->commands().validateAction("somethingElse:"));
}

// With batch entry on, Return in the last row commits the cell and starts a new transaction. The
// two must be separate undo steps, so that taking back the new row keeps the amount just typed.
TEST(RegisterSynchronisation, BatchEntryReturnInTheLastRowGivesTwoSteps) {
    Register r;
    auto* leg = r.books.entry(r.books.checking, r.books.groceries, -20, QDate(2026, 3, 3));
    r.books.context->processPendingChanges();
    r.open();
    UndoManager* um = r.books.undoManager();
    um->removeAllActions();
    r.view.editCell(r.row(leg).get(), "creditAmount");
    r.pane->editing().commitEditedText(*r.row(leg), "creditAmount", "25");
    // The last argument is the key that ended the edit: 16 for Return here and 17 for Tab below.
    // The result is false because the pane itself has opened a new row, so the view must not move
    // on by its own rule.
    EXPECT_FALSE(r.pane->commands().willEditNext(r.row(leg).get(), nullptr, true, "creditAmount", 16));
    EXPECT_EQ(r.rowCount(), 2);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("New Transaction"));
    um->undo();
    r.books.context->processPendingChanges();
    EXPECT_EQ(r.rowCount(), 1);
    // The first undo removed the new row and nothing else, so the leg still has the 25 typed as a
    // payment. The second undo goes back to -20.
    EXPECT_EQ(leg->amount(), -25);
    um->undo();
    EXPECT_EQ(leg->amount(), -20);
    // Tab from a cell that is not the row's last editable one only moves.
    EXPECT_TRUE(r.pane->commands().willEditNext(r.row(leg).get(), nullptr, true, "name", 17));
}

// Memorizing and suggesting look names up differently. A memorized transaction is matched by its
// whole name, so Gro does not overwrite Groceries Store, while a suggestion needs only the
// beginning of the name and ignores case.
TEST(RegisterMemorized, MemorizingMatchesNamesExactlyAndSuggestionsByPrefix) {
    Register r;
    auto* leg = r.books.entry(r.books.checking, r.books.groceries, -42, QDate(2026, 3, 3), "Groceries Store");
    r.books.context->processPendingChanges();
    r.open();
    UndoManager* um = r.books.undoManager();
    um->removeAllActions();
    // Any accepted commit sets off memorizing, not just one in the name column; here it is the
    // memo.
    r.type(leg, "memo", "weekly");
    ASSERT_TRUE(r.settle());
    // Reads the account's memorized transactions afresh on each call, so a count taken before an
    // undo is not reused after it.
    auto templates = [&] { return r.books.checking->membersForKey<TemplateTransaction>("templateTransactions"); };
    ASSERT_EQ(templates().size(), 1);
    EXPECT_EQ(templates()[0]->name(), QStringLiteral("Groceries Store"));
    // The single subordinate is the memorized transfer side; without it an auto-fill could not
    // restore the other account.
    EXPECT_EQ(templates()[0]->subordinateTransactions().size(), 1);
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Memo %1weekly%2").arg(QChar(0x201C), QChar(0x201D)));
    um->undo();
    EXPECT_EQ(templates().size(), 1) << "Undo never takes back the invisible memorizing";

    // "Gro" gets its own memorized transaction.
    auto* other = r.books.entry(r.books.checking, r.books.rent, -5, QDate(2026, 3, 4), "Gro");
    r.books.context->processPendingChanges();
    r.type(other, "memo", "x");
    ASSERT_TRUE(r.settle());
    EXPECT_EQ(templates().size(), 2);

    // Suggestion while typing a new leg's name, with the stored capitals; deleting never completes.
    r.view.selection.clear();
    // Adds a third leg with no name or amount, the state in which a suggestion can supply the
    // rest.
    r.pane->commands().addTransaction();
    auto* fresh = objectAs<LedgerTransaction>(r.view.edited->object());
    r.view.editedIdentifier = "name";
    // Gro, memorized just above, is shorter than the typed text and cannot complete it, so
    // Groceries Store is the match.
    EXPECT_EQ(r.pane->memorizer().suggestCompletion("GROC", false), QStringLiteral("Groceries Store"));
    EXPECT_EQ(r.pane->prepareCell("creditAmount", *r.row(fresh)).text.isEmpty(), false) << "memorized amount shown";
    EXPECT_FALSE(r.pane->memorizer().suggestCompletion("GRO", true));
    // Asked again because the call before it was a deletion and gave no suggestion; the commit
    // that follows should happen with a suggestion in place.
    r.pane->memorizer().suggestCompletion("groc", false);
    // Committed directly, not through the fixture's type(), because the name cell is already open
    // and reopening it would be a different course of events.
    r.pane->editing().commitEditedText(*r.row(fresh), "name", "Groceries Store");
    // The commit sets the name; this call fills in the amount and transfer from the memorized
    // transaction.
    r.pane->memorizer().nameDidEndEditing(r.row(fresh).get(), "name");
    EXPECT_EQ(fresh->amount(), -42);
    EXPECT_EQ(fresh->transferAccount(), r.books.groceries);
    // The fill is part of the name's step: one Undo, named as the name commit, takes back both.
    EXPECT_EQ(um->undoActionName(),
              QStringLiteral("%1 %2Groceries Store%3")
                  .arg(r.pane->tableColumnWithIdentifier("name")->title, QChar(0x201C), QChar(0x201D)));
    // Takes back name, amount and transfer together. The row itself remains, since adding it was
    // an earlier step.
    um->undo();
    r.books.context->processPendingChanges();
    EXPECT_TRUE(fresh->name().isEmpty());
    EXPECT_EQ(fresh->amount(), 0);
    EXPECT_EQ(fresh->transferAccount(), nullptr);
    EXPECT_EQ(r.rowCount(), 3) << "the new row itself is the step before";
    um->redo();
    EXPECT_EQ(fresh->name(), QStringLiteral("Groceries Store"));
    EXPECT_EQ(fresh->amount(), -42);
    EXPECT_EQ(fresh->transferAccount(), r.books.groceries);
}

// A transfer to a new account, set when the new-account sheet is answered (which happens after the register's own
// memorizing has run), is memorized like every other commit: the memorized transaction and the auto-fill follow it.
TEST(RegisterMemorized, ATransferSetThroughTheNewAccountSheetIsMemorized) {
    // Keeps the callback instead of calling it, so the sheet stays open for as long as the test
    // wants. That allows the register's own memorizing to finish before the answer comes.
    struct HeldSheet : NewAccountSheetRunner {
        std::function<void(int)> answer;
        void beginEditingAccount(LedgerAccount*, Ledger*, bool, std::function<void(int)> done) override {
            answer = std::move(done);
        }
    };
    Register r;
    LedgerAccount* utilities = r.books.account(QStringLiteral("Utilities"), fourCC("Expn"));
    auto* leg = r.books.entry(r.books.checking, utilities, -99.99, QDate(2026, 3, 3), "Power Co");
    r.books.context->processPendingChanges();
    r.open();
    HeldSheet sheet;
    r.pane->editing().setNewAccountSheetRunner(&sheet);
    // A first commit, so that a memorized transaction with the old transfer exists. The later
    // check then shows it being updated and not merely created.
    r.type(leg, "memo", "March");
    ASSERT_TRUE(r.settle());
    TemplateTransaction* memorized = r.pane->memorizer().memorizedForName(QStringLiteral("Power Co"));
    ASSERT_TRUE(memorized);
    ASSERT_EQ(memorized->transferAccount(), utilities);

    r.type(leg, "transferAccount", "Bonus");
    ASSERT_EQ(r.view.alerts.size(), 1);
    // Agrees to create the account and opens the held sheet. The leg's final transfer is not
    // decided until sheet.answer is called.
    r.view.answerAlert(1);
    ASSERT_TRUE(sheet.answer) << "the new-account sheet is open";
    ASSERT_TRUE(r.settle()) << "the register memorizes while the sheet is open";
    sheet.answer(1);
    // The answer sets the transfer outside a normal cell commit, so memorizing has to be started
    // by it; this waits for that second run.
    ASSERT_TRUE(r.settle());
    LedgerAccount* bonus = leg->transferAccount();
    ASSERT_TRUE(bonus);
    EXPECT_EQ(bonus->name(), QStringLiteral("Bonus"));
    memorized = r.pane->memorizer().memorizedForName(QStringLiteral("Power Co"));
    ASSERT_TRUE(memorized);
    EXPECT_EQ(memorized->transferAccount(), bonus);
    // A lookup with the first letters in lower case must reach the same memorized transaction, so
    // no second one was made for the new transfer.
    EXPECT_EQ(r.pane->memorizer().memorizedForName(QStringLiteral("pow")), memorized);
    EXPECT_EQ(r.pane->columnFor("transferAccount").suggestedValue(memorized).toString(), QStringLiteral("Bonus"))
        << "auto-fill offers the new transfer";
}

// Checks the texts around the list and the two outcomes of a load, given up and finished.
TEST(RegisterCaptions, HeadingStatusLoadingAndTitle) {
    Register r;
    r.books.entry(r.books.checking, r.books.groceries, -20, QDate(2026, 3, 3));
    r.books.context->processPendingChanges();
    r.open();
    EXPECT_EQ(r.view.heading, QStringLiteral("Checking"));
    EXPECT_EQ(r.view.status, QStringLiteral("1 item"));
    EXPECT_EQ(r.pane->captions().willDisplayLoadingCaption("x"),
              QStringLiteral("Loading \"Checking\"%1").arg(QChar(0x2026)));
    EXPECT_EQ(r.pane->captions().willDisplayTitle("Books"),
              QStringLiteral("Books %1 Account: Checking").arg(QChar(0x2014)));
    // A zero budget finds the deadline passed at the first object.
    EXPECT_FALSE(r.pane->reloadWithTimeout(0));
    // A load that gave up must not prevent the next one from finishing when it has enough time.
    EXPECT_TRUE(r.pane->reloadWithTimeout(1));
}

// Covers the plural forms and the thousands separator: 0 and 2 take the plural, 1 the singular,
// and 1000 is written with a comma.
TEST(RegisterCaptions, TheStatusWordsItsCountForZeroOneTwoAndAThousand) {
    Register r;
    // Groceries is the far side of the entries made below, so the register counts the legs
    // opposite to the ones on checking.
    r.open(r.books.groceries);
    EXPECT_EQ(r.view.status, QStringLiteral("0 items"));
    const struct {
        int legs;
        const char* status;
    } cases[] = {{1, "1 item"}, {2, "2 items"}, {1000, "1,000 items"}};
    int made = 0;
    for (const auto& c : cases) {
        // The counter carries over between cases, so each round adds only what is missing: 1, then
        // 1 more, then 998. Dates repeat after 300 days.
        for (; made < c.legs; ++made)
            r.books.entry(r.books.checking, r.books.groceries, -1, QDate(2026, 1, 1).addDays(made % 300));
        r.books.context->processPendingChanges();
        r.open(r.books.groceries);
        EXPECT_EQ(r.view.status, QString::fromUtf8(c.status));
    }
}

// Fills in a new leg in the order name, transfer, amount. The transfer is set while the amount is
// still zero and must survive the later amount.
TEST(RegisterEditing, ANewLegTakesItsTransferBeforeItsAmount) {
    Register r;
    r.open();
    r.pane->commands().addTransaction();
    auto* leg = objectAs<LedgerTransaction>(r.view.edited->object());
    r.view.edited.reset();
    r.type(leg, "name", "Corner Shop");
    r.type(leg, "transferAccount", "Groceries");
    EXPECT_EQ(leg->transferAccount(), r.books.groceries);
    r.type(leg, "creditAmount", "12.50*3");
    // 12.50*3 is 37.5, negative because it was typed in the payment column.
    EXPECT_EQ(leg->amount(), -37.5);
    EXPECT_EQ(leg->transferAccount(), r.books.groceries);
    EXPECT_EQ(r.pane->prepareCell("transferAccount", *r.row(leg)).text, QStringLiteral("Groceries"));
}

namespace {
// A view whose window session runs a hook, as the window's event handling would.
struct SessionView : FakeLedgerView {
    // Two counts, since one session should serve a whole run of the progress loop while its events
    // are handled several times.
    int sessions = 0;
    int runs = 0;
    std::function<void()> onRun;
    // Holds a plain pointer to the view, so the view has to outlive the session.
    struct Session : RegisterModalSession {
        SessionView* view;
        explicit Session(SessionView* v) : view(v) { ++view->sessions; }
        // Called by the progress loop at each report. The hook may do what a user could do at that
        // moment, such as closing the pane.
        void run() override {
            ++view->runs;
            if (view->onRun)
                view->onRun();
        }
    };
    std::unique_ptr<RegisterModalSession> beginModalSession() override { return std::make_unique<Session>(this); }
};
} // namespace

// Drives the loop with a clock that moves only when an item is performed, so the reports fall at
// exact places. It also checks that the loop can survive the destruction of the pane that started
// it.
TEST(RegisterProgress, PerformsEveryItemReportingEveryThirdOfASecondAndStopsWhenThePaneGoesAway) {
    struct Case {
        bool reverse;
        QList<int> order;
        QList<int> suspended;
    };
    // Each item takes 0.2 s: progress after every second item, with the index of the item just done.
    const Case cases[] = {{false, {0, 1, 2, 3, 4}, {1, 3}}, {true, {4, 3, 2, 1, 0}, {3, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reverse ? "reverse" : "forward");
        // The test sets up its own clock, books and view instead of the fixture, because it needs
        // a view with sessions and has no use for a loaded register.
        ManualClock clock;
        ScopedClock scoped(clock);
        RegisterBooks books;
        SessionView view;
        LedgerTransactionsViewController pane(books.document.get());
        pane.setView(&view);
        const QVariantList items{0, 1, 2, 3, 4};
        QList<int> order, suspended;
        // Starts at a value that is not an index, so an end callback that is not called cannot
        // pass for one that reported 4.
        int ended = -2;
        bool performingInside = false;
        const bool done = pane.progress().performSelector(
            [&](const QVariant& item, const QVariant& context) {
                EXPECT_EQ(context.toString(), QStringLiteral("ctx"));
                performingInside = pane.progress().isPerformingSelector();
                order << item.toInt();
                // After one item 0.2 s have passed, less than a third of a second; after two it is
                // 0.4 s, so a report is made and the count starts again. The fifth item ends 0.2 s
                // after the last report and gives none.
                clock.advance(0.2);
            },
            items, c.reverse, [&](const QVariantList&, int index) { suspended << index; },
            [&](const QVariantList& all, int last) {
                EXPECT_EQ(all, items);
                ended = last;
            },
            QStringLiteral("ctx"));
        EXPECT_TRUE(done);
        EXPECT_TRUE(performingInside);
        EXPECT_FALSE(pane.progress().isPerformingSelector());
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(suspended, c.suspended);
        // The end callback gets the last index of the list in both directions. In the reverse run
        // the item performed last is 0, so this is not the index of that item.
        EXPECT_EQ(ended, 4);
        EXPECT_EQ(view.sessions, 1);
        EXPECT_EQ(view.runs, c.suspended.size()) << "the window's events are handled at each report";
    }

    // The window closes while its events are handled: the run stops there and reports no end.
    ManualClock clock;
    ScopedClock scoped(clock);
    RegisterBooks books;
    SessionView view;
    auto pane = std::make_unique<LedgerTransactionsViewController>(books.document.get());
    pane->setView(&view);
    // Destroys the pane from inside its own running loop. After the hook returns, the loop must
    // not touch the pane again.
    view.onRun = [&] { pane.reset(); };
    int performed = 0;
    bool ended = false;
    // One item takes 0.5 s, more than a third of a second, so the first report comes right after
    // it and runs the hook. The callback for reports is left empty, which the loop has to accept.
    EXPECT_FALSE(pane->progress().performSelector(
        [&](const QVariant&, const QVariant&) { ++performed, clock.advance(0.5); }, QVariantList{1, 2, 3}, false, {},
        [&](const QVariantList&, int) { ended = true; }));
    EXPECT_EQ(performed, 1);
    EXPECT_FALSE(ended);
}

// A symbol typed for an investment is looked up without regard to case. A known one is set at
// once; an unknown one opens an alert, and only OK makes a security.
TEST(RegisterEditing, AnUnknownSymbolOffersToCreateTheSecurity) {
    for (const int answer : {0, 1}) {
        SCOPED_TRACE(answer ? "OK" : "Cancel");
        Register r;
        LedgerAccount* brokerage = r.books.account(QStringLiteral("Brokerage"), fourCC("Invs"));
        brokerage->setCurrency(r.books.library->homeCurrency());
        auto* leg = r.books.entry(brokerage, r.books.checking, 0, QDate(2026, 3, 1));
        leg->setTransactionType(fourCC("TrSh"));
        // A security belongs to the list the symbols are drawn from once its library is set, so
        // the lookup and the completions can find it.
        auto* known = Security::insertNew(r.books.context, Security::Kind::Plain);
        known->setSymbol(QStringLiteral("KNWN"));
        known->setLibrary(r.books.library);
        r.books.context->processPendingChanges();
        r.open(brokerage);
        InvestmentTransaction* inv = leg->investmentTransaction();
        ASSERT_TRUE(inv);
        const QString symbol = QStringLiteral("investmentTransaction.security.symbol");

        EXPECT_EQ(r.pane->editing().completionsForColumn(symbol), QStringList{"KNWN"})
            << "the library's symbols complete";
        EXPECT_TRUE(r.type(leg, symbol, "knwn").accepted);
        EXPECT_EQ(inv->security(), known) << "a known symbol asks nothing";
        EXPECT_TRUE(r.view.alerts.isEmpty());

        r.books.undoManager()->removeAllActions();
        // The commit counts as accepted although nothing is decided yet; the alert takes over from
        // here.
        EXPECT_TRUE(r.type(leg, symbol, "ACME").accepted);
        ASSERT_EQ(r.view.alerts.size(), 1);
        EXPECT_EQ(r.view.alerts[0].title, QStringLiteral("Create Security"));
        EXPECT_TRUE(r.view.alerts[0].message.contains("\"ACME\""));
        // The known security set before is already gone at this point, so after Cancel the leg has
        // none and does not fall back to KNWN.
        EXPECT_EQ(inv->security(), nullptr) << "none while the sheet is open";
        r.view.answerAlert(answer);
        Security* made = nullptr;
        for (Security* s : r.books.library->securities())
            if (s->symbol() == QStringLiteral("ACME"))
                made = s;
        if (!answer) {
            EXPECT_FALSE(made);
            EXPECT_EQ(inv->security(), nullptr);
            // The remaining checks are about the security that was made, which exists only after
            // OK.
            continue;
        }
        ASSERT_TRUE(made);
        EXPECT_EQ(made->name(), QStringLiteral("untitled security"));
        // The new security takes the currency of the account it was typed in. The next check rules
        // out that the two agree merely because both are null.
        EXPECT_EQ(made->currency(), brokerage->currency());
        EXPECT_NE(made->currency(), nullptr);
        EXPECT_EQ(inv->security(), made);
        EXPECT_EQ(r.pane->editing().completionsForColumn(symbol), (QStringList{"ACME", "KNWN"}));
        // One step takes the security back with its making.
        r.books.undoManager()->undo();
        EXPECT_EQ(inv->security(), nullptr);
        // Undo may either mark the object as deleted or take it out of the library. Both count,
        // because in both cases it is no longer offered.
        EXPECT_TRUE(made->isDeleted() || !r.books.library->securities().contains(made));
    }
}

// Printing without a template opens an alert in place of the printer. OK sends the action that
// starts a new template, and Cancel sends nothing.
TEST(RegisterCommands, PrintChequesWithoutATemplateOffersToMakeOne) {
    for (const int answer : {0, 1}) {
        SCOPED_TRACE(answer ? "OK" : "Cancel");
        Register r;
        auto* cheque = r.books.entry(r.books.checking, r.books.rent, -500, QDate(2026, 3, 1));
        // Print Cheques looks at legs of the cheque type; an ordinary payment would not count as
        // something to print.
        cheque->setTransactionType(fourCC("Cheq"));
        r.books.context->processPendingChanges();
        r.open();
        r.pane->commands().printCheques();
        ASSERT_EQ(r.view.alerts.size(), 1);
        EXPECT_EQ(r.view.alerts[0].title, QStringLiteral("Do you wish to create a new cheque template?"));
        r.view.answerAlert(answer);
        EXPECT_EQ(r.view.actionsSent, answer ? QStringList{"newChequeTemplate:"} : QStringList{});
    }
}

// Print Cheques is offered when it can do something: without a template it offers to make one; with one it needs
// a cheque not printed yet, which it hands to the printer.
TEST(RegisterCommands, PrintChequesIsEnabledOnlyWhenItCanAct) {
    struct Printer : ChequePrinter {
        // Keeps the legs handed over, so the test can tell that printing reached the printer and
        // with how many cheques.
        QList<LedgerTransaction*> printed;
        void printCheques(const QList<LedgerTransaction*>& legs) override { printed = legs; }
    } printer;
    Register r;
    r.open();
    r.pane->commands().setChequePrinter(&printer);
    // Asks anew each time, as a menu does when it opens, so each check sees the current books.
    auto enabled = [&] { return r.pane->commands().validateAction(QStringLiteral("printCheques:")); };
    EXPECT_TRUE(enabled()) << "no template: it offers to make one";
    ChequeTemplate::insertNew(r.books.library)->setName("Business");
    EXPECT_FALSE(enabled()) << "a template but no cheque";
    auto* cheque = r.books.entry(r.books.checking, r.books.rent, -500, QDate(2026, 3, 1));
    cheque->setTransactionType(fourCC("Cheq"));
    r.books.context->processPendingChanges();
    EXPECT_TRUE(enabled());
    r.pane->commands().printCheques();
    EXPECT_TRUE(r.view.alerts.isEmpty());
    // With a template in place the command goes straight to the printer, and the one unprinted
    // cheque is what it passes on.
    ASSERT_EQ(printer.printed.size(), 1);
    cheque->setChequePrinted(true);
    EXPECT_FALSE(enabled()) << "printed already";
    // The pane is given a plain pointer to a local object, so it is taken back before the test
    // ends.
    r.pane->commands().setChequePrinter(nullptr);
}
