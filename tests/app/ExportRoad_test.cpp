/*
 * Takes a full QIF export through the assistant as a user would and checks the file by reading it
 * back. The fixture supplies a small saved book; the test opens it, steps through the assistant,
 * reads the written file into a new document and compares balances by account name. The writing
 * needs the event loop, while the last page turn waits for the test clock, so the order of waits
 * and clock steps matters. At the end a second assistant has to close along with its document.
 */
#include "app/Assistants.h"
#include "app/PaneMakers.h"
#include "app/support/ProgramWindows.h"
#include "app/support/RoadTest.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Journal.h"
#include "model/JournalEntry.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"
#include "translators/Translator.h"
#include "translators/ui/ExportWindowController.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace wf;
using wf::test::failTest;

namespace {

// Checking and Savings, a card, salary and groceries, saved as a file.
QString makeExportBooks(const QTemporaryDir& dir) {
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    auto account = [&](const char* name, FourCharCode type) { return test::addAccount(*document, name, type); };
    LedgerAccount* checking = account("Checking", AccountType::Bank);
    LedgerAccount* savings = account("Savings", AccountType::Bank);
    LedgerAccount* visa = account("Visa", AccountType::CreditCard);
    LedgerAccount* salary = account("Salary", AccountType::Income);
    LedgerAccount* groceries = account("Groceries", AccountType::Expense);
    auto entry = [&](LedgerAccount* debit, LedgerAccount* credit, double amount, int month, int day) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(QDate(2024, month, day), QTime(12, 0)));
        // The amount goes to debit as it is and to credit with its sign turned, so the two legs of
        // an entry add up to zero.
        for (auto [into, value] : {std::pair{debit, amount}, std::pair{credit, -amount}}) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            e->addTransactionsObject(leg);
            leg->setAccount(into);
            leg->setAmount(value);
        }
    };
    // Worked out, Checking ends at 1000 - 250.5 - 200.25 = 549.25, Savings at 250.5, Visa at -300,
    // Salary at -1000 and Groceries at 500.25, which add up to zero. The fractions show whether
    // decimals survive the file.
    entry(checking, salary, 1000, 1, 5);
    entry(savings, checking, 250.5, 1, 20);
    entry(groceries, checking, 200.25, 2, 10);
    entry(groceries, visa, 300, 2, 12);
    const QString path = dir.filePath("Export.ledger");
    Error error;
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Balance per account name, the legs' amounts added as decimals.
std::map<QString, QString> balancesByName(AccountingDocument& document) {
    // Names are the key because the two documents compared hold different account objects. Two
    // accounts of one name would overwrite each other here, so the book's names must differ.
    std::map<QString, Decimal> sums;
    for (LedgerAccount* account : document.accountingLibrary()->accounts()) {
        Decimal sum;
        for (LedgerTransaction* leg : account->transactions())
            sum = sum + leg->amountValue();
        sums[account->name()] = sum;
    }
    std::map<QString, QString> out;
    for (const auto& [name, sum] : sums)
        out[name] = sum.toString();
    return out;
}

// A closed assistant's window may remain among the top-level widgets, so a hidden one is passed
// over; the result is null when none is shown.
ExportWindowController* shownExportAssistant() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* assistant = dynamic_cast<ExportWindowController*>(WindowController::forWindow(widget)))
            if (widget->isVisible())
                return assistant;
    return nullptr;
}

} // namespace

class ExportRoad : public test::RoadTest {
protected:
    // The base class takes the starting time and the function that builds the book. The time lies
    // after the last entry, 12 February 2024.
    ExportRoad() : RoadTest(QDateTime(QDate(2024, 3, 10), QTime(9, 0)), makeExportBooks) {}
};

TEST_F(ExportRoad, FullQifThroughTheAssistantReadsBackAsTheSameBooks) {
    test::ProgramWindows program;
    DocumentController& documents = program.documents;
    ActionRouter& router = program.router;
    DocumentWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;

    ASSERT_TRUE(router.sendAction("export:", {}, window->window()));
    ExportWindowController* assistant = shownExportAssistant();
    ASSERT_TRUE(assistant);
    EXPECT_TRUE(assistant->window()->windowTitle().contains(QStringLiteral("Export Assistant")));
    EXPECT_EQ(assistant->currentPage(), 0);
    EXPECT_TRUE(assistant->fullExportButton()->isChecked());

    // Next without a file asks for one; the chosen file turns the page to the writing.
    const QString exported = dir.filePath("Export.qif");
    // Queued before the click, which asks for the file. A full export then goes from page 0
    // straight to page 4.
    presenter.expectSavePanel(exported);
    assistant->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->currentPage() == 4; }));
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->exportProgressIndicator()->value() == 1000; }));
    EXPECT_EQ(assistant->currentPage(), 4); // the turn waits its second
    // The delay is measured on the test clock, so page 4 stays on show until this step makes the
    // second pass.
    clock.advance(1.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->currentPage() == 5; }));
    EXPECT_TRUE(assistant->finishMessageTextField()->text().contains(QStringLiteral("Export.qif")));
    EXPECT_EQ(assistant->nextPageButton()->text(), QStringLiteral("Done"));
    // Closing may delete the window, and a QPointer turns null when that happens, so the wait
    // below accepts either a deleted or a hidden window.
    QPointer<QWidget> assistantWindow = assistant->window();
    assistant->nextPageButton()->click();
    EXPECT_TRUE(runEventLoopUntil([&] { return !assistantWindow || !assistantWindow->isVisible(); }));
    ASSERT_TRUE(QFile::exists(exported));

    // Read into a new document: the same accounts and balances.
    auto readBack = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    auto reader = Translator::make(Translator::QIF, Translator::Read);
    reader->setDocument(readBack.get());
    reader->setImportFiles({exported});
    int status = 0;
    // Observed before reading starts, and for this reader alone. Status begins at 0, so a
    // notification that never comes fails the check just as a failed read does. The outcome is
    // checked as soon as the reading call returns, without running the event loop.
    NotificationObservation finish(Translator::DidFinishNotification, reader.get(), [&](const Notification& n) {
        status = n.userInfo.value(Translator::StatusKey).toInt();
    });
    reader->internaliseInBackground(false);
    ASSERT_EQ(status, 1);
    EXPECT_EQ(balancesByName(*readBack), balancesByName(*document));

    // Closing the document closes whatever assistant it still has.
    ASSERT_TRUE(router.sendAction("export:", {}, window->window()));
    QPointer<QWidget> second = shownExportAssistant() ? shownExportAssistant()->window() : nullptr;
    ASSERT_TRUE(second);
    documents.closeDocument(document, {});
    EXPECT_TRUE(runEventLoopUntil([&] { return !second || !second->isVisible(); }));
}
