/*
 * Drives the securities pane the way a user would: a book maker writes a ledger file, the test
 * opens it in a program window, and commands go through the action router to the pane's table.
 * Alerts and print panels are answered by a scripted presenter, so each answer has to be queued
 * before the action that raises the question. Results arrive through the event loop, which is why
 * most steps wait for a visible change before checking. The first test covers the pane itself, the
 * second compares the whole books as text before a deletion, after it, and after undo and redo.
 */
#include "app/PaneMakers.h"
#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "library/ui/SecuritiesViewController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/CapitalGainsManager.h"
#include "model/InvestmentLotAllocation.h"
#include "model/InvestmentTransaction.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/Security.h"
#include "model/TransactionType.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/BookInvariants.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPdfDocument>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Two securities with 3 and 4 investment transactions, saved as a file.
QString makeSecuritiesBooks(const QTemporaryDir& dir) {
    // The document lives just for this function; what the test sees later is what was written to
    // the file.
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    for (auto [name, trades] : {std::pair{"Acme", 3}, std::pair{"Bonds", 4}}) {
        Security* security = Security::insertNew(context, Security::Kind::Stock);
        security->setName(QString::fromUtf8(name));
        security->setCurrency(library->homeCurrency());
        security->setLibrary(library);
        // These trades are bare: no units, price or journal entry, just the link to the security.
        // That is enough for a test that counts them, 3 + 4 = 7.
        for (int i = 0; i < trades; ++i)
            context->insert<InvestmentTransaction>(InvestmentTransaction::EntityName)->setSecurity(security);
    }
    const QString path = dir.filePath("Securities.ledger");
    Error error;
    // A failed save is recorded without stopping, because googletest's fatal assertions need a
    // function returning void and this one returns the path.
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Reads the names from the table model in row order, so comparing the result with a list checks
// the sorting as well as the contents.
QStringList securityNames(SecuritiesViewController* pane) {
    QStringList names;
    for (int row = 0; row < pane->table()->rowCount(); ++row)
        names << pane->table()->index(row, SecuritiesTable::NameColumn).data().toString();
    return names;
}

} // namespace

class SecuritiesPaneRoad : public test::RoadTest {
protected:
    SecuritiesPaneRoad() : RoadTest(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), makeSecuritiesBooks) {}
};

TEST_F(SecuritiesPaneRoad, AddDeleteWithWarningUndoAndPrint) {
    test::ProgramWindows program;
    DocumentController& documents = program.documents;
    ActionRouter& router = program.router;
    AccountingLibraryWindowController* window = program.open(path);
    // Stops the test here on null, since the window is dereferenced right after.
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;

    window->loadSecurities();
    SecuritiesViewController* pane = nullptr;
    // Right after loadSecurities the window may still hold another view controller. The cast gives
    // null for any other type, so the loop ends once the securities pane is in place.
    ASSERT_TRUE(runEventLoopUntil([&] {
        pane = dynamic_cast<SecuritiesViewController*>(window->viewController());
        return pane != nullptr;
    }));
    QTableView* table = pane->tableView();
    EXPECT_EQ(securityNames(pane), (QStringList{"Acme", "Bonds"}));
    // With nothing selected the caption gives the total; with a selection it takes the "2 of 5"
    // form checked further down.
    EXPECT_EQ(pane->statusBarCaption()->text(), "2 securities");

    // Three new ones, each selected as it comes.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(router.sendAction("addSecurity:", {}, table));
    // The first new name has no number and the next ones count from 2, so three additions in a row
    // never share a name.
    EXPECT_EQ(securityNames(pane),
              (QStringList{"Acme", "Bonds", "untitled security", "untitled security2", "untitled security3"}));
    // Asserted rather than expected, because first() on an empty list is undefined.
    ASSERT_EQ(pane->selectedSecurities().size(), 1);
    EXPECT_EQ(pane->selectedSecurities().first()->name(), "untitled security3");

    // The two with trades: 7 go with them. Cancel first, then Delete.
    table->selectionModel()->clearSelection();
    // The Select flag adds to the selection, so the newest security had to be cleared first or
    // three rows would be selected. Rows 0 and 1 are Acme and Bonds, as the name check above
    // established.
    for (int row : {0, 1})
        table->selectionModel()->select(pane->table()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(pane->statusBarCaption()->text(), "2 of 5 securities selected");
    // The second button is Cancel. The answer is queued before the command is sent, since the
    // alert takes it from the presenter.
    presenter.expectAlert("Are you sure you want to delete the selected securities?", Alert::SecondButton);
    ASSERT_TRUE(router.sendAction("delete:", {}, table));
    // Waits for the alert to be used up, not for a row count: the table has 5 rows before and
    // after a cancel, so that condition would hold at once and prove nothing.
    ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
    EXPECT_EQ(pane->table()->rowCount(), 5);
    presenter.expectAlert("Are you sure you want to delete the selected securities?", Alert::FirstButton);
    ASSERT_TRUE(router.sendAction("delete:", {}, table));
    // Here the row count does change, 5 - 2 = 3, so it can serve as the signal that the deletion
    // is done.
    ASSERT_TRUE(runEventLoopUntil([&] { return pane->table()->rowCount() == 3; }));
    EXPECT_EQ(securityNames(pane), (QStringList{"untitled security", "untitled security2", "untitled security3"}));

    // Undo brings both back with their trades.
    ASSERT_TRUE(router.sendAction("undo:", {}, table));
    ASSERT_TRUE(runEventLoopUntil([&] { return pane->table()->rowCount() == 5; }));
    // Counts over rows 0 and 1, which relies on the restored securities sorting back to the top: 3
    // for Acme and 4 for Bonds. A security that came back without its trades would lower the sum.
    EXPECT_EQ(SecuritiesTable::investmentTransactionCount({pane->table()->securityAt(0), pane->table()->securityAt(1)}),
              7);

    // The currency pop-up offers the enabled currencies.
    const QModelIndex currency = pane->table()->index(0, SecuritiesTable::CurrencyColumn);
    // Opening the editor makes the pop-up a child of the table, where it can be found by object
    // name; before edit() there is nothing to look up.
    table->setCurrentIndex(currency);
    table->edit(currency);
    auto* popUp = table->findChild<QComboBox*>("SecurityCurrencyPopUp");
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->count(), int(pane->table()->currencyChoices(pane->table()->securityAt(0)).size()));
    // The pop-up has to start on the currency the cell shows, otherwise opening and closing the
    // editor could change the value.
    EXPECT_EQ(popUp->currentText(), currency.data().toString());

    // Printed with the pane's heading.
    const QString pdfPath = dir.filePath("Securities.pdf");
    presenter.expectPrintPanel(pdfPath);
    // Stays empty until the print callback runs, so it tells "not finished yet" apart from a
    // failed result. The callback holds it by reference, so it must outlive the wait below.
    std::optional<PrintResult> printed;
    pane->print([&](const PrintResult& result) { printed = result; });
    ASSERT_TRUE(runEventLoopUntil([&] { return printed.has_value(); }));
    ASSERT_EQ(printed->status, PrintResult::Printed) << printed->reason.toStdString();
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    // Guards the read of page 0 that follows.
    ASSERT_GE(pdf.pageCount(), 1);
    const QString first = pdf.getAllText(0).text();
    EXPECT_TRUE(first.contains("Securities")) << first.toStdString();
    EXPECT_TRUE(first.contains("Bonds")) << first.toStdString();
    // Anything still queued would mean that an expected alert or print panel never appeared.
    EXPECT_EQ(presenter.pendingCount(), 0);
}

namespace {

// Broker bought 10 Acme at 50 from Checking and sold 4 at 60 (a gain of 40); Checking also paid Rent, which no
// trade touches. Matched and saved as a file.
QString makeTradesBooks(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    AccountingLibrary* library = document->accountingLibrary();
    LedgerAccount* checking = test::addAccount(*document, "Checking", AccountType::Bank);
    LedgerAccount* broker = test::addAccount(*document, "Broker", AccountType::Investment);
    LedgerAccount* rent = test::addAccount(*document, "Rent", AccountType::Expense);
    LedgerAccount* opening = test::addAccount(*document, "Opening Balances", AccountType::Equity);
    // Puts a new entry in the general journal, dated noon on the given day of March 2024. The
    // caller adds the legs and has to make them sum to zero.
    auto entry = [&](int day, const char* explanation) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        library->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(QDate(2024, 3, day), QTime(12, 0)));
        e->setExplanation(QString::fromUtf8(explanation));
        return e;
    };
    // Amounts are signed: what one account gains another loses, as in 1000 for Checking against
    // -1000 for Opening Balances.
    auto leg = [&](JournalEntry* e, LedgerAccount* account, double amount) {
        auto* l = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(l);
        l->setAccount(account);
        l->setAmount(amount);
        return l;
    };
    JournalEntry* start = entry(1, "Opening");
    leg(start, checking, 1000);
    leg(start, opening, -1000);
    JournalEntry* paid = entry(2, "Rent");
    leg(paid, checking, -100);
    leg(paid, rent, 100);
    Security* acme = Security::insertNew(context, Security::Kind::Stock);
    acme->setName(QStringLiteral("Acme"));
    acme->setSymbol(QStringLiteral("ACM"));
    acme->setCurrency(library->homeCurrency());
    acme->setLibrary(library);
    // Negative units mean a sale. The purchase is worth 10 × 50 = 500 and the sale -4 × 60 = -240,
    // so Checking ends at 1000 - 100 - 500 + 240 = 640.
    for (auto [day, units, price] : {std::tuple{3, 10.0, 50.0}, std::tuple{5, -4.0, 60.0}}) {
        JournalEntry* e = entry(day, units > 0 ? "Buy Acme" : "Sell Acme");
        auto* trade = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
        e->addTransactionsObject(trade);
        trade->setAccount(broker);
        trade->setTransactionType(TransactionType::TradeShares);
        // The details come from the trade itself once its type is set, not from a separate insert,
        // so the trade and its ledger leg belong together.
        InvestmentTransaction* details = trade->investmentTransaction();
        details->setSecurity(acme);
        details->setUnitPrice(price);
        details->setUnits(units);
        // The cash leg mirrors the trade's amount, which is not set by hand, so it is read after
        // units and price are in place: -500 for the purchase, 240 for the sale.
        leg(e, checking, -trade->amount());
    }
    // Matches the sale with the purchase before saving, so that the gain of (60 - 50) × 4 = 40 is
    // already in the file.
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
    const QString path = dir.filePath("Trades.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Every live entry with its legs, every live trade, the number of lot allocations, and each account's balance.
QStringList tradeBooks(AccountingDocument& document) {
    // The books become plain sorted lines, so two states can be compared whole and a difference
    // reads as text. The order in which the store returns objects then has no influence.
    QStringList lines;
    ObjectContext& context = *document.managedObjectContext();
    for (ManagedObject* o : context.executeFetch(FetchRequest(JournalEntry::EntityName))) {
        auto* e = static_cast<JournalEntry*>(o);
        QStringList legs;
        // A leg that lost its account shows as "-" instead of crashing, so a damaged entry turns
        // up in the comparison.
        for (LedgerTransaction* l : e->transactions())
            legs << QStringLiteral("%1 %2").arg(l->account() ? l->account()->name() : "-").arg(l->amount(), 0, 'f', 2);
        // Legs are sorted within their entry too, since undo may put them back in another order.
        legs.sort();
        lines << e->explanation() + ": " + legs.join(", ");
    }
    for (ManagedObject* o : context.executeFetch(FetchRequest(InvestmentTransaction::EntityName))) {
        auto* t = static_cast<InvestmentTransaction*>(o);
        lines << QStringLiteral("trade %1 %2 @ %3 gain %4")
                     .arg(t->security() ? t->security()->name() : "-")
                     .arg(t->units())
                     .arg(t->unitPrice(), 0, 'f', 2)
                     .arg(t->realizedGain(), 0, 'f', 2);
    }
    lines << QStringLiteral("allocations %1")
                 .arg(context.executeFetch(FetchRequest(InvestmentLotAllocation::EntityName)).size());
    for (ManagedObject* o : context.executeFetch(FetchRequest(LedgerAccount::EntityName))) {
        auto* account = static_cast<LedgerAccount*>(o);
        Decimal balance;
        // Deleted legs are skipped so that a relation still holding one does not distort the
        // balance. Adding in Decimal keeps binary rounding out of the sum.
        for (LedgerTransaction* l : account->transactions())
            if (!l->isDeleted())
                balance = balance.adding(Decimal::fromDouble(l->amount()));
        lines << QStringLiteral("%1 balance %2").arg(account->name(), balance.toString());
    }
    lines.sort();
    return lines;
}

// Joins the list so that a failed comparison prints one item per line; an empty list becomes "",
// which is how a book without faults is checked.
std::string lines(const QStringList& list) { return list.join('\n').toStdString(); }

class SecurityDeletionRoad : public test::RoadTest {
protected:
    SecurityDeletionRoad() : RoadTest(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), makeTradesBooks) {}
};

} // namespace

// Deleting a security deletes its trades as the alert says: whole, their cash and gain legs with them, so the
// books balance and nothing is left in the broker's register; Undo brings back exactly what was there, Redo
// takes it again.
TEST_F(SecurityDeletionRoad, DeletingASecurityTakesItsTradesWholeAndUndoBringsThemBack) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument& document = *program.document;
    // Settles any matching that opening the file queued, so the snapshot taken next is a stable
    // state to return to.
    CapitalGainsManager::sharedCapitalGainsManager().processPendingCapitalGainsObjects();
    const QStringList before = tradeBooks(document);
    // The broker holds 500 - 240 + 40 = 300, which is the 6 shares left at their cost of 50. These
    // assertions make sure the gain was booked, as otherwise the test could not show that deletion
    // removes it.
    ASSERT_TRUE(before.contains("Broker balance 300")) << before.join('\n').toStdString();
    ASSERT_TRUE(before.contains("Realized Gains and Losses balance -40")) << before.join('\n').toStdString();
    ASSERT_EQ(lines(test::bookFaults(document)), "");

    window->loadSecurities();
    SecuritiesViewController* pane = nullptr;
    ASSERT_TRUE(runEventLoopUntil([&] {
        pane = dynamic_cast<SecuritiesViewController*>(window->viewController());
        return pane != nullptr;
    }));
    QTableView* table = pane->tableView();
    ASSERT_EQ(securityNames(pane), QStringList{"Acme"});
    table->selectionModel()->select(pane->table()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    presenter.expectAlert("Are you sure you want to delete the selected securities?", Alert::FirstButton);
    ASSERT_TRUE(program.router.sendAction("delete:", {}, table));
    ASSERT_TRUE(runEventLoopUntil([&] { return pane->table()->rowCount() == 0; }));
    // The two transactions are the purchase and the sale. value(0) gives an empty string if no
    // alert was recorded, so the check fails instead of reading out of range.
    EXPECT_EQ(presenter.alertMessagesShown().value(0),
              "Deleting the selection will cause 2 investment transactions to also be deleted.");
    // Gives the books as text once the gains manager has no group waiting. Deleting, undoing and
    // redoing all go through it, because a snapshot taken while matching is pending could miss
    // gain legs or allocations.
    auto settled = [&] {
        runEventLoopUntil([] { return CapitalGainsManager::sharedCapitalGainsManager().pendingGroupCount() == 0; });
        return tradeBooks(document);
    };
    const QStringList deleted = settled();
    // Listed in the sorted order tradeBooks produces. Checking is back to 1000 - 100 = 900 because
    // both cash legs left with their trades, while the emptied accounts stay at balance 0 and the
    // Rent entry is untouched.
    const QStringList expected{"Broker balance 0",
                               "Checking balance 900",
                               "Opening Balances balance -1000",
                               "Opening: Checking 1000.00, Opening Balances -1000.00",
                               "Realized Gains and Losses balance 0",
                               "Rent balance 100",
                               "Rent: Checking -100.00, Rent 100.00",
                               "allocations 0"};
    EXPECT_EQ(lines(deleted), lines(expected));
    EXPECT_EQ(lines(test::bookFaults(document)), "");
    ASSERT_EQ(program.document->undoManager()->undoActionName(), "Delete");

    // The second round starts from a redone state rather than from the original deletion, so it
    // catches anything the first undo and redo failed to restore.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(program.router.sendAction("undo:", {}, table));
        // Compared with the full snapshot, so entries, trades, gains, the allocation count and
        // balances all have to return, not just the security.
        EXPECT_EQ(lines(settled()), lines(before));
        EXPECT_EQ(lines(test::bookFaults(document)), "");
        EXPECT_EQ(pane->table()->rowCount(), 1);
        ASSERT_TRUE(program.router.sendAction("redo:", {}, table));
        EXPECT_EQ(lines(settled()), lines(expected));
        EXPECT_EQ(lines(test::bookFaults(document)), "");
        EXPECT_EQ(pane->table()->rowCount(), 0);
    }
}
