/*
 * Follows cheque printing from a click on an account in the summary to the printing sheet and its
 * preview. One helper writes a book with printed and unprinted cheques, another walks the window
 * to the account's register pane, and that pane is the sender for the print action. The first test
 * answers the sheet from a script and reads which cheques it offers. The second shows sheet and
 * preview for real, closes the book beneath them, then reopens the file and repeats the scripted
 * check.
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
#include "model/ChequeTemplate.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "model/TransactionType.h"
#include "platform/core/Clock.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterLibraryPane.h"
#include "reports/ui/ChequePrintPreview.h"
#include "reports/ui/ChequePrintingWindowController.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// A chequing account with two unprinted cheques and one printed, and a cheque template.
QString makeChequeBooks(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    LedgerAccount* checking = test::addAccount(*document, "Checking", AccountType::Bank);
    LedgerAccount* office = test::addAccount(*document, "Office", AccountType::Expense);
    int number = 100;
    // The pre-increment inside setDate also sets the cheque number used further down. The entries
    // are therefore 101 on 2 March, 102 on 3 March and 103 on 4 March (101 - 99 = 2), with 102 the
    // printed one.
    for (bool printed : {false, true, false}) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(QDate(2024, 3, ++number - 99), QTime(12, 0)));
        // The two legs sum to zero, 40 to the expense and -40 from the bank, so the entry
        // balances. Only the bank leg carries the cheque type, number and printed flag.
        for (auto [into, value] : {std::pair{office, 40.0}, std::pair{checking, -40.0}}) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            e->addTransactionsObject(leg);
            leg->setAccount(into);
            leg->setAmount(value);
            if (into == checking) {
                leg->setTransactionType(TransactionType::Cheque);
                leg->setChequeNumber(QString::number(number));
                leg->setChequePrinted(printed);
            }
        }
    }
    ChequeTemplate::insertNew(document->accountingLibrary())->setName("Business");
    const QString path = dir.filePath("Cheques.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// The register of the book's chequing account, reached as the user does: a click on its name in the summary.
LedgerTransactionsPane* showChecking(AccountingLibraryWindowController* window) {
    // Non-fatal checks with an early return, because gtest's ASSERT macros need a function
    // returning void. Callers get null and assert on it themselves.
    auto* summary = dynamic_cast<LedgerViewController*>(window->viewController());
    EXPECT_TRUE(summary);
    if (!summary)
        return nullptr;
    LedgerAccountsOutlineView* assets = summary->ledgerView()->outlineView(0);
    QModelIndex checking;
    // The outline may fill only as events run, so the search repeats until the account appears.
    // The index is looked up anew on each pass, as a plain QModelIndex does not outlive changes to
    // the model.
    const bool found = runEventLoopUntil([&] {
        const QModelIndexList found = assets->model()->match(assets->model()->index(0, 0), Qt::DisplayRole, "Checking",
                                                             1, Qt::MatchExactly | Qt::MatchRecursive);
        checking = found.isEmpty() ? QModelIndex() : found.first();
        return checking.isValid();
    });
    EXPECT_TRUE(found);
    if (!found)
        return nullptr;
    test::clickInView(assets, assets->linkRect(checking).center());
    // No wait here: the click must have swapped the window's view controller to the register by
    // the time it returns.
    auto* registerPane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
    EXPECT_TRUE(registerPane);
    return registerPane ? registerPane->registerView() : nullptr;
}

} // namespace

// The base class is handed the fixed time and the book maker, and supplies the path and presenter
// the tests use.
class ChequesRoad : public test::RoadTest {
protected:
    ChequesRoad() : RoadTest(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), makeChequeBooks) {}
    void TearDown() override {
        // The maker is static and would otherwise carry over into later tests in the same process.
        RegisterLibraryPane::setChequePrinterMaker(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(ChequesRoad, PrintChequesFromTheRegisterOpensTheSheetWithTheUnprintedCheques) {
    // A copy of the books, to look at the sheet in the program.
    if (qEnvironmentVariableIsSet("WF_CHEQUE_BOOKS"))
        QFile::copy(path, qEnvironmentVariable("WF_CHEQUE_BOOKS"));
    test::ProgramWindows program;
    DocumentController& documents = program.documents;
    ActionRouter& router = program.router;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    LedgerTransactionsPane* pane = showChecking(window);
    ASSERT_TRUE(pane);

    QStringList numbers;
    presenter.expectSheet("ChequePrintingWindowController", [&](QDialog* dialog) {
        // The cast relies on the sheet being the one expected under this class name.
        auto* sheet = static_cast<ChequePrintingWindowController*>(dialog);
        for (LedgerTransaction* c : sheet->cheques())
            numbers << c->chequeNumber();
        EXPECT_EQ(sheet->templateSelectionOutlet()->currentText(), "Business");
        // Cancelling ends the sheet without printing, so the test needs no printer.
        return int(ChequePrintingWindowController::Cancelled);
    });
    ASSERT_TRUE(router.sendAction("printCheques:", {}, pane));
    ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
    numbers.sort();
    // 102 is missing because its bank leg was saved as already printed. The numbers are sorted
    // first, so the sheet's own order is not tested.
    EXPECT_EQ(numbers, (QStringList{"101", "103"}));
}

// The sheet and its preview shown for real over the register: closing the book with both open takes them with it,
// the preview first, and leaves no modal session behind; the book opens again with its cheques still to print.
TEST_F(ChequesRoad, ClosingTheBookWithTheChequePreviewOpenLeavesTheProgramWhole) {
    test::ProgramWindows program;
    {
        QtSheetPresenter shownForReal;
        // Replaces the scripted presenter for this block only. Once the block ends the scripted
        // one answers again, which the second half depends on.
        ScopedSheetPresenter real(shownForReal);
        AccountingLibraryWindowController* window = program.open(path);
        ASSERT_TRUE(window);
        LedgerTransactionsPane* pane = showChecking(window);
        ASSERT_TRUE(pane);
        ASSERT_TRUE(program.router.sendAction("printCheques:", {}, pane));
        // A QPointer turns null when its object is destroyed. That is how the wait after closing
        // can tell that sheet and preview are really gone.
        QPointer<ChequePrintingWindowController> sheet;
        ASSERT_TRUE(runEventLoopUntil([&] {
            sheet = window->window()->findChild<ChequePrintingWindowController*>();
            return sheet && sheet->isVisible();
        }));
        // Ticks both unprinted cheques, which gives the two preview pages expected below.
        sheet->setAllTicked(true);
        sheet->previewButton()->click();
        QPointer<ChequePrintPreview> preview = sheet->printPreview();
        ASSERT_TRUE(preview);
        ASSERT_TRUE(runEventLoopUntil([&] { return preview->isVisible(); }));
        EXPECT_EQ(preview->sheetCount(), 2); // a cheque a sheet

        // An empty optional means the close has not reported yet, which keeps that apart from a
        // close that reported false.
        std::optional<bool> closed;
        program.documents.closeDocument(program.document, [&](bool c) { closed = c; });
        // Waits for the answer and for both windows to be destroyed, since these may come at
        // different turns of the event loop.
        ASSERT_TRUE(runEventLoopUntil([&] { return closed.has_value() && !preview && !sheet; }));
        EXPECT_TRUE(*closed);
        EXPECT_TRUE(program.documents.documents().isEmpty());
        // A depth left above zero would mean a modal session outlived its window.
        EXPECT_EQ(ModalDepth::depth(), 0);
    }

    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    LedgerTransactionsPane* pane = showChecking(window);
    ASSERT_TRUE(pane);
    QStringList numbers;
    presenter.expectSheet("ChequePrintingWindowController", [&](QDialog* dialog) {
        for (LedgerTransaction* c : static_cast<ChequePrintingWindowController*>(dialog)->cheques())
            numbers << c->chequeNumber();
        return int(ChequePrintingWindowController::Cancelled);
    });
    ASSERT_TRUE(program.router.sendAction("printCheques:", {}, pane));
    ASSERT_TRUE(runEventLoopUntil([&] { return presenter.pendingCount() == 0; }));
    // Having been ticked and previewed must not mark a cheque as printed: the file still offers
    // the same two.
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{"101", "103"}));
}
