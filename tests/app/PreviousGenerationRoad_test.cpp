/*
 * Builds a small archive of the previous generation's format, opens it through the document
 * controller and follows the import window to each of its ends. Opening such a file yields no
 * document, only that window, which the tests look up among the application's top-level widgets.
 * OK then reads the archive into a new unsaved book, or shows an alert and leaves no book if the
 * file is cut short. Cancel and Escape close the window and make nothing.
 */
#include "app/support/ProgramWindows.h"
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "document/ui/VarnelDocument.h"
#include "library/ui/AccountingLibraryWindowController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Currency.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "model/LedgerTransaction.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "support/FocusKeys.h"
#include "support/LegacyArchives.h"
#include "support/ScriptedPresenter.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::Archive;
using wf::test::code;
using wf::test::failTest;

namespace {

// Pounds at home; a current account paid from salary, a grocery bill on the card.
QString writePreviousGenerationFile(const QTemporaryDir& dir, bool damaged = false) {
    Archive a;
    auto* gbp = a.make("KXCurrency", 1,
                       {{"currencyCode", "GBP"},
                        {"currencySymbol", "£"},
                        {"currentRate", 1.0},
                        {"decimalPlaces", 2},
                        {"isEnabled", true},
                        {"name", "British pound"}});
    // The import is expected to turn the four type codes used here into OtherAsset, Income,
    // Expense and OtherLiability.
    auto* current =
        a.make("KXAccount", 2, {{"name", "Current"}, {"type", code("Asst")}, {"currency", Archive::ref(gbp)}});
    auto* salary =
        a.make("KXAccount", 2, {{"name", "Salary"}, {"type", code("Rvnu")}, {"currency", Archive::ref(gbp)}});
    auto* food = a.make("KXAccount", 2, {{"name", "Food"}, {"type", code("Expn")}, {"currency", Archive::ref(gbp)}});
    auto* card = a.make("KXAccount", 2, {{"name", "Card"}, {"type", code("Lblt")}, {"currency", Archive::ref(gbp)}});
    QVariantList entries;
    // Amounts are written positive and the side is kept in the type. After the import a debit
    // counts as plus and a credit as minus, so Market gives Food 64.2 and Card -64.2. The two legs
    // of each transaction must be equal for the book to balance.
    auto transaction = [&](const char* explanation, int dayOfMonth,
                           QList<std::tuple<test::ArchiveObject*, double, const char*>> legs) {
        // The transaction and its entries refer to each other, so it is made first without its
        // list, and the list is added once the entries exist.
        auto* t = a.make("KXJournalTransaction", 2,
                         {{"explanation", explanation}, {"date", QDateTime(QDate(2002, 3, dayOfMonth), QTime(12, 0))}});
        QVariantList own;
        for (auto [account, amount, side] : legs) {
            auto* e = a.make("KXAccountingEntry", 2,
                             {{"owner", Archive::ref(t)},
                              {"account", Archive::ref(account)},
                              {"amount", amount},
                              {"type", code(side)},
                              {"name", explanation}});
            own << Archive::ref(e);
            // Each entry is listed twice, under its own transaction and in the list of the whole
            // content. The import must still make only one leg of it.
            entries << Archive::ref(e);
        }
        t->properties.insert("accountingEntries", own);
        return t;
    };
    auto* pay = transaction("Pay", 1, {{current, 1800.0, "Dbit"}, {salary, 1800.0, "Crdt"}});
    auto* shop = transaction("Market", 3, {{food, 64.2, "Dbit"}, {card, 64.2, "Crdt"}});
    auto* settle = transaction("Card bill", 20, {{card, 64.2, "Dbit"}, {current, 64.2, "Crdt"}});
    // The root of the archive: the currency, accounts, transactions and entries are all reached
    // from its lists.
    auto* content = a.make("KXContent", 2,
                           {{"homeCurrency", Archive::ref(gbp)},
                            {"currencies", QVariantList{Archive::ref(gbp)}},
                            {"accounts", QVariantList{Archive::ref(current), Archive::ref(salary), Archive::ref(food),
                                                      Archive::ref(card)}},
                            {"journals", QVariantList{Archive::ref(pay), Archive::ref(shop), Archive::ref(settle)}},
                            {"entries", entries}});
    QByteArray data = TypedStreamWriter::archive(Archive::ref(content), ByteOrder::Little);
    // Cuts off the last third, so 9000 bytes would become 6000. The start, by which the file is
    // recognised, stays whole.
    if (damaged)
        data.chop(data.size() / 3);
    // The two names differ so that a good and a damaged file can lie in the same folder.
    const QString path = dir.filePath(damaged ? "Damaged.kx" : "Household.kx");
    // The file is closed as the function returns, so all its bytes are written before a caller
    // opens the path.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return path;
}

// Returns the import window now on screen, or null. Controllers of other classes drop out at the
// cast, and a window that is closed but not yet deleted drops out at the visibility check. The
// caller does not own the result.
VarnelDocument* shownPreviousGenerationWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* shown = dynamic_cast<VarnelDocument*>(WindowController::forWindow(window));
            shown && window->isVisible())
            return shown;
    return nullptr;
}

} // namespace

TEST(PreviousGenerationRoad, AWrittenArchiveImportsIntoANewBook) {
    QTemporaryDir dir;
    const QString path = writePreviousGenerationFile(dir);
    ScriptedSheetPresenter presenter(failTest());
    test::ProgramWindows program;
    Error error;
    EXPECT_EQ(program.documents.openDocument(path, &error), nullptr);
    EXPECT_FALSE(error) << "no error: the import window answers instead";
    VarnelDocument* varnel = shownPreviousGenerationWindow();
    ASSERT_TRUE(varnel);
    EXPECT_TRUE(varnel->instructionsText()->text().contains("Household.kx"));
    // The import runs within the click, so the new book can be counted on the next line.
    varnel->okButton()->click();

    ASSERT_EQ(program.documents.documents().size(), 1);
    AccountingDocument* document = program.documents.documents().first();
    // The book is there at once, but its window may need some turns of the event loop, and until
    // then the controller may be null.
    ASSERT_TRUE(runEventLoopUntil([&] {
        auto* window = program.documents.mainWindowController(document);
        return window && window->isWindowLoaded() && window->window()->isVisible();
    }));
    EXPECT_TRUE(document->fileURL().isEmpty()) << "an untitled book, saved as the user likes";
    AccountingLibrary* library = document->accountingLibrary();
    EXPECT_EQ(library->homeCurrency()->currencyCode(), "GBP");
    EXPECT_EQ(library->currencies().size(), 1);

    // Hand-checked: Current 1800 - 64.20, Card -64.20 + 64.20, Food 64.20, Salary -1800.
    QHash<QString, double> balances;
    QHash<QString, FourCharCode> types;
    for (LedgerAccount* account : library->generalLedger()->accounts())
        types.insert(account->name(), account->type());
    int legs = 0;
    for (ManagedObject* o :
         document->managedObjectContext()->executeFetch(FetchRequest(LedgerTransaction::EntityName))) {
        // The fetch asks for this entity alone, so the cast needs no check.
        auto* leg = static_cast<LedgerTransaction*>(o);
        ASSERT_TRUE(leg->account() && leg->journalEntry());
        // A name not met before starts at zero, and the signed amounts then add up to the balance.
        balances[leg->account()->name()] += leg->amount();
        ++legs;
    }
    // Three transactions of two legs each. A leg lost or read twice would change the count.
    EXPECT_EQ(legs, 6);
    EXPECT_EQ(types, (QHash<QString, FourCharCode>{{"Current", AccountType::OtherAsset},
                                                   {"Salary", AccountType::Income},
                                                   {"Food", AccountType::Expense},
                                                   {"Card", AccountType::OtherLiability}}));
    // The four balances add up to zero: 1735.8 + 0 + 64.2 - 1800. The tolerance only takes up the
    // rounding of binary fractions such as 64.2.
    EXPECT_NEAR(balances["Current"], 1735.8, 1e-9);
    EXPECT_NEAR(balances["Card"], 0.0, 1e-9);
    EXPECT_NEAR(balances["Food"], 64.2, 1e-9);
    EXPECT_NEAR(balances["Salary"], -1800.0, 1e-9);
    EXPECT_EQ(shownPreviousGenerationWindow(), nullptr) << "the previous-generation window closes";

    // The books read are in no file yet: closing asks to save them.
    EXPECT_TRUE(document->isDocumentEdited());
    // The expected answer must be in place before the close, which asks its question during the
    // call.
    presenter.expectAlert("Do you want to save the changes", Alert::ThirdButton);
    program.documents.closeDocument(document, {});
    EXPECT_EQ(presenter.pendingCount(), 0);
}

TEST(PreviousGenerationRoad, ADamagedArchiveLeavesNoBookAndSaysWhy) {
    QTemporaryDir dir;
    // A cut archive is still claimed by its start; the read then fails.
    const QString path = writePreviousGenerationFile(dir, true);
    ScriptedSheetPresenter presenter(failTest());
    test::ProgramWindows program;
    Error error;
    program.documents.openDocument(path, &error);
    VarnelDocument* varnel = shownPreviousGenerationWindow();
    ASSERT_TRUE(varnel) << "the root's class comes first: the cut file is still claimed";
    // Set before the click, because the failed read raises its alert while the click is still
    // being handled.
    presenter.expectAlert("could not be imported", Alert::FirstButton);
    varnel->okButton()->click();
    EXPECT_TRUE(program.documents.documents().isEmpty());
    EXPECT_EQ(presenter.pendingCount(), 0);

    // Cancel makes nothing.
    const QString good = writePreviousGenerationFile(dir);
    // The same program goes on after the failure, which also shows that a failed import does not
    // block the next one.
    program.documents.openDocument(good, &error);
    ASSERT_TRUE(runEventLoopUntil([] { return shownPreviousGenerationWindow() != nullptr; }));
    // Looked up afresh for each opening, as the pointer from the earlier window is no longer the
    // one on screen.
    shownPreviousGenerationWindow()->cancelButton()->click();
    EXPECT_TRUE(program.documents.documents().isEmpty());

    // Closed by Escape, the window's controller goes too, as on Cancel.
    program.documents.openDocument(good, &error);
    ASSERT_TRUE(runEventLoopUntil([] { return shownPreviousGenerationWindow() != nullptr; }));
    // A QPointer turns null when its object is destroyed, which is how the deletion is noticed
    // below. A plain pointer would be left dangling.
    QPointer<VarnelDocument> closed = shownPreviousGenerationWindow();
    closed->window()->activateWindow();
    // The key press goes to whatever has the focus, so the import window must be the active one
    // first.
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::activeWindow() == closed->window(); }));
    test::pressAtFocus(Qt::Key_Escape);
    // Waits for the controller itself to be deleted, not just for its window to be hidden.
    EXPECT_TRUE(runEventLoopUntil([&] { return closed.isNull(); }));
    EXPECT_TRUE(program.documents.documents().isEmpty());
}
