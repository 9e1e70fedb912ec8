/*
 * Checks how a DocumentMenuController fills account, date range and cheque menus from a document,
 * and which of several documents it takes them from. The first test calls updateMenus itself and
 * reads the menus back as titles; the second lets window order and context changes drive the
 * controller. Menu items are traced back to model objects through an ActionSender, which must stop
 * resolving once the object is gone.
 */
#include "document/AccountingDocument.h"
#include "document/ui/DocumentController.h"
#include "document/ui/DocumentMenuController.h"
#include "model/AccountType.h"
#include "model/AccountingLibrary.h"
#include "model/Ledger.h"
#include "model/LedgerAccount.h"
#include "platform/core/RunLoop.h"
#include "platform/desktop/ActionRouter.h"
#include "platform/desktop/ModifierState.h"
#include "platform/desktop/ScriptedSheetPresenter.h"
#include "platform/store/ObjectContext.h"
#include "support/DocumentBooks.h"
#include "support/ScriptedPresenter.h"
#include "uikit/ui/GroupedMenu.h"

#include <QMenu>
#include <gtest/gtest.h>

using namespace wf;
using wf::test::addAccount;

namespace {
// Owns the menus the controller fills. The outlets are plain pointers into this struct, so it is
// declared before the controller and outlives it.
struct Menus {
    GroupedMenu goTo{"Go To Account"};
    GroupedMenu transfer{"Transfer To Account"};
    QMenu income, expense, ranges, cheques;
    DocumentMenuOutlets outlets() { return {&goTo, &transfer, &income, &expense, &ranges, &cheques}; }
};

// Separators are kept as "-", so the sizes compared below count them too.
QStringList titles(const QMenu& menu) {
    QStringList out;
    for (const QAction* a : menu.actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Gives the first item with this exact text, or null if there is none.
QAction* itemTitled(const QMenu& menu, const QString& title) {
    for (QAction* a : menu.actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

} // namespace

TEST(DocumentMenuController, FillsTheMenusFromTheDocumentWithItemsThatCarryIds) {
    ScriptedSheetPresenter presenter(test::failTest());
    FixedModifierState modifiers;
    // From here the modifier keys come from the fixed state, not the keyboard, so the test decides
    // when Alt is down.
    ScopedModifierState scoped(modifiers);
    DocumentController documents;
    ActionRouter router;
    Menus menus;
    DocumentMenuController controller(documents, router, menus.outlets());
    AccountingDocument* document = documents.openUntitledDocumentAndDisplay();
    // A new document may bring accounts of its own. Emptying the ledgers leaves only the two added
    // below, and the exact counts depend on that.
    for (Ledger* ledger : document->accountingLibrary()->ledgers())
        ledger->setAccounts({});
    LedgerAccount* bank = addAccount(*document, "Chequing", AccountType::Bank);
    LedgerAccount* salary = addAccount(*document, "Salary", AccountType::Income);

    controller.updateMenus(document);
    EXPECT_EQ(controller.menuDocument(), document);
    EXPECT_EQ(titles(menus.goTo).size(), 2) << "heading and Chequing; Salary needs Alt";
    // Without Alt an income account is missing from Go To but is still listed in the income menu.
    EXPECT_EQ(titles(menus.income), QStringList{"Salary"});
    // With no templates in the book, only the command to make one is left.
    EXPECT_EQ(titles(menus.cheques), QStringList{"New Template..."});
    EXPECT_EQ(titles(menus.ranges).constLast(), "Show All");

    // The keys are read when the menus are filled, so the new state shows only after another
    // updateMenus.
    modifiers.setModifiers(Qt::AltModifier);
    controller.updateMenus(document);
    EXPECT_EQ(titles(menus.goTo).size(), 5) << "two headings, a separator, two accounts";

    // Items resolve to their object while it exists, in its own context only.
    QAction* item = itemTitled(menus.goTo, "Chequing");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(ActionRouter::actionName(item), "goToAccount:");
    // One sender is taken here and used for the three lookups below, so only the context and the
    // object's state differ between them.
    const ActionSender sender = ActionSender::fromAction(item);
    EXPECT_EQ(DocumentMenuController::objectForSender(sender, document->managedObjectContext()), bank);
    auto other = AccountingDocument::makeUntitled(AccountingDocument::BinaryTypeName);
    EXPECT_EQ(DocumentMenuController::objectForSender(sender, other->managedObjectContext()), nullptr);
    document->managedObjectContext()->deleteObject(bank);
    // The menus were not refilled after the delete: an item left over from before must give null,
    // not the deleted object.
    EXPECT_EQ(DocumentMenuController::objectForSender(sender, document->managedObjectContext()), nullptr);
    Q_UNUSED(salary);

    // With no document, the menus are emptied so that no item of the last one stays behind.
    controller.updateMenus(nullptr);
    EXPECT_TRUE(menus.goTo.actions().isEmpty());
    EXPECT_TRUE(menus.income.actions().isEmpty());
}

TEST(DocumentMenuController, TheDocumentInFrontFillsTheMenus) {
    ScriptedSheetPresenter presenter(test::failTest());
    DocumentController documents;
    ActionRouter router;
    Menus menus;
    DocumentMenuController controller(documents, router, menus.outlets());
    AccountingDocument* first = documents.openUntitledDocumentAndDisplay();
    AccountingDocument* second = documents.openUntitledDocumentAndDisplay();
    // Nobody calls updateMenus in this test; the controller has to notice by itself that the
    // second document came to the front.
    ASSERT_TRUE(runEventLoopUntil([&] { return controller.menuDocument() == second; }));

    // A change in the document behind does not take the menus over.
    addAccount(*first, "Petty cash", AccountType::Cash);
    // Makes the context report the new account now, so the next check really follows a change
    // notice.
    first->managedObjectContext()->processPendingChanges();
    EXPECT_EQ(controller.menuDocument(), second);
    addAccount(*second, "Wallet", AccountType::Cash);
    // The same kind of change in the front document does refill the menus.
    second->managedObjectContext()->processPendingChanges();
    EXPECT_NE(itemTitled(menus.goTo, "Wallet"), nullptr);

    // Bringing the first document forward must switch the menus at once and show the account added
    // while it was behind.
    documents.mainWindowController(first)->showWindow();
    EXPECT_EQ(controller.menuDocument(), first);
    EXPECT_NE(itemTitled(menus.goTo, "Petty cash"), nullptr);
}
