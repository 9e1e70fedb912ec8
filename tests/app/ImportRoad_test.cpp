/*
 * Takes books from the import assistant into a document and back out through the export assistant,
 * with files, alerts and time supplied by the test. The first test imports a QIF file, undoes it,
 * imports an OFX statement into one account and then reads an export back to compare balances; the
 * second imports a QIF file with amounts that can't be kept. Each assistant is found among the
 * visible windows after its menu action and stepped with its Next button. Panels must be scripted
 * before the click that opens them, and the test clock must be advanced before a finished progress
 * page gives way to the next.
 */
#include "app/Assistants.h"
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
#include "platform/core/UndoManager.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "register/ui/RegisterLibraryPane.h"
#include "support/BookInvariants.h"
#include "support/DocumentBooks.h"
#include "support/Fixtures.h"
#include "support/ScriptedPresenter.h"
#include "translators/ImportController.h"
#include "translators/Translator.h"
#include "translators/ui/ExportWindowController.h"
#include "translators/ui/ImportWindowController.h"
#include "uikit/OutlineItem.h"
#include "uikit/ui/GroupedMenu.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::failTest;

namespace {

// Checking, empty; Everyday with an opening balance of 1,000 and a cheque the bank's statement also holds, neither
// ever marked cleared.
QString makeImportBooks(const QTemporaryDir& dir) {
    // Builds the books in an untitled document and saves them, so each test opens them from a file
    // like any other book.
    auto document = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    ObjectContext* context = document->managedObjectContext();
    test::addAccount(*document, "Checking", AccountType::Bank);
    LedgerAccount* everyday = test::addAccount(*document, "Everyday", AccountType::Bank);
    LedgerAccount* opening = test::addAccount(*document, "Opening Balances", AccountType::Equity);
    LedgerAccount* hardware = test::addAccount(*document, "Hardware", AccountType::Expense);
    // Makes one balanced entry: the first account gets the amount and the second its negative. For
    // the cheque, Hardware gets 45.67 and Everyday -45.67.
    auto entry = [&](LedgerAccount* debit, LedgerAccount* credit, double amount, QDate day, bool cleared) {
        auto* e = context->insert<JournalEntry>(JournalEntry::EntityName);
        document->accountingLibrary()->generalJournal()->addJournalEntriesObject(e);
        e->setDate(QDateTime(day, QTime(12, 0)));
        for (auto [into, value] : {std::pair{debit, amount}, std::pair{credit, -amount}}) {
            auto* leg = context->insert<LedgerTransaction>(LedgerTransaction::EntityName);
            e->addTransactionsObject(leg);
            leg->setAccount(into);
            leg->setAmount(value);
            if (cleared && into == everyday)
                leg->setClearedDate(e->date());
        }
    };
    entry(everyday, opening, 1000, QDate(2023, 12, 31), false);
    // Everyday now stands at 1,000 - 45.67 = 954.33, the figure the statement's balance builds on
    // later.
    entry(hardware, everyday, 45.67, QDate(2024, 1, 5), false);
    const QString path = dir.filePath("Import.ledger");
    Error error;
    // A failed save is recorded but doesn't stop the function, since a fatal assertion can't be
    // used in one that returns a value. The path is returned either way.
    if (!document->saveToURL(path, AccountingDocument::BinaryTypeName, SaveOperation::SaveAs, &error))
        ADD_FAILURE() << error.localizedDescription().toStdString();
    return path;
}

// Gives the first account with exactly this name, or null. The tests also use the null to show
// that an account is gone.
LedgerAccount* accountNamed(AccountingDocument& document, const QString& name) {
    for (LedgerAccount* account : document.accountingLibrary()->accounts())
        if (account->name() == name)
            return account;
    return nullptr;
}

// Adds the legs up as decimals and rounds once at the end, so the text can be compared exactly. A
// null account gives the same zero as an account without legs.
QString balanceOf(const LedgerAccount* account) {
    Decimal sum;
    if (account)
        for (LedgerTransaction* leg : account->transactions())
            sum = sum + leg->amountValue();
    return sum.rounded(2, RoundingMode::Plain).toString();
}

// The menu action doesn't hand back the assistant it opens, so it is looked for among the
// top-level windows. Hidden ones are passed over because an assistant closed earlier may still
// exist.
ImportWindowController* shownImportAssistant() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* assistant = dynamic_cast<ImportWindowController*>(WindowController::forWindow(widget)))
            if (widget->isVisible())
                return assistant;
    return nullptr;
}

// Gives the book object behind an outline row, or null when the view has another model, the index
// has no item, or the row stands for something else.
ManagedObject* rowObject(QTreeView* outline, const QModelIndex& index) {
    auto* model = dynamic_cast<OutlineItemModel*>(outline->model());
    OutlineItem* item = model ? model->itemForIndex(index) : nullptr;
    return item ? dynamic_cast<ManagedObject*>(item->object().value<Object*>()) : nullptr;
}

} // namespace

// Sets the clock to the morning of 10 February 2024, after every date in the prepared books, and
// has those books made for each test.
class ImportRoad : public test::RoadTest {
protected:
    ImportRoad() : RoadTest(QDateTime(QDate(2024, 2, 10), QTime(9, 0)), makeImportBooks) {}
};

TEST_F(ImportRoad, QifThenOfxThroughTheAssistantIntoTheBooksAsOneUndoStepEach) {
    test::ProgramWindows program;
    DocumentController& documents = program.documents;
    ActionRouter& router = program.router;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;
    LedgerAccount* checking = accountNamed(*document, "Checking");
    LedgerAccount* everyday = accountNamed(*document, "Everyday");

    // QIF: Next asks for the file, which is read; a second later the accounts are matched.
    ASSERT_TRUE(router.sendAction("import:", {}, window->window()));
    ImportWindowController* assistant = shownImportAssistant();
    ASSERT_TRUE(assistant);
    EXPECT_TRUE(assistant->window()->windowTitle().contains(QStringLiteral("Import Assistant")));
    assistant->fileFormatPopUpButton()->setCurrentIndex(1);
    // Setting the index in code doesn't emit activated, which Qt keeps for a choice by the user,
    // so it is emitted by hand for the assistant to take up the format.
    emit assistant->fileFormatPopUpButton()->activated(1);
    ASSERT_EQ(assistant->translator()->fileFormat(), Translator::QIF);
    // The panel is answered during the click on Next, so the file has to be named beforehand.
    presenter.expectOpenPanel(test::fixturePath(QStringLiteral("../translators/fixtures/books.qif")));
    assistant->nextPageButton()->click();
    // The indicator at 1000 means the file has been read, yet the page stays on Reading until a
    // second has passed on the test clock. Without the advance below, the wait for the next page
    // would run out.
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->translatorProgressIndicator()->value() == 1000; }));
    EXPECT_EQ(assistant->currentPage(), int(ImportPage::Reading));
    clock.advance(1.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->currentPage() == int(ImportPage::Accounts); }));
    ImportController& controller = *assistant->importController();
    // These accounts belong to the assistant's own import document. The imported Checking is
    // therefore a different object from the book's Checking, and the controller pairs the two.
    LedgerAccount* importedChecking = accountNamed(*assistant->importDocument(), "Checking");
    LedgerAccount* importedSavings = accountNamed(*assistant->importDocument(), "Savings");
    ASSERT_TRUE(importedChecking && importedSavings);
    EXPECT_EQ(controller.selectedMatchForObject(importedChecking), checking);
    // Checking has a namesake in the books and is merged into it; Savings has none there and will
    // be created.
    EXPECT_EQ(controller.actionForObject(importedChecking), ImportController::Merge);
    EXPECT_EQ(controller.actionForObject(importedSavings), ImportController::Create);
    // The matched row opens on its candidate, checked; the new one has none.
    QTreeView* accounts = assistant->accountsOutlineView();
    for (int row = 0; row < accounts->model()->rowCount(); ++row) {
        const QModelIndex index = accounts->model()->index(row, 0);
        if (rowObject(accounts, index) == importedChecking) {
            accounts->expand(index);
            ASSERT_GE(accounts->model()->rowCount(index), 1);
            EXPECT_EQ(rowObject(accounts, accounts->model()->index(0, 0, index)), checking);
            EXPECT_EQ(accounts->model()->index(0, 0, index).data().toString(), QString(QChar(0x2713)));
        } else if (rowObject(accounts, index) == importedSavings) {
            EXPECT_FALSE(accounts->model()->hasChildren(index));
        }
    }

    // Matching is on by default: the matched account's transactions are shown before the import.
    assistant->nextPageButton()->click();
    // The page can appear before it is ready, so the wait also asks for Next to be enabled; a
    // click on a disabled button would do nothing.
    ASSERT_TRUE(runEventLoopUntil([&] {
        return assistant->currentPage() == int(ImportPage::Transactions) && assistant->nextPageButton()->isEnabled();
    }));
    assistant->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->importProgressIndicator()->value() == 1000; }));
    EXPECT_EQ(assistant->currentPage(), int(ImportPage::Importing));
    // While the import page is up, Next stays disabled, and as with reading it takes a second on
    // the clock to move on.
    EXPECT_FALSE(assistant->nextPageButton()->isEnabled());
    clock.advance(1.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->currentPage() == int(ImportPage::Summary); }));
    EXPECT_EQ(assistant->nextPageButton()->text(), QStringLiteral("Done"));
    // The window may be hidden or destroyed when it closes. The guarded pointer lets the wait
    // below accept either without touching a deleted object.
    QPointer<QWidget> assistantWindow = assistant->window();
    // Once imported, only Done closes the assistant.
    assistant->close();
    EXPECT_TRUE(assistantWindow->isVisible());
    assistant->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !assistantWindow || !assistantWindow->isVisible(); }));

    // Checking was empty before, so this balance comes from the imported file alone.
    EXPECT_EQ(balanceOf(checking), QStringLiteral("815.44"));
    LedgerAccount* savings = accountNamed(*document, "Savings");
    ASSERT_TRUE(savings);
    EXPECT_EQ(balanceOf(savings), QStringLiteral("312.34"));
    // One Undo takes the whole import away.
    UndoManager* undo = document->undoManager();
    EXPECT_EQ(undo->undoMenuItemTitle(), QStringLiteral("Undo Import"));
    // Savings was created by the import and goes with it, so its pointer isn't used after this.
    // Checking was there before and stays valid, only emptied.
    undo->undo();
    EXPECT_FALSE(accountNamed(*document, "Savings"));
    EXPECT_TRUE(checking->transactions().isEmpty());

    // OFX, new transactions only (the default), with Everyday's register in front: the statement goes into it, and its
    // cheque already in the books is matched.
    NotificationCenter::defaultCenter().post(AccountingLibraryWindowController::AccountSelectedNotification,
                                             window->window()->findChildren<QWidget*>().first(),
                                             {{QStringLiteral("account"), objectValue(everyday)}});
    ASSERT_TRUE(runEventLoopUntil([&] {
        auto* pane = dynamic_cast<RegisterLibraryPane*>(window->viewController());
        return pane && pane->currentAccount() == everyday;
    }));
    ASSERT_TRUE(router.sendAction("import:", {}, window->window()));
    // The first assistant's window was waited for until it was gone or hidden, so the visible one
    // found here is the new one.
    assistant = shownImportAssistant();
    ASSERT_TRUE(assistant);
    // A new assistant starts on OFX, so no format is chosen this time.
    ASSERT_EQ(assistant->translator()->fileFormat(), Translator::OFX);
    ASSERT_TRUE(assistant->importNewTransactionsButton()->isChecked());
    ASSERT_TRUE(assistant->importController()->importsNewTransactionsOnly());
    presenter.expectOpenPanel(test::fixturePath(QStringLiteral("translators/checking.ofx")));
    assistant->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->translatorProgressIndicator()->value() == 1000; }));
    clock.advance(1.0);
    // A statement goes into a single account, so this page takes the place of the account matching
    // seen with QIF. Everyday is already filled in from the register in front.
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->currentPage() == int(ImportPage::ImportAccount); }));
    EXPECT_EQ(assistant->importAccountsPopUpButton()->text(), QStringLiteral("Everyday"));
    EXPECT_EQ(assistant->importController()->importAccount(), everyday);

    assistant->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] {
        return assistant->currentPage() == int(ImportPage::Transactions) && assistant->nextPageButton()->isEnabled();
    }));
    // The caption counts the matched cheque as well: one match and four new transactions.
    EXPECT_EQ(assistant->transactionsOutlineCaption()->text(), QStringLiteral("5 transactions"));
    QTreeView* legs = assistant->transactionsOutlineView();
    LedgerTransaction* cheque = nullptr;
    // The cheque is found by its amount, negative on Everyday's side. This is done before the
    // import is carried out, while the account holds only its two original legs.
    for (LedgerTransaction* leg : everyday->transactions())
        if (leg->amountValue() == Decimal::fromDouble(-45.67))
            cheque = leg;
    ASSERT_TRUE(cheque);
    int matchedRows = 0;
    for (int row = 0; row < legs->model()->rowCount(); ++row) {
        const QModelIndex index = legs->model()->index(row, 0);
        auto* leg = dynamic_cast<LedgerTransaction*>(rowObject(legs, index));
        ASSERT_TRUE(leg);
        // Rows with any other action are new transactions. Just one row may be a merge, and both
        // its selected match and its first child must be the cheque in the books.
        if (assistant->importController()->actionForObject(leg) != ImportController::Merge)
            continue;
        ++matchedRows;
        EXPECT_EQ(assistant->importController()->selectedMatchForObject(leg), cheque);
        legs->expand(index);
        ASSERT_GE(legs->model()->rowCount(index), 1);
        EXPECT_EQ(rowObject(legs, legs->model()->index(0, 0, index)), cheque);
    }
    EXPECT_EQ(matchedRows, 1);

    assistant->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->importProgressIndicator()->value() == 1000; }));
    clock.advance(1.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->currentPage() == int(ImportPage::Summary); }));
    // The tab view has a separate page for the balances, and the table is read only once that page
    // is known to be in front.
    ASSERT_EQ(assistant->summaryPageTabView()->currentIndex(), 1);
    QTableWidget* summary = assistant->balanceSummaryTableView();
    ASSERT_EQ(summary->rowCount(), 1);
    EXPECT_EQ(summary->item(0, 0)->text(), QStringLiteral("Everyday"));
    // Everyday stood at 954.33, so the four new legs add up to 1,348.32. The next column shows the
    // same amount, which leaves a difference of zero, not drawn in red.
    EXPECT_EQ(summary->item(0, 1)->text(), QStringLiteral("$2,302.65"));
    EXPECT_EQ(summary->item(0, 2)->text(), QStringLiteral("$2,302.65"));
    EXPECT_EQ(summary->item(0, 3)->text(), QStringLiteral("$0.00"));
    EXPECT_NE(summary->item(0, 3)->foreground().color(), QColor(Qt::red));
    // The cheque was taken, not copied: four new legs beside the two there were.
    EXPECT_EQ(everyday->transactions().size(), 6);
    // The prepared cheque had no cleared date, so a valid one can only have come from the match
    // with the statement.
    EXPECT_TRUE(cheque->clearedDate().isValid());

    // The books written as QIF through the export assistant read back as the same balances.
    QPointer<QWidget> importWindow = assistant->window();
    assistant->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !importWindow || !importWindow->isVisible(); }));
    ASSERT_TRUE(router.sendAction("export:", {}, window->window()));
    ExportWindowController* exporter = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* shown = dynamic_cast<ExportWindowController*>(WindowController::forWindow(widget)))
            if (widget->isVisible())
                exporter = shown;
    ASSERT_TRUE(exporter);
    const QString exported = dir.filePath("Books.qif");
    // The save panel opens during the click on Next, so its answer is set first. One click is
    // enough to start the export, as the other choices are left as they stand.
    presenter.expectSavePanel(exported);
    exporter->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return exporter->exportProgressIndicator()->value() == 1000; }));
    clock.advance(1.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return exporter->currentPage() == 5; }));
    exporter->nextPageButton()->click();
    // The exported file is read into a fresh document without any window, with the reader set up
    // directly instead of through the assistant.
    auto readBack = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    auto reader = Translator::make(Translator::QIF, Translator::Read);
    reader->setDocument(readBack.get());
    reader->setImportFiles({exported});
    // The balances are compared right after this call, so the reading has to be complete when it
    // returns.
    reader->internaliseInBackground(false);
    // The two documents share no objects, so the accounts are paired by name.
    for (const char* name : {"Everyday", "Checking", "Hardware", "Opening Balances"})
        EXPECT_EQ(balanceOf(accountNamed(*readBack, name)), balanceOf(accountNamed(*document, name))) << name;

    // Closing the document closes the assistant it still has.
    ASSERT_TRUE(router.sendAction("import:", {}, window->window()));
    assistant = shownImportAssistant();
    ASSERT_TRUE(assistant);
    QPointer<QWidget> last = assistant->window();
    // The imported statement hasn't been saved, so closing asks about it; the question must be
    // scripted before the close.
    presenter.expectAlert(QStringLiteral("Do you want to save"), Alert::ThirdButton);
    documents.closeDocument(document, {});
    // The document is closed by now and its pointer is no longer used; only the assistant's window
    // is watched, and it may be hidden or destroyed.
    EXPECT_TRUE(runEventLoopUntil([&] { return !last || !last->isVisible(); }));
}

// File > Import of a QIF file with amounts the books cannot keep: those records are left out, the summary says
// which and why, and the rest comes in with the balance it gives.
TEST_F(ImportRoad, RecordsWithAmountsTheBooksCannotKeepAreLeftOutAndTheSummaryNamesThem) {
    test::ProgramWindows program;
    AccountingLibraryWindowController* window = program.open(path);
    ASSERT_TRUE(window);
    AccountingDocument* document = program.document;
    LedgerAccount* checking = accountNamed(*document, "Checking");
    const QString file = dir.filePath("amounts.qif");
    {
        // The inner block closes the file at its end, so everything is on disk before the
        // assistant reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("!Account\nNChecking\nTBank\n^\n!Type:Bank\nD01/05/2024\n"
                  "T1234567890123456789012345678901234567890\nPHuge\nLFood\n^\n"
                  "D01/06/2024\nTNaN\nPNothing\nLFood\n^\nD01/07/2024\nT-12.34\nPTea\nLFood\n^\n");
    }

    ASSERT_TRUE(program.router.sendAction("import:", {}, window->window()));
    ImportWindowController* assistant = shownImportAssistant();
    ASSERT_TRUE(assistant);
    assistant->fileFormatPopUpButton()->setCurrentIndex(1);
    emit assistant->fileFormatPopUpButton()->activated(1);
    presenter.expectOpenPanel(file);
    assistant->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->translatorProgressIndicator()->value() == 1000; }));
    clock.advance(1.0);
    ASSERT_TRUE(runEventLoopUntil([&] { return assistant->currentPage() == int(ImportPage::Accounts); }));
    // Goes through the remaining pages without naming them. A page that doesn't finish ends the
    // test through the assertion inside, so the loop can't run forever.
    while (assistant->currentPage() != int(ImportPage::Summary)) {
        const int page = assistant->currentPage();
        // The clock moves a quarter of a second at each poll, so a page that waits a second
        // changes after about four polls. The wait ends when Next can be clicked or when the page
        // has changed by itself.
        ASSERT_TRUE(runEventLoopUntil([&] {
            clock.advance(0.25);
            return assistant->nextPageButton()->isEnabled() || assistant->currentPage() != page;
        }));
        // If the page changed during the wait, a click now would land on a page that hasn't been
        // waited for.
        if (assistant->currentPage() == page)
            assistant->nextPageButton()->click();
    }
    QLabel* notes = assistant->importNotesTextField();
    ASSERT_TRUE(notes->isVisible());
    EXPECT_EQ(notes->text().split(QLatin1Char('\n')),
              (QStringList{"The record at line 7 was left out: its amount "
                           "\"1234567890123456789012345678901234567890\" has more digits than the books can keep.",
                           "The record at line 12 was left out: its amount \"NaN\" is not a number."}));
    QPointer<QWidget> assistantWindow = assistant->window();
    assistant->nextPageButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !assistantWindow || !assistantWindow->isVisible(); }));

    // Only the third record is left: -12.34 on Checking and 12.34 on Food. A missing Food would
    // give zero and fail the comparison.
    EXPECT_EQ(checking->transactions().size(), 1);
    EXPECT_EQ(balanceOf(checking), QStringLiteral("-12.34"));
    EXPECT_EQ(balanceOf(accountNamed(*document, "Food")), QStringLiteral("12.34"));
    // Leaving records out must not leave half an entry or a stray object behind, so the whole book
    // is checked at the end.
    test::expectBookInvariants(*document);
}
