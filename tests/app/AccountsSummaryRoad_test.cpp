/*
 * Tests the accounts summary as a user meets it: its totals, the focus on a date range, the link
 * to an account's register, an edit there, undo and redo, and the printed PDF. Two makers write
 * books whose figures can be worked out by hand, and each fixture opens one of them. The balances
 * are computed while the event loop runs, so the tests wait for that walk to finish before they
 * read them. The shown lists are turned into lines of text and compared whole. A second book has
 * accounts in foreign currencies and checks that totals are in dollars.
 */
#include "app/PaneMakers.h"
#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/LedgerAccountsView.h"
#include "library/ui/LedgerViewController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Noon keeps a date well clear of the midnight limits of a range.
QDateTime roadDay(int month, int day) { return QDateTime(QDate(2024, month, day), QTime(12, 0)); }

// Two banks, a card, income, an expense with a sub-account, saved as a file.
QString makeSummaryBooks(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    auto account = [&](const char* name, FourCharCode type) { return test::addAccount(*document, name, type); };
    LedgerAccount* checking = account("Checking", AccountType::Bank);
    LedgerAccount* savings = account("Savings", AccountType::Bank);
    LedgerAccount* visa = account("Visa", AccountType::CreditCard);
    LedgerAccount* salary = account("Salary", AccountType::Income);
    LedgerAccount* groceries = account("Groceries", AccountType::Expense);
    LedgerAccount* fuel = account("Fuel", AccountType::Expense);
    // Fuel is given its own leg below but belongs to Groceries, which tests that a parent's
    // balance takes in its sub-account.
    fuel->setParentAccount(groceries);
    // The debit account gets the amount and the credit account its negative, so each entry adds up
    // to zero.
    auto entry = [&](LedgerAccount* debit, LedgerAccount* credit, double amount, const QDateTime& date) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(e);
        e->setDate(date);
        for (auto [into, value] : {std::pair{debit, amount}, std::pair{credit, -amount}}) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            e->addTransactionsObject(leg);
            leg->setAccount(into);
            leg->setAmount(value);
        }
    };
    // Final balances: Checking 1000 - 200 - 50 = 750, Savings 500, Visa -300, Salary -1500,
    // Groceries 200 + 300 = 500, plus 50 from Fuel.
    entry(checking, salary, 1000, roadDay(1, 5));
    entry(savings, salary, 500, roadDay(1, 20));
    entry(groceries, checking, 200, roadDay(2, 10));
    entry(groceries, visa, 300, roadDay(2, 12));
    entry(fuel, checking, 50, roadDay(3, 1));
    const QString path = dir.filePath("Summary.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// A list's rows as shown: "name | balance", children indented.
QStringList shownRows(LedgerAccountsOutlineView* list) {
    QStringList rows;
    QAbstractItemModel* model = list->model();
    // A std::function, because a lambda held in an auto variable cannot call itself by name.
    std::function<void(const QModelIndex&, int)> add = [&](const QModelIndex& parent, int depth) {
        for (int i = 0; i < model->rowCount(parent); ++i) {
            const QModelIndex index = model->index(i, 0, parent);
            rows << QString(depth, QLatin1Char(' ')) + index.data().toString() + " | " +
                        index.siblingAtColumn(1).data().toString();
            // Children of a collapsed row are left out, as they are on the screen. Each level adds
            // one space, so " Checking" lies directly below "Bank".
            if (list->isExpanded(index))
                add(index, depth + 1);
        }
    };
    add({}, 0);
    return rows;
}

QModelIndex rowNamed(LedgerAccountsOutlineView* list, const QString& name) {
    // The search goes down into child rows and stops at the first hit. The match is exact, so
    // "Bank" does not find "Bank Total". Without a hit the result is an invalid index, whose data
    // is empty.
    QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                                 Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
}

// Text taken from a PDF may have its spaces and line breaks elsewhere than on the page, so all
// white space is dropped. Texts sought in the result must be written without spaces, such as
// "NetWorth".
QString squeezedText(QString text) { return text.remove(QRegularExpression("\\s")); }

} // namespace

class AccountsSummaryRoad : public test::RoadTest {
protected:
    // The moment given is later than the last entry, that of 1 March, so none of the entries lies
    // in its future.
    AccountsSummaryRoad() : RoadTest(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), makeSummaryBooks) {}
};

TEST_F(AccountsSummaryRoad, OpenFocusFollowALinkEditGoBackAndPrint) {
    test::ProgramWindows program;
    DocumentController& documents = program.documents;
    ActionRouter& router = program.router;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;
    window->window()->resize(1200, 800);

    // The summary is the first page.
    auto* summary = dynamic_cast<LedgerViewController*>(window->viewController());
    ASSERT_TRUE(summary);
    // Must be awaited after each change that starts a new balance walk; figures read earlier may
    // be old or incomplete. It returns false if the walk does not end in time, hence the
    // assertions around it.
    auto settled = [&] {
        return runEventLoopUntil(
            [&] { return !summary->summary().tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); });
    };
    ASSERT_TRUE(settled());
    LedgerAccountsView* view = summary->ledgerView();
    // 750 + 500 = 1,250. The total of a type is a row inside its group, that of the class stands
    // at the top level.
    EXPECT_EQ(shownRows(view->outlineView(0)),
              (QStringList{"Bank | 2 accounts", " Checking | 750.00", " Savings | 500.00", " Bank Total | 1,250.00",
                           "Asset Total | 1,250.00"}));
    // The Visa leg is -300 in the books; a liability is shown with its sign turned.
    EXPECT_EQ(shownRows(view->outlineView(1)),
              (QStringList{"Credit Card | 1 account", " Visa | 300.00", " Credit Card Total | 300.00",
                           "Liability Total | 300.00"}));
    // The sub-account's legs count once, in its parent's balance.
    EXPECT_EQ(
        shownRows(view->outlineView(2)),
        (QStringList{"Income | 1 account", " Salary | 1,500.00", " Income Total | 1,500.00", "Expense | 2 accounts",
                     " Groceries | 550.00", " Expense Total | 550.00", "Equity Total | 950.00"}));
    // Net worth is assets less liabilities, 1,250 - 300 = 950, and agrees with income less
    // expenses, 1,500 - 550.
    EXPECT_EQ(view->field(7)->text(), "950.00");

    // February only.
    const CalendarDateInterval february(roadDay(2, 1), roadDay(2, 29));
    ASSERT_TRUE(
        router.sendAction("focusOnDateRange:", {nullptr, QVariant::fromValue(february), 0}, view->outlineView(0)));
    ASSERT_TRUE(settled());
    EXPECT_EQ(view->field(2)->text(), february.localizedDescription(CalendarDateInterval::FullStyle, 0));
    // Within February the list shows the movement and not the balance reached: Checking has just
    // the 200 paid on the 10th, in parentheses as a negative, and Savings has none, shown as "-".
    // The 50 for fuel falls on 1 March and stays out.
    EXPECT_EQ(shownRows(view->outlineView(0)), (QStringList{"Bank | 2 accounts", " Checking | (200.00)", " Savings | -",
                                                            " Bank Total | (200.00)", "Asset Total | (200.00)"}));
    // -200 in Checking less the 300 charged to Visa.
    EXPECT_EQ(view->field(7)->text(), "(500.00)");

    // A click right of the name opens nothing; one on the name opens its register.
    LedgerAccountsOutlineView* assets = view->outlineView(0);
    const QModelIndex checking = rowNamed(assets, "Checking");
    ASSERT_TRUE(checking.isValid());
    // Covers the name and not the whole cell, so a point six pixels past its right edge is still
    // in the row but off the link.
    const QRect link = assets->linkRect(checking);
    test::clickInView(assets, QPoint(link.right() + 6, link.center().y()));
    EXPECT_EQ(window->viewController(), summary);
    test::clickInView(assets, link.center());
    auto* registerPane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
    ASSERT_TRUE(registerPane);
    ASSERT_EQ(registerPane->accounts().size(), 1);
    EXPECT_EQ(registerPane->currentAccount()->name(), "Checking");

    // Type an amount in the register: the February payment becomes 250.
    LedgerTransactionsPane* pane = registerPane->registerView();
    OutlineItem* paid = nullptr;
    // The rows may not be there at once, so the search is repeated while the event loop runs.
    // Among Checking's legs of 1000, -200 and -50 the amount picks out a single one, and the exact
    // comparison holds because -200 has an exact double value.
    ASSERT_TRUE(runEventLoopUntil([&] {
        for (OutlineItem* item : pane->visibleRows())
            if (auto* leg = objectAs<LedgerTransaction>(item->object()); leg && leg->amount() == -200)
                paid = item;
        return paid != nullptr;
    }));
    // The credit column takes the amount without a sign: "250" makes the leg -250, as the summary
    // shows afterwards.
    pane->controller().editing().commitEditedText(*paid, "creditAmount", "250");

    // Back on the summary: the new balance and net worth.
    ASSERT_TRUE(router.sendAction("pageBackward:", {}, pane));
    // It must be the same pane object, because view and assets were taken from it earlier and are
    // read again below.
    ASSERT_EQ(window->viewController(), summary);
    ASSERT_TRUE(settled());
    // The row is looked up again each time, since a QModelIndex must not be kept across changes of
    // the model. The focus on February still holds, so the figure is -250 and not 700.
    EXPECT_EQ(rowNamed(assets, "Checking").siblingAtColumn(1).data().toString(), "(250.00)");
    // -250 - 300 = -550.
    EXPECT_EQ(view->field(7)->text(), "(550.00)");

    // The summary has no undo of its own: the window's takes the amount back, and gives it again.
    for (const auto& [action, shown] : {std::pair{"undo:", "(200.00)"}, std::pair{"redo:", "(250.00)"}}) {
        // The order matters: Undo first returns to 200, and Redo leaves 250 in the books, which
        // the printed page must show.
        ASSERT_TRUE(router.sendAction(action, {}, assets)) << action;
        ASSERT_TRUE(settled());
        EXPECT_EQ(rowNamed(assets, "Checking").siblingAtColumn(1).data().toString(), shown) << action;
    }

    // Printed to a PDF through the print panel.
    const QString pdfPath = dir.filePath("Summary.pdf");
    // Scripted before print() is called, so that the answer is ready when the panel is asked for.
    presenter.expectPrintPanel(pdfPath);
    std::optional<PrintResult> printed;
    // The result comes through a callback, which writes to a local variable by reference; the wait
    // below keeps that variable alive until the callback has run.
    summary->print([&](const PrintResult& result) { printed = result; });
    ASSERT_TRUE(runEventLoopUntil([&] { return printed.has_value(); }));
    ASSERT_EQ(printed->status, PrintResult::Printed) << printed->reason.toStdString();
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), view->pageCount());
    // Page 0 is read next, so there must be at least one page.
    ASSERT_GE(pdf.pageCount(), 1);
    const QString first = squeezedText(pdf.getAllText(0).text());
    EXPECT_TRUE(first.contains("AccountsSummary")) << first.toStdString();
    EXPECT_TRUE(first.contains("Checking")) << first.toStdString();
    // Where a page breaks is not fixed here, so the remaining texts are sought in all the pages
    // joined together.
    QString all;
    for (int page = 0; page < pdf.pageCount(); ++page)
        all += squeezedText(pdf.getAllText(page).text());
    for (const char* text : {"(250.00)", "Visa", "Groceries", "NetWorth", "(550.00)", "EquityTotal"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(text))) << text << " in " << all.toStdString();
    EXPECT_EQ(presenter.pendingCount(), 0);
}

namespace {

// A dollar book whose only bank account keeps yen (0.0067 dollars a yen, no places) and whose only cash account
// keeps dinars (3.25 dollars a dinar, three places), both opened against a dollar equity account.
QString makeForeignTypeBooks(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    // Keeps no foreign currency, so its legs are in dollars.
    LedgerAccount* opening = test::addAccount(*document, "Opening", AccountType::Equity);
    for (auto [name, code, places, rate, account, type, units] :
         {std::tuple{"Japanese yen", "JPY", 0, 0.0067, "Tokyo", AccountType::Bank, 12000.0},
          std::tuple{"Kuwaiti dinar", "KWD", 3, 3.25, "Purse", AccountType::Cash, 12.345}}) {
        auto* currency = context->insert<Currency>(Currency::EntityName);
        currency->setName(name);
        currency->setCurrencyCode(code);
        currency->setDecimalPlaces(places);
        currency->setExchangeRate(rate);
        currency->setEnabled(true);
        library->addCurrenciesObject(currency);
        LedgerAccount* held = test::addAccount(*document, account, type);
        // The currency has to be set before the leg's dollar value is read further down, since
        // that value depends on the account's rate.
        held->setCurrency(currency);
        auto* entry = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(entry);
        entry->setDate(roadDay(1, 2));
        auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(leg);
        leg->setAccount(held);
        leg->setAmount(units);
        auto* other = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        entry->addTransactionsObject(other);
        other->setAccount(opening);
        // The other side is the leg's worth in dollars and not its units: 12,000 × 0.0067 = 80.40
        // for the yen, 12.345 × 3.25 = 40.12125 for the dinars. With the units negated instead,
        // the entry would not balance in dollars.
        other->setAmount(-leg->baseCurrencyAmount());
    }
    const QString path = dir.filePath("ForeignTypes.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

} // namespace

class ForeignTypesSummaryRoad : public test::RoadTest {
protected:
    ForeignTypesSummaryRoad() : RoadTest(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), makeForeignTypeBooks) {}
};

// An account shows what it holds, in its own currency with its code and places; every total, of a type whose
// accounts all keep one foreign currency as of a class, adds the books in dollars.
TEST_F(ForeignTypesSummaryRoad, EveryTotalIsInDollarsBesideAccountsInTheirOwnCurrencies) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    auto* summary = dynamic_cast<LedgerViewController*>(window->viewController());
    ASSERT_TRUE(summary);
    // The figures are not final until the balance walk has ended.
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return !summary->summary().tree().isRunningBalanceWalking(LedgerSummary::BalanceKey); }));
    LedgerAccountsView* view = summary->ledgerView();
    // 12,000 yen are 80.40 dollars; 12.345 dinars, 40.12.
    EXPECT_EQ(shownRows(view->outlineView(0)),
              (QStringList{"Cash | 1 account", " Purse | KWD 12.345", " Cash Total | 40.12", "Bank | 1 account",
                           " Tokyo | JPY 12,000", " Bank Total | 80.40", "Asset Total | 120.52"}));
    // The two equal names are different rows: the indented one totals the type, the last one the
    // class.
    EXPECT_EQ(shownRows(view->outlineView(2)), (QStringList{"Equity | 1 account", " Opening | 120.52",
                                                            " Equity Total | 120.52", "Equity Total | 120.52"}));
    // There are no liabilities in this book, so net worth equals the asset total.
    EXPECT_EQ(view->field(7)->text(), "120.52");
    EXPECT_EQ(presenter.pendingCount(), 0);
}
